// The directory services and the programs behind a portmapper: each asked
// with --probe, against the real server from Debian's packages where there
// is one (in the server namespace of a routed network of the case's own,
// with its configuration, pid file and state in the case's folder, stopped
// by its pid), else against a responder written here from the protocol's
// published layout that answers only a correct request. The dumps hold what
// a capture at the server's side saw; the items stand for the server's own
// configuration; the JSON items are the lines'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

const char* const ServerAddress = "198.51.100.2";
const unsigned char ServerBytes[4] = {198, 51, 100, 2};

std::string Be32(unsigned long value)
{
    std::string bytes(4, '\0');
    for (int index = 0; index < 4; ++index)
        bytes[static_cast<size_t>(index)] = static_cast<char>(value >> (24 - 8 * index) & 0xFF);
    return bytes;
}

unsigned long Word(const std::string& bytes, size_t at)
{
    if (at + 4 > bytes.size())
        return 0xFFFFFFFFul;
    unsigned long value = 0;
    for (size_t index = 0; index < 4; ++index)
        value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

// What a case starts beside its server once the server serves, kept until the case ends.
using Beside = std::function<std::unique_ptr<NamespaceResponder>(const RoutedNetwork& network, const std::string& dir)>;

// A case: the server's program and its command line (its configuration
// written into the case's folder), or none (a responder of the case's own
// alone), the port it is ready on, what is asked and what the description
// must hold.
struct Case {
    const char* name;
    const char* tool; // the server's program, or nullptr: the responder alone
    int port;         // the port the server binds
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines;       // whole lines, or a line's start, without "Korrapin: "
    Args options = {};                    // more of the program's options (-p)
    Beside beside = nullptr;              // what is started beside the server
    const char* changing = "";            // the JSON keys that each request makes anew, beyond the identifiers
    const char* ready = nullptr;          // the server's log line that says it serves, where its socket does not
    int status = 0;                       // the program's exit status
    std::vector<std::string> absent = {}; // what no line of the description holds
};

class DirectoryServiceTest : public testing::TestWithParam<Case> {};

// The server answers --probe at its port: the description holds what its
// configuration says, the dumps the bytes that the capture saw, and the
// same run with --json items that the lines hold.
TEST_P(DirectoryServiceTest, DescriptionTellsTheConfiguration)
{
    const Case& c = GetParam();
    for (const char* tool : {"tcpdump", c.tool})
        if (tool != nullptr)
            ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
                << tool << " is not installed: tools/test installs it";
    RoutedNetwork network(ROUTED_NETWORK, "directory");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("directory", c.name);
    std::unique_ptr<Daemon> server;
    if (c.command != nullptr) {
        Args command = c.command(dir);
        ASSERT_FALSE(command.empty()) << FileText(dir + "setup.log");
        server = std::make_unique<Daemon>(network.Server(), command, dir + "server.log");
        ASSERT_TRUE(WaitUntil(
            [&] {
                return c.ready != nullptr ? FileText(dir + "server.log").find(c.ready) != std::string::npos
                                          : BoundInNamespace(network.Server(), c.port);
            },
            Seconds(30)))
            << (c.tool != nullptr ? c.tool : "") << " does not serve port " << c.port << "\n"
            << FileText(dir + "server.log");
    }
    std::unique_ptr<NamespaceResponder> responder = c.beside != nullptr ? c.beside(network, dir) : nullptr;
    LinkCapture capture(network.Server(), dir + "capture");
    ASSERT_TRUE(capture.Listening());
    Args args = {"-i", ServerAddress, "--probe", c.probe, "--wait", "3", "--hex"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    std::string log = FileText(dir + "server.log");
    for (const std::string& line : c.lines)
        EXPECT_NE(outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n"
                                                                                   << outcome.out << log;
    for (const std::string& text : c.absent)
        EXPECT_EQ(outcome.out.find(text), std::string::npos) << text << "\n" << outcome.out;
    EXPECT_EQ(outcome.out.find(" reply to another request"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Not a"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, c.status) << outcome.out;
    // The dumps are the capture's first request and the server's first answer.
    ExpectDumpsOfTheCapture(outcome.out, dir + "capture", ServerBytes, ServerAddress);
    // Again with --json: this request's answer, its items in the lines above
    // but those that each request makes anew.
    args.push_back("--json");
    Program again(args, Launch{"", -1, false, network.Client()});
    again.Write("y\nn\n");
    Lines lines = CheckJson(again.Finish(Seconds(20)), outcome.out, std::string("xid,") + c.changing);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1 match=\"answer\""), std::string::npos) << lines.digest;
}

// rpcbind keeps its state in /run/rpcbind, so it gets a mount namespace
// with a folder of the case's own over /run.
Args Rpcbind(const std::string& dir)
{
    mkdir((dir + "run").c_str(), 0755);
    mkdir((dir + "run/rpcbind").c_str(), 0755);
    return {"unshare", "--mount", "sh", "-c",
            "mount --bind " + dir + "run /run && exec rpcbind -f -w -h " + std::string(ServerAddress)};
}

const unsigned long OwnProgram = 395000;
const int OwnPort = 7000;

// A program of the case's own behind the portmapper: registered with it (a
// portmapper SET of version 1 on UDP port 7000, from the server's loopback
// as a local program makes it), and answering a NULL call of version 1 with
// SUCCESS and one of another version with PROG_MISMATCH (1 to 1); nothing
// else that comes is answered.
std::string AnswerNullCall(const std::string& call)
{
    if (call.size() != 40 || Word(call, 4) != 0 || Word(call, 8) != 2 || Word(call, 12) != OwnProgram ||
        Word(call, 20) != 0 || call.substr(24) != std::string(16, '\0'))
        return "";
    std::string reply = call.substr(0, 4) + Be32(1) + Be32(0) + Be32(0) + Be32(0);
    if (Word(call, 16) == 1)
        return reply + Be32(0);
    return reply + Be32(2) + Be32(1) + Be32(1);
}

std::unique_ptr<NamespaceResponder> OwnProgramRegistered(const RoutedNetwork& network, const std::string&)
{
    std::string set = Be32(0x11223344) + Be32(0) + Be32(2) + Be32(100000) + Be32(2) + Be32(1) + std::string(16, '\0') +
                      Be32(OwnProgram) + Be32(1) + Be32(17) + Be32(OwnPort);
    InNamespace(network.Server(), [&] {
        Peer local("127.0.0.1");
        local.SendTo(111, set);
        Datagram answer;
        EXPECT_TRUE(local.Receive(answer, Seconds(5)));
        EXPECT_EQ(Word(answer.bytes, answer.bytes.size() - 4), 1u) << "the SET was refused";
    });
    return std::make_unique<NamespaceResponder>(network.Server(), ServerAddress, OwnPort, AnswerNullCall);
}

INSTANTIATE_TEST_SUITE_P(
    Rpc, DirectoryServiceTest,
    testing::Values(
        // GETPORT asked of rpcbind, and the NULL call to the port it gives as the follow-up
        Case{"RpcGetportThenNull",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:395000",
             {"RPC request: XID 0x", "RPC reply to this request: XID 0x",
              "GETPORT: program 395000 version 1 udp port 7000\n", "RPC follow-up: NULL call (XID 0x",
              "program 395000 version 1 ready and waiting\n"},
             {},
             OwnProgramRegistered},
        // a version that the program does not speak: the portmapper gives its port all the same, and the
        // program says which versions it speaks; a program that is not registered has the port 0
        Case{"RpcVersionNotSpoken",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:395000/2",
             {"RPC request: XID 0x", "GETPORT: program 395000 version 2 udp port 7000\n",
              "RPC reply to this request: XID 0x", "Program/version mismatch; low version = 1, high version = 1\n"},
             {},
             OwnProgramRegistered},
        Case{"RpcStatusNotRegistered",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:status",
             {"GETPORT: program 100024 (status) version 1 udp is not registered\n"}},
        // the portmapper itself is called at once, and its versions are rpcbind's own
        Case{"RpcPortmapperNull",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:portmapper",
             {"RPC request: XID 0x", "RPC reply to this request: XID 0x",
              "program 100000 (portmapper) version 2 ready and waiting\n"}},
        Case{"RpcPortmapperMismatch",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:rpcbind/9",
             {"Program/version mismatch; low version = 2, high version = 4\n"}},
        // -p's port is called at once: the program's own versions
        Case{"RpcProgramAtItsPort",
             "rpcbind",
             111,
             Rpcbind,
             "rpc:395000/3",
             {"RPC request: XID 0x", "Program/version mismatch; low version = 1, high version = 1\n"},
             {"-p", "7000"},
             OwnProgramRegistered}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The NULL call that follows GETPORT goes to the port given, from the same
// socket, with the XID that its line names; its answer is the run's.
TEST(Rpc, NullCallFollowsToThePortGiven)
{
    ASSERT_EQ(std::system("command -v rpcbind >/dev/null"), 0) << "rpcbind is not installed: tools/test installs it";
    RoutedNetwork network(ROUTED_NETWORK, "directory");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("directory", "RpcFollowUp");
    Daemon server(network.Server(), Rpcbind(dir), dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return BoundInNamespace(network.Server(), 111); }, Seconds(10)))
        << FileText(dir + "server.log");
    std::unique_ptr<NamespaceResponder> responder = OwnProgramRegistered(network, dir);
    LinkCapture capture(network.Server(), dir + "capture");
    ASSERT_TRUE(capture.Listening());
    Program program({"-i", ServerAddress, "--probe", "rpc:395000", "--wait", "3"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    std::vector<CapturedDatagram> payloads = CapturedDatagrams(dir + "capture", ServerBytes);
    ASSERT_EQ(payloads.size(), 4u) << outcome.out;
    EXPECT_EQ(payloads[0].to_port, 111);
    EXPECT_EQ(payloads[2].to_port, OwnPort);
    EXPECT_EQ(payloads[2].from_port, payloads[0].from_port);
    const std::string& call = payloads[2].bytes;
    char xid[16];
    std::snprintf(xid, sizeof xid, "0x%08lx", Word(call, 0));
    EXPECT_EQ(call.substr(4), Be32(0) + Be32(2) + Be32(OwnProgram) + Be32(1) + Be32(0) + std::string(16, '\0'));
    EXPECT_NE(outcome.out.find(Eol("Korrapin: RPC follow-up: NULL call (XID " + std::string(xid) +
                                   ") to program 395000 version 1 sent to 198.51.100.2 - Port 7000\n")),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(
        outcome.out.find(Eol("Korrapin: RPC reply to this request: XID " + std::string(xid) + ", accepted, SUCCESS\n")),
        std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.out;
}

// ntpsec's ntpd, unpacked from its package (it conflicts with chrony, which
// the suite installs): no server of its own to follow, its drift and pid
// file in the case's folder, and queries taken from the client's network
// alone where open is true, from nowhere otherwise.
Args NtpdWith(const std::string& dir, bool open)
{
    std::ofstream(dir + "ntp.conf") << "driftfile " << dir << "ntp.drift\n"
                                    << "interface ignore wildcard\ninterface listen " << ServerAddress << "\n"
                                    << "restrict default kod nomodify noquery limited\n"
                                    << (open ? "restrict 192.0.2.0 mask 255.255.255.0 nomodify\n" : "");
    // Namespaces don't isolate the clock: the server may never set it.
    return {"setpriv", "--bounding-set", "-sys_time", NTPSEC_NTPD,     "-n",
            "-c",      dir + "ntp.conf", "-p",        dir + "ntpd.pid"};
}

Args Ntpd(const std::string& dir)
{
    return NtpdWith(dir, true);
}

INSTANTIATE_TEST_SUITE_P(
    Ntp, DirectoryServiceTest,
    testing::Values(
        // the system variables of a server that has not synchronised: its version, its stratum, its state
        Case{
            "NtpdControl",
            NTPSEC_NTPD,
            123,
            Ntpd,
            "ntp:control",
            {"NTP request: version 2, control READVAR of the system variables (association 0), sequence ",
             "NTP reply to this request: version 2, control opcode 2 (READVAR), sequence ",
             "System status: leap_alarm, sync_unspec, ", "version=ntpd ntpsec-1.2.2", "stratum=16\n", "refid=INIT\n",
             "leap=3\n", "processor="},
            {},
            nullptr,
            "sequence,clock,frequency,offset,rootdisp,rootdist,sys_jitter,clk_jitter,clk_wander,tc,value,system_status,"
            "reftime,missing_from,fragment_offset,fragment_count,status"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ntpd answers a mode 6 query only from a client that its restrict lines
// let in: from one they keep out, nothing comes.
TEST(Ntp, NtpdKeepsOutAClientItsRestrictLinesRefuse)
{
    ASSERT_EQ(std::system((std::string("test -x ") + NTPSEC_NTPD).c_str()), 0)
        << "ntpd is not unpacked: tools/test unpacks it";
    RoutedNetwork network(ROUTED_NETWORK, "directory");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("directory", "NtpdRefusing");
    Daemon server(network.Server(), NtpdWith(dir, false), dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return BoundInNamespace(network.Server(), 123); }, Seconds(10)))
        << FileText(dir + "server.log");
    Program program({"-i", ServerAddress, "--probe", "ntp:control", "--wait", "1"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find(Eol("Korrapin: NTP request: version 2, control READVAR")), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("Received"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.status, 0) << outcome.out;
}

// A control response in fragments, from a responder of the case's own that
// answers a READVAR of association 0 alone: the fragments, as the row sends
// them (their offsets, More bits and order), put together before the
// variables are read.
struct Fragmented {
    const char* name;
    std::vector<std::pair<int, int>> parts; // each fragment's bytes of the data: its offset and count, in sending order
    std::vector<std::string> lines;         // what lines hold, after "Korrapin: "
    std::vector<std::string> absent;        // what no line holds
};

const std::string SystemVariables = "version=\"ntpd korrapin-test\", leap=0, stratum=3,\r\nrefid=192.0.2.1, "
                                    "processor=\"x86_64\", system=\"Linux, of the test\", tai=37";

std::vector<Answer> AnswerInFragments(const std::string& request, const std::vector<std::pair<int, int>>& parts)
{
    if (request.size() != 12 || request[0] != 0x16 || request[1] != 2 || request.substr(4) != std::string(8, '\0'))
        return {};
    int total = 0;
    for (const auto& part : parts)
        total = std::max(total, part.first + part.second);
    std::vector<Answer> answers;
    for (const auto& part : parts) {
        bool last = part.first + part.second == total;
        std::string fragment = std::string(1, '\x16') + static_cast<char>(last ? 0x82 : 0xA2) + request.substr(2, 2) +
                               std::string("\x06\x15\0\0", 4) + static_cast<char>(part.first >> 8) +
                               static_cast<char>(part.first & 0xFF) + static_cast<char>(part.second >> 8) +
                               static_cast<char>(part.second & 0xFF) + SystemVariables.substr(part.first, part.second);
        fragment += std::string((4 - fragment.size() % 4) % 4, '\0');
        answers.push_back({Seconds(0.01 * static_cast<double>(answers.size())), fragment});
    }
    return answers;
}

class FragmentedTest : public testing::TestWithParam<Fragmented> {};

TEST_P(FragmentedTest, IsPutTogether)
{
    const Fragmented& c = GetParam();
    Responding responder([&](int, const std::string& request) { return AnswerInFragments(request, c.parts); });
    Program program({"-i", "127.0.0.1", "-p", Text(responder.Port()), "--probe", "ntp:control", "--wait", "1"});
    program.Write("y\nn\n");
    std::string out = program.Finish().out;
    for (const std::string& line : c.lines)
        EXPECT_NE(out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n" << out;
    for (const std::string& line : c.absent)
        EXPECT_EQ(out.find(line), std::string::npos) << line << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FragmentedTest,
    testing::Values(
        Fragmented{"Whole",
                   {{0, static_cast<int>(SystemVariables.size())}},
                   {"NTP reply to this request: version 2, control opcode 2 (READVAR), sequence ",
                    "System status: leap_none, sync_ntp, 1 event, clock_sync\n", "version=ntpd korrapin-test\n",
                    "refid=192.0.2.1\n", "system=Linux, of the test\n", "tai=37\n"},
                   {"fragment"}},
        // a quoted value cut between two fragments is whole once they are put together
        Fragmented{"InThree",
                   {{0, 40}, {40, 50}, {90, static_cast<int>(SystemVariables.size()) - 90}},
                   {"A fragment at byte 0, 40 bytes, more to come\n", "A fragment at byte 40, 50 bytes, more to come\n",
                    "The response put together from 3 fragments\n", "processor=x86_64\n", "system=Linux, of the test\n",
                    "tai=37\n"}},
        Fragmented{"LastFirst",
                   {{60, static_cast<int>(SystemVariables.size()) - 60}, {0, 60}},
                   {"A fragment is missing: the bytes from 0 have not come\n",
                    "The response put together from 2 fragments\n", "version=ntpd korrapin-test\n", "tai=37\n"}},
        // a fragment that never comes is said so, and no variable is read
        Fragmented{"MiddleMissing",
                   {{0, 40}, {90, static_cast<int>(SystemVariables.size()) - 90}},
                   {"A fragment at byte 0, 40 bytes, more to come\n",
                    "A fragment is missing: the bytes from 40 have not come\n",
                    "NTP reply not whole: no further part within 1 s\n"},
                   {"version=", "tai="}}),
    [](const testing::TestParamInfo<Fragmented>& info) { return std::string(info.param.name); });

// Samba as the Active Directory domain controller of korrapin.test,
// provisioned into the case's folder (its databases, pid file and state
// there), serving CLDAP alone on the server's address.
Args SambaDc(const std::string& dir)
{
    std::string target = dir + "samba";
    std::string provision = "rm -rf " + target + " && mkdir -p " + target + "/pid " + target + "/log && " +
                            "samba-tool domain provision --targetdir=" + target +
                            " --realm=KORRAPIN.TEST --domain=KORRAPIN --server-role=dc --dns-backend=NONE"
                            " --adminpass=Korrapin-Pass1 --host-name=dc1 --host-ip=" +
                            ServerAddress + " --option='interfaces=" + ServerAddress +
                            "' --option='bind interfaces only=yes'"
                            " --option='server services=cldap' --option='pid directory=" +
                            target +
                            "/pid'"
                            " --option='log file=" +
                            target + "/log/log.%m' >" + dir + "setup.log 2>&1";
    if (std::system(provision.c_str()) != 0)
        return {};
    return {"samba", "-i", "-M", "single", "-s", target + "/etc/smb.conf", "--debug-stdout"};
}

INSTANTIATE_TEST_SUITE_P(
    Cldap, DirectoryServiceTest,
    testing::Values(
        // the LDAP ping of the DC's own domain: its names and sites as provisioned, its flags as it serves
        Case{"SambaLdapPing",
             "samba",
             389,
             SambaDc,
             "cldap:korrapin.test",
             {"CLDAP request: message ID ", "CLDAP reply to this request: message ID ", "searchResEntry \"\"\n",
              "Netlogon: LOGON_SAM_LOGON_RESPONSE_EX (23)\n",
              "Flags 0x00001195: PDC, GC, DS, CLOSEST, WRITABLE, FULL_SECRET_DOMAIN_6\n",
              "Domain GUID: ", "Forest: korrapin.test\n", "Domain: korrapin.test\n",
              "Domain Controller: dc1.korrapin.test\n", "Pre-Win2k Domain: KORRAPIN\n", "Pre-Win2k Hostname: DC1\n",
              "Server Site Name: Default-First-Site-Name\n", "Client Site Name: Default-First-Site-Name\n",
              "searchResDone, result success (0)\n"},
             {},
             nullptr,
             "message_id,domain_guid"},
        // a domain that it is not: the search is done, with no entry
        Case{"SambaOtherDomain",
             "samba",
             389,
             SambaDc,
             "cldap:other.test",
             {"CLDAP reply to this request: message ID ", "searchResDone, result success (0)\n"},
             {},
             nullptr,
             "message_id",
             nullptr,
             0,
             {"searchResEntry", "Netlogon: "}},
        // the rootDSE: what the server is and the levels it was provisioned at
        Case{
            "SambaRootDse",
            "samba",
            389,
            SambaDc,
            "cldap",
            {"CLDAP request: message ID ", "CLDAP reply to this request: message ID ",
             "namingContexts: DC=korrapin,DC=test\n", "namingContexts: CN=Configuration,DC=korrapin,DC=test\n",
             "dnsHostName: dc1.korrapin.test\n", "ldapServiceName: korrapin.test:dc1$@KORRAPIN.TEST\n",
             "serverName: CN=DC1,CN=Servers,CN=Default-First-Site-Name,CN=Sites,CN=Configuration,DC=korrapin,DC=test\n",
             "supportedLDAPVersion: 3\n", "domainFunctionality: 4\n", "forestFunctionality: 4\n",
             "domainControllerFunctionality: 4\n", "currentTime: 20", "searchResDone, result success (0)\n"},
            {},
            nullptr,
            "message_id,values"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An SLP agent of the case's own, written from RFC 2608: it takes only a
// whole version 2 request whose length is its datagram's, in the language
// en and the scope DEFAULT, and answers a Service Type Request for every
// naming authority with its two types, a Service Request for its printer
// with the printer's URL, for service:directory-agent with a DAAdvert, for
// service:korrapin-busy with DA_BUSY_NOW, and for another type with no URL.
std::string SlpText(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size() >> 8)) + static_cast<char>(text.size() & 0xFF) + text;
}

std::string SlpMessage(int function, const std::string& request, const std::string& body)
{
    std::string message = std::string(1, '\x02') + static_cast<char>(function) + std::string(3, '\0') +
                          std::string(5, '\0') + request.substr(10, 2) + SlpText("en") + body;
    message[3] = static_cast<char>(message.size() >> 8);
    message[4] = static_cast<char>(message.size() & 0xFF);
    return message;
}

std::string AnswerSlp(const std::string& request)
{
    size_t at = 12;
    auto text = [&](std::string& into) {
        if (at + 2 > request.size())
            return false;
        size_t length = static_cast<unsigned char>(request[at]) << 8 | static_cast<unsigned char>(request[at + 1]);
        if (at + 2 + length > request.size())
            return false;
        into = request.substr(at + 2, length);
        at += 2 + length;
        return true;
    };
    std::string language, previous, type, scope, predicate, spi;
    if (request.size() < 14 || request[0] != 2 ||
        Word(std::string(1, '\0') + request.substr(2, 3), 0) != request.size() || !text(language) || language != "en" ||
        !text(previous) || !previous.empty())
        return "";
    if (request[1] == 9) { // SrvTypeRqst: every naming authority (0xFFFF), then the scopes
        if (at + 2 > request.size() || request.substr(at, 2) != "\xff\xff")
            return "";
        at += 2;
        if (!text(scope) || scope != "DEFAULT" || at != request.size())
            return "";
        return SlpMessage(10, request, std::string(2, '\0') + SlpText("service:printer:lpr,service:korrapin-test"));
    }
    if (request[1] != 1 || !text(type) || !text(scope) || scope != "DEFAULT" || !text(predicate) || !text(spi) ||
        at != request.size())
        return "";
    if (type == "service:directory-agent")
        return SlpMessage(8, request,
                          std::string(2, '\0') + Be32(1700000000) + SlpText("service:directory-agent://198.51.100.2") +
                              SlpText("DEFAULT") + SlpText("(korrapin=test),(floor=2)") + SlpText("") +
                              std::string(1, '\0'));
    if (type == "service:korrapin-busy")
        return SlpMessage(2, request, std::string("\0\x0b\0\0", 4));
    if (type != "service:printer:lpr")
        return SlpMessage(2, request, std::string(4, '\0'));
    return SlpMessage(2, request,
                      std::string("\0\0\0\x01\0\x2a\x30", 7) + SlpText("service:printer:lpr://198.51.100.2/queue") +
                          std::string(1, '\0'));
}

std::unique_ptr<NamespaceResponder> SlpAgent(const RoutedNetwork& network, const std::string&)
{
    return std::make_unique<NamespaceResponder>(network.Server(), ServerAddress, 427, AnswerSlp);
}

INSTANTIATE_TEST_SUITE_P(
    Slp, DirectoryServiceTest,
    testing::Values(Case{"SlpServiceTypes",
                         nullptr,
                         427,
                         nullptr,
                         "slp",
                         {"SLP request: SrvTypeRqst, XID ", "SLP reply to this request: SrvTypeRply, XID ",
                          "Service type service:printer:lpr\n", "Service type service:korrapin-test\n"},
                         {},
                         SlpAgent,
                         "xid"},
                    Case{"SlpPrinter",
                         nullptr,
                         427,
                         nullptr,
                         "slp:service:printer:lpr",
                         {"SLP request: SrvRqst, XID ", "SLP reply to this request: SrvRply, XID ",
                          "URL service:printer:lpr://198.51.100.2/queue, lifetime 10800 s\n"},
                         {},
                         SlpAgent,
                         "xid"},
                    Case{"SlpDirectoryAgent",
                         nullptr,
                         427,
                         nullptr,
                         "slp:service:directory-agent",
                         {"SLP reply to this request: DAAdvert, XID ",
                          "DA URL service:directory-agent://198.51.100.2\n", "Stateless boot timestamp 1700000000\n",
                          "Scopes DEFAULT\n", "Attributes (korrapin=test),(floor=2)\n"},
                         {},
                         SlpAgent,
                         "xid"},
                    Case{"SlpNoSuchType",
                         nullptr,
                         427,
                         nullptr,
                         "slp:service:nothing",
                         {"SLP reply to this request: SrvRply, XID "},
                         {},
                         SlpAgent,
                         "xid",
                         nullptr,
                         0,
                         {"URL "}},
                    Case{"SlpBusy",
                         nullptr,
                         427,
                         nullptr,
                         "slp:service:korrapin-busy",
                         {"SLP reply to this request: SrvRply, XID "},
                         {},
                         SlpAgent,
                         "xid",
                         nullptr,
                         0,
                         {"URL "}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A portmapper of the case's own on loopback's port 111, in a namespace of
// the case's own, answering GETPORT as the row says (from the call's XID),
// and a program that never answers: what the program makes of each answer.
struct PortmapperAnswer {
    const char* name;
    std::string (*reply)(const std::string& call);
    std::vector<std::string> lines;  // what lines hold, after "Korrapin: "
    std::vector<std::string> absent; // line starts that must not be there
};

std::string Bytes2()
{
    return std::string(2, '\0');
}

std::string AcceptedHeader(const std::string& call)
{
    return call.substr(0, 4) + Be32(1) + Be32(0) + Be32(0) + Be32(0) + Be32(0);
}

class GetportAnswerTest : public testing::TestWithParam<PortmapperAnswer> {};

TEST_P(GetportAnswerTest, IsDescribedAndFollowedUp)
{
    LINUX_ONLY("the namespaces are Linux's");
    const PortmapperAnswer& c = GetParam();
    std::string base = testing::TempDir() + "korrapin-directory-getport-" + c.name;
    std::ofstream(base + ".hosts") << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace("korrapin-test-host", base + ".hosts", [&] {
        Peer portmapper("127.0.0.1", 111);
        Peer silent("127.0.0.1", 7001);
        Program program({"-i", "127.0.0.1", "--probe", "rpc:395000", "--wait", "1"});
        program.Write("y\nn\n");
        Datagram call;
        ASSERT_TRUE(portmapper.Receive(call));
        portmapper.Answer(call, c.reply(call.bytes));
        std::string out = program.Finish().out;
        for (const std::string& line : c.lines)
            EXPECT_NE(out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n" << out;
        for (const std::string& line : c.absent)
            EXPECT_EQ(out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n" << out;
    });
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make network namespaces";
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetportAnswerTest,
    testing::Values(
        // the program's port, and a NULL call to it that nothing answers
        PortmapperAnswer{"PortOfASilentProgram",
                         [](const std::string& call) { return AcceptedHeader(call) + Be32(7001); },
                         {"GETPORT: program 395000 version 1 udp port 7001\n", "RPC follow-up: NULL call (XID 0x",
                          "RPC follow-up: no reply within 1 s\n"}},
        PortmapperAnswer{"NotRegistered",
                         [](const std::string& call) { return AcceptedHeader(call) + Be32(0); },
                         {"GETPORT: program 395000 version 1 udp is not registered"},
                         {"RPC follow-up"}},
        // a port that no port can be is as good as none
        PortmapperAnswer{"PortPastTheRange",
                         [](const std::string& call) { return AcceptedHeader(call) + Be32(65536); },
                         {"GETPORT: program 395000 version 1 udp is not registered"},
                         {"RPC follow-up"}},
        PortmapperAnswer{"PortCutShort",
                         [](const std::string& call) { return AcceptedHeader(call) + Bytes2(); },
                         {"Not an RPC reply: it is cut short at byte 26"},
                         {"GETPORT", "RPC follow-up"}},
        // another request's answer is shown by its status alone, and nothing follows it
        PortmapperAnswer{"AnotherRequest",
                         [](const std::string& call) {
                             std::string other = AcceptedHeader(call) + Be32(7001);
                             other[0] = static_cast<char>(other[0] ^ 0x55);
                             return other;
                         },
                         {"RPC reply to another request: XID 0x"},
                         {"GETPORT", "RPC follow-up", "RPC reply to this request"}},
        PortmapperAnswer{
            "ProcedureUnavailable",
            [](const std::string& call) { return call.substr(0, 4) + Be32(1) + Be32(0) + Be32(0) + Be32(0) + Be32(3); },
            {"RPC reply to this request: XID 0x"},
            {"GETPORT", "RPC follow-up"}}),
    [](const testing::TestParamInfo<PortmapperAnswer>& info) { return std::string(info.param.name); });

// The request as Debian's tshark dissects it: the fields it finds, and no
// malformed mark. The program sends it to a loopback peer that never answers.
struct Dissected {
    const char* name;
    const char* probe;
    int port; // where the dissector looks for it
    std::vector<std::string> fields;
    const char* expected; // their values, tab-separated
    Args options = {};
    bool own_port = false; // sent to the port itself (no -p), in a namespace of the case's own
};

class DirectoryDissectedTest : public testing::TestWithParam<Dissected> {};

TEST_P(DirectoryDissectedTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    const Dissected& c = GetParam();
    ASSERT_EQ(std::system("command -v tshark >/dev/null"), 0) << "tshark is not installed: tools/test installs it";
    std::string base = testing::TempDir() + "korrapin-directory-dissected-" + c.name;
    // A request that goes to its service's own port (GETPORT to 111) is
    // taken by a peer on that port in a namespace of the case's own.
    Datagram request;
    auto ask = [&](Peer& peer, bool own_port) {
        Args args = {"-i", "127.0.0.1", "--probe", c.probe, "--wait", "1", "--count", "1", "--quiet"};
        if (!own_port)
            args.insert(args.end(), {"-p", Text(peer.Port())});
        args.insert(args.end(), c.options.begin(), c.options.end());
        Program program(args);
        EXPECT_TRUE(peer.Receive(request));
        program.Finish();
    };
    if (c.own_port) {
        std::ofstream(base + ".hosts") << "127.0.0.1 localhost\n";
        int status = RunInOwnNamespace("korrapin-test-host", base + ".hosts", [&] {
            Peer peer("127.0.0.1", c.port);
            ask(peer, true);
            std::ofstream(base + ".bin", std::ios::binary) << request.bytes;
        });
        if (status == NoNamespace)
            GTEST_SKIP() << "this process may not make network namespaces";
        ASSERT_EQ(status, 0);
        request.bytes = FileText(base + ".bin");
    } else {
        Peer peer;
        ask(peer, false);
    }
    ASSERT_FALSE(request.bytes.empty());
    std::string read = DissectedFields(request.bytes, c.port, c.fields, base);
    EXPECT_EQ(read, std::string(c.expected) + "\t\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryDissectedTest,
    testing::Values(
        // NFS rarely answers UDP today, so its NULL call is held to the wire alone
        Dissected{"RpcNfsNull",
                  "rpc:nfs",
                  2049,
                  {"rpc.msgtyp", "rpc.program", "nfs.procedure_v3", "rpc.procedure"},
                  "0\t100003\t0\t0"},
        Dissected{
            "RpcMountNull", "rpc:mount", 2049, {"rpc.program", "mount.procedure_v3", "rpc.procedure"}, "100005\t0\t0"},
        Dissected{
            "RpcGetport",
            "rpc:nlockmgr",
            111,
            {"rpc.program", "portmap.procedure_v2", "portmap.prog", "portmap.version", "portmap.proto", "portmap.port"},
            "100000\t3\t100021\t4\t17\t0",
            {},
            true},
        Dissected{"CldapPing",
                  "cldap:korrapin.test",
                  389,
                  {"ldap.protocolOp", "ldap.baseObject", "ldap.scope", "ldap.filter", "ldap.attributeDesc",
                   "ldap.assertionValue", "ldap.AttributeDescription"},
                  "3\t\t0\t0\tDnsDomain,NtVer\tkorrapin.test\tNetlogon"},
        Dissected{"CldapRootDse",
                  "cldap",
                  389,
                  {"ldap.protocolOp", "ldap.scope", "ldap.filter", "ldap.present", "ldap.AttributeDescription"},
                  "3\t0\t7\tobjectClass\tnamingContexts,dnsHostName,ldapServiceName,serverName,supportedLDAPVersion,"
                  "domainFunctionality,forestFunctionality,domainControllerFunctionality,currentTime"},
        Dissected{"SlpServiceRequest",
                  "slp:service:printer:lpr",
                  427,
                  {"srvloc.version", "srvloc.function", "srvloc.langtag", "srvloc.srvreq.srvtypelist",
                   "srvloc.srvreq.scopelist", "srvloc.srvreq.predicatelen", "srvloc.srvreq.slpspilen"},
                  "2\t1\ten\tservice:printer:lpr\tDEFAULT\t0\t0"},
        Dissected{"SlpServiceTypeRequest",
                  "slp",
                  427,
                  {"srvloc.version", "srvloc.function", "srvloc.langtag", "srvloc.srvtypereq.nameauthlistlen",
                   "srvloc.srvtypereq.scopelist"},
                  "2\t9\ten\t65535\tDEFAULT"}),
    [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

} // namespace
