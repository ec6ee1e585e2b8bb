// Probes of services (--probe) against peers of the case's own on loopback:
// the refusals, the service's port, a new identifier for every send, the
// matching of a reply to its request, hostile replies, and TFTP's end of a
// transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "harness.h"

namespace {

using Maker = std::function<std::string(const std::string& request)>;

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

struct Probed {
    std::vector<Datagram> requests;
    Outcome outcome;
};

// Runs a probe of as many sends as makers, each request answered with what
// its maker makes of it (the requests so far given, so that a maker can
// answer an earlier one).
Probed Probe(const Args& options, const std::vector<std::function<std::string(const std::vector<Datagram>&)>>& makers)
{
    Peer peer;
    Args args = {"-i", "127.0.0.1", "-p", Text(peer.Port()), "--wait", "5"};
    args.insert(args.end(), options.begin(), options.end());
    // DHCP's own client port is taken by one case at a time only: these send from a free one.
    for (size_t at = 0; at + 1 < options.size(); ++at)
        if (options[at] == "--probe" && options[at + 1].rfind("dhcp", 0) == 0)
            args.insert(args.end(), {"--source-port", Text(ClosedPort())});
    Program program(args);
    std::string input;
    for (size_t index = 0; index < makers.size(); ++index)
        input += "y\n";
    program.Write(input + "n\n");
    Probed probed;
    for (const auto& make : makers) {
        Datagram datagram;
        if (!peer.Receive(datagram))
            break;
        probed.requests.push_back(datagram);
        peer.Answer(datagram, make(probed.requests));
    }
    probed.outcome = program.Finish();
    return probed;
}

// Answers that a server of each protocol would give, for the request.
std::string DnsAnswer(const std::string& request)
{
    std::string question = request.substr(12, request.size() - 12 - 11); // without the EDNS record
    return request.substr(0, 2) + Bytes({0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0}) + question +
           Bytes({0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0x0e, 0x10, 0, 4, 198, 51, 100, 7});
}

std::string NtpAnswer(const std::string& request)
{
    std::string reply = Bytes({0x24, 2, 6, 0xe9, 0, 0, 0, 0, 0, 0, 0, 0, 198, 51, 100, 1});
    return reply + request.substr(40, 8) + request.substr(40, 8) + request.substr(40, 8) + request.substr(40, 8);
}

std::string SnmpAnswer(const std::string& request)
{
    std::string reply = request;
    reply[reply.find('\xa0')] = '\xa2'; // the GetRequest's PDU as a Response
    return reply;
}

std::string StunAnswer(const std::string& request)
{
    // XOR-MAPPED-ADDRESS 192.0.2.2 port 5000, each XORed with the cookie
    return Bytes({1, 1, 0, 12}) + request.substr(4, 16) +
           Bytes({0, 0x20, 0, 8, 0, 1, 5000 >> 8 ^ 0x21, (5000 & 0xff) ^ 0x12, 192 ^ 0x21, 0 ^ 0x12, 2 ^ 0xa4, 2 ^ 0x42});
}

std::string MemcachedAnswer(const std::string& request)
{
    return request.substr(0, 8) + "VERSION 1.6.18\r\n";
}

std::string NetbiosAnswer(const std::string& request)
{
    std::string name = request.substr(12, 34);
    std::string entry = std::string("KORRAPIN-ONE   ") + '\0' + Bytes({0x04, 0x00});
    return request.substr(0, 2) + Bytes({0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + name +
           Bytes({0, 0x21, 0, 1, 0, 0, 0, 0, 0, 1 + 18 + 6, 1}) + entry + Bytes({0x02, 0, 0, 0xaa, 0xbb, 0xcc});
}

std::string RpcAnswer(const std::string& request)
{
    return request.substr(0, 4) + Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 1, 0, 1, 0x86, 0xa0, 0, 0, 0, 2, 0, 0, 0, 17, 0, 0, 0, 111,
                                         0, 0, 0, 0});
}

std::string CoapAnswer(const std::string& request)
{
    // an ACK 2.05 with the request's message ID and token, Content-Format 40 and two links
    return Bytes({0x64, 0x45}) + request.substr(2, 6) + Bytes({0xc1, 40, 0xff}) + "</a>;ct=0,</b>;title=\"x,y\"";
}

std::string SipAnswer(const std::string& request)
{
    size_t via = request.find("Via: "), call = request.find("Call-ID: ");
    return "SIP/2.0 200 OK\r\n" + request.substr(via, request.find("\r\n", via) + 2 - via) +
           request.substr(call, request.find("\r\n", call) + 2 - call) +
           "Server: korrapin-test\r\nAllow: OPTIONS, INVITE\r\nContent-Length: 0\r\n\r\n";
}

struct Matching {
    const char* name;
    const char* probe;
    Maker answer;
    const char* answered; // a line of the description of the right answer
};

class ProbeMatchingTest : public testing::TestWithParam<Matching> {};

// The first send is answered with its own identifier, the second with the
// first's: "to this request", then "to another request".
TEST_P(ProbeMatchingTest, ReplyToThisAndToAnotherRequest)
{
    const Matching& c = GetParam();
    Probed probed = Probe({"--probe", c.probe}, {[&](const std::vector<Datagram>& sent) { return c.answer(sent[0].bytes); },
                                                 [&](const std::vector<Datagram>& sent) { return c.answer(sent[0].bytes); }});
    ASSERT_EQ(probed.requests.size(), 2u) << probed.outcome.out;
    const std::string& out = probed.outcome.out;
    size_t first = out.find(" reply to this request: ");
    size_t second = out.find(" reply to another request: ");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_EQ(out.find(" reply to this request: ", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find(Eol(c.answered)), std::string::npos) << out;
    EXPECT_NE(probed.requests[0].bytes, probed.requests[1].bytes) << "the identifier is new for each send";
    EXPECT_EQ(probed.outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeMatchingTest,
    testing::Values(Matching{"Dns", "dns:probe.test/A", DnsAnswer, "Korrapin: answer probe.test. 3600 IN A 198.51.100.7\n"},
                    Matching{"Ntp", "ntp", NtpAnswer, "Korrapin: Origin timestamp: this request's\n"},
                    Matching{"Snmp", "snmp", SnmpAnswer, "Korrapin: 1.3.6.1.2.1.1.1.0 = NULL\n"},
                    Matching{"Stun", "stun", StunAnswer, "Korrapin: XOR-MAPPED-ADDRESS 192.0.2.2 port 5000\n"},
                    Matching{"Memcached", "memcached", MemcachedAnswer, "Korrapin: VERSION 1.6.18\n"},
                    Matching{"Netbios", "netbios", NetbiosAnswer, "Korrapin: KORRAPIN-ONE<00> UNIQUE active\n"},
                    Matching{"Rpc", "rpc", RpcAnswer, "Korrapin: program 100000 version 2 udp port 111 (portmapper)\n"},
                    Matching{"Coap", "coap", CoapAnswer, "Korrapin: link </b>;title=\"x,y\"\n"},
                    Matching{"Sip", "sip", SipAnswer, "Korrapin: Allow: OPTIONS, INVITE\n"}),
    [](const testing::TestParamInfo<Matching>& info) { return std::string(info.param.name); });

// Each send's identifier is new and unpredictable: 20 DNS queries carry 20
// IDs, and the request line names the one sent.
TEST(ProbeRequest, EachSendHasANewIdentifier)
{
    std::vector<std::function<std::string(const std::vector<Datagram>&)>> makers(
        20, [](const std::vector<Datagram>& sent) { return DnsAnswer(sent.back().bytes); });
    Probed probed = Probe({"--probe", "DNS:probe.test/a"}, makers);
    ASSERT_EQ(probed.requests.size(), 20u);
    std::set<std::string> ids;
    for (const Datagram& request : probed.requests) {
        ids.insert(request.bytes.substr(0, 2));
        char line[64];
        std::snprintf(line, sizeof line, "Korrapin: DNS request: ID 0x%02x%02x, probe.test. A\n",
                      static_cast<unsigned char>(request.bytes[0]), static_cast<unsigned char>(request.bytes[1]));
        EXPECT_NE(probed.outcome.out.find(Eol(line)), std::string::npos) << line;
        EXPECT_EQ(request.bytes.substr(2), Bytes({1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5}) + "probe" + Bytes({4}) + "test" +
                                               Bytes({0, 0, 1, 0, 1, 0, 0, 41, 4, 0xd0, 0, 0, 0, 0, 0, 0}));
    }
    EXPECT_GE(ids.size(), 19u); // two of 20 random IDs alike is a chance of 1 in 230
}

// The first request of a probe to a peer of the case's own, which never answers.
Datagram FirstRequest(Peer& peer, const char* address, const char* probe)
{
    Program program({"-i", address, "-p", Text(peer.Port()), "--probe", probe, "--wait", "0.2"});
    program.Write("y\nn\n");
    Datagram datagram;
    EXPECT_TRUE(peer.Receive(datagram)) << probe;
    program.Finish();
    return datagram;
}

// The requests of the services that take no argument, and of the others by
// their defaults, byte for byte but for their random parts.
TEST(ProbeRequest, DefaultsAreTheServicesOwnRequests)
{
    struct Case {
        const char* probe;
        int port;
        std::string bytes; // with the identifier's bytes as they came
        int random_from, random_to;
    };
    for (const Case& c : std::vector<Case>{
             {"dns", 53, Bytes({0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 0, 41, 4, 0xd0, 0, 0, 0, 0, 0, 0}), 0, 2},
             {"mdns", 5353, Bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 9}) + "_services" + Bytes({7}) + "_dns-sd" +
                                Bytes({4}) + "_udp" + Bytes({5}) + "local" + Bytes({0, 0, 12, 0x80, 1}), 0, 2},
             {"snmp", 161, "", 0, 0},
             {"stun", 3478, Bytes({0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42}) + std::string(12, '\0'), 8, 20},
             {"tftp", 69, Bytes({0, 1}) + "korrapin-probe" + Bytes({0}) + "octet" + Bytes({0}), 0, 0},
             {"memcached", 11211, Bytes({0, 0, 0, 0, 0, 1, 0, 0}) + "version\r\n", 0, 2},
             {"time", 37, "", 0, 0},
         }) {
        Peer peer;
        std::string got = FirstRequest(peer, "127.0.0.1", c.probe).bytes;
        if (std::string(c.probe) == "snmp") {
            // version 2c, "public", GetRequest, a random ID of 1 to 4 bytes
            // (a small one is written short), no error, sysDescr.0 with NULL
            ASSERT_GT(got.size(), 16u);
            int id = static_cast<unsigned char>(got[16]);
            ASSERT_TRUE(id >= 1 && id <= 4) << id;
            ASSERT_EQ(got.size(), 39u + id);
            EXPECT_EQ(got.substr(0, 17), Bytes({0x30, 37 + id, 2, 1, 1, 4, 6}) + "public" + Bytes({0xa0, 24 + id, 2, id}));
            EXPECT_EQ(got.substr(17 + id), Bytes({2, 1, 0, 2, 1, 0, 0x30, 14, 0x30, 12, 6, 8, 0x2b, 6, 1, 2, 1, 1, 1, 0, 5, 0}));
            continue;
        }
        for (int at = c.random_from; at < c.random_to && at < static_cast<int>(got.size()); ++at)
            got[at] = 0;
        EXPECT_EQ(got, c.bytes) << c.probe;
    }
}

// An SSDP search names a unicast destination as its HOST, an IPv6 one in
// brackets.
TEST(ProbeRequest, SsdpHostIsTheDestination)
{
    Peer peer;
    EXPECT_EQ(FirstRequest(peer, "127.0.0.1", "ssdp:upnp:rootdevice").bytes, "M-SEARCH * HTTP/1.1\r\nHOST: 127.0.0.1:" + Text(peer.Port()) +
                                  "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: upnp:rootdevice\r\n"
                                  "USER-AGENT: korrapin/1.5.0 UPnP/1.1 korrapin/1.5.0\r\n\r\n");
    if (!HaveIpv6())
        GTEST_SKIP() << "::1 can't be bound here";
    Peer six("::1");
    Datagram datagram = FirstRequest(six, "::1", "ssdp");
    EXPECT_NE(datagram.bytes.find("\r\nHOST: [::1]:" + Text(six.Port()) + "\r\n"), std::string::npos) << datagram.bytes;
}

// An NTP request is a client's of version 4 whose transmit timestamp is
// the send's time, to within a second.
TEST(ProbeRequest, NtpTransmitTimestampIsTheSendsTime)
{
    Peer peer;
    Datagram datagram = FirstRequest(peer, "127.0.0.1", "ntp");
    ASSERT_EQ(datagram.bytes.size(), 48u);
    EXPECT_EQ(datagram.bytes.substr(0, 40), Bytes({0x23}) + std::string(39, '\0'));
    const unsigned char* stamp = reinterpret_cast<const unsigned char*>(datagram.bytes.data()) + 40;
    long long seconds = static_cast<long long>(stamp[0]) << 24 | stamp[1] << 16 | stamp[2] << 8 | stamp[3];
    long long now = static_cast<long long>(std::time(nullptr)) + 2208988800LL;
    EXPECT_LE(std::llabs((now & 0xFFFFFFFFLL) - seconds), 1);
}

// Without -p a probe goes to its service's port; -p wins; a datagram of the
// user's own given after --probe wins and needs -p again.
TEST(ProbeRequest, ServicesPortUnlessPortGiven)
{
    Outcome to_service = RunProgram({"-i", "127.0.0.1", "--probe", "Time"}, "n\n");
    EXPECT_NE(to_service.out.find(Eol("Korrapin: Attempting to connect to 127.0.0.1 - Port 37...\n")), std::string::npos)
        << to_service.out;
    EXPECT_EQ(to_service.status, 0);
    Outcome given = RunProgram({"--probe=ntp", "-p", "7123", "-i", "127.0.0.1"}, "n\n");
    EXPECT_NE(given.out.find(Eol("Korrapin: Attempting to connect to 127.0.0.1 - Port 7123...\n")), std::string::npos);
    for (const Args& args : {Args{"-i", "127.0.0.1", "--probe", "dns", "--data", "hi"},
                             Args{"-i", "127.0.0.1", "--probe", "dns", "--file", "/dev/null"}}) {
        Outcome outcome = RunProgram(args, "n\n");
        EXPECT_EQ(outcome.err, Eol(UsageError));
        EXPECT_EQ(outcome.status, 1);
    }
}

struct Refusal {
    Args args;
    const char* line;
};

// Bad --probe values are refused before any socket exists, with one line.
TEST(ProbeRequest, BadValuesAreRefused)
{
    const std::string long_label(64, 'a'), label(63, 'a');
    const std::string long_name = label + "." + label + "." + label + "." + label; // 256 bytes on the wire
    const std::string long_command(32000, 'x');
    for (const Refusal& c : std::vector<Refusal>{
             {{"--probe", "gopher"}, "names no known service (dns, mdns, ntp, snmp, stun, tftp, memcached, time, ssdp, netbios, rpc, rip, coap, sip, stamp, snmpv3, snmptrap, natpmp, pcp, ipmi, rmcp, llmnr, dhcp, dhcp6, wsd, turn, quic, openvpn, l2tp, radius, kerberos, ike, dtls)"},
             {{"--probe", ""}, "names no known service (dns, mdns, ntp, snmp, stun, tftp, memcached, time, ssdp, netbios, rpc, rip, coap, sip, stamp, snmpv3, snmptrap, natpmp, pcp, ipmi, rmcp, llmnr, dhcp, dhcp6, wsd, turn, quic, openvpn, l2tp, radius, kerberos, ike, dtls)"},
             {{"--probe", "dns:" + long_label}, "has a DNS label longer than 63 bytes"},
             {{"--probe", "dns:" + long_name}, "has a DNS name longer than 255 bytes"},
             {{"--probe", "dns:a..test"}, "has an empty DNS label"},
             {{"--probe", "mdns:.local"}, "has an empty DNS label"},
             {{"--probe", "dns:a\\1b"}, "has a bad escape in its DNS name"},
             {{"--probe", "dns:a\\256"}, "has a bad escape in its DNS name"},
             {{"--probe", "dns:probe.test/AAA"}, "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/0"}, "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/65536"}, "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/A/XX"}, "has a DNS class that is none of IN, CH, HS or ANY"},
             {{"--probe", "mdns:probe.local/A/IN"}, "has a DNS class that is none of IN, CH, HS or ANY"},
             {{"--probe", "snmp:public/1"}, "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/3.1"}, "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/1.3.4294967296"}, "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/1.3..6"}, "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "ntp:fast"}, "gives an argument to ntp, which takes none"},
             {{"--probe", "stun:x"}, "gives an argument to stun, which takes none"},
             {{"--probe", "memcached:" + long_command}, "makes a datagram longer than 32000 bytes"},
             {{"--probe", "netbios:sixteen-letters-x"}, "has a NetBIOS name that is not 1 to 15 characters, with <XX> after it for a suffix"},
             {{"--probe", "netbios:WG<1G>"}, "has a NetBIOS name that is not 1 to 15 characters, with <XX> after it for a suffix"},
             {{"--probe", "coap:a/" + std::string(256, 'b')}, "has a CoAP path with a segment longer than 255 bytes"},
             {{"--probe", "rpc:x"}, "gives an argument to rpc, which takes none"},
             {{"--probe", "rip:x"}, "gives an argument to rip, which takes none"},
             {{"--probe", "natpmp:x"}, "gives an argument to natpmp, which takes none"},
             {{"--probe", "ike:v3"}, "has an IKE version that is neither v2 nor v1"},
             {{"--probe", "kerberos:/korrapin"}, "has a Kerberos realm or principal that is empty or longer than 128 bytes"},
             {{"--probe", "radius"}, "has no RADIUS secret, or a part longer than 128 bytes: give SECRET[/USER[/PASSWORD]], or the secret in KORRAPIN_RADIUS_SECRET"},
             {{"--probe", "radius:/user"}, "has no RADIUS secret, or a part longer than 128 bytes: give SECRET[/USER[/PASSWORD]], or the secret in KORRAPIN_RADIUS_SECRET"},
             {{"--probe", "dhcp:request"}, "has a DHCP request that is none of inform, discover or relay"},
             {{"--probe", "wsd:wsdp:Device<x>"}, "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
             {{"--probe", "wsd:evil:Device"}, "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
             {{"--probe", "wsd:wsdp:Device "}, "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
         }) {
        Args args = {"-i", "127.0.0.1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome outcome = RunProgram(args, "y\n");
        EXPECT_EQ(outcome.err, Eol(std::string("Korrapin: The --probe value ") + c.line + ". Program Aborting\n"))
            << c.args[1].substr(0, 40);
        EXPECT_EQ(outcome.out, Eol(StartBanner));
        EXPECT_EQ(outcome.status, 1);
    }
    Outcome missing = RunProgram({"-i", "127.0.0.1", "--probe"}, "y\n");
    EXPECT_EQ(missing.err, Eol("Korrapin: The --probe option needs a value. Program Aborting\n"));
}

// A RADIUS secret or password from the environment is held to the
// argument's rules: neither may be empty or longer than 128 bytes.
TEST(ProbeRequest, SecretsFromTheEnvironmentAreRefusedAsArguments)
{
    const std::string secret = "KORRAPIN_RADIUS_SECRET=", password = "KORRAPIN_RADIUS_PASSWORD=";
    for (const auto& [probe, environment] : std::vector<std::pair<std::string, Args>>{
             {"radius", {secret}},
             {"radius", {secret + std::string(129, 's')}},
             {"radius:/user", {password + "pass"}},
             {"radius:/user", {secret + "s", password + std::string(129, 'p')}},
             {"radius:s/user", {password + std::string(129, 'p')}},
         }) {
        Launch launch;
        launch.environment = environment;
        Program program({"-i", "127.0.0.1", "--probe", probe}, launch);
        program.Write("y\n");
        Outcome outcome = program.Finish();
        EXPECT_EQ(outcome.err, Eol("Korrapin: The --probe value has no RADIUS secret, or a part longer than 128 bytes: "
                                   "give SECRET[/USER[/PASSWORD]], or the secret in KORRAPIN_RADIUS_SECRET. Program Aborting\n"))
            << probe << " " << environment[0].substr(0, 30);
        EXPECT_EQ(outcome.status, 1);
    }
}

struct Hostile {
    const char* name;
    const char* probe;
    std::string reply;
    const char* line; // the description's line, without "Korrapin: " and the line end
};

class HostileProbeReplyTest : public testing::TestWithParam<Hostile> {};

// A malformed reply says why it is none of the service's, and a text from a
// reply is escaped, so that no reply can end a line or make one of its own.
TEST_P(HostileProbeReplyTest, IsRefusedOrEscaped)
{
    const Hostile& c = GetParam();
    Probed probed = Probe({"--probe", c.probe}, {[&](const std::vector<Datagram>&) { return c.reply; }});
    const std::string& out = probed.outcome.out;
    size_t received = out.find("Korrapin: Message Received: ");
    ASSERT_NE(received, std::string::npos) << out;
    // The text shown stops at the reply's first zero byte, before any fake line here.
    std::string lines = out.substr(received);
    EXPECT_NE(lines.find(Eol(std::string("Korrapin: ") + c.line + "\n")), std::string::npos) << lines;
    EXPECT_EQ(lines.find(Eol("\nKorrapin: fake")), std::string::npos) << lines;
    EXPECT_EQ(probed.outcome.status, 0);
    // The same reply in JSON: its lines hold to the schema, a datagram that is
    // no reply says why in not_reply, and every item of a reply stands in the
    // lines above (but the difference from this clock, which moves).
    Probed json = Probe({"--probe", c.probe, "--json"}, {[&](const std::vector<Datagram>&) { return c.reply; }});
    Lines checked = CheckJson(json.outcome, out, "difference_s");
    ASSERT_EQ(checked.fault, "");
    bool refused = std::string(c.line).rfind("Not a", 0) == 0;
    EXPECT_EQ(checked.digest.find(" not_reply") != std::string::npos, refused) << checked.digest;
    EXPECT_EQ(checked.digest.find(" service=") != std::string::npos, !refused) << checked.digest;
}

std::string DnsHeader(int questions, int answers)
{
    return Bytes({0x11, 0x11, 0x81, 0x80, 0, questions, 0, answers, 0, 0, 0, 0});
}

std::string ARecord(const std::string& name)
{
    return name + Bytes({0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 192, 0, 2, 4});
}

std::string ManyAnswers(int count)
{
    std::string reply = Bytes({0x11, 0x11, 0x81, 0x80, 0, 0, 0, count, 0, 0, 0, 0});
    for (int index = 0; index < count; ++index)
        reply += ARecord(Bytes({1, 'a' + index % 26, 0}));
    return reply;
}

// A DHCP reply of xid 0x11111111 with the options given after the magic
// cookie, its op as given, and its file field (for an overload) as given.
std::string DhcpReply(const std::string& options, int op = 2, const std::string& file = "")
{
    std::string header = Bytes({op, 1, 6, 0, 0x11, 0x11, 0x11, 0x11}) + std::string(100, '\0') + file +
                         std::string(128 - file.size(), '\0');
    return header + Bytes({99, 130, 83, 99}) + options;
}

std::string Repeated(const std::string& text, int count)
{
    std::string all;
    for (int index = 0; index < count; ++index)
        all += text;
    return all;
}

// A WS-Discovery answer of the action given, relating to another request,
// with the body's matches given.
std::string WsdReply(const std::string& matches, const std::string& action = "ProbeMatches")
{
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Header>"
           "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" + action + "</wsa:Action>"
           "<wsa:MessageID>urn:uuid:00000000-0000-4000-8000-000000000001</wsa:MessageID>"
           "<wsa:RelatesTo>urn:uuid:00000000-0000-4000-8000-000000000002</wsa:RelatesTo>"
           "</soap:Header><soap:Body><wsd:ProbeMatches>" + matches + "</wsd:ProbeMatches></soap:Body></soap:Envelope>";
}

// An IKEv2 IKE_SA_INIT response to another initiator, of the payloads
// given (the first's type given) and the length they make, or the one given.
std::string IkeReply(int first, const std::string& payloads, int length = -1)
{
    int size = length >= 0 ? length : 28 + static_cast<int>(payloads.size());
    return std::string(8, '\x01') + std::string(8, '\x02') + Bytes({first, 0x20, 34, 0x20, 0, 0, 0, 0, 0, 0, size >> 8, size & 0xff}) +
           payloads;
}

// A DTLS record of the type holding the bytes, epoch 0.
std::string DtlsRecord(int type, const std::string& bytes)
{
    int size = static_cast<int>(bytes.size());
    return Bytes({type, 0xfe, 0xfd, 0, 0, 0, 0, 0, 0, 0, 1, size >> 8, size & 0xff}) + bytes;
}

// A whole handshake message of the type.
std::string DtlsHandshake(int type, const std::string& body)
{
    int size = static_cast<int>(body.size());
    return Bytes({type, 0, size >> 8, size & 0xff, 0, 1, 0, 0, 0, 0, size >> 8, size & 0xff}) + body;
}

std::string Ber(int tag, const std::string& value)
{
    return Bytes({tag, static_cast<int>(value.size())}) + value;
}

// A KRB-ERROR of the code, at the server time given, for realm R, with
// the e-data given.
std::string KrbError(int code, const std::string& time, const std::string& data = "")
{
    std::string name = Ber(0x30, Ber(0xa0, Ber(2, Bytes({2}))) + Ber(0xa1, Ber(0x30, Ber(0x1b, "krbtgt") + Ber(0x1b, "R"))));
    std::string body = Ber(0xa0, Ber(2, Bytes({5}))) + Ber(0xa1, Ber(2, Bytes({30}))) + Ber(0xa4, Ber(0x18, time)) +
                       Ber(0xa5, Ber(2, Bytes({0}))) + Ber(0xa6, Ber(2, Bytes({code}))) + Ber(0xa9, Ber(0x1b, "R")) +
                       Ber(0xaa, name) + (data.empty() ? "" : Ber(0xac, Ber(4, data)));
    return Ber(0x7e, Ber(0x30, body));
}

std::string SnmpResponse(const std::string& binding_value)
{
    std::string binding = Ber(0x30, Ber(0x06, Bytes({0x2b, 6, 1, 2, 1, 1, 1, 0})) + binding_value);
    std::string pdu = Ber(0xa2, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) + Ber(0x30, binding));
    return Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") + pdu);
}

// An SNMPv3 Report to a discovery: the engine ID given, boots 1, time 5,
// usmStatsUnknownEngineIDs.0 = 3, with the message's flags given.
std::string Snmpv3Report(const std::string& engine_id, int flags = 0)
{
    std::string usm = Ber(0x30, Ber(4, engine_id) + Ber(2, Bytes({1})) + Ber(2, Bytes({5})) + Ber(4, "") + Ber(4, "") +
                                    Ber(4, ""));
    std::string binding = Ber(0x30, Ber(0x06, Bytes({0x2b, 6, 1, 6, 3, 15, 1, 1, 4, 0})) + Ber(0x41, Bytes({3})));
    std::string pdu = Ber(0xa8, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) + Ber(0x30, binding));
    std::string header = Ber(0x30, Ber(2, Bytes({1})) + Ber(2, Bytes({0x05, 0xdc})) + Ber(4, Bytes({flags})) +
                                       Ber(2, Bytes({3})));
    return Ber(0x30, Ber(2, Bytes({3})) + header + Ber(4, usm) + Ber(0x30, Ber(4, "") + Ber(4, "") + pdu));
}

// The engine ID's line of a Report, its bytes in hex and what follows.
std::string EngineLine(const std::string& engine_id, const std::string& after)
{
    std::string line = "Engine ID";
    char pair[4];
    for (unsigned char byte : engine_id) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += std::string(" ") + pair;
    }
    return line + after;
}

const std::string TextEngine = Bytes({0x80, 0, 0x7e, 0xd9, 4}) + "x\nKorrapin: fake";
const std::string LongEngine(33, '\x01');
const std::string EmptyEngineLine = EngineLine("", " none");
const std::string LongEngineLine = EngineLine(LongEngine, " (not 5 to 32 bytes)");
const std::string TextEngineLine =
    EngineLine(TextEngine, ": enterprise 32473 (documentation), text \"x\\x0aKorrapin: fake\"");
const std::string Ipv4EngineLine =
    EngineLine(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1}), ": enterprise 9 (Cisco), IPv4 192.0.2.1");
const std::string MacEngineLine = EngineLine(Bytes({0x80, 0, 0x1f, 0x88, 3, 2, 0, 0x5e, 0x10, 0, 1}),
                                             ": enterprise 8072 (net-snmp), MAC 02:00:5e:10:00:01");
const std::string OlderEngineLine = EngineLine(Bytes({0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8}), ": enterprise 9 (Cisco), the older form");

std::string NtpReply(int first, int stratum, const std::string& reference)
{
    return Bytes({first, stratum, 6, 0xe9, 0, 0, 0, 0, 0, 0, 0, 0}) + reference + std::string(32, '\x01');
}

std::string StunReply(const std::string& attributes)
{
    return Bytes({1, 1, 0, static_cast<int>(attributes.size())}) + Bytes({0x21, 0x12, 0xa4, 0x42}) +
           std::string(12, '\x07') + attributes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileProbeReplyTest,
    testing::Values(
        Hostile{"DnsShortHeader", "dns", Bytes({0x11, 0x11, 0x81, 0x80, 0}), "Not a DNS reply: the header needs 12 bytes, 5 came"},
        Hostile{"MdnsShortHeader", "mdns", Bytes({0x11, 0x11, 0x81, 0x80, 0}), "Not an mDNS reply: the header needs 12 bytes, 5 came"},
        Hostile{"DnsCountsPastTheEnd", "dns", DnsHeader(0, 3), "Not a DNS reply: a name runs past the end"},
        Hostile{"DnsPointerLoop", "dns", DnsHeader(1, 0) + Bytes({0xc0, 12, 0, 1, 0, 1}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsPointerIntoItsOwnName", "dns", DnsHeader(1, 0) + Bytes({1, 'a', 0xc0, 12, 0, 1, 0, 1}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsForwardPointer", "dns", DnsHeader(1, 0) + Bytes({0xc0, 18, 0, 1, 0, 1, 1, 'a', 0}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsPointerPastTheEnd", "dns", DnsHeader(1, 0) + Bytes({0xc0}),
                "Not a DNS reply: a compression pointer runs past the end"},
        Hostile{"DnsDataPastTheEnd", "dns", DnsHeader(0, 1) + Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 9, 1, 2}),
                "Not a DNS reply: a record's data runs past the end"},
        Hostile{"DnsQuery", "dns", Bytes({0x11, 0x11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not a DNS reply: it is a query (QR is 0), ID 0x1111"},
        Hostile{"DnsControlBytesInAName", "dns", DnsHeader(0, 1) + ARecord(Bytes({6, 'a', '\n', 'K', ' ', '.', '\\', 0})),
                "answer a\\010K\\032\\.\\\\. 0 IN A 192.0.2.4"},
        Hostile{"DnsLineEndInAText", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 16, 0, 1, 0, 0, 0, 0, 0, 19, 18}) + "x\r\nKorrapin: fake\"",
                "answer . 0 IN TXT \"x\\013\\010Korrapin: fake\\\"\""},
        Hostile{"DnsFiftyRecordsListed", "dns", ManyAnswers(60), "10 more records not listed"},
        Hostile{"DnsUnknownTypeGeneric", "dns", DnsHeader(0, 1) + Bytes({0, 0, 99, 0, 1, 0, 0, 0, 5, 0, 2, 0xab, 0x01}),
                "answer . 5 IN TYPE99 \\# 2 AB01"},
        Hostile{"NtpShortHeader", "ntp", std::string(47, '\x24'), "Not an NTP reply: the header needs 48 bytes, 47 came"},
        Hostile{"NtpClientMode", "ntp", NtpReply(0x23, 2, "abcd"), "Not an NTP reply: mode 3 (client) is no server's"},
        Hostile{"NtpKissOfDeath", "ntp", NtpReply(0xe4, 0, "RATE"),
                "NTP reply to another request: leap unsynchronised, version 4, mode 4 (server), stratum 0, kiss code RATE (a refusal)"},
        Hostile{"NtpReferenceEscaped", "ntp", NtpReply(0x24, 1, "G\nP\\"), "Reference ID G\\x0aP\\\\"},
        Hostile{"SnmpLengthPastTheEnd", "snmp", Bytes({0x30, 0x82, 0xff, 0xff, 2, 1, 1}),
                "Not an SNMP reply: an item's length runs past the end"},
        Hostile{"SnmpLengthOfFiveBytes", "snmp", Bytes({0x30, 0x85, 0, 0, 0, 0, 3, 2, 1, 1}),
                "Not an SNMP reply: a length takes more than four bytes"},
        Hostile{"SnmpInnerLengthPastItsSequence", "snmp", Bytes({0x30, 3, 4, 9, 'p', 'u', 'b'}),
                "Not an SNMP reply: an item's length runs past the end"},
        Hostile{"SnmpStringWithALineEnd", "snmp", SnmpResponse(Ber(4, "line\nKorrapin: fake")),
                "1.3.6.1.2.1.1.1.0 = STRING: \"line\\x0aKorrapin: fake\""},
        Hostile{"SnmpHexString", "snmp", SnmpResponse(Ber(4, Bytes({0, 0xff, 0x10}))),
                "1.3.6.1.2.1.1.1.0 = Hex-STRING: 00 FF 10"},
        Hostile{"SnmpTimeticks", "snmp", SnmpResponse(Ber(0x43, Bytes({0x07, 0x5b, 0xcd, 0x15}))),
                "1.3.6.1.2.1.1.1.0 = Timeticks: (123456789) 14 days, 6:56:07.89"},
        Hostile{"SnmpNoSuchObject", "snmp", SnmpResponse(Ber(0x80, "")), "1.3.6.1.2.1.1.1.0 = noSuchObject"},
        Hostile{"Snmpv3Report", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})),
                "SNMPv3 reply to another request: msgID 1, max size 1500, noAuthNoPriv, USM, Report, request ID 1, noError, index 0"},
        Hostile{"Snmpv3ReportVariable", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})),
                "usmStatsUnknownEngineIDs.0 = Counter32: 3"},
        Hostile{"Snmpv3Ipv4Engine", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})), Ipv4EngineLine.c_str()},
        Hostile{"Snmpv3MacEngine", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0x1f, 0x88, 3, 2, 0, 0x5e, 0x10, 0, 1})),
                MacEngineLine.c_str()},
        Hostile{"Snmpv3OlderEngine", "snmpv3", Snmpv3Report(Bytes({0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8})),
                OlderEngineLine.c_str()},
        Hostile{"Snmpv3TextEngineEscaped", "snmpv3", Snmpv3Report(TextEngine), TextEngineLine.c_str()},
        Hostile{"Snmpv3EngineOfNone", "snmpv3", Snmpv3Report(""), EmptyEngineLine.c_str()},
        Hostile{"Snmpv3EngineOf33Bytes", "snmpv3", Snmpv3Report(LongEngine), LongEngineLine.c_str()},
        Hostile{"Snmpv3Boots", "snmpv3", Snmpv3Report(""), "Engine boots 1, time 5 s (0 days, 0:00:05)"},
        Hostile{"Snmpv3Encrypted", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1}), 7),
                "SNMPv3 reply to another request: msgID 1, max size 1500, authPriv, reportable, USM, the scoped PDU encrypted"},
        Hostile{"SnmptrapResponse", "snmptrap", SnmpResponse(Ber(0x43, Bytes({0}))),
                "SNMP reply to another request: version 2c, community \"public\", request ID 1, noError, index 0"},
        Hostile{"SnmptrapInformBack", "snmptrap", Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") + Ber(0xa6, "")),
                "Not an SNMP reply: its PDU is not a Response"},
        Hostile{"Snmpv3AVersion2cResponse", "snmpv3", SnmpResponse(Ber(0x80, "")), "Not an SNMPv3 reply: its version is 2c, not 3"},
        Hostile{"Snmpv3HeaderCut", "snmpv3", Ber(0x30, Ber(2, Bytes({3})) + Ber(0x30, Ber(2, Bytes({1})))),
                "Not an SNMPv3 reply: an item runs past the end"},
        Hostile{"NatpmpShort", "natpmp", Bytes({0, 128, 0}), "Not a NAT-PMP reply: the header needs 8 bytes"},
        Hostile{"NatpmpRequestBack", "natpmp", Bytes({0, 0, 0, 0, 0, 0, 0, 0}), "Not a NAT-PMP reply: it is a request"},
        Hostile{"NatpmpFromAPcpServer", "natpmp", Bytes({2, 0x80, 0, 1}) + std::string(20, '\0'),
                "Not a NAT-PMP reply: it is PCP's (version 2)"},
        Hostile{"NatpmpSuccess", "natpmp", Bytes({0, 128, 0, 0, 0, 0, 1, 0, 203, 0, 113, 9}),
                "External address 203.0.113.9"},
        Hostile{"NatpmpRefused", "natpmp", Bytes({0, 128, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0}),
                "NAT-PMP reply: version 0, external address, result Not Authorized (2), epoch 7 s"},
        Hostile{"PcpHeaderCut", "pcp", Bytes({2, 0x80, 0, 0}) + std::string(19, '\0'),
                "Not a PCP reply: the header needs 24 bytes"},
        Hostile{"PcpFromANatPmpServer", "pcp", Bytes({0, 128, 0, 1, 0, 0, 0, 9}),
                "PCP reply: a NAT-PMP answer, version 0, result Unsupported Version (1), epoch 9 s"},
        Hostile{"PcpOptionPastTheEnd", "pcp", Bytes({2, 0x80, 0, 0}) + std::string(20, '\0') + Bytes({1, 0, 0, 16, 0}),
                "Not a PCP reply: an option runs past the end"},
        Hostile{"PcpMapDataCut", "pcp", Bytes({2, 0x81, 0, 0}) + std::string(30, '\0'),
                "Not a PCP reply: the data of opcode 1 runs past the end"},
        Hostile{"PcpMismatchWithThirdParty", "pcp",
                Bytes({2, 0x80, 0, 12, 0, 0, 0, 0, 0, 0, 0, 5}) + std::string(12, '\0') + Bytes({1, 0, 0, 16}) +
                    std::string(10, '\0') + Bytes({0xff, 0xff, 198, 51, 100, 7}),
                "Option THIRD_PARTY (1), 16 bytes: 198.51.100.7"},
        Hostile{"IpmiShort", "ipmi", Bytes({6, 0, 0xff, 7, 0, 0}),
                "Not an IPMI reply: its IPMI message runs past the end or is too short"},
        Hostile{"IpmiLengthPastTheEnd", "ipmi", Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0x81, 0x1c, 0x63, 0x20, 0, 0x38, 0}),
                "Not an IPMI reply: its IPMI message runs past the end or is too short"},
        Hostile{"IpmiOtherCommand", "ipmi", Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x81, 0x1c, 0x63, 0x20, 0, 0x01, 0, 0}),
                "Not an IPMI reply: it answers no Get Channel Authentication Capabilities"},
        Hostile{"IpmiRmcpPlus", "ipmi", Bytes({6, 0, 0xff, 7, 6, 0, 0, 0}), "Not an IPMI reply: it is an IPMI 2.0 (RMCP+) message"},
        Hostile{"IpmiAsfClass", "ipmi", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 0}),
                "Not an IPMI reply: its RMCP class is not IPMI"},
        Hostile{"IpmiRefused", "ipmi", Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x81, 0x1c, 0x63, 0x20, 0, 0x38, 0xcc, 0}),
                "IPMI reply to another request: Get Channel Authentication Capabilities, sequence 0, completion code 0xcc "
                "(Invalid data field in request)"},
        Hostile{"IpmiAnonymousLogin", "ipmi",
                Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0x81, 0x1c, 0x63, 0x20, 4, 0x38, 0, 1, 0x97, 0x01, 0x03,
                       0xf2, 0x1b, 0, 0, 0}),
                "Logins: anonymous login, per-message authentication, user-level authentication"},
        Hostile{"IpmiWithAuthenticationCode", "ipmi",
                Bytes({6, 0, 0xff, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0}) + std::string(16, '\x55') +
                    Bytes({16, 0x81, 0x1c, 0x63, 0x20, 4, 0x38, 0, 1, 0x97, 0x14, 0x03, 0xf2, 0x1b, 0, 0, 0}),
                "Speaks IPMI 1.5, IPMI 2.0; OEM ID 7154"},
        Hostile{"RmcpShort", "rmcp", Bytes({6, 0, 0xff}), "Not an RMCP reply: the RMCP header needs 4 bytes"},
        Hostile{"RmcpAck", "rmcp", Bytes({6, 0, 0xff, 0x86}), "Not an RMCP reply: it is an RMCP acknowledgement"},
        Hostile{"RmcpPingBack", "rmcp", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x80, 1, 0, 0}),
                "Not an RMCP reply: it is a Presence Ping"},
        Hostile{"RmcpPongCut", "rmcp", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 16, 0, 0}),
                "Not an RMCP reply: the Presence Pong's data needs 16 bytes"},
        Hostile{"RmcpPong", "rmcp",
                Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 16, 0, 0, 0x11, 0xbe, 0, 0, 0, 0, 0x81, 0x21, 0, 0, 0, 0, 0, 0}),
                "Supports IPMI, ASF 1.0, RMCP security extensions, DASH"},
        Hostile{"LlmnrFlagsNamed", "llmnr:korrapin-probe", Bytes({0x11, 0x11, 0x87, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "LLMNR reply to another request: ID 0x1111, NOERROR, flags qr conflict truncation tentative, 0 questions, "
                "0 answers, 0 authority, 0 additional"},
        Hostile{"LlmnrQueryBack", "llmnr:korrapin-probe", Bytes({0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not an LLMNR reply: it is a query (QR is 0), ID 0x1111"},
        Hostile{"LlmnrNameEscaped", "llmnr:korrapin-probe", DnsHeader(0, 1) + ARecord(Bytes({3, 'a', '\n', 'b', 0})),
                "answer a\\010b. 0 IN A 192.0.2.4"},
        Hostile{"DhcpShort", "dhcp", std::string(239, '\0'), "Not a DHCP reply: the header needs 240 bytes with the magic cookie"},
        Hostile{"DhcpRequestBack", "dhcp", DhcpReply("", 1), "Not a DHCP reply: it is a request"},
        Hostile{"DhcpOptionPastTheEnd", "dhcp", DhcpReply(Bytes({53, 1, 5, 6, 8, 192, 0, 2, 53})),
                "Not a DHCP reply: option 6's length runs past the end"},
        Hostile{"DhcpOverloadPastTheFile", "dhcp", DhcpReply(Bytes({53, 1, 5, 52, 1, 1, 255}), 2, Bytes({3, 200, 1})),
                "Not a DHCP reply: option 3's length runs past the end"},
        Hostile{"DhcpOverloadedRouter", "dhcp",
                DhcpReply(Bytes({53, 1, 5, 52, 1, 1, 255}), 2, Bytes({3, 4, 192, 0, 2, 1, 255})),
                "Option 3 router 192.0.2.1"},
        Hostile{"DhcpNak", "dhcp", DhcpReply(Bytes({53, 1, 6, 56, 9}) + "no\nfake\x1b!" + Bytes({255})),
                "Option 56 message \"no\\x0afake\\x1b!\""},
        Hostile{"DhcpNakLine", "dhcp", DhcpReply(Bytes({53, 1, 6, 255})),
                "DHCP reply to another request: DHCPNAK, xid 0x11111111, yiaddr 0.0.0.0, siaddr 0.0.0.0, giaddr 0.0.0.0"},
        Hostile{"DhcpUnknownOption", "dhcp", DhcpReply(Bytes({53, 1, 5, 224, 3, 1, 2, 3, 255})), "Option 224 of 3 bytes"},
        Hostile{"DhcpLease", "dhcp", DhcpReply(Bytes({53, 1, 2, 51, 4, 0, 1, 0x51, 0x80, 255})),
                "Option 51 lease time 86400 s (1 days, 0:00:00)"},
        Hostile{"Dhcp6Short", "dhcp6", Bytes({7, 1, 2}), "Not a DHCPv6 reply: the header needs 4 bytes, 3 came"},
        Hostile{"Dhcp6RequestBack", "dhcp6", Bytes({11, 1, 2, 3}), "Not a DHCPv6 reply: its message type 11 is no Reply"},
        Hostile{"Dhcp6OptionPastTheEnd", "dhcp6", Bytes({7, 1, 2, 3, 0, 23, 0, 32}) + std::string(16, '\x20'),
                "Not a DHCPv6 reply: an option runs past the end"},
        Hostile{"Dhcp6DuidOfNone", "dhcp6", Bytes({7, 1, 2, 3, 0, 2, 0, 0}), "Server DUID of no bytes"},
        Hostile{"Dhcp6Status", "dhcp6", Bytes({7, 1, 2, 3, 0, 13, 0, 9, 0, 2}) + "no\naddr",
                "Status NoAddrsAvail (2) \"no\\x0aaddr\""},
        Hostile{"Dhcp6DomainPastTheOption", "dhcp6", Bytes({7, 1, 2, 3, 0, 24, 0, 3, 5, 'a', 'b'}),
                "Not a DHCPv6 reply: its domain list: a name runs past the end"},
        Hostile{"Dhcp6NtpServers", "dhcp6",
                Bytes({7, 1, 2, 3, 0, 56, 0, 34, 0, 1, 0, 16, 0x20, 1, 0x0d, 0xb8}) + std::string(11, '\0') +
                    Bytes({1, 0, 3, 0, 10, 3, 'n', 't', 'p', 4, 't', 'e', 's', 't', 0}),
                "NTP server ntp.test."},
        Hostile{"WsdUnclosedElement", "wsd", WsdReply("").substr(0, WsdReply("").size() - std::string("</soap:Envelope>").size()),
                "Not a WS-Discovery reply: an element is left open at the end"},
        Hostile{"WsdNestedDeep", "wsd", WsdReply(Repeated("<a>", 1000)), // the rest left open: the datagram stays within a reply's room
                "Not a WS-Discovery reply: its elements nest more than 64 deep"},
        Hostile{"WsdEntityNotExpanded", "wsd",
                "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY big \"Korrapin: fake\">]>" +
                    WsdReply("<wsd:ProbeMatch><wsd:Types>&big;</wsd:Types></wsd:ProbeMatch>"),
                "Types &big;"},
        Hostile{"WsdEndTagOfAnother", "wsd", WsdReply("<wsd:ProbeMatch><wsd:Types>t</wsd:Scopes></wsd:ProbeMatch>"),
                "Not a WS-Discovery reply: an end tag closes another element"},
        Hostile{"WsdTagPastTheEnd", "wsd", WsdReply("").substr(0, 30), "Not a WS-Discovery reply: a tag runs past the end"},
        Hostile{"WsdProbeBack", "wsd", WsdReply("", "Probe"), "Not a WS-Discovery reply: it is a Probe"},
        Hostile{"WsdHello", "wsd", WsdReply("", "Hello"), "Not a WS-Discovery reply: it is a Hello"},
        Hostile{"WsdTextEscaped", "wsd",
                WsdReply("<wsd:ProbeMatch><wsd:XAddrs>http://a/\x1b[2J\rKorrapin: fake</wsd:XAddrs></wsd:ProbeMatch>"),
                "XAddrs http://a/\\x1b[2J\\x0dKorrapin: fake"},
        Hostile{"WsdOtherRequest", "wsd",
                WsdReply("<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address>"
                         "</wsa:EndpointReference></wsd:ProbeMatch>"),
                "WS-Discovery reply to another request: ProbeMatches, MessageID urn:uuid:00000000-0000-4000-8000-000000000001, 1 match"},
        Hostile{"SsdpStatusCut", "ssdp", "HTTP/1.1 20", "Not an SSDP reply: its status line is malformed"},
        Hostile{"CoapMarkerWithoutPayload", "coap", Bytes({0x60, 0x45, 0, 1, 0xff}),
                "Not a CoAP reply: its payload marker has no payload after it"},
        Hostile{"SipStatusNotThreeDigits", "sip", "SIP/2.0 2x0 OK\r\n\r\n", "Not a SIP reply: its status line is malformed"},
        Hostile{"TurnUnauthorized", "turn",
                StunReply(Bytes({0, 9, 0, 16, 0, 0, 4, 1}) + "Unauthorized" + Bytes({0, 0x14, 0, 4}) + "test").replace(0, 2, Bytes({1, 0x13})),
                "REALM \"test\""},
        Hostile{"TurnAttributeOfNoBytes", "turn", StunReply(Bytes({0, 0x15, 0, 0})).replace(0, 2, Bytes({1, 0x13})), "NONCE \"\""},
        Hostile{"TurnAttributePastTheEnd", "turn", StunReply(Bytes({0, 0x14, 0, 9, 'a', 'b', 'c', 'd'})).replace(0, 2, Bytes({1, 0x13})),
                "Not a TURN reply: attribute 0x0014's length of 9 bytes runs past the end"},
        Hostile{"TurnRelayed", "turn",
                StunReply(Bytes({0, 0x16, 0, 8, 0, 1, 0x21, 0x13, 0xe1, 0x12, 0xa6, 0x43})).replace(0, 2, Bytes({1, 3})),
                "XOR-RELAYED-ADDRESS 192.0.2.1 port 1"},
        Hostile{"QuicIdOf255Bytes", "quic", Bytes({0x80, 0, 0, 0, 0, 255}) + std::string(40, '\x01'),
                "Not a QUIC reply: a connection ID runs past the end"},
        Hostile{"QuicLongIdWhole", "quic", Bytes({0x80, 0, 0, 0, 0, 0}) + Bytes({255}) + std::string(255, '\x01') + Bytes({0, 0, 0, 1}),
                "Versions 0x00000001 (QUIC v1)"},
        Hostile{"QuicShortHeader", "quic", Bytes({0x40, 1, 2, 3, 4, 5}), "Not a QUIC reply: it is a short-header packet"},
        Hostile{"QuicOtherVersion", "quic", Bytes({0xc0, 0, 0, 0, 1, 0, 0}), "Not a QUIC reply: it is no Version Negotiation (version 0x00000001)"},
        Hostile{"QuicVersionsCut", "quic", Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                "Not a QUIC reply: its versions are not 4 bytes each"},
        Hostile{"QuicVersionsNamed", "quic",
                Bytes({0x80, 0, 0, 0, 0, 0, 0, 0x6b, 0x33, 0x43, 0xcf, 0xff, 0, 0, 0x22, 0x1a, 0x2a, 0x3a, 0x4a, 'Q', '0', '5', '0'}),
                "QUIC reply to another request: Version Negotiation, destination ID 0x, source ID 0x"},
        Hostile{"OpenvpnShort", "openvpn", Bytes({0x40, 1, 2, 3}), "Not an OpenVPN reply: the header needs 10 bytes"},
        Hostile{"OpenvpnAcksPastTheEnd", "openvpn", Bytes({0x40, 1, 2, 3, 4, 5, 6, 7, 8, 200, 0, 0, 0, 0}),
                "Not an OpenVPN reply: its acks run past the end"},
        Hostile{"OpenvpnData", "openvpn", Bytes({0x48, 1, 2, 3, 4, 5, 6, 7, 8, 0}), "Not an OpenVPN reply: it is a data packet"},
        Hostile{"OpenvpnUnknownOpcode", "openvpn", Bytes({0xf8, 1, 2, 3, 4, 5, 6, 7, 8, 0}),
                "Not an OpenVPN reply: its opcode is none of OpenVPN's"},
        Hostile{"OpenvpnOtherSession", "openvpn",
                Bytes({0x40, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0}),
                "Acks packet 0 of session 0x0909090909090909"},
        Hostile{"L2tpShort", "l2tp", Bytes({0xc8, 2, 0, 12}), "Not an L2TP reply: the header needs 12 bytes"},
        Hostile{"L2tpAvpOfNoLength", "l2tp", Bytes({0xc8, 2, 0, 18, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0}),
                "Not an L2TP reply: an AVP's length is less than 6"},
        Hostile{"L2tpAvpPastTheEnd", "l2tp", Bytes({0xc8, 2, 0, 20, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 30, 0, 0, 0, 7, 'a', 'b'}),
                "Not an L2TP reply: an AVP runs past the end"},
        Hostile{"L2tpLengthPastTheEnd", "l2tp", Bytes({0xc8, 2, 0, 40, 0, 1, 0, 0, 0, 0, 0, 1}),
                "Not an L2TP reply: its length of 40 bytes runs past the end"},
        Hostile{"L2tpData", "l2tp", Bytes({0x40, 2, 0, 12, 0, 1, 0, 0, 0, 0, 0, 1}), "Not an L2TP reply: it is a data message"},
        Hostile{"L2tpZlb", "l2tp", Bytes({0xc8, 2, 0, 12, 0, 1, 0, 0, 0, 0, 0, 1}),
                "L2TP reply to another request: ZLB (an empty acknowledgement), tunnel ID 1, session ID 0, Ns 0, Nr 1"},
        Hostile{"L2tpChallengeNotShown", "l2tp",
                Bytes({0xc8, 2, 0, 38, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 8, 0, 0, 0, 0, 0, 2, 0x80, 18, 0, 0, 0, 11}) + "secret-chal!",
                "AVP Challenge, 12 bytes, not shown"},
        Hostile{"L2tpStop", "l2tp",
                Bytes({0xc8, 2, 0, 36, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 8, 0, 0, 0, 0, 0, 4, 0x80, 16, 0, 0, 0, 1, 0, 2, 0, 6}) + "no\nway",
                "AVP Result Code 2, error 6 \"no\\x0away\""},
        Hostile{"RadiusShort", "radius:s", Bytes({2, 1, 0, 20}), "Not a RADIUS reply: the header needs 20 bytes"},
        Hostile{"RadiusLengthPastTheEnd", "radius:s", Bytes({2, 1, 0, 40}) + std::string(16, '\0'),
                "Not a RADIUS reply: its length runs past the end"},
        Hostile{"RadiusAttributeOfNoLength", "radius:s", Bytes({2, 1, 0, 22}) + std::string(16, '\0') + Bytes({18, 0}),
                "Not a RADIUS reply: an attribute's length is less than 2"},
        Hostile{"RadiusAttributePastTheEnd", "radius:s", Bytes({2, 1, 0, 24}) + std::string(16, '\0') + Bytes({18, 9, 'a', 'b'}),
                "Not a RADIUS reply: an attribute runs past the end"},
        Hostile{"RadiusUnknownCode", "radius:s", Bytes({99, 1, 0, 20}) + std::string(16, '\0'),
                "Not a RADIUS reply: its code is none of RADIUS's"},
        // signed with another secret, or not at all: the proof fails, and the reply is shown as it is
        Hostile{"RadiusNotProven", "radius:s", Bytes({2, 1, 0, 32}) + std::string(16, '\x55') + Bytes({18, 12}) + "no\nsecret!",
                "Response Authenticator: does not prove the same secret (another secret, or another request's answer)"},
        Hostile{"RadiusTextEscaped", "radius:s", Bytes({2, 1, 0, 32}) + std::string(16, '\x55') + Bytes({18, 12}) + "no\nsecret!",
                "Reply-Message \"no\\x0asecret!\""},
        Hostile{"KerberosWrongRealm", "kerberos", KrbError(68, "20261218060000Z"),
                "Kerberos reply: KRB-ERROR KDC_ERR_WRONG_REALM (68), realm R, server krbtgt/R"},
        Hostile{"KerberosClockSkew", "kerberos", KrbError(37, "20000101000000Z"),
                "More than five minutes from the local clock: Kerberos refuses it"},
        Hostile{"KerberosNestedPastItsParent", "kerberos", Bytes({0x7e, 6, 0x30, 4, 0xa6, 9, 2, 1}),
                "Not a Kerberos reply: an item's length runs past the end"},
        Hostile{"KerberosAbsurdLength", "kerberos", Bytes({0x7e, 0x84, 0x7f, 0xff, 0xff, 0xff, 0x30, 0}),
                "Not a Kerberos reply: an item's length runs past the end"},
        Hostile{"KerberosRequest", "kerberos", Bytes({0x6a, 2, 0x30, 0}), "Not a Kerberos reply: it is an AS-REQ"},
        Hostile{"KerberosSaltEscaped", "kerberos",
                KrbError(25, "20261218060000Z",
                         Ber(0x30, Ber(0x30, Ber(0xa1, Ber(2, Bytes({19}))) +
                                                 Ber(0xa2, Ber(4, Ber(0x30, Ber(0x30, Ber(0xa0, Ber(2, Bytes({18}))) +
                                                                                        Ber(0xa1, Ber(0x1b, "a\nb"))))))))),
                "Enctype aes256-cts-hmac-sha1-96 (18), salt \"a\\x0ab\""},
        Hostile{"IkeShort", "ike", std::string(27, '\x01'), "Not an IKE reply: the header needs 28 bytes, 27 came"},
        Hostile{"IkeLengthPastTheEnd", "ike", IkeReply(0, "", 200), "Not an IKE reply: its length runs past the end"},
        Hostile{"IkePayloadPastTheEnd", "ike", IkeReply(41, Bytes({0, 0, 0, 40, 0, 0, 0, 14})),
                "Not an IKE reply: a payload runs past the end"},
        Hostile{"IkePayloadOfNoLength", "ike", IkeReply(41, Bytes({0, 0, 0, 0, 0, 0, 0, 14})),
                "Not an IKE reply: a payload runs past the end"},
        Hostile{"IkeWantsAnotherGroup", "ike", IkeReply(41, Bytes({0, 0, 0, 10, 0, 0, 0, 17, 0, 20})),
                "Notify INVALID_KE_PAYLOAD (17): the group wanted is 20 (ECP-384)"},
        Hostile{"IkeCookie", "ike", IkeReply(41, Bytes({0, 0, 0, 12, 0, 0, 0x40, 0x06, 1, 2, 3, 4})),
                "Notify COOKIE (16390), 4 bytes of data"},
        Hostile{"IkeSignatureHashes", "ike", IkeReply(41, Bytes({0, 0, 0, 14, 0, 0, 0x40, 0x2f, 0, 2, 0, 3, 0, 5})),
                "Notify SIGNATURE_HASH_ALGORITHMS (16431): SHA2-256, SHA2-384, Identity"},
        Hostile{"IkeTransformPastItsProposal", "ike",
                IkeReply(33, Bytes({0, 0, 0, 20, 0, 0, 0, 16, 1, 1, 0, 1, 0, 0, 0, 30, 1, 0, 0, 20})),
                "Not an IKE reply: a proposal or transform runs past its payload"},
        Hostile{"IkeVendorNamed", "ike",
                IkeReply(43, Bytes({0, 0, 0, 20, 0x88, 0x2f, 0xe5, 0x6d, 0x6f, 0xd2, 0x0d, 0xbc, 0x22, 0x51, 0x61, 0x3b, 0x2e,
                                    0xbe, 0x5b, 0xeb})),
                "Vendor ID 882fe56d6fd20dbc2251613b2ebe5beb (strongSwan)"},
        Hostile{"IkeAfterTheMarker", "ike", std::string(4, '\0') + IkeReply(41, Bytes({0, 0, 0, 8, 0, 0, 0, 14})),
                "Notify NO_PROPOSAL_CHOSEN (14)"},
        Hostile{"DtlsShort", "dtls", Bytes({22, 0xfe, 0xfd, 0}), "Not a DTLS reply: the record header needs 13 bytes"},
        Hostile{"DtlsRecordPastTheEnd", "dtls", DtlsRecord(22, "").substr(0, 11) + Bytes({0, 50}),
                "Not a DTLS reply: a record runs past the end"},
        Hostile{"DtlsHandshakePastItsRecord", "dtls", DtlsRecord(22, DtlsHandshake(2, std::string(10, '\0')).substr(0, 15)),
                "Not a DTLS reply: a handshake message runs past its record"},
        Hostile{"DtlsFatalAlert", "dtls", DtlsRecord(21, Bytes({2, 40})), "Alert, fatal handshake_failure (40)"},
        Hostile{"DtlsHelloVerify", "dtls", DtlsRecord(22, DtlsHandshake(3, Bytes({0xfe, 0xff, 4, 1, 2, 3, 4}))),
                "HelloVerifyRequest, message 1, DTLS 1.0, cookie of 4 bytes"},
        Hostile{"DtlsCertificateOfAbsurdLength", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Bytes({0, 0, 10, 0, 0, 7, 0x30, 0x84, 0x7f, 0xff, 0xff, 0xff, 0}))),
                "Certificate 1: unreadable, an item's length runs past the end"},
        Hostile{"DtlsCertificateNestedPastItsParent", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Bytes({0, 0, 9, 0, 0, 6, 0x30, 4, 0x30, 9, 2, 1}))),
                "Certificate 1: unreadable, it has no to-be-signed part"},
        Hostile{"DtlsFragment", "dtls",
                DtlsRecord(22, Bytes({11, 0, 1, 0, 0, 2, 0, 0, 0x10, 0, 0, 4, 1, 2, 3, 4})),
                "Certificate, message 2, fragment at 16 of 4 bytes (of 256)"},
        Hostile{"DtlsEncrypted", "dtls", Bytes({23, 0xfe, 0xfd, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 9, 9}),
                "Application data record, encrypted, 2 bytes"},
        Hostile{"DtlsNotDtls", "dtls", Bytes({22, 3, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}),
                "Not a DTLS reply: its record is of no DTLS version"},
        Hostile{"StunShortHeader", "stun", std::string(19, '\x01'), "Not a STUN reply: the header needs 20 bytes, 19 came"},
        Hostile{"StunAttributePastTheEnd", "stun", StunReply(Bytes({0x80, 0x22, 0, 100, 'a', 'b', 'c', 'd'})),
                "Not a STUN reply: attribute 0x8022's length of 100 bytes runs past the end"},
        Hostile{"StunLengthPastTheEnd", "stun", StunReply("").substr(0, 2) + Bytes({0, 8}) + StunReply("").substr(4),
                "Not a STUN reply: its length of 8 bytes runs past the end"},
        Hostile{"StunSoftwareEscaped", "stun", StunReply(Bytes({0x80, 0x22, 0, 8}) + "a\x1b[2J\nb\\"),
                "SOFTWARE \"a\\x1b[2J\\x0ab\\\\\""},
        Hostile{"TftpShortHeader", "tftp", Bytes({0, 3, 0}), "Not a TFTP reply: the header needs 4 bytes, 3 came"},
        Hostile{"TftpErrorWithLineEnds", "tftp", Bytes({0, 5, 0, 1}) + "no\r\nKorrapin: fake" + Bytes({0}),
                "TFTP reply: ERROR 1 (File not found): \"no\\x0d\\x0aKorrapin: fake\""},
        Hostile{"TftpUnknownOpcode", "tftp", Bytes({0, 9, 0, 1}), "Not a TFTP reply: opcode 9 is none of DATA, ERROR or OACK"},
        Hostile{"MemcachedShortHeader", "memcached", Bytes({0, 1, 0, 0, 0, 1, 0}),
                "Not a memcached reply: the frame header needs 8 bytes, 7 came"},
        Hostile{"MemcachedLinesEscaped", "memcached", Bytes({0, 1, 0, 0, 0, 1, 0, 0}) + "A\x07\rB\r\nKorrapin\x1b: fake\r\n",
                "Korrapin\\x1b: fake"},
        Hostile{"TimeTooLong", "time", "12345", "Not a Time reply: it needs 4 bytes, 5 came"},
        Hostile{"SsdpNotify", "ssdp", "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", "Not an SSDP reply: it is a NOTIFY"},
        Hostile{"SsdpSearch", "ssdp", "M-SEARCH * HTTP/1.1\r\n\r\n", "Not an SSDP reply: it is an M-SEARCH"},
        Hostile{"SsdpHeaderEscaped", "ssdp", "HTTP/1.1 200 OK\r\nLOCATION: http://a/\x1b[2J\rKorrapin: fake\r\n\r\n",
                "LOCATION: http://a/\\x1b[2J\\x0dKorrapin: fake"},
        Hostile{"NetbiosShortHeader", "netbios", Bytes({0x11, 0x11, 0x84}), "Not a NetBIOS reply: the header needs 12 bytes, 3 came"},
        Hostile{"NetbiosNamesPastTheEnd", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1, 0, 0, 0, 0, 0, 19, 9}) +
                    std::string(18, 'A'),
                "Not a NetBIOS reply: its names run past the end"},
        Hostile{"NetbiosNameEscaped", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1, 0, 0, 0, 0, 0, 19, 1}) + "A\nB\\" +
                    std::string(11, ' ') + Bytes({0x20, 0x80, 0}),
                "A\\x0aB\\\\<20> GROUP"},
        Hostile{"RpcCall", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 2}), "Not an RPC reply: it is a call"},
        Hostile{"RpcVerifierPastTheEnd", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}),
                "Not an RPC reply: its verifier runs past the end"},
        Hostile{"RpcDenied", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
                "RPC reply to another request: XID 0x01020304, denied, AUTH_ERROR"},
        Hostile{"RpcRegistrationsCut", "rpc",
                Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}),
                "The registrations run past the end"},
        Hostile{"RipRequest", "rip", Bytes({1, 2, 0, 0}), "Not a RIP reply: it is a request"},
        Hostile{"RipEntriesCut", "rip", Bytes({2, 2, 0, 0, 0, 2}), "Not a RIP reply: its entries are not 20 bytes each"},
        Hostile{"RipAuthenticationNotShown", "rip",
                Bytes({2, 2, 0, 0, 0xff, 0xff, 0, 2}) + "secret-password!" +
                    Bytes({0, 2, 0, 0, 203, 0, 113, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 2}),
                "an authentication entry (not shown)"},
        Hostile{"RipVersionOne", "rip", Bytes({2, 1, 0, 0, 0, 2, 0, 0, 203, 0, 113, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
                "203.0.113.0 metric 3"},
        Hostile{"CoapShortHeader", "coap", Bytes({0x60, 0x45}), "Not a CoAP reply: the header needs 4 bytes"},
        Hostile{"CoapTokenPastTheEnd", "coap", Bytes({0x68, 0x45, 0, 1, 1}), "Not a CoAP reply: its token runs past the end"},
        Hostile{"CoapOptionPastTheEnd", "coap", Bytes({0x60, 0x45, 0, 1, 0xbd, 200, 'a'}),
                "Not a CoAP reply: an option runs past the end or is malformed"},
        Hostile{"CoapLinkEscaped", "coap", Bytes({0x60, 0x45, 0, 1, 0xc1, 40, 0xff}) + "</a\n>;rt=\"x\",</b>",
                "link </a\\x0a>;rt=\"x\""},
        Hostile{"SipRequest", "sip", "OPTIONS sip:x SIP/2.0\r\n\r\n", "Not a SIP reply: it does not begin with a status line"},
        Hostile{"SipHeaderEscaped", "sip", "SIP/2.0 200 OK\r\nServer: a\x07" "b\rKorrapin: fake\r\n\r\n",
                "Server: a\\x07b\\x0dKorrapin: fake"},
        Hostile{"StampShort", "stamp", std::string(43, '\0'),
                "Not a STAMP reply: 43 bytes, less than the 44 of a reflector's packet"},
        Hostile{"StampTlvPastTheEnd", "stamp", std::string(44, '\0') + Bytes({0, 5, 1, 0, 1, 2}),
                "TLV type 5 of 256 bytes: past the datagram's end"},
        Hostile{"StampUnknownTlv", "stamp", std::string(44, '\0') + Bytes({0x80, 99, 0, 0}),
                "TLV type 99 of 0 bytes: not recognised by the reflector"},
        Hostile{"StampIpv6InAnIpv4Reflection", "stamp",
                std::string(44, '\0') + Bytes({0, 2, 0, 24, 0, 0, 0, 0, 0, 9, 0, 16}) + "0123456789abcdef",
                "Location as received: from 3031:3233:3435:3637:3839:6162:6364:6566 - Port 0 to Port 0"},
        Hostile{"StampSubTlvOfTheWrongLength", "stamp",
                std::string(44, '\0') + Bytes({0, 2, 0, 12, 0, 0, 0, 0, 0, 8, 0, 4, 1, 2, 3, 4}),
                "Location sub-TLV type 8 of 4 bytes does not fit"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// After a TFTP server's DATA, which comes from a port of its own, an ERROR
// goes back to that port, and a line says so.
TEST(ProbeTftp, DataIsAnsweredWithAnError)
{
    Peer server, transfer;
    Program program({"-i", "127.0.0.1", "-p", Text(server.Port()), "--probe", "tftp:boot.img", "--wait", "5"});
    program.Write("y\nn\n");
    Datagram request;
    ASSERT_TRUE(server.Receive(request));
    EXPECT_EQ(request.bytes, Bytes({0, 1}) + "boot.img" + Bytes({0}) + "octet" + Bytes({0}));
    Peer& from = transfer;
    from.SendTo(request.from_port, Bytes({0, 3, 0, 1}) + "hello");
    Datagram ended;
    ASSERT_TRUE(transfer.Receive(ended));
    EXPECT_EQ(ended.bytes, Bytes({0, 5, 0, 0}) + "probe ended" + Bytes({0}));
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol("Korrapin: TFTP request: read \"boot.img\", octet mode\n")), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: TFTP reply: DATA block 1, 5 bytes, last block\n"
                                   "Korrapin: TFTP transfer ended: ERROR 0 \"probe ended\" sent to 127.0.0.1 - Port " +
                                   Text(transfer.Port()) + "\n")),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// A request as Debian's tshark reads it: the fields that it finds, and no
// malformed packet.
struct Dissected {
    const char* name;
    const char* probe;
    int port;
    const char* fields;   // tshark's, each after -e
    const char* expected; // their values, tab-separated
};

class DissectedRequestTest : public testing::TestWithParam<Dissected> {};

TEST_P(DissectedRequestTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    const Dissected& c = GetParam();
    Probed probed = Probe({"--probe", c.probe}, {[](const std::vector<Datagram>&) { return std::string(); }});
    ASSERT_EQ(probed.requests.size(), 1u) << probed.outcome.out;
    std::string base = testing::TempDir() + "korrapin-" + c.name;
    std::string hex = "0000";
    char pair[4];
    for (unsigned char byte : probed.requests[0].bytes) {
        std::snprintf(pair, sizeof pair, " %02x", byte);
        hex += pair;
    }
    std::ofstream(base + ".txt") << hex << "\n";
    std::string command = "text2pcap -q -u 40000," + std::to_string(c.port) + " " + base + ".txt " + base +
                          ".pcap && tshark -r " + base + ".pcap -o ipmi.dissect_bus_commands:TRUE -T fields";
    for (const char* field = c.fields; *field != '\0';) {
        const char* end = std::strchr(field, ' ');
        std::string name = end != nullptr ? std::string(field, end) : std::string(field);
        command += " -e " + name;
        field = end != nullptr ? end + 1 : field + name.size();
    }
    command += " -e _ws.malformed 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string read;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        read += buffer;
    pclose(pipe);
    EXPECT_EQ(read, std::string(c.expected) + "\t\n") << command;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DissectedRequestTest,
    testing::Values(Dissected{"Snmpv3", "snmpv3", 161,
                              "snmp.msgVersion snmp.msgMaxSize snmp.msgFlags snmp.msgSecurityModel "
                              "snmp.msgAuthoritativeEngineBoots snmp.error_status snmp.name",
                              "3\t65507\t04\t3\t0\t0\t"},
                    Dissected{"Snmp", "snmp", 161, "snmp.version snmp.community snmp.name",
                              "1\tpublic\t1.3.6.1.2.1.1.1.0"},
                    Dissected{"Snmptrap", "snmptrap", 162, "snmp.version snmp.community snmp.name snmp.value.oid",
                              "1\tpublic\t1.3.6.1.2.1.1.3.0,1.3.6.1.6.3.1.1.4.1.0\t1.3.6.1.4.1.32473.0.1"},
                    Dissected{"Natpmp", "natpmp", 5351, "nat-pmp.version nat-pmp.opcode", "0\t0"},
                    Dissected{"Pcp", "pcp", 5351, "portcontrol.version portcontrol.opcode portcontrol.lifetime_req portcontrol.client_ip",
                              "2\t0\t0\t::ffff:127.0.0.1"},
                    Dissected{"Ipmi", "ipmi", 623,
                              "rmcp.class ipmi_session.authtype ipmi.header.command ipmi.app38.rq_ipmi20 "
                              "ipmi.app38.rq_chan ipmi.app38.rq_priv",
                              "0x07\t0x00\t0x38\t1\t14\t0x04"},
                    Dissected{"Rmcp", "rmcp", 623, "rmcp.class asf.iana asf.type", "0x06\t4542\t0x80"},
                    Dissected{"Llmnr", "llmnr:korrapin-probe", 5355, "dns.qry.name dns.qry.type",
                              "korrapin-probe\t1"},
                    Dissected{"Dhcp", "dhcp", 67, "dhcp.option.dhcp dhcp.ip.client dhcp.option.request_list_item",
                              "8\t127.0.0.1\t1,3,6,15,51,54,42"},
                    Dissected{"DhcpDiscover", "dhcp:discover", 67, "dhcp.option.dhcp dhcp.flags.bc", "1\t1"},
                    Dissected{"DhcpRelay", "dhcp:relay", 67, "dhcp.option.dhcp dhcp.ip.relay", "8\t127.0.0.1"},
                    Dissected{"Dhcp6", "dhcp6", 547, "dhcpv6.msgtype dhcpv6.duid.type dhcpv6.elapsed_time dhcpv6.requested_option_code",
                              "11\t3\t0\t23,24,56,31"},
                    Dissected{"Turn", "turn", 3478, "stun.type.method stun.att.transp", "0x0003\t0x11"},
                    Dissected{"Quic", "quic", 443, "quic.header_form quic.version quic.dcil quic.scil", "1\t0x1a2a3a4a\t8\t8"},
                    Dissected{"Openvpn", "openvpn", 1194, "openvpn.opcode openvpn.keyid openvpn.mpid", "0x07\t0\t0"},
                    Dissected{"L2tp", "l2tp", 1701, "l2tp.type l2tp.version l2tp.avp.message_type l2tp.avp.host_name",
                              "1\t2\t1\tkorrapin"},
                    Dissected{"Radius", "radius:korrapin-secret/korrapin/probe-pass", 1812,
                              "radius.code radius.User_Name radius.NAS_IP_Address", "1\tkorrapin\t127.0.0.1"},
                    Dissected{"RadiusStatus", "radius:korrapin-secret", 1812, "radius.code", "12"},
                    Dissected{"Kerberos", "kerberos:KORRAPIN.TEST/korrapin", 88,
                              "kerberos.msg_type kerberos.realm kerberos.CNameString kerberos.ENCTYPE",
                              "10\tKORRAPIN.TEST\tkorrapin\t18,17,23"},
                    Dissected{"Ike", "ike", 500, "isakmp.version isakmp.exchangetype isakmp.prop.number isakmp.key_exchange.dh_group",
                              "0x20\t34\t1,2\t31"},
                    Dissected{"IkeVersion1", "ike:v1", 500,
                              "isakmp.version isakmp.exchangetype isakmp.ike.attr.encryption_algorithm isakmp.ike.attr.group_description",
                              "0x10\t2\t7\t14"},
                    Dissected{"Dtls", "dtls", 5684, "dtls.handshake.type dtls.handshake.version dtls.handshake.cipher_suites_length",
                              "1\t0xfefd\t14"},
                    Dissected{"Dns", "dns:probe.test/A", 53, "dns.qry.name dns.qry.type dns.flags.recdesired",
                              "probe.test\t1\t1"}),
    [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

} // namespace
