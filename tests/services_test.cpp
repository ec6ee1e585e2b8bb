// Real UDP services from Debian's packages, each with a configuration of the
// case's own, in the server namespace of a routed network of the case's own
// (tests/routed-network): a name server (dnsmasq) and a time server
// (chronyd). Each gets a request built here from its protocol's format, sent
// with --file and shown with --hex; the dumps must hold the bytes that a
// capture at the server's side (tcpdump) saw go each way.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>
#include <tuple>

#include "harness.h"

namespace {

// Where a server runs: by default the server of a routed network, else the
// first responder of a link of namespaces.
struct Where {
    const char* script = ROUTED_NETWORK;
    const char* role = "server";
    const char* address = "198.51.100.2";
    unsigned char bytes[4] = {198, 51, 100, 2};
    const char* link = "s0";     // the server's link, where the capture is made
    const char* ready = nullptr; // a line of the server's log that says it serves, else its port's socket does
    bool any = false;            // ... bound to the wildcard address
};

const Where OnTheLink = {LINK_NETWORK, "one", "192.0.2.11", {192, 0, 2, 11}, "e0"};
const Where AvahiOnTheLink = {LINK_NETWORK, "one", "192.0.2.11", {192, 0, 2, 11}, "e0", "successfully established"};
const Where AnyOnTheLink = {LINK_NETWORK, "one", "192.0.2.11", {192, 0, 2, 11}, "e0", nullptr, true};

// Whether something listens on the UDP port of the address in the namespace.
bool Listening(const std::string& netns, const Where& where, int port)
{
    char wanted[32];
    unsigned char none[4] = {};
    const unsigned char* bytes = where.any ? none : where.bytes;
    std::snprintf(wanted, sizeof wanted, "%02X%02X%02X%02X:%04X ", bytes[3], bytes[2], bytes[1], bytes[0],
                  port); // the address as the host's bytes show it
    bool found = false;
    InNamespace(netns, [&] { found = FileText("/proc/thread-self/net/udp").find(wanted) != std::string::npos; });
    return found;
}

// A UDP payload of a capture: whether it came from the server,
// its ports and its bytes.
struct Payload {
    bool from_server;
    int from_port, to_port;
    std::string bytes;
    std::string to; // the destination address's four bytes
};

// The UDP payloads of an Ethernet capture file, in their order.
std::vector<Payload> Payloads(const std::string& capture, const unsigned char server[4])
{
    std::vector<Payload> payloads;
    std::string file = FileText(capture);
    auto word = [&](size_t at) {
        unsigned value;
        std::memcpy(&value, file.data() + at, 4);
        return value;
    };
    auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    for (size_t at = 24; at + 16 <= file.size();) {
        size_t length = word(at + 8), packet = at + 16;
        at = packet + length;
        if (at > file.size() || length < 14 + 20 + 8 || byte(packet + 12) != 0x08 || byte(packet + 13) != 0)
            continue;
        size_t ip = packet + 14, udp = ip + (byte(ip) & 0xF) * 4;
        if (byte(ip + 9) != 17 || udp + 8 > at)
            continue;
        size_t size = (byte(udp + 4) << 8 | byte(udp + 5)) - 8u;
        bool from_server = std::memcmp(file.data() + ip + 12, server, 4) == 0;
        payloads.push_back({from_server, byte(udp) << 8 | byte(udp + 1), byte(udp + 2) << 8 | byte(udp + 3),
                            file.substr(udp + 8, size), file.substr(ip + 16, 4)});
    }
    return payloads;
}

std::string UpToZero(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

struct Service {
    const char* name;
    int port;
    std::string request;
    Args (*command)(const std::string& dir); // the server's command line, with its configuration written into dir
    const char* tool;                        // the server's program
};

// A query for the address of probe.test: identifier, recursion desired, one
// question, no additional record (so no EDNS record: the reply stays small).
std::string DnsQuery()
{
    return std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) + "\x05probe\x04test" +
           std::string("\x00\x00\x01\x00\x01", 5);
}

// A client's request: leap indicator 0, version 4, mode 3, every other field zero.
std::string NtpRequest()
{
    return "\x23" + std::string(47, '\0');
}

Args Dnsmasq(const std::string& dir)
{
    std::ofstream(dir + "dnsmasq.conf") << "port=53\nlisten-address=198.51.100.2\nbind-interfaces\nno-resolv\n"
                                           "no-hosts\nno-poll\nuser=root\nhost-record=probe.test,198.51.100.7\n";
    return {"dnsmasq", "--keep-in-foreground", "--conf-file=" + dir + "dnsmasq.conf",
            "--pid-file=" + dir + "dnsmasq.pid"};
}

Args Chronyd(const std::string& dir)
{
    std::ofstream(dir + "chrony.conf") << "local stratum 8\nallow all\nbindaddress 198.51.100.2\nport 123\n"
                                          "cmdport 0\npidfile "
                                       << dir << "chronyd.pid\n";
    // Namespaces don't isolate the clock: the server may never set it.
    return {"setpriv", "--bounding-set", "-sys_time", "chronyd", "-f", dir + "chrony.conf", "-d", "-x", "-u", "root"};
}

// A service asked once: what the program wrote, and the first request and
// its reply as the capture at the server's side saw them.
struct Served {
    std::string skipped; // why the case can't run here, or ""
    Outcome outcome;
    Outcome json; // the same options with --json, where asked
    std::string request, reply;
    bool asked = false; // the capture saw a request (the time service's is empty)
    int reply_port = 0; // where the reply came from (a TFTP server answers from a port of its own)
    int reply_to_port = 0;
    std::string reply_to; // ... and where it went: its address's four bytes
    std::string log;      // the server's
};

// Starts the server in its namespace of a network of its own, waits until
// it serves, and captures the server's link while the program asks it with
// the options (which give the datagram) and --hex.
// What a case does once the server serves: given the network, the server's
// namespace and the case's folder.
using Started = void (*)(const RoutedNetwork& network, const std::string& netns, const std::string& dir);

Served AskService(const std::string& name, int port, const std::string& tool, Args (*command)(const std::string& dir),
                  const Args& options, const Where& where = Where(), Started started = nullptr, bool json = false)
{
    Served served;
    std::string dir = testing::TempDir() + "korrapin-" + name + "-" + Text(getpid()) + "-"; // a run of its own
    Args line = command(dir);
    for (const std::string& needed : {std::string("tcpdump"), tool})
        if (std::system(("command -v " + needed + " >/dev/null").c_str()) != 0) {
            served.skipped = needed + " is not installed";
            return served;
        }
    RoutedNetwork network(where.script, "probe");
    if (!network.Up()) {
        served.skipped = "this process may not make network namespaces (ip netns add failed)";
        return served;
    }
    std::string netns = network.Namespace(where.role);
    Daemon server(netns, line, dir + "server.log");
    bool listening = WaitUntil(
        [&] {
            return where.ready == nullptr ? Listening(netns, where, port)
                                          : FileText(dir + "server.log").find(where.ready) != std::string::npos;
        },
        Seconds(10));
    served.log = FileText(dir + "server.log");
    if (!listening) {
        ADD_FAILURE() << name << " does not listen on port " << port << "\n" << served.log;
        return served;
    }
    if (started != nullptr)
        started(network, netns, dir);
    // Everything on the link is captured and the ports are told apart here:
    // a capture filter sees nothing on some machines.
    Daemon capture(netns, {"tcpdump", "-i", where.link, "-n", "-U", "--immediate-mode", "-w", dir + "capture"},
                   dir + "capture.log");
    EXPECT_TRUE(
        WaitUntil([&] { return FileText(dir + "capture.log").find("listening on") != std::string::npos; }, Seconds(5)));
    Args args = {"-i", where.address};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--hex");
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    served.outcome = program.Finish();
    usleep(200000);
    capture.Stop();
    if (json) {
        args.push_back("--json");
        Program again(args, Launch{"", -1, false, network.Client()});
        again.Write("y\nn\n");
        served.json = again.Finish();
    }
    for (const Payload& payload : Payloads(dir + "capture", where.bytes)) {
        if (!payload.from_server && payload.to_port == port && !served.asked)
            served.request = payload.bytes, served.asked = true;
        else if (payload.from_server && served.asked && served.reply_port == 0)
            served.reply = payload.bytes, served.reply_port = payload.from_port, served.reply_to_port = payload.to_port,
            served.reply_to = payload.to;
    }
    served.log = FileText(dir + "server.log");
    return served;
}

// The program's dumps hold what the capture saw go each way.
void ExpectDumpsOfTheWire(const Served& served, const Where& where = Where())
{
    const std::string& out = served.outcome.out;
    ASSERT_TRUE(served.asked) << "the capture saw no request\n" << out;
    ASSERT_NE(served.reply_port, 0) << "the capture saw no reply\n" << out << served.log;
    EXPECT_NE(out.find(Eol("Korrapin: Message Sent: " + UpToZero(served.request) + "\n\n" + HexdumpOf(served.request))),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(Eol("Korrapin: Received " + Text(static_cast<int>(served.reply.size())) + " bytes from " +
                           where.address + " - Port " + Text(served.reply_port) + "...\n" +
                           "Korrapin: Message Received: " + UpToZero(served.reply) + "\n\n" + HexdumpOf(served.reply))),
              std::string::npos)
        << out << "\nthe capture's reply:\n"
        << HexdumpOf(served.reply);
}

class ServiceTest : public testing::TestWithParam<Service> {};

TEST_P(ServiceTest, DumpsHoldTheBytesOnTheWire)
{
    const Service& c = GetParam();
    std::string dir = testing::TempDir() + "korrapin-" + c.name + "-" + Text(getpid()) + "-";
    std::ofstream(dir + "request", std::ios::binary) << c.request;
    Served served = AskService(c.name, c.port, c.tool, c.command, {"-p", Text(c.port), "--file", dir + "request"});
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    EXPECT_EQ(served.request, c.request);
    ExpectDumpsOfTheWire(served);
    EXPECT_EQ(served.outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceTest,
                         testing::Values(Service{"NameServer", 53, DnsQuery(), Dnsmasq, "dnsmasq"},
                                         Service{"TimeServer", 123, NtpRequest(), Chronyd, "chronyd"}),
                         [](const testing::TestParamInfo<Service>& info) { return std::string(info.param.name); });

Args Snmpd(const std::string& dir)
{
    std::ofstream(dir + "snmpd.conf")
        << "agentaddress udp:198.51.100.2:161\nrocommunity korrapin-test\n"
           "sysdescr Korrapin test agent\nsysname korrapin-probe\nengineID korrapin-engine\n";
    mkdir((dir + "snmp").c_str(), 0700);
    return {"env",
            "SNMP_PERSISTENT_DIR=" + dir + "snmp",
            "MIBS=",
            "snmpd",
            "-f",
            "-C",
            "-c",
            dir + "snmpd.conf",
            "-Lo",
            "-p",
            dir + "snmpd.pid"};
}

// A trap receiver that logs every notification of the community, to its
// standard output (the case's log), with the sender's address as it is (-n:
// no lookup of its name).
Args Snmptrapd(const std::string& dir)
{
    std::ofstream(dir + "snmptrapd.conf") << "authCommunity log korrapin-test\n";
    mkdir((dir + "snmptrap").c_str(), 0700);
    return {"env",
            "SNMP_PERSISTENT_DIR=" + dir + "snmptrap",
            "MIBS=",
            "snmptrapd",
            "-f",
            "-n",
            "-C",
            "-c",
            dir + "snmptrapd.conf",
            "-Lo",
            "-p",
            dir + "snmptrapd.pid",
            "udp:198.51.100.2:162"};
}

Args Turnserver(const std::string& dir)
{
    return {"turnserver",
            "-n",
            "--stun-only",
            "--listening-ip=198.51.100.2",
            "--listening-port=3478",
            "--no-cli",
            "--no-tls",
            "--no-dtls",
            "--pidfile=" + dir + "turnserver.pid",
            "--log-file=stdout",
            "--simple-log",
            "--userdb=" + dir + "turndb"};
}

// coturn as a TURN server: a realm and a user of the case's own, long-term
// credentials, so that an Allocate without them gets 401.
Args TurnRelay(const std::string& dir)
{
    return {"turnserver",
            "-n",
            "--lt-cred-mech",
            "--realm=korrapin.test",
            "--user=korrapin:probe-secret",
            "--listening-ip=198.51.100.2",
            "--listening-port=3478",
            "--relay-ip=198.51.100.2",
            "--no-cli",
            "--no-tls",
            "--no-dtls",
            "--pidfile=" + dir + "turnserver.pid",
            "--log-file=stdout",
            "--simple-log",
            "--userdb=" + dir + "turndb"};
}

// caddy as an HTTP/3 server: a certificate of its own internal CA, never
// installed in the machine's trust, no admin endpoint, and its home, data
// and configuration folders under the case's.
Args Caddy(const std::string& dir)
{
    for (const char* folder : {"caddy-home", "caddy-data", "caddy-config"})
        mkdir((dir + folder).c_str(), 0755);
    std::ofstream(dir + "Caddyfile") << "{\n\tadmin off\n\tskip_install_trust\n\tstorage file_system " << dir
                                     << "caddy-data\n\tauto_https disable_redirects\n}\n"
                                        "https://198.51.100.2:443 {\n\tbind 198.51.100.2\n\ttls internal\n"
                                        "\trespond \"korrapin\"\n}\n";
    return {"env",
            "HOME=" + dir + "caddy-home",
            "XDG_DATA_HOME=" + dir + "caddy-data",
            "XDG_CONFIG_HOME=" + dir + "caddy-config",
            "caddy",
            "run",
            "--config",
            dir + "Caddyfile",
            "--adapter",
            "caddyfile"};
}

// A CA of the case's own and a server's certificate and key signed by it,
// made with openssl into the case's folder.
void MakeCertificates(const std::string& dir, const std::string& name)
{
    std::string command = "cd " + dir.substr(0, dir.rfind('/')) + " && P=" + dir.substr(dir.rfind('/') + 1) +
                          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                          "-keyout ${P}ca.key -out ${P}ca.crt -days 30 -subj '/CN=Korrapin test CA' && "
                          "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ${P}server.key "
                          "-out ${P}server.csr -subj '/O=Korrapin/CN=" +
                          name +
                          "' && openssl x509 -req -in ${P}server.csr "
                          "-CA ${P}ca.crt -CAkey ${P}ca.key -CAcreateserial -out ${P}server.crt -days 30";
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        ADD_FAILURE() << "openssl made no certificates";
}

// openvpn 2.6 as a TLS server of its own certificate, with no tunnel
// device and no Diffie-Hellman parameters; with tls-crypt where asked.
Args OpenvpnServer(const std::string& dir, bool tls_crypt)
{
    MakeCertificates(dir, "korrapin-vpn");
    Args line = {"openvpn",      "--dev",
                 "null",         "--local",
                 "198.51.100.2", "--port",
                 "1194",         "--proto",
                 "udp",          "--tls-server",
                 "--ca",         dir + "ca.crt",
                 "--cert",       dir + "server.crt",
                 "--key",        dir + "server.key",
                 "--dh",         "none",
                 "--verb",       "3",
                 "--writepid",   dir + "openvpn.pid"};
    if (tls_crypt) {
        std::system(("openvpn --genkey tls-crypt " + dir + "tls-crypt.key >/dev/null 2>&1").c_str());
        line.insert(line.end(), {"--tls-crypt", dir + "tls-crypt.key"});
    }
    return line;
}

Args Openvpn(const std::string& dir)
{
    return OpenvpnServer(dir, false);
}

Args OpenvpnTlsCrypt(const std::string& dir)
{
    return OpenvpnServer(dir, true);
}

// xl2tpd as an LNS of the case's own, its control pipe and pid under the case's folder.
Args Xl2tpd(const std::string& dir)
{
    std::ofstream(dir + "xl2tpd.conf") << "[global]\nlisten-addr = 198.51.100.2\nport = 1701\n[lns default]\n"
                                          "ip range = 203.0.113.10-203.0.113.20\nlocal ip = 203.0.113.1\n"
                                          "hostname = korrapin-lns\nrequire authentication = no\n";
    return {"xl2tpd", "-D", "-c", dir + "xl2tpd.conf", "-p", dir + "xl2tpd.pid", "-C", dir + "xl2tpd.control"};
}

// freeradius with the package's configuration copied under the case's
// folder, its paths there, run as the case's user: one client (the client
// of the network, secret korrapin-secret) and one user, korrapin, whose
// password is probe-pass.
Args FreeradiusFor(const std::string& dir, const char* client)
{
    std::string raddb = dir + "raddb";
    std::ofstream(dir + "clients.conf") << "client korrapin {\n\tipaddr = " << client
                                        << "\n\tsecret = korrapin-secret\n}\n";
    std::ofstream(dir + "authorize") << "korrapin Cleartext-Password := \"probe-pass\"\n"
                                        "\tReply-Message := \"Welcome, korrapin\"\n";
    return {"sh", "-c",
            "rm -rf " + raddb + " && cp -rL /etc/freeradius/3.0 " + raddb +
                " && sed -i -e 's|^raddbdir = .*|raddbdir = " + raddb + "|' -e 's|^logdir = .*|logdir = " + raddb +
                "|' -e 's|^run_dir = .*|run_dir = " + raddb +
                "|' -e 's|^\\s*user = freerad|#|' -e 's|^\\s*group = freerad|#|' " + raddb + "/radiusd.conf && cp " +
                dir + "clients.conf " + raddb + "/clients.conf && cp " + dir + "authorize " + raddb +
                "/mods-config/files/authorize && exec freeradius -X -d " + raddb};
}

// freeradius with the client's address as its client.
Args Freeradius(const std::string& dir)
{
    return FreeradiusFor(dir, "192.0.2.2");
}

const Where RadiusServer = {ROUTED_NETWORK,    "server", "198.51.100.2",
                            {198, 51, 100, 2}, "s0",     "Ready to process requests"};

// MIT's KDC for a realm of the case's own, its database, stash and
// configuration under the case's folder: korrapin needs pre-authentication,
// open does not.
Args Krb5kdc(const std::string& dir)
{
    std::ofstream(dir + "krb5.conf")
        << "[libdefaults]\n\tdefault_realm = KORRAPIN.TEST\n\tdns_lookup_kdc = false\n"
           "\tdns_lookup_realm = false\n[realms]\n\tKORRAPIN.TEST = {\n\t\tkdc = 198.51.100.2\n\t}\n";
    std::ofstream(dir + "kdc.conf")
        << "[kdcdefaults]\n\tkdc_listen = 198.51.100.2:88\n\tkdc_tcp_listen = \"\"\n"
           "[realms]\n\tKORRAPIN.TEST = {\n\t\tdatabase_name = "
        << dir
        << "principal\n"
           "\t\tkey_stash_file = "
        << dir << "stash\n\t\tacl_file = " << dir
        << "kadm5.acl\n"
           "\t\tsupported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal\n"
           "\t\tdefault_principal_flags = +preauth\n\t}\n[logging]\n\tkdc = STDERR\n";
    return {"sh", "-c",
            "export KRB5_CONFIG=" + dir + "krb5.conf KRB5_KDC_PROFILE=" + dir + "kdc.conf && rm -f " + dir +
                "principal* " + dir +
                "stash && kdb5_util create -s -P korrapin-master -r KORRAPIN.TEST && "
                "kadmin.local -r KORRAPIN.TEST -q 'addprinc -pw korrapin-pass korrapin' && "
                "kadmin.local -r KORRAPIN.TEST -q 'addprinc -pw open-pass -requires_preauth open' && "
                "exec krb5kdc -n -r KORRAPIN.TEST -P " +
                dir + "krb5kdc.pid"};
}

// strongSwan's charon as a VPN gateway: its configuration, vici socket and
// connections under the case's folder, and a /run of its own (its pid file
// is there), in a mount namespace of its own. Three connections, each for
// one client address: one that takes the proposal sent, one that wants
// another group, one of IKEv1; any other address gets no proposal.
Args CharonFor(const std::string& dir, const char* taking, const char* wanting_ecp, const char* main_mode)
{
    mkdir((dir + "run").c_str(), 0755);
    std::ofstream(dir + "strongswan.conf")
        << "charon {\n\tport = 500\n\tport_nat_t = 4500\n\tinstall_routes = no\n\tinstall_virtual_ip = no\n"
           "\tplugins {\n\t\tvici {\n\t\t\tsocket = unix://"
        << dir
        << "charon.vici\n\t\t}\n"
           "\t\tresolve {\n\t\t\tload = no\n\t\t}\n\t}\n"
           "\tfilelog {\n\t\tstdout {\n\t\t\tpath = /dev/stdout\n\t\t\tdefault = 1\n\t\t\tflush_line = "
           "yes\n\t\t}\n\t}\n"
           "\tstart-scripts {\n\t\tload = swanctl --load-all --file "
        << dir << "swanctl.conf --uri unix://" << dir << "charon.vici\n\t}\n}\n";
    std::ofstream(dir + "swanctl.conf")
        << "connections {\n"
           "\tkorrapin {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = "
        << taking
        << "\n\t\tversion = 2\n"
           "\t\tproposals = aes256gcm16-prfsha256-curve25519\n\t\tlocal {\n\t\t\tauth = psk\n\t\t}\n"
           "\t\tremote {\n\t\t\tauth = psk\n\t\t}\n\t}\n"
           "\twants-ecp {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = "
        << wanting_ecp
        << "\n\t\tversion = 2\n"
           "\t\tproposals = aes256-sha256-ecp256\n\t\tlocal {\n\t\t\tauth = psk\n\t\t}\n"
           "\t\tremote {\n\t\t\tauth = psk\n\t\t}\n\t}\n"
           "\tmain-mode {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = "
        << main_mode
        << "\n\t\tversion = 1\n"
           "\t\tproposals = aes256-sha256-modp2048\n\t\tlocal {\n\t\t\tauth = psk\n\t\t}\n"
           "\t\tremote {\n\t\t\tauth = psk\n\t\t}\n\t}\n}\n"
           "secrets {\n\tike-korrapin {\n\t\tsecret = korrapin-psk\n\t}\n}\n";
    return {"unshare", "-m", "sh", "-c",
            "mount --bind " + dir + "run /run && exec env STRONGSWAN_CONF=" + dir +
                "strongswan.conf /usr/lib/ipsec/charon"};
}

// The client's own address (192.0.2.2) for each of the connections in
// turn, and for none; its other addresses (MoreClientAddresses) for the others.
Args Charon(const std::string& dir)
{
    return CharonFor(dir, "192.0.2.2", "192.0.2.3", "192.0.2.4");
}

Args CharonWantsEcp(const std::string& dir)
{
    return CharonFor(dir, "192.0.2.3", "192.0.2.2", "192.0.2.4");
}

Args CharonMainMode(const std::string& dir)
{
    return CharonFor(dir, "192.0.2.3", "192.0.2.4", "192.0.2.2");
}

Args CharonNoConnection(const std::string& dir)
{
    return CharonFor(dir, "192.0.2.3", "192.0.2.4", "192.0.2.5");
}

const Where GatewayServer = {ROUTED_NETWORK,    "server", "198.51.100.2",
                             {198, 51, 100, 2}, "s0",     "added vici connection: main-mode"};

// The client's other addresses, each the one of a connection of the gateway's (or of none).
void MoreClientAddresses(const RoutedNetwork& network, const std::string&, const std::string&)
{
    std::string client = network.Name("client");
    for (const char* address : {"192.0.2.3", "192.0.2.4", "192.0.2.5"})
        ASSERT_EQ(std::system(("ip -n " + client + " addr add " + address + "/24 dev c0").c_str()), 0);
}

// A second link from the client to the router (c1 to r2), with the
// client's address 192.0.2.3 on it alone. The client's routes go by the
// first link but for a default route of its own on the second, of a higher
// metric: a datagram from 192.0.2.3 has its own way, by the address as bound
// or by its interface alone (Wine binds a datagram socket bound to an
// interface's address to that interface and the wildcard address).
void AnotherClientLink(const RoutedNetwork& network, const std::string&, const std::string&)
{
    std::string client = network.Name("client");
    std::string router = network.Name("router");
    ASSERT_EQ(std::system(("ip -n " + client + " link add c1 type veth peer name r2 netns " + router + " && ip -n " +
                           client + " addr add 192.0.2.3/32 dev c1 && ip -n " + client + " link set c1 up && ip -n " +
                           router + " link set r2 up && ip -n " + client +
                           " route add default via 192.0.2.1 dev c1 onlink metric 100 && ip -n " + router +
                           " route add 192.0.2.3/32 dev r2 && ip netns exec " + client +
                           " sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.c1.rp_filter=0")
                              .c_str()),
              0);
}

Args Tftpd(const std::string& dir)
{
    mkdir((dir + "tftp").c_str(), 0755);
    std::ofstream(dir + "tftp/probe.txt") << std::string(700, 'k');
    return {"in.tftpd", "--foreground", "--address", "198.51.100.2:69", "--user", "root", "--secure", dir + "tftp"};
}

Args Memcached(const std::string&)
{
    return {"memcached", "-U", "11211", "-p", "0", "-l", "198.51.100.2", "-u", "root"};
}

Args Xinetd(const std::string& dir)
{
    std::ofstream(dir + "xinetd.conf")
        << "defaults\n{\n}\nservice time\n{\n    type = INTERNAL\n    id = time-dgram\n"
           "    socket_type = dgram\n    protocol = udp\n    port = 37\n    user = root\n"
           "    wait = yes\n    bind = 198.51.100.2\n}\n";
    return {"xinetd", "-dontfork", "-f", dir + "xinetd.conf", "-pidfile", dir + "xinetd.pid"};
}

Args Kamailio(const std::string& dir)
{
    std::ofstream(dir + "kamailio.cfg") << "#!KAMAILIO\nlog_stderror=yes\nfork=yes\nchildren=1\n"
                                           "listen=udp:198.51.100.2:5060\n"
                                           "server_header=\"Server: Korrapin test SIP server\"\n"
                                           "loadmodule \"sl.so\"\n"
                                           "request_route {\n    if (method==\"OPTIONS\") {\n"
                                           "        sl_send_reply(\"200\", \"OK\");\n        exit;\n    }\n"
                                           "    sl_send_reply(\"404\", \"Not here\");\n}\n";
    return {"kamailio", "-DD", "-E", "-f", dir + "kamailio.cfg", "-P", dir + "kamailio.pid", "-Y", dir, "-w", dir};
}

// rpcbind keeps its state in /run/rpcbind, so it gets a mount namespace
// with a folder of the case's own over /run.
Args Rpcbind(const std::string& dir)
{
    mkdir((dir + "run").c_str(), 0755);
    mkdir((dir + "run/rpcbind").c_str(), 0755);
    return {"unshare", "--mount", "sh", "-c", "mount --bind " + dir + "run /run && exec rpcbind -f -w -h 198.51.100.2"};
}

// A registration of the case's own (program 395000 version 1, UDP port
// 7000), made as a local program makes it: a portmapper SET call from the
// server's loopback.
void RegisterProgram(const RoutedNetwork&, const std::string& netns, const std::string&)
{
    const unsigned char call[] = {0x11, 0x22, 0x33, 0x44, 0,    0,    0, 0, 0, 0, 0, 2, 0, 1,  0x86, 0xa0, 0,    0,   0,
                                  2,    0,    0,    0,    1,    0,    0, 0, 0, 0, 0, 0, 0, 0,  0,    0,    0,    0,   0,
                                  0,    0,    0,    6,    0x06, 0xf8, 0, 0, 0, 1, 0, 0, 0, 17, 0,    0,    0x1b, 0x58};
    InNamespace(netns, [&] {
        Peer local("127.0.0.1");
        local.SendTo(111, std::string(reinterpret_cast<const char*>(call), sizeof call));
        Datagram answer;
        EXPECT_TRUE(local.Receive(answer, Seconds(5)));
        EXPECT_EQ(answer.bytes.substr(answer.bytes.size() - 4), std::string("\0\0\0\1", 4)) << "the SET was refused";
    });
}

Args CoapServer(const std::string&)
{
    return {"coap-server-notls", "-A", "198.51.100.2", "-p", "5683"};
}

// nmbd with a name and a workgroup of the case's own, its state under the
// case's folder.
Args Nmbd(const std::string& dir)
{
    for (const char* sub : {"lock", "state", "cache", "private", "pid", "log"})
        mkdir((dir + sub).c_str(), 0755);
    std::ofstream(dir + "smb.conf") << "[global]\nnetbios name = KORRAPIN-ONE\nworkgroup = KORRAPIN-WG\n"
                                       "interfaces = e0\nbind interfaces only = yes\ndns proxy = no\n"
                                       "lock directory = "
                                    << dir << "lock\nstate directory = " << dir
                                    << "state\n"
                                       "cache directory = "
                                    << dir << "cache\nprivate dir = " << dir
                                    << "private\n"
                                       "pid directory = "
                                    << dir << "pid\nlog file = " << dir << "log/log.%m\n";
    return {"nmbd", "-F", "--no-process-group", "-d", "1", "--debug-stdout", "-s", dir + "smb.conf"};
}

// frr's ripd announcing two routes of the case's own, with the zebra it
// needs started beside it; both run as frr's own user, whose group may use
// their control sockets.
Args Ripd(const std::string& dir)
{
    std::string folder = dir + "frr";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/zebra.conf") << "hostname korrapin-rip\n";
    std::ofstream(folder + "/ripd.conf") << "hostname korrapin-rip\nrouter rip\n version 2\n network e0\n"
                                            " route 203.0.113.0/24\n route 198.51.100.128/25\n";
    std::string common = " -z " + folder + "/zserv.api --vty_socket " + folder + " -u frr -g frr";
    return {"sh", "-c",
            "chown -R frr:frr " + folder + " && /usr/lib/frr/zebra -d -f " + folder + "/zebra.conf -i " + folder +
                "/zebra.pid" + common + " && exec /usr/lib/frr/ripd -f " + folder + "/ripd.conf -i " + folder +
                "/ripd.pid" + common};
}

// ripd answers only once zebra has told it its interfaces: a request from
// the client is sent until it answers, within a deadline.
void RipAnswers(const RoutedNetwork& network, const std::string&, const std::string&)
{
    InNamespace(network.Client(), [&] {
        Peer client("0.0.0.0");
        Datagram router;
        sockaddr_in* to = reinterpret_cast<sockaddr_in*>(&router.sender);
        to->sin_family = AF_INET;
        to->sin_port = htons(520);
        inet_pton(AF_INET, "192.0.2.11", &to->sin_addr);
        std::string request("\x01\x02\0\0", 4);
        request += std::string(16, '\0') + std::string("\0\0\0\x10", 4);
        Datagram answer;
        EXPECT_TRUE(WaitUntil(
            [&] {
                client.Answer(router, request);
                return client.Receive(answer, Seconds(0.2));
            },
            Seconds(15)))
            << "ripd never answered";
    });
}

Args Minissdpd(const std::string& dir)
{
    return {"minissdpd", "-d", "-i", "e0", "-s", dir + "minissdpd.sock", "-p", dir + "minissdpd.pid"};
}

// A service of the case's own, submitted to minissdpd through its socket:
// a request of type 4 and the ST, USN, server and location, each after its
// length in 7-bit groups.
void SubmitService(const RoutedNetwork&, const std::string&, const std::string& dir)
{
    auto coded = [](const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; };
    std::string request = "\x04" + coded("urn:korrapin-test:service:Probe:1") +
                          coded("uuid:korrapin-test-0001::urn:korrapin-test:service:Probe:1") +
                          coded("Korrapin/1.0 UPnP/1.1 test") + coded("http://192.0.2.11:49152/korrapin.xml");
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%sminissdpd.sock", dir.c_str());
    // The daemon may listen on its UDP port before its own socket is there.
    int fd = -1;
    EXPECT_TRUE(WaitUntil(
        [&] {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return true;
            close(fd);
            return false;
        },
        Seconds(5)))
        << address.sun_path;
    EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(fd);
    usleep(200000);
}

// avahi-daemon, without D-Bus, publishing a service of the case's own on
// the first responder of a link of namespaces; it insists on /etc/avahi and
// /run, so it gets a mount namespace with the case's own folders over them.
Args Avahi(const std::string& dir)
{
    mkdir((dir + "etc").c_str(), 0755);
    mkdir((dir + "etc/services").c_str(), 0755);
    mkdir((dir + "run").c_str(), 0755);
    mkdir((dir + "run/avahi-daemon").c_str(), 0755);
    std::ofstream(dir + "etc/avahi-daemon.conf")
        << "[server]\nhost-name=korrapin-one\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=e0\n"
           "enable-dbus=no\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    std::ofstream(dir + "etc/services/korrapin.service")
        << "<?xml version=\"1.0\" standalone='no'?>\n<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
           "<service-group>\n  <name>Korrapin probe</name>\n  <service>\n    <type>_korrapin._udp</type>\n"
           "    <port>7000</port>\n  </service>\n</service-group>\n";
    return {"unshare", "--mount", "sh", "-c",
            "mount --bind " + dir + "etc /etc/avahi && mount --bind " + dir +
                "run /run && exec avahi-daemon "
                "--no-drop-root --no-chroot --no-rlimits -f /etc/avahi/avahi-daemon.conf"};
}

// OpenIPMI's simulated BMC: a LAN channel that takes logins without
// authentication and with MD5, a null user and an administrator.
Args IpmiSim(const std::string& dir)
{
    std::ofstream(dir + "lan.conf") << "name \"korrapin\"\nset_working_mc 0x20\n  startlan 1\n"
                                       "    addr 198.51.100.2 623\n    priv_limit admin\n"
                                       "    allowed_auths_callback none md5\n    allowed_auths_user none md5\n"
                                       "    allowed_auths_operator none md5\n    allowed_auths_admin none md5\n"
                                       "    guid a123456789abcdefa123456789abcdef\n  endlan\n"
                                       "  user 1 true \"\" \"test\" user 10 none md5\n"
                                       "  user 2 true \"korrapin\" \"test\" admin 10 none md5\n";
    std::ofstream(dir + "bmc.emu") << "mc_setbmc 0x20\n"
                                      "mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02 persist_sdr\n"
                                      "mc_enable 0x20\n";
    mkdir((dir + "ipmi-state").c_str(), 0755);
    return {"ipmi_sim", "-c", dir + "lan.conf", "-f", dir + "bmc.emu", "-s", dir + "ipmi-state", "-n", "-p"};
}

// miniupnpd as a home gateway: its external interface a veth of its own
// (x0, on a documentation range, which it takes for a reserved one), its
// NAT-PMP and PCP service on the link, its leases under the case's folder.
Args MiniupnpdGateway(const std::string& dir)
{
    std::ofstream(dir + "gateway.conf") << "ext_ifname=x0\nlistening_ip=e0\nenable_natpmp=yes\nenable_upnp=no\n"
                                           "secure_mode=yes\nsystem_uptime=yes\nlease_file="
                                        << dir
                                        << "leases\n"
                                           "uuid=fc4ec57e-b051-11db-88f8-0060085db3f7\n"
                                           "allow 1024-65535 192.0.2.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    return {"sh", "-c",
            "ip link add x0 type veth peer name x1 && ip addr add 203.0.113.1/24 dev x0 && ip link set x0 up && "
            "ip link set x1 up && exec miniupnpd -d -f " +
                dir + "gateway.conf -P " + dir + "gateway.pid"};
}

const Where GatewayOnTheLink = {LINK_NETWORK,    "three", "192.0.2.13",
                                {192, 0, 2, 13}, "e0",    "Listening for NAT-PMP/PCP traffic on port 5351"};

// The client behind a source translation of its own: its requests to the
// gateway leave from a second address of the link.
void TranslateTheClient(const RoutedNetwork& network, const std::string&, const std::string& dir)
{
    std::string client = network.Name("client");
    std::ofstream(dir + "translate.nft") << "table ip korrapin {\n chain post {\n"
                                            "  type nat hook postrouting priority 100;\n"
                                            "  udp dport 5351 snat to 192.0.2.14\n }\n}\n";
    ASSERT_EQ(std::system(("ip -n " + client + " addr add 192.0.2.14/24 dev e0 && ip netns exec " + client +
                           " nft -f " + dir + "translate.nft")
                              .c_str()),
              0);
}

// llmnrd answering a name of the case's, over IPv4 with an IPv6 address of
// the documentation range beside it.
Args Llmnrd(const std::string&)
{
    // it answers AAAA with every address of the link, the link-local one too once it is no longer tentative
    return {"sh", "-c",
            "ip addr add 2001:db8::11/64 dev e0 nodad && while ip -6 addr show dev e0 tentative | grep -q inet6 || "
            "! ip -6 addr show dev e0 scope link | grep -q inet6; do sleep 0.1; done && "
            "exec llmnrd -6 -H korrapin-probe -i e0"};
}

// dnsmasq as a link's DHCP server alone (no DNS): a range, a router, two
// name servers, a time server and a domain of the case's own, its leases
// under the case's folder; it offers at once, without pinging the address first.
Args DnsmasqDhcp(const std::string& dir)
{
    std::ofstream(dir + "dhcp.conf") << "port=0\ninterface=e0\nbind-interfaces\nno-resolv\nno-hosts\nno-poll\n"
                                        "user=root\nno-ping\ndhcp-authoritative\n"
                                        "dhcp-range=192.0.2.100,192.0.2.150,255.255.255.0,1h\n"
                                        "dhcp-option=option:router,192.0.2.1\n"
                                        "dhcp-option=option:dns-server,192.0.2.53,192.0.2.54\n"
                                        "dhcp-option=option:ntp-server,192.0.2.123\ndomain=korrapin.test\n"
                                        "dhcp-leasefile="
                                     << dir << "dhcp.leases\n";
    return {"dnsmasq",
            "--keep-in-foreground",
            "--log-dhcp",
            "--log-facility=-",
            "--conf-file=" + dir + "dhcp.conf",
            "--pid-file=" + dir + "dhcp.pid"};
}

// Kea's DHCPv4 server on the link: a subnet with a router, a name server and
// a domain of the case's own; leases in memory, its pid and lock files and
// its control socket under the case's folder.
Args KeaDhcp4(const std::string& dir)
{
    std::ofstream(dir + "kea-dhcp4.json")
        << "{\"Dhcp4\": {\"interfaces-config\": {\"interfaces\": [\"e0\"]},\n"
           "\"lease-database\": {\"type\": \"memfile\", \"persist\": false},\n"
           "\"control-socket\": {\"socket-type\": \"unix\", \"socket-name\": \""
        << dir
        << "kea4.socket\"},\n"
           "\"subnet4\": [{\"id\": 1, \"subnet\": \"192.0.2.0/24\", \"pools\": [{\"pool\": \"192.0.2.160 - "
           "192.0.2.170\"}],\n"
           "  \"option-data\": [{\"name\": \"routers\", \"data\": \"192.0.2.1\"},\n"
           "    {\"name\": \"domain-name-servers\", \"data\": \"192.0.2.53\"},\n"
           "    {\"name\": \"domain-name\", \"data\": \"kea.korrapin.test\"}]}],\n"
           "\"loggers\": [{\"name\": \"kea-dhcp4\", \"output_options\": [{\"output\": \"stdout\"}], "
           "\"severity\": \"DEBUG\", \"debuglevel\": 40}]}}\n";
    mkdir((dir + "kea").c_str(), 0755); // its pid and lock files
    return {"env",
            "KEA_PIDFILE_DIR=" + dir + "kea",
            "KEA_LOCKFILE_DIR=" + dir + "kea",
            "kea-dhcp4",
            "-c",
            dir + "kea-dhcp4.json"};
}

const Where KeaOnTheLink = {LINK_NETWORK, "one", "192.0.2.11", {192, 0, 2, 11}, "e0", "DHCP4_STARTED"};

struct Probed {
    const char* name;
    const char* tool;
    int port;
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines; // lines of the description that must be there, as they are or as a line's start
    const Where* where = nullptr;   // the routed network's server, else this
    Started started = nullptr;
    const char* logged = nullptr; // what the server's log must hold after the request, if anything
    Args options = {};            // more options of the program's
};

class ProbedServiceTest : public testing::TestWithParam<Probed> {};

// Each real service asked with --probe (no -p: the service's port): the
// description gives what the server was configured with, and the dumps hold
// the bytes on the wire.
TEST_P(ProbedServiceTest, DescriptionTellsWhatTheServerHas)
{
    const Probed& c = GetParam();
    const Where& where = c.where != nullptr ? *c.where : Where();
    Args options = {"--probe", c.probe, "--wait", "5"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Served served = AskService(c.name, c.port, c.tool, c.command, options, where, c.started, true);
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    ExpectDumpsOfTheWire(served, where);
    for (const std::string& line : c.lines)
        EXPECT_NE(served.outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n"
                                                                                          << served.outcome.out;
    if (c.logged != nullptr)
        EXPECT_NE(served.log.find(c.logged), std::string::npos) << served.log;
    EXPECT_EQ(served.outcome.status, 0) << served.outcome.out << served.log;
    // The same request with --json: its lines hold to the schema, the reply
    // is this request's answer, and its items stand in the lines of the run
    // without --json (but what changes from one request to the next).
    std::string changing = "id,request_id,xid,transaction_id,message_id,token,time,transmit_time,offset_ms,delay_ms,"
                           "difference_s,fingerprint,hex,call_id,sequence,message_tag,epoch_s,session_id,identifier,"
                           "server_time,responder_spi,"
                           "acked_session_id";
    if (std::string(c.probe) == "quic")
        changing += ",destination_id,source_id,version"; // new IDs, and a new reserved version listed each time
    if (std::string(c.probe) == "openvpn")
        changing += ",opcode,packet_id"; // a server of one peer acks a second client's reset before it resets
    if (std::string(c.probe) == "l2tp")
        changing += ",tunnel_id,value"; // the tunnel IDs of each end are new each time
    if (std::string(c.probe) == "turn")
        changing += ",value"; // the nonce is new for each request
    if (std::string(c.tool) == "turnserver")
        changing += ",value"; // the mapped address holds the run's own port
    if (std::string(c.probe) == "snmpv3")
        changing += ",msg_id,engine_time,value"; // the counter of unknown engine IDs counts every discovery
    Lines lines = CheckJson(served.json, served.outcome.out, changing);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1 match=\"answer\""), std::string::npos) << lines.digest;
    EXPECT_NE(lines.digest.find("\nend status=0 reason=\"operator\""), std::string::npos) << lines.digest;
    EXPECT_EQ(served.json.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbedServiceTest,
    testing::Values(
        Probed{"Dnsmasq",
               "dnsmasq",
               53,
               Dnsmasq,
               "dns:probe.test/A",
               {"DNS request: ID 0x", "DNS reply to this request: ID 0x", "question probe.test. IN A\n",
                "answer probe.test. 0 IN A 198.51.100.7\n", "additional EDNS version 0, UDP size "}},
        Probed{"DnsmasqDefault",
               "dnsmasq",
               53,
               Dnsmasq,
               "dns",
               {"DNS reply to this request: ID 0x", "question . IN NS\n"}},
        Probed{"Chronyd",
               "chronyd",
               123,
               Chronyd,
               "ntp",
               {"NTP reply to this request: leap none, version 4, mode 4 (server), stratum 8\n",
                "Reference ID 127.127.1.1\n", "Origin timestamp: this request's\n", "Server's transmit time: 20",
                "Clock offset "}},
        Probed{"Snmpd",
               "snmpd",
               161,
               Snmpd,
               "snmp:korrapin-test",
               {"SNMP reply to this request: version 2c, community \"korrapin-test\", request ID ",
                "1.3.6.1.2.1.1.1.0 = STRING: \"Korrapin test agent\"\n"}},
        Probed{"SnmpdName",
               "snmpd",
               161,
               Snmpd,
               "snmp:korrapin-test/1.3.6.1.2.1.1.5.0",
               {"1.3.6.1.2.1.1.5.0 = STRING: \"korrapin-probe\"\n"}},
        // engine discovery, which needs no community: the engine ID of the agent's configuration
        Probed{"SnmpdEngine",
               "snmpd",
               161,
               Snmpd,
               "snmpv3",
               {"SNMPv3 request: msgID ", "SNMPv3 reply to this request: msgID ",
                "usmStatsUnknownEngineIDs.0 = Counter32: ",
                "Engine ID 80 00 1F 88 04 6B 6F 72 72 61 70 69 6E 2D 65 6E 67 69 6E 65: enterprise 8072 (net-snmp), "
                "text \"korrapin-engine\"\n",
                "Engine boots "}},
        // an Inform, which a trap receiver answers and logs as the notification it is
        Probed{"Snmptrapd",
               "snmptrapd",
               162,
               Snmptrapd,
               "snmptrap:korrapin-test",
               {"SNMP request: version 2c, request ID ",
                "SNMP reply to this request: version 2c, community \"korrapin-test\", request ID ",
                "1.3.6.1.2.1.1.3.0 = Timeticks: (0) 0 days, 0:00:00.00\n",
                "1.3.6.1.6.3.1.1.4.1.0 = OID: 1.3.6.1.4.1.32473.0.1\n"},
               nullptr,
               nullptr,
               "iso.3.6.1.6.3.1.1.4.1.0 = OID: iso.3.6.1.4.1.32473.0.1"},
        Probed{"Coturn",
               "turnserver",
               3478,
               Turnserver,
               "stun",
               {"STUN reply to this request: Binding success response, transaction ID 0x",
                "XOR-MAPPED-ADDRESS 192.0.2.2 port ", "SOFTWARE \"Coturn"}},
        // an Allocate without credentials: 401 with the realm and a nonce, the answer a TURN server gives
        Probed{"CoturnTurn",
               "turnserver",
               3478,
               TurnRelay,
               "turn",
               {"TURN request: Allocate request, transaction ID 0x",
                "TURN reply to this request: Allocate error response, transaction ID 0x",
                "ERROR-CODE 401 \"Unauthorized\"\n", "REALM \"korrapin.test\"\n", "NONCE \"", "SOFTWARE \"Coturn"}},
        // an HTTP/3 server's versions, in a Version Negotiation to a version reserved never to be spoken
        Probed{"CaddyQuic",
               "caddy",
               443,
               Caddy,
               "quic",
               {"QUIC request: Initial of the reserved version 0x1a2a3a4a, 1200 bytes, destination ID 0x",
                "QUIC reply to this request: Version Negotiation, destination ID 0x", "Versions "}},
        // a VPN server's reset, acknowledging this request's session
        Probed{"Openvpn",
               "openvpn",
               1194,
               Openvpn,
               "openvpn",
               {"OpenVPN request: P_CONTROL_HARD_RESET_CLIENT_V2, key ID 0, session ID 0x",
                "OpenVPN reply to this request: P_CONTROL_HARD_RESET_SERVER_V2, key ID 0, session ID 0x",
                "Acks packet 0 of session 0x"},
               nullptr,
               nullptr,
               "TLS: Initial packet from [AF_INET]192.0.2.2:"},
        // an LNS's Reply with its host name, then the StopCCN that closes the tunnel
        Probed{"Xl2tpd",
               "xl2tpd",
               1701,
               Xl2tpd,
               "l2tp",
               {"L2TP request: SCCRQ, protocol version 1.0, host name \"korrapin\", assigned tunnel ID ",
                "L2TP reply to this request: SCCRP, tunnel ID ", "AVP Host Name \"korrapin-lns\"\n",
                "AVP Vendor Name \"xelerance.com\"\n", "AVP Assigned Tunnel ID ",
                "L2TP transfer ended: StopCCN sent to 198.51.100.2 - Port 1701\n"},
               // every reply within the wait: the server's acknowledgement of the StopCCN comes in both runs
               nullptr,
               nullptr,
               "control_finish: Connection closed to 192.0.2.2, port ",
               {"--all"}},
        // a RADIUS server's answers, each proving that it holds the secret given
        Probed{"FreeradiusStatus",
               "freeradius",
               1812,
               Freeradius,
               "radius:korrapin-secret",
               {"RADIUS request: Status-Server, identifier ",
                "RADIUS reply to this request: Access-Accept, identifier ",
                "Response Authenticator: proves the server holds the same secret\n"},
               &RadiusServer},
        Probed{"FreeradiusAccept",
               "freeradius",
               1812,
               Freeradius,
               "radius:korrapin-secret/korrapin/probe-pass",
               {"RADIUS request: Access-Request, identifier ",
                "RADIUS reply to this request: Access-Accept, identifier ",
                "Response Authenticator: proves the server holds the same secret\n",
                "Reply-Message \"Welcome, korrapin\"\n"},
               &RadiusServer,
               nullptr,
               "Sent Access-Accept Id "},
        // a KDC's answers: pre-authentication needed, with its enctype and salt; a principal unknown; a ticket
        Probed{"Krb5kdcPreauth",
               "krb5kdc",
               88,
               Krb5kdc,
               "kerberos:KORRAPIN.TEST/korrapin",
               {"Kerberos request: AS-REQ for korrapin@KORRAPIN.TEST, service krbtgt/KORRAPIN.TEST, nonce ",
                "Kerberos reply: KRB-ERROR KDC_ERR_PREAUTH_REQUIRED (25), realm KORRAPIN.TEST, server "
                "krbtgt/KORRAPIN.TEST\n",
                "Server time 20", "Pre-authentication PA-ETYPE-INFO2 (19)\n",
                "Enctype aes256-cts-hmac-sha1-96 (18), salt \"KORRAPIN.TESTkorrapin\"\n",
                "Pre-authentication PA-ENC-TIMESTAMP (2)\n"}},
        Probed{"Krb5kdcUnknown",
               "krb5kdc",
               88,
               Krb5kdc,
               "kerberos:KORRAPIN.TEST/nobody",
               {"Kerberos reply: KRB-ERROR KDC_ERR_C_PRINCIPAL_UNKNOWN (6), realm KORRAPIN.TEST, server "
                "krbtgt/KORRAPIN.TEST\n",
                "Error text \"CLIENT_NOT_FOUND\"\n"}},
        Probed{"Krb5kdcTicket",
               "krb5kdc",
               88,
               Krb5kdc,
               "kerberos:KORRAPIN.TEST/open",
               {"Kerberos reply: AS-REP, realm KORRAPIN.TEST, client open, encrypted with aes256-cts-hmac-sha1-96 "
                "(18)\n"}},
        // a VPN gateway's answers: the proposal it takes, the group it wants, no proposal for an unknown peer, IKEv1, port 4500
        Probed{"CharonInit",
               "/usr/lib/ipsec/charon",
               500,
               Charon,
               "ike",
               {"IKE request: IKEv2 IKE_SA_INIT, initiator SPI 0x",
                "IKE reply to this request: IKEv2 IKE_SA_INIT response, responder SPI 0x",
                "SA proposal 1: ENCR_AES_GCM_16 (256 bits), PRF_HMAC_SHA2_256, DH 31 (Curve25519)\n",
                "KE group 31 (Curve25519), 32 bytes\n", "Nonce of 32 bytes\n"},
               &GatewayServer},
        Probed{"CharonWantsAnotherGroup",
               "/usr/lib/ipsec/charon",
               500,
               CharonWantsEcp,
               "ike",
               {"Notify INVALID_KE_PAYLOAD (17): the group wanted is 19 (ECP-256)\n"},
               &GatewayServer},
        Probed{"CharonNoProposal",
               "/usr/lib/ipsec/charon",
               500,
               CharonNoConnection,
               "ike",
               {"Notify NO_PROPOSAL_CHOSEN (14)\n"},
               &GatewayServer},
        Probed{"CharonMainMode",
               "/usr/lib/ipsec/charon",
               500,
               CharonMainMode,
               "ike:v1",
               {"IKE request: IKEv1 Main Mode, initiator cookie 0x",
                "IKE reply to this request: IKEv1 Main Mode, responder cookie 0x",
                "SA, transform encryption 7, key length 256, hash 4, group 14, authentication 1, life type 1, life "
                "28800\n",
                "Vendor ID afcad71368a1f1c96b8696fc77570100 (Dead Peer Detection)\n"},
               &GatewayServer},
        // a client on two links: from the second one's address (--source), the connection of that address's
        Probed{"CharonFromAnotherAddress",
               "/usr/lib/ipsec/charon",
               500,
               Charon,
               "ike",
               {"Notify INVALID_KE_PAYLOAD (17): the group wanted is 19 (ECP-256)\n"},
               &GatewayServer,
               AnotherClientLink,
               nullptr,
               {"--source", "192.0.2.3"}},
        Probed{"CharonNatTraversal",
               "/usr/lib/ipsec/charon",
               4500,
               Charon,
               "ike",
               {"IKE request: IKEv2 IKE_SA_INIT, initiator SPI 0x",
                "IKE reply to this request: IKEv2 IKE_SA_INIT response"},
               &GatewayServer,
               MoreClientAddresses,
               nullptr,
               {"-p", "4500"}},
        Probed{"Tftpd",
               "in.tftpd",
               69,
               Tftpd,
               "tftp:probe.txt",
               {"TFTP request: read \"probe.txt\", octet mode\n", "TFTP reply: DATA block 1, 512 bytes\n",
                "TFTP transfer ended: ERROR 0 \"probe ended\" sent to 198.51.100.2 - Port "}},
        Probed{"Memcached",
               "memcached",
               11211,
               Memcached,
               "memcached",
               {"memcached reply to this request: request ID 0x", "VERSION 1."}},
        Probed{"XinetdTime", "xinetd", 37, Xinetd, "time", {"Time reply: 20"}},
        Probed{"Kamailio",
               "kamailio",
               5060,
               Kamailio,
               "sip",
               {"SIP request: OPTIONS sip:korrapin@198.51.100.2, branch z9hG4bK",
                "SIP reply to this request: SIP/2.0 200 OK\n", "Via branch: this request's, Call-ID: this request's\n",
                "Server: Korrapin test SIP server\n"}},
        Probed{"Rpcbind",
               "rpcbind",
               111,
               Rpcbind,
               "rpc",
               {"RPC reply to this request: XID 0x", "program 100000 version 2 udp port 111 (portmapper)\n",
                "program 395000 version 1 udp port 7000\n"},
               nullptr,
               RegisterProgram},
        Probed{"CoapServer",
               "coap-server-notls",
               5683,
               CoapServer,
               "coap",
               {"CoAP reply to this request: ACK 2.05 Content, message ID 0x", "Content-Format: link-format (40)\n",
                "link </time>;if=\"clock\";rt=\"ticks\";title=\"Internal Clock\";ct=0;obs\n"}},
        Probed{"Nmbd",
               "nmbd",
               137,
               Nmbd,
               "netbios",
               {"NetBIOS reply to this request: transaction ID 0x", "KORRAPIN-ONE<00> UNIQUE active\n",
                "KORRAPIN-WG<00> GROUP active\n", "Unit ID "},
               &OnTheLink},
        Probed{"Ripd",
               "/usr/lib/frr/ripd",
               520,
               Ripd,
               "rip",
               {"RIP reply: response, version 2, 2 entries\n", "203.0.113.0/24 via 0.0.0.0 metric 1 tag 0\n",
                "198.51.100.128/25 via 0.0.0.0 metric 1 tag 0\n"},
               &AnyOnTheLink,
               RipAnswers},
        Probed{"Minissdpd",
               "minissdpd",
               1900,
               Minissdpd,
               "ssdp:urn:korrapin-test:service:Probe:1",
               {"SSDP reply: HTTP/1.1 200 OK\n", "ST: urn:korrapin-test:service:Probe:1\n",
                "LOCATION: http://192.0.2.11:49152/korrapin.xml\n", "SERVER: Korrapin/1.0 UPnP/1.1 test\n"},
               &AnyOnTheLink,
               SubmitService},
        // legacy unicast queries from the link: the service types, and a type's instances with their host and address
        Probed{"Avahi",
               "avahi-daemon",
               5353,
               Avahi,
               "mdns",
               {"mDNS reply to this request: ID 0x",
                "question _services._dns-sd._udp.local. IN PTR, unicast response\n",
                "answer _services._dns-sd._udp.local. 10 IN PTR _korrapin._udp.local.\n"},
               &AvahiOnTheLink},
        Probed{"AvahiInstances",
               "avahi-daemon",
               5353,
               Avahi,
               "mdns:_korrapin._udp.local",
               {"answer _korrapin._udp.local. 10 IN PTR Korrapin\\032probe._korrapin._udp.local.\n",
                "answer Korrapin\\032probe._korrapin._udp.local. 10 IN SRV 0 0 7000 korrapin-one.local.\n",
                "answer korrapin-one.local. 10 IN A 192.0.2.11\n"},
               &AvahiOnTheLink},
        // a BMC's authentication capabilities as its LAN channel was configured, and its presence
        Probed{"IpmiSim",
               "ipmi_sim",
               623,
               IpmiSim,
               "ipmi",
               {"IPMI request: Get Channel Authentication Capabilities, IPMI 1.5 without a session, sequence ",
                "IPMI reply to this request: Get Channel Authentication Capabilities, sequence ",
                "Channel 1, authentication types none, MD5\n",
                "Logins: null user names, non-null user names, per-message authentication, user-level authentication\n",
                "Speaks IPMI 1.5, IPMI 2.0; OEM ID 0\n", "This BMC takes a login without a user's name or password\n"}},
        Probed{"IpmiSimPresence",
               "ipmi_sim",
               623,
               IpmiSim,
               "rmcp",
               {"RMCP request: ASF Presence Ping, message tag ",
                "RMCP reply to this request: Presence Pong, message tag ",
                "Supports IPMI, ASF 1.0, interactions none\n"}},
        // a gateway's PCP answer, and the same answer through a source translation
        Probed{"MiniupnpdPcp",
               "miniupnpd",
               5351,
               MiniupnpdGateway,
               "pcp",
               {"PCP request: version 2, ANNOUNCE, lifetime 0, client 192.0.2.10\n",
                "PCP reply: version 2, ANNOUNCE, result SUCCESS (0), lifetime 0 s, epoch "},
               &GatewayOnTheLink,
               nullptr,
               "PCP request received from 192.0.2.10:"},
        Probed{"MiniupnpdPcpTranslated",
               "miniupnpd",
               5351,
               MiniupnpdGateway,
               "pcp",
               {"PCP request: version 2, ANNOUNCE, lifetime 0, client 192.0.2.10\n",
                "PCP reply: version 2, ANNOUNCE, result SUCCESS (0), lifetime 0 s, epoch "},
               &GatewayOnTheLink,
               TranslateTheClient,
               "PCP request received from 192.0.2.14:"},
        // a link's name, as llmnrd was told it: its IPv4 and IPv6 addresses
        Probed{"Llmnrd",
               "llmnrd",
               5355,
               Llmnrd,
               "llmnr:korrapin-probe",
               {"LLMNR request: ID 0x", "LLMNR reply to this request: ID 0x", "question korrapin-probe. IN A\n",
                "answer korrapin-probe. 30 IN A 192.0.2.11\n"},
               &AnyOnTheLink},
        Probed{"LlmnrdIpv6",
               "llmnrd",
               5355,
               Llmnrd,
               "llmnr:korrapin-probe/AAAA",
               {"question korrapin-probe. IN AAAA\n", "answer korrapin-probe. 30 IN AAAA 2001:db8::11\n"},
               &AnyOnTheLink},
        // the network's settings for the address the program sends from, as the servers were configured
        Probed{"DnsmasqDhcpInform",
               "dnsmasq",
               67,
               DnsmasqDhcp,
               "dhcp",
               {"DHCP request: DHCPINFORM, xid 0x", "DHCP reply to this request: DHCPACK, xid 0x",
                "Option 3 router 192.0.2.1\n", "Option 6 DNS servers 192.0.2.53, 192.0.2.54\n",
                "Option 15 domain name \"korrapin.test\"\n", "Option 42 NTP servers 192.0.2.123\n",
                "Option 54 server identifier 192.0.2.11\n"},
               &AnyOnTheLink,
               nullptr,
               "DHCPINFORM(e0) 192.0.2.10 "},
        // relayed: an INFORM keeps the client's own address in ciaddr, without which the server stays silent
        Probed{"DnsmasqDhcpRelay",
               "dnsmasq",
               67,
               DnsmasqDhcp,
               "dhcp:relay",
               {"DHCP request: DHCPINFORM, xid 0x", "DHCP reply to this request: DHCPACK, xid 0x",
                "Option 6 DNS servers 192.0.2.53, 192.0.2.54\n"},
               &AnyOnTheLink,
               nullptr,
               "DHCPINFORM(e0) 192.0.2.10 "},
        Probed{"KeaInform",
               "kea-dhcp4",
               67,
               KeaDhcp4,
               "dhcp:inform",
               {"DHCP reply to this request: DHCPACK, xid 0x", "Option 3 router 192.0.2.1\n",
                "Option 6 DNS servers 192.0.2.53\n", "Option 15 domain name \"kea.korrapin.test\"\n"},
               &KeaOnTheLink,
               nullptr,
               "to 192.0.2.10:68 on interface"},
        // as a relay agent asks: an INFORM's answer goes to the client's own address in ciaddr, so kea
        // sends it to the client's port, where the program waits when --source-port says so
        Probed{"KeaRelay",
               "kea-dhcp4",
               67,
               KeaDhcp4,
               "dhcp:relay",
               {"DHCP request: DHCPINFORM, xid 0x", "DHCP reply to this request: DHCPACK, xid 0x",
                "Option 6 DNS servers 192.0.2.53\n"},
               &KeaOnTheLink,
               nullptr,
               "to 192.0.2.10:68 on interface",
               {"--source-port", "68"}}),
    [](const testing::TestParamInfo<Probed>& info) { return std::string(info.param.name); });


Args Miniupnpd(const std::string& dir)
{
    std::ofstream(dir + "miniupnpd.conf")
        << "ext_ifname=x0\nlistening_ip=e0\nhttp_port=49153\nenable_natpmp=no\n"
           "enable_upnp=yes\nsecure_mode=yes\nsystem_uptime=yes\n"
           "uuid=fc4ec57e-b051-11db-88f8-0060085db3f6\n"
           "allow 1024-65535 192.0.2.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    return {"miniupnpd", "-d", "-f", dir + "miniupnpd.conf", "-P", dir + "miniupnpd.pid"};
}

bool Installed(const std::vector<std::string>& tools, std::string& missing)
{
    for (const std::string& tool : tools)
        if (std::system(("command -v " + tool + " >/dev/null").c_str()) != 0) {
            missing = tool + " is not installed";
            return false;
        }
    return true;
}

// A discovery by multicast: minissdpd with a service of the case's own on
// one responder of the link, miniupnpd (its external interface a second
// veth of its own) on another, both found by one M-SEARCH to the group.
TEST(Discovery, SsdpGroupFindsEveryDevice)
{
    std::string missing;
    if (!Installed({"minissdpd", "miniupnpd"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(LINK_NETWORK, "ssdp");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-discovery-" + Text(getpid()) + "-";
    std::string name = network.Name("three");
    ASSERT_EQ(std::system(("ip -n " + name + " link add x0 type veth peer name x1 && ip -n " + name +
                           " addr add 203.0.113.1/24 dev x0 && ip -n " + name + " link set x0 up && ip -n " + name +
                           " link set x1 up")
                              .c_str()),
              0);
    Daemon minissdpd(network.Namespace("one"), Minissdpd(dir), dir + "minissdpd.log");
    Daemon miniupnpd(network.Namespace("three"), Miniupnpd(dir), dir + "miniupnpd.log");
    ASSERT_TRUE(WaitUntil([&] { return FileText(dir + "miniupnpd.log").find("HTTP listening") != std::string::npos; },
                          Seconds(10)))
        << FileText(dir + "miniupnpd.log");
    ASSERT_TRUE(WaitUntil([&] { return access((dir + "minissdpd.sock").c_str(), F_OK) == 0; }, Seconds(10)));
    SubmitService(network, network.Namespace("one"), dir);
    Program program({"-i", "239.255.255.250", "--probe", "ssdp", "--wait", "2", "--all"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find(Eol("Korrapin: SSDP request: M-SEARCH for ST ssdp:all\n")), std::string::npos);
    EXPECT_NE(outcome.out.find(Eol("HOST: 239.255.255.250:1900\r\n")), std::string::npos) << outcome.out;
    for (const char* line : {"Korrapin: LOCATION: http://192.0.2.11:49152/korrapin.xml\n",
                             "Korrapin: LOCATION: http://192.0.2.13:49153/rootDesc.xml\n",
                             "Korrapin: ST: urn:korrapin-test:service:Probe:1\n",
                             "Korrapin: USN: uuid:fc4ec57e-b051-11db-88f8-0060085db3f6::upnp:rootdevice\n"})
        EXPECT_NE(outcome.out.find(Eol(line)), std::string::npos) << line << outcome.out;
    EXPECT_EQ(outcome.out.find("Not an SSDP reply"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
    // The same search with --json: a reply event for each reply received,
    // each one's items in the lines above.
    Program json({"-i", "239.255.255.250", "--probe", "ssdp", "--wait", "2", "--all", "--json"},
                 Launch{"", -1, false, network.Client()});
    json.Write("y\nn\n");
    Lines lines = CheckJson(json.Finish(Seconds(20)), outcome.out);
    EXPECT_EQ(lines.fault, "");
    int replies = 0;
    for (size_t at = lines.digest.find("\nreply "); at != std::string::npos; at = lines.digest.find("\nreply ", at + 1))
        ++replies;
    int received = 0;
    for (size_t at = outcome.out.find("Korrapin: Received "); at != std::string::npos;
         at = outcome.out.find("Korrapin: Received ", at + 1))
        ++received;
    EXPECT_EQ(replies, received) << lines.digest;
}

// A discovery by broadcast: nmbd's names, asked at the link's broadcast address.
TEST(Discovery, NetbiosBroadcastFindsTheNames)
{
    std::string missing;
    if (!Installed({"nmbd"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(LINK_NETWORK, "nbns");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-nbns-" + Text(getpid()) + "-";
    Daemon nmbd(network.Namespace("one"), Nmbd(dir), dir + "nmbd.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(network.Namespace("one"), OnTheLink, 137); }, Seconds(10)));
    Program program({"-i", "192.0.2.255", "--probe", "netbios:korrapin-one", "--wait", "1", "--all"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Received 193 bytes from 192.0.2.11 - Port 137...\n")), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: KORRAPIN-ONE<20> UNIQUE active\n")), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: KORRAPIN-WG<1E> GROUP active\n")), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// A SIP health check by exit status: 0 while kamailio answers OPTIONS, 1
// once it is gone.
TEST(Discovery, SipHealthCheckByExitStatus)
{
    std::string missing;
    if (!Installed({"kamailio"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network;
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-health-" + Text(getpid()) + "-";
    Daemon kamailio(network.Server(), Kamailio(dir), dir + "kamailio.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(network.Server(), Where(), 5060); }, Seconds(10)));
    const Args check = {"-i", "198.51.100.2", "--probe", "sip", "--count", "1", "--wait", "2", "--quiet"};
    Program healthy(check, Launch{"", -1, false, network.Client()});
    Outcome up = healthy.Finish(Seconds(20));
    EXPECT_NE(up.out.find("Korrapin: 1 sent, 1 answered, 0% lost"), std::string::npos) << up.out;
    EXPECT_EQ(up.status, 0);
    kamailio.Stop();
    Program gone(check, Launch{"", -1, false, network.Client()});
    Outcome down = gone.Finish(Seconds(20));
    EXPECT_NE(down.out.find("Korrapin: 1 sent, 0 answered, 100% lost"), std::string::npos) << down.out;
    EXPECT_EQ(down.status, 1);
}

} // namespace

namespace {

Args DnsmasqWithNxdomain(const std::string& dir)
{
    std::ofstream(dir + "dnsmasq.conf") << "port=53\nlisten-address=198.51.100.2\nbind-interfaces\nno-resolv\n"
                                           "no-hosts\nno-poll\nuser=root\nhost-record=probe.test,198.51.100.7\n"
                                           "address=/nx.test/\n";
    return {"dnsmasq", "--keep-in-foreground", "--conf-file=" + dir + "dnsmasq.conf",
            "--pid-file=" + dir + "dnsmasq.pid"};
}

} // namespace

// --check against real services beyond a router: a name server's NOERROR
// and NXDOMAIN, a time server with its offset, a closed port, and a time to
// live that runs out on the way; each status by its exit code and line.
TEST(Check, RealServicesGiveEachStatus)
{
    std::string missing;
    if (!Installed({"dnsmasq", "chronyd"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(ROUTED_NETWORK, "check");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-check-" + Text(getpid()) + "-";
    Daemon dnsmasq(network.Server(), DnsmasqWithNxdomain(dir), dir + "dnsmasq.log");
    Daemon chronyd(network.Server(), Chronyd(dir), dir + "chronyd.log");
    Where server;
    ASSERT_TRUE(
        WaitUntil([&] { return Listening(network.Server(), server, 53) && Listening(network.Server(), server, 123); },
                  Seconds(10)))
        << FileText(dir + "dnsmasq.log") << FileText(dir + "chronyd.log");
    struct Case {
        Args args;
        int status;
        std::string line;     // the line's start
        std::string perfdata; // what its perfdata holds
    };
    const std::string silence = "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, no reply within 1 s|";
    for (const Case& c : std::vector<Case>{
             {{"-i", "198.51.100.2", "--probe", "dns:probe.test/A"},
              0,
              "KORRAPIN OK - 1 of 1 answered, 0% lost, round trip avg ",
              "|rta="},
             {{"-i", "198.51.100.2", "--probe", "dns:nx.test/A"},
              1,
              "KORRAPIN WARNING - 1 of 1 answered, 0% lost, ",
              ";0; pl=0%;;;0;100 rtmin="},
             {{"-i", "198.51.100.2", "--probe", "ntp", "--wait", "5"}, 0, "KORRAPIN OK - 1 of 1 answered", "s"},
             // Wine reports no ICMP error: there the wait ends with no reply.
             {{"-i", "198.51.100.2", "-p", "9"},
              2,
              OnWindows() ? silence : "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, the port is closed (10054)|",
              "pl=100%;;;0;100"},
             {{"-i", "203.0.113.200", "-p", "9", "--ttl", "3"},
              2,
              OnWindows() ? silence : "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, the time to live ran out",
              "pl=100%"}}) {
        Args args = c.args;
        args.push_back("--check");
        Program program(args, Launch{"", -1, false, network.Client()});
        Outcome outcome = program.Finish(Seconds(15));
        EXPECT_EQ(outcome.status, c.status) << outcome.out;
        EXPECT_EQ(outcome.out.find(c.line), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find(c.perfdata), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
    // What the lines name: the server's answer and its service's word.
    Program ok({"-i", "198.51.100.2", "--probe", "dns:probe.test/A", "--check"},
               Launch{"", -1, false, network.Client()});
    EXPECT_NE(ok.Finish().out.find(", from 198.51.100.2 - Port 53, DNS NOERROR|"), std::string::npos);
    Program nx({"-i", "198.51.100.2", "--probe", "dns:nx.test/A", "--check"}, Launch{"", -1, false, network.Client()});
    EXPECT_NE(nx.Finish().out.find(", from 198.51.100.2 - Port 53, DNS NXDOMAIN|"), std::string::npos);
    Program ntp({"-i", "198.51.100.2", "--probe", "ntp", "--check", "--wait", "5"},
                Launch{"", -1, false, network.Client()});
    std::string line = ntp.Finish().out;
    EXPECT_NE(line.find(", NTP stratum 8|"), std::string::npos) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex(" offset=-?[0-9]+\\.[0-9]{6}s\r?\n$"))) << line;
}

namespace {

// NAT-PMP from a gateway that has no public address: miniupnpd takes every
// documentation range for a reserved one, so it answers Network Failure
// with 0.0.0.0, and --check says so as the service's failure.
TEST(Gateway, NatPmpWithoutAPublicAddressIsANetworkFailure)
{
    Served served = AskService("NatPmp", 5351, "miniupnpd", MiniupnpdGateway, {"--probe", "natpmp", "--wait", "5"},
                               GatewayOnTheLink);
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    ExpectDumpsOfTheWire(served, GatewayOnTheLink);
    const std::string& out = served.outcome.out;
    for (const char* line :
         {"Korrapin: NAT-PMP request: version 0, external address\n", "Korrapin: External address 0.0.0.0\n"})
        EXPECT_NE(out.find(Eol(line)), std::string::npos) << line << out;
    EXPECT_NE(out.find(Eol("Korrapin: NAT-PMP reply: version 0, external address, result Network Failure (3), epoch ")),
              std::string::npos)
        << out;
    EXPECT_NE(served.log.find("NAT-PMP public address request"), std::string::npos) << served.log;
    EXPECT_EQ(served.outcome.status, 0);
}

// The link's name asked at LLMNR's group: the one responder that has it
// answers from its own address.
TEST(Discovery, LlmnrGroupFindsTheName)
{
    std::string missing;
    if (!Installed({"llmnrd"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(LINK_NETWORK, "llmnr");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-llmnr-" + Text(getpid()) + "-";
    Daemon llmnrd(network.Namespace("one"), Llmnrd(dir), dir + "llmnrd.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(network.Namespace("one"), AnyOnTheLink, 5355); }, Seconds(10)));
    Program program({"-i", "224.0.0.252", "--probe", "llmnr:korrapin-probe", "--wait", "1", "--all"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Received 62 bytes from 192.0.2.11 - Port 5355...\n")), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: answer korrapin-probe. 30 IN A 192.0.2.11\n")), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
    // Without a name a group is not asked: the host's own name is asked
    // by its address, which a group has none of.
    Program nameless({"-i", "224.0.0.252", "--probe", "llmnr", "--wait", "1"}, Launch{"", -1, false, network.Client()});
    nameless.Write("y\nn\n");
    Outcome refused = nameless.Finish(Seconds(20));
    EXPECT_NE(refused.out.find(Eol("Korrapin: A group is asked only with an argument: --probe llmnr:NAME[/TYPE]. "
                                   "Program Aborting\n")),
              std::string::npos)
        << refused.out << refused.err;
    EXPECT_EQ(refused.status, 1);
}

} // namespace

namespace {

// A DHCPDISCOVER: dnsmasq offers an address of its range, broadcast to the
// client port, where the program hears it.
TEST(Dhcp, DiscoverIsOfferedAnAddressByBroadcast)
{
    Served served = AskService("DhcpDiscover", 67, "dnsmasq", DnsmasqDhcp, {"--probe", "dhcp:discover", "--wait", "5"},
                               AnyOnTheLink);
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    ExpectDumpsOfTheWire(served, AnyOnTheLink);
    const std::string& out = served.outcome.out;
    EXPECT_NE(out.find(Eol("Korrapin: Socket bound to 0.0.0.0 - Port 68\n")), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Korrapin: DHCP reply to this request: DHCPOFFER, xid 0x[0-9a-f]{8}, "
                                                  "yiaddr 192\\.0\\.2\\.1([0-4][0-9]|50), siaddr 192\\.0\\.2\\.11, "
                                                  "giaddr 0\\.0\\.0\\.0, server 192\\.0\\.2\\.11\r?\n")))
        << out;
    for (const char* line :
         {"Korrapin: Option 51 lease time 3600 s (0 days, 1:00:00)\n",
          "Korrapin: Option 58 renewal time 1800 s (0 days, 0:30:00)\n", "Korrapin: Option 3 router 192.0.2.1\n"})
        EXPECT_NE(out.find(Eol(line)), std::string::npos) << line << out;
    EXPECT_EQ(served.reply_to, std::string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(served.reply_to_port, 68);
    EXPECT_NE(served.log.find("DHCPOFFER(e0) 192.0.2.1"), std::string::npos) << served.log;
    EXPECT_EQ(served.outcome.status, 0);
}

} // namespace

namespace {

// Kea's DHCPv6 server on the link: name servers, a domain and a time server
// of the case's own for every client, its DUID of the documentation
// enterprise number, its state under the case's folder.
Args KeaDhcp6(const std::string& dir)
{
    mkdir((dir + "kea6").c_str(), 0755);
    std::ofstream(dir + "kea-dhcp6.json")
        << "{\"Dhcp6\": {\"interfaces-config\": {\"interfaces\": [\"e0\"]},\n"
           "\"lease-database\": {\"type\": \"memfile\", \"persist\": false},\n"
           "\"data-directory\": \""
        << dir
        << "kea6\",\n"
           "\"server-id\": {\"type\": \"EN\", \"enterprise-id\": 32473, \"identifier\": \"6b6f727261\"},\n"
           "\"subnet6\": [{\"id\": 1, \"subnet\": \"2001:db8::/64\", \"interface\": \"e0\"}],\n"
           "\"option-data\": [{\"name\": \"dns-servers\", \"data\": \"2001:db8::53, 2001:db8::54\"},\n"
           "  {\"name\": \"domain-search\", \"data\": \"korrapin.test\"},\n"
           "  {\"name\": \"sntp-servers\", \"data\": \"2001:db8::123\"}],\n"
           "\"loggers\": [{\"name\": \"kea-dhcp6\", \"output_options\": [{\"output\": \"stdout\"}], "
           "\"severity\": \"DEBUG\", \"debuglevel\": 40}]}}\n";
    return {"sh", "-c",
            // it opens its socket on the link-local address, once that is no longer tentative
            "ip addr add 2001:db8::11/64 dev e0 nodad && while ip -6 addr show dev e0 tentative | grep -q inet6 || "
            "! ip -6 addr show dev e0 scope link | grep -q inet6; do sleep 0.1; done && exec env KEA_PIDFILE_DIR=" +
                dir + "kea6 KEA_LOCKFILE_DIR=" + dir + "kea6 kea-dhcp6 -c " + dir + "kea-dhcp6.json"};
}

// An Information-Request to the servers' group on the link: Kea answers
// from its link-local address with what it was configured with.
TEST(Dhcp6, InformationRequestGetsTheNetworksSettings)
{
    if (UnderEmulator())
        GTEST_SKIP() << "qemu's user mode takes no IPV6_MULTICAST_IF, which --interface sets for the group";
    std::string missing;
    if (!Installed({"kea-dhcp6"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(LINK_NETWORK, "dhcp6");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-dhcp6-" + Text(getpid()) + "-";
    Daemon kea(network.Namespace("one"), KeaDhcp6(dir), dir + "kea.log");
    ASSERT_TRUE(
        WaitUntil([&] { return FileText(dir + "kea.log").find("DHCP6_STARTED") != std::string::npos; }, Seconds(10)))
        << FileText(dir + "kea.log");
    // The client's link-local address, which the request leaves from, once it is no longer tentative.
    std::string client = network.Name("client");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::system(("ip -n " + client + " -6 addr show dev e0 scope link | grep -q inet6 && ! ip -n " +
                                client + " -6 addr show dev e0 tentative | grep -q inet6")
                                   .c_str()) == 0;
        },
        Seconds(10)));
    const Args args = {"-i", "ff02::1:2", "--interface", "e0", "--probe", "dhcp6", "--wait", "3"};
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    const std::string& out = outcome.out;
    EXPECT_NE(out.find(Eol("Korrapin: Socket bound to :: - Port 546\n")), std::string::npos) << out;
    for (const char* line : {"Korrapin: DHCPv6 request: Information-Request, transaction ID 0x",
                             "Korrapin: DHCPv6 reply to this request: Reply, transaction ID 0x",
                             "Korrapin: Server DUID 00 02 00 00 7E D9 6B 6F 72 72 61 (enterprise number)\n",
                             "Korrapin: DNS servers 2001:db8::53, 2001:db8::54\n",
                             "Korrapin: Domain list korrapin.test.\n", "Korrapin: SNTP servers 2001:db8::123\n"})
        EXPECT_NE(out.find(Eol(line)), std::string::npos) << line << out;
    EXPECT_NE(FileText(dir + "kea.log").find("trying to send packet REPLY (type 7)"), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
    Args json = args;
    json.push_back("--json");
    Program again(json, Launch{"", -1, false, network.Client()});
    again.Write("y\nn\n");
    Lines lines = CheckJson(again.Finish(Seconds(20)), out, "transaction_id");
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1 match=\"answer\""), std::string::npos) << lines.digest;
}

} // namespace

namespace {

Args Wsdd(const std::string& uuid, const std::string& name)
{
    return {"wsdd", "-i", "e0", "-4", "-v", "-U", uuid, "-n", name};
}

// The request's XML as a parser reads it (Python's ElementTree): its
// MessageID and the types it asks, each on a line; "" when it is not
// well-formed.
std::string ParsedProbe(const std::string& xml, const std::string& dir)
{
    std::ofstream(dir + "probe.xml") << xml;
    std::string script =
        "import sys, xml.etree.ElementTree as T\n"
        "n = {'s': 'http://www.w3.org/2003/05/soap-envelope', 'a': 'http://schemas.xmlsoap.org/ws/2004/08/addressing',"
        " 'd': 'http://schemas.xmlsoap.org/ws/2005/04/discovery'}\n"
        "r = T.parse(sys.argv[1]).getroot()\n"
        "print(r.find('s:Header/a:MessageID', n).text)\n"
        "print(r.find('s:Header/a:Action', n).text)\n"
        "print(r.find('s:Body/d:Probe/d:Types', n).text)\n";
    std::ofstream(dir + "parse.py") << script;
    std::FILE* pipe = popen(("python3 " + dir + "parse.py " + dir + "probe.xml 2>&1").c_str(), "r");
    std::string read;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        read += buffer;
    if (pipe != nullptr)
        pclose(pipe);
    return read;
}

// Two wsdd hosts on the link answer one Probe to the group, each with its
// own endpoint; the Probe is one that a parser reads, and the dump holds
// the bytes that a capture at one host saw.
TEST(Discovery, WsdGroupFindsEveryHost)
{
    std::string missing;
    if (!Installed({"wsdd", "tcpdump", "python3"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(LINK_NETWORK, "wsd");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-wsd-" + Text(getpid()) + "-";
    Daemon one(network.Namespace("one"), Wsdd("5e0e8b2a-1a6c-4d1e-9f3a-000000000011", "KORRAPIN-ONE"), dir + "one.log");
    Daemon two(network.Namespace("two"), Wsdd("5e0e8b2a-1a6c-4d1e-9f3a-000000000012", "KORRAPIN-TWO"), dir + "two.log");
    const Args args = {"-i", "239.255.255.250", "--probe", "wsd", "--wait", "2", "--all"};
    // wsdd serves some seconds after it starts: asked until both answer.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Program trial(args, Launch{"", -1, false, network.Client()});
            trial.Write("y\nn\n");
            std::string out = trial.Finish(Seconds(20)).out;
            return out.find("000000000011") != std::string::npos && out.find("000000000012") != std::string::npos;
        },
        Seconds(30)))
        << FileText(dir + "one.log");
    Daemon capture(network.Namespace("one"),
                   {"tcpdump", "-i", "e0", "-n", "-U", "--immediate-mode", "-w", dir + "capture"}, dir + "capture.log");
    ASSERT_TRUE(
        WaitUntil([&] { return FileText(dir + "capture.log").find("listening on") != std::string::npos; }, Seconds(5)));
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    const std::string& out = outcome.out;
    for (const char* line : {"Korrapin: WS-Discovery request: Probe for wsdp:Device, MessageID urn:uuid:",
                             "Korrapin: Received 1247 bytes from 192.0.2.11 - Port 3702...\n",
                             "Korrapin: Received 1247 bytes from 192.0.2.12 - Port 3702...\n",
                             "Korrapin: Endpoint urn:uuid:5e0e8b2a-1a6c-4d1e-9f3a-000000000011\n",
                             "Korrapin: Endpoint urn:uuid:5e0e8b2a-1a6c-4d1e-9f3a-000000000012\n",
                             "Korrapin: Types wsdp:Device pub:Computer\n"})
        EXPECT_NE(out.find(Eol(line)), std::string::npos) << line << out;
    EXPECT_EQ(out.find("reply to another request"), std::string::npos) << out;
    EXPECT_EQ(out.find("Not a WS-Discovery reply"), std::string::npos) << out;
    EXPECT_EQ(outcome.status, 0);
    // The capture at one host: the Probe as sent (the one that carries this
    // run's MessageID: the hosts' own messages may come in the capture too),
    // read by the parser, and its reply as the dump shows it.
    size_t id = out.find("MessageID urn:uuid:");
    ASSERT_NE(id, std::string::npos);
    std::string message_id = out.substr(id + 10, 45);
    unsigned char one_address[4] = {192, 0, 2, 11};
    std::string request, reply, seen;
    int port = 0;
    for (const Payload& payload : Payloads(dir + "capture", one_address)) {
        seen += (payload.from_server ? "from the host, " : "to the host, ") + Text(payload.from_port) + " to " +
                Text(payload.to_port) + ", " + Text(static_cast<int>(payload.bytes.size())) + " bytes\n";
        if (!payload.from_server && payload.to_port == 3702 && request.empty() &&
            payload.bytes.find(message_id) != std::string::npos)
            request = payload.bytes, port = payload.from_port;
        else if (payload.from_server && port != 0 && payload.to_port == port && reply.empty())
            reply = payload.bytes;
    }
    ASSERT_FALSE(request.empty()) << seen;
    ASSERT_FALSE(reply.empty()) << seen;
    EXPECT_EQ(ParsedProbe(request, dir),
              message_id + "\nhttp://schemas.xmlsoap.org/ws/2005/04/discovery/Probe\nwsdp:Device\n");
    EXPECT_NE(out.find(Eol("Korrapin: Message Sent: " + request + "\n\n")), std::string::npos) << out;
    EXPECT_NE(out.find(Eol("Korrapin: Message Received: " + reply + "\n")), std::string::npos) << out;
}

} // namespace

namespace {

// With tls-crypt, openvpn drops every packet that its key did not wrap:
// the reset gets no answer, by design, and the wait ends with none.
TEST(Vpn, OpenvpnWithTlsCryptAnswersNothing)
{
    Served served = AskService("OpenvpnTlsCrypt", 1194, "openvpn", OpenvpnTlsCrypt,
                               {"--probe", "openvpn", "--wait", "2"});
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    EXPECT_TRUE(served.asked);
    EXPECT_EQ(served.reply_port, 0);
    EXPECT_NE(served.outcome.out.find(Eol("Korrapin: Recv Error 10060. Program Aborting\n")), std::string::npos)
        << served.outcome.out;
    EXPECT_EQ(served.outcome.status, 1);
}


// A gateway keeps each answered IKE_SA_INIT half open; once three are half
// open from one address, charon answers the next with a COOKIE to send
// again, which a series shows as the notify and no failure.
TEST(Vpn, CharonAsksForACookieOnceThreeAreHalfOpen)
{
    Served served = AskService("CharonCookie", 500, "/usr/lib/ipsec/charon", Charon,
                               {"--probe", "ike", "--count", "4", "--interval", "0.2", "--wait", "3"}, GatewayServer);
    if (!served.skipped.empty())
        GTEST_SKIP() << served.skipped;
    const std::string& out = served.outcome.out;
    size_t full = 0;
    for (size_t at = out.find("\nKorrapin: SA proposal 1: "); at != std::string::npos;
         at = out.find("\nKorrapin: SA proposal 1: ", at + 1))
        ++full;
    EXPECT_EQ(full, 3u) << out;
    size_t cookie = out.find(Eol("\nKorrapin: Notify COOKIE (16390), "));
    ASSERT_NE(cookie, std::string::npos) << out;
    EXPECT_EQ(out.find("SA proposal 1: ", cookie), std::string::npos) << out;
    EXPECT_NE(out.find("Korrapin: 4 sent, 4 answered, 0% lost, 0 late, 0 duplicate, 0 failed, "), std::string::npos)
        << out;
    EXPECT_EQ(served.outcome.status, 0) << out;
}
} // namespace

namespace {

// freeradius on the routed network, for the client's address, ready to answer.
class Radius : public testing::Test {
  protected:
    void SetUp() override
    {
        std::string missing;
        if (!Installed({"freeradius"}, missing))
            GTEST_SKIP() << missing;
        dir_ = testing::TempDir() + "korrapin-radius-" + testing::UnitTest::GetInstance()->current_test_info()->name() +
               "-" + Text(getpid()) + "-";
        network_ = std::make_unique<RoutedNetwork>(ROUTED_NETWORK, "radius");
        if (!network_->Up())
            GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
        Serve("192.0.2.2");
    }
    // freeradius again, with the address as its only client.
    void Serve(const char* client)
    {
        server_.reset();
        server_ = std::make_unique<Daemon>(network_->Server(), FreeradiusFor(dir_, client), dir_ + "radius.log");
        ASSERT_TRUE(
            WaitUntil([&] { return Log().find("Ready to process requests") != std::string::npos; }, Seconds(20)))
            << Log();
    }
    std::string Log() const { return FileText(dir_ + "radius.log"); }
    // A run of the program on the client, which sends once.
    Outcome Ask(const Args& options, const Args& environment = {}, const std::string& input = "y\nn\n")
    {
        Args args = {"-i", "198.51.100.2"};
        args.insert(args.end(), options.begin(), options.end());
        Launch launch{"", -1, false, network_->Client()};
        launch.environment = environment;
        Program program(args, launch);
        program.Write(input);
        return program.Finish(Seconds(20));
    }

    std::string dir_; // the case's own, as the cases may run side by side
    std::unique_ptr<RoutedNetwork> network_;
    std::unique_ptr<Daemon> server_;
};

// A wrong password is rejected (the service's failure, with the secret
// still proven); a wrong secret gets no answer at all, as freeradius drops
// a request whose Message-Authenticator fails, and neither does a server
// that knows no client of the sender's address. Neither the secret nor the
// password stands in any line.
TEST_F(Radius, RejectionAndAWrongSecret)
{
    Outcome out = Ask({"--probe", "radius:korrapin-secret/korrapin/not-the-pass", "--wait", "3"});
    EXPECT_NE(out.out.find(Eol("Korrapin: RADIUS reply to this request: Access-Reject, identifier ")),
              std::string::npos)
        << out.out;
    EXPECT_NE(out.out.find(Eol("Korrapin: Response Authenticator: proves the server holds the same secret\n")),
              std::string::npos);
    for (const char* secret : {"korrapin-secret", "not-the-pass"})
        EXPECT_EQ(out.out.find(secret), std::string::npos) << secret << out.out;
    Outcome checked = Ask({"--probe", "radius:korrapin-secret/korrapin/not-the-pass", "--wait", "3", "--check"}, {},
                          "");
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_NE(checked.out.find(", RADIUS Access-Reject|"), std::string::npos) << checked.out;
    Outcome silent = Ask({"--probe", "radius:another-secret", "--wait", "2"});
    EXPECT_NE(silent.out.find(Eol("Korrapin: Recv Error 10060. Program Aborting\n")), std::string::npos) << silent.out;
    EXPECT_EQ(silent.status, 1);
    // To a server that has another address as its client: no answer either.
    ASSERT_NO_FATAL_FAILURE(Serve("192.0.2.9"));
    Outcome unknown = Ask({"--probe", "radius:korrapin-secret", "--wait", "2"});
    EXPECT_NE(unknown.out.find(Eol("Korrapin: Recv Error 10060. Program Aborting\n")), std::string::npos)
        << unknown.out;
    EXPECT_NE(Log().find("unknown client 192.0.2.2"), std::string::npos);
}

// The secret, and a password after a user, left out of the argument and
// given in the environment instead, out of the command line that other
// users see; a part that the argument gives is the argument's.
TEST_F(Radius, SecretAndPasswordFromTheEnvironment)
{
    const std::string secret = "KORRAPIN_RADIUS_SECRET=", password = "KORRAPIN_RADIUS_PASSWORD=";
    struct Case {
        const char* probe;
        Args environment;
        const char* answer;
    };
    for (const Case& c : {
             Case{"radius", {secret + "korrapin-secret"}, "Access-Accept"},
             Case{"radius:/korrapin", {secret + "korrapin-secret", password + "probe-pass"}, "Access-Accept"},
             Case{"radius:korrapin-secret/korrapin", {password + "probe-pass"}, "Access-Accept"},
             Case{"radius:korrapin-secret", {secret + "another-secret"}, "Access-Accept"},
             Case{"radius:korrapin-secret/korrapin/not-the-pass", {password + "probe-pass"}, "Access-Reject"},
             Case{"radius:/korrapin/", {secret + "korrapin-secret", password + "probe-pass"}, "Access-Reject"},
         }) {
        Outcome out = Ask({"--probe", c.probe, "--wait", "3"}, c.environment);
        EXPECT_NE(
            out.out.find(Eol(std::string("Korrapin: RADIUS reply to this request: ") + c.answer + ", identifier ")),
            std::string::npos)
            << c.probe << "\n"
            << out.out;
        EXPECT_NE(out.out.find(Eol("Korrapin: Response Authenticator: proves the server holds the same secret\n")),
                  std::string::npos)
            << c.probe;
        for (const char* hidden : {"korrapin-secret", "another-secret", "probe-pass"})
            EXPECT_EQ(out.out.find(hidden), std::string::npos) << hidden << out.out;
    }
}

} // namespace

namespace {

// openssl's DTLS server with a certificate of the case's own: the cookie
// exchange, then the ServerHello and the certificate's subject, issuer,
// validity and key as the case made them.
Args OpensslDtls(const std::string& dir)
{
    MakeCertificates(dir, "korrapin-dtls");
    return {"openssl",
            "s_server",
            "-dtls",
            "-mtu",
            "1400",
            "-accept",
            "198.51.100.2:4433",
            "-cert",
            dir + "server.crt",
            "-key",
            dir + "server.key",
            "-quiet"};
}

// coturn's DTLS port, whose certificate comes in fragments over several datagrams.
Args CoturnDtls(const std::string& dir)
{
    MakeCertificates(dir, "korrapin-turn");
    return {"turnserver",
            "-n",
            "--listening-ip=198.51.100.2",
            "--tls-listening-port=5349",
            "--no-tcp",
            "--no-udp",
            "--no-tls",
            "--cert=" + dir + "server.crt",
            "--pkey=" + dir + "server.key",
            "--no-cli",
            "--pidfile=" + dir + "turnserver.pid",
            "--log-file=stdout",
            "--simple-log",
            "--userdb=" + dir + "turndb",
            "--lt-cred-mech",
            "--realm=korrapin.test"};
}

// GnuTLS's DTLS server, as CoAP over DTLS listens, on every address.
Args GnutlsDtls(const std::string& dir)
{
    MakeCertificates(dir, "korrapin-coap");
    return {"gnutls-serv",
            "--udp",
            "--port=5684",
            "--mtu=1400",
            "--x509certfile=" + dir + "server.crt",
            "--x509keyfile=" + dir + "server.key",
            "--quiet"};
}

const Where AnyServer = {ROUTED_NETWORK, "server", "198.51.100.2", {198, 51, 100, 2}, "s0", nullptr, true};

TEST(Dtls, TheServerAnswersTheCookieWithItsCertificate)
{
    for (auto [name, port, command, tool, where] :
         {std::tuple<const char*, int, Args (*)(const std::string&), const char*, const Where*>{
              "OpensslDtls", 4433, OpensslDtls, "openssl", nullptr},
          {"CoturnDtls", 5349, CoturnDtls, "turnserver", nullptr},
          {"GnutlsDtls", 5684, GnutlsDtls, "gnutls-serv", &AnyServer}}) {
        Served served = AskService(name, port, tool, command,
                                   {"-p", std::to_string(port), "--probe", "dtls", "--wait", "2", "--all"},
                                   where != nullptr ? *where : Where());
        if (!served.skipped.empty())
            GTEST_SKIP() << served.skipped;
        ExpectDumpsOfTheWire(served);
        const std::string& out = served.outcome.out;
        for (const std::string& line :
             {std::string("Korrapin: DTLS request: ClientHello, DTLS 1.2, random 0x"),
              std::string("Korrapin: HelloVerifyRequest, message 0, DTLS 1.0, cookie of "),
              "Korrapin: DTLS transfer ended: the ClientHello with the cookie sent to 198.51.100.2 - Port " +
                  std::to_string(port) + "\n",
              std::string("Korrapin: ServerHello, message 1, DTLS 1.2, TLS_ECDHE_ECDSA_WITH_AES_"),
              std::string("Korrapin: ServerHelloDone, message ")})
            EXPECT_NE(out.find(Eol(line)), std::string::npos) << name << ": " << line << out;
        if (port != 5349)
            EXPECT_TRUE(
                std::regex_search(out, std::regex(std::string("Korrapin: Certificate 1: subject O=Korrapin, CN=") +
                                                  (port == 4433 ? "korrapin-dtls" : "korrapin-coap") +
                                                  ", issuer CN=Korrapin test CA, valid from 20[0-9-]+ [0-9:]+ UTC "
                                                  "to 20[0-9-]+ [0-9:]+ UTC, key ECDSA P-256\r?\n")))
                << name << out;
        else
            EXPECT_NE(out.find(Eol("Korrapin: Certificate, message 2, fragment at 0 of ")), std::string::npos) << out;
        EXPECT_EQ(out.find("Not a DTLS reply"), std::string::npos) << out;
        EXPECT_EQ(served.outcome.status, 0);
    }
}

} // namespace

// Two tunnels asked of xl2tpd one after the other, without --all: its
// acknowledgement (a ZLB) of the StopCCN that closed the first comes in the
// second send's wait; it is shown as the first request's reply, and the
// wait goes on to the second's own SCCRP.
TEST(L2tp, TheLastTunnelsAcknowledgementLeavesTheWaitGoingOn)
{
    std::string missing;
    if (!Installed({"xl2tpd"}, missing))
        GTEST_SKIP() << missing;
    RoutedNetwork network(ROUTED_NETWORK, "l2tp");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = testing::TempDir() + "korrapin-l2tp-twice-" + Text(getpid()) + "-";
    Daemon server(network.Namespace("server"), Xl2tpd(dir), dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(network.Namespace("server"), Where(), 1701); }, Seconds(10)))
        << FileText(dir + "server.log");
    Program program({"-i", "198.51.100.2", "--probe", "l2tp", "--wait", "5"}, Launch{"", -1, false, network.Client()});
    program.Write("y\ny\nn\n");
    Outcome outcome = program.Finish(Seconds(30));
    const std::string& out = outcome.out;
    size_t first = out.find("Korrapin: L2TP reply to this request: SCCRP, tunnel ID ");
    size_t second = out.find("Korrapin: L2TP reply to this request: SCCRP, tunnel ID ", first + 1);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out << FileText(dir + "server.log");
    // The acknowledgement comes in the second wait; or, where the machine
    // is slower or quicker, before the second send or after its answer, as
    // a late reply: whichever, the second SCCRP is the second send's own
    // answer, never a late one.
    EXPECT_NE(out.find("ZLB (an empty acknowledgement)", first), std::string::npos) << out;
    size_t asked = out.find("Korrapin: L2TP request: SCCRQ", out.find("Korrapin: L2TP request: SCCRQ") + 1);
    for (size_t late = out.find("Late reply"); late != std::string::npos; late = out.find("Late reply", late + 1))
        EXPECT_TRUE(late < asked || late > second) << out;
    EXPECT_EQ(out.find("Recv Error"), std::string::npos) << out;
    EXPECT_EQ(outcome.status, 0);
}
