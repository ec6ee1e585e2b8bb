// The services of building and factory networks, database hosts and display
// managers: each asked with --probe, against the real server from Debian's
// packages where there is one (in the server namespace of a routed network
// of the case's own, with its configuration, pid file and state in the
// case's folder, stopped by its pid), else against a responder written here
// from the protocol's published layout that answers only a correct request.
// The dumps hold what a capture at the server's side saw; the items stand
// for the server's own configuration; the JSON items are the lines'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "hostile_replies.h"

namespace {

const char* const ServerAddress = "198.51.100.2";

// The server's address, as the capture's datagrams carry it.
const unsigned char ServerBytes[4] = {198, 51, 100, 2};

// A real server's case: its program, the command line that its
// configuration (written into the case's folder) gives, the port it is
// ready on, what is asked and what the description must hold.
struct Real {
    const char* name;
    const char* tool;
    int port;
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines; // whole lines, or a line's start, without "Korrapin: "
    const char* destination = ServerAddress;
    bool from_server = false; // the program runs in the server's namespace (to a group there), with no capture
};

class BuildingServerTest : public testing::TestWithParam<Real> {};

// The server from Debian's package answers --probe at its port: the
// description holds what its configuration says, the dumps the bytes that
// the capture saw, and the same run with --json items that the lines hold.
TEST_P(BuildingServerTest, DescriptionTellsTheConfiguration)
{
    const Real& c = GetParam();
    if (c.from_server && OnWindows())
        GTEST_SKIP() << "the program runs in the server's namespace, where Wine has no server of its own";
    for (const char* tool : {"tcpdump", c.tool})
        ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
            << tool << " is not installed: tools/test installs it";
    RoutedNetwork network(ROUTED_NETWORK, "building");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("building", c.name, true);
    Daemon server(network.Server(), c.command(dir), dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return BoundInNamespace(network.Server(), c.port); }, Seconds(10)))
        << c.tool << " does not serve port " << c.port << "\n"
        << FileText(dir + "server.log");
    std::string from = c.from_server ? network.Server() : network.Client();
    LinkCapture capture(network.Server(), dir + "capture");
    ASSERT_TRUE(capture.Listening());
    Args args = {"-i", c.destination, "-p", Text(c.port), "--probe", c.probe, "--wait", "3", "--hex"};
    Program program(args, Launch{"", -1, false, from});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    std::string log = FileText(dir + "server.log");
    for (const std::string& line : c.lines)
        EXPECT_NE(outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n"
                                                                                   << outcome.out << log;
    EXPECT_EQ(outcome.out.find(" reply to another request"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Not a"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The dumps are the capture's first request and the server's first answer.
    if (!c.from_server)
        ASSERT_NO_FATAL_FAILURE(
            ExpectDumpsOfTheCapture(outcome.out, dir + "capture", ServerBytes, ServerAddress, c.port));
    // Again with --json: the same items as the lines above.
    args.push_back("--json");
    Program again(args, Launch{"", -1, false, from});
    again.Write("y\nn\n");
    Lines lines = CheckJson(again.Finish(Seconds(20)), outcome.out);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1"), std::string::npos) << lines.digest;
    server.Stop();
    if (!HasFailure())
        std::filesystem::remove_all(dir); // each run's folder is its own: one that failed stays to be read
}

// knxd as a KNXnet/IP server of no bus but its own: its name, address and
// the families that its options turn on.
Args Knxd(const std::string& dir)
{
    return {"knxd",           "-e", "1.1.5", "-E", "1.1.6:8", "-n", "korrapin-knx", "-p",
            dir + "knxd.pid", "-D", "-T",    "-R", "-S",      "-b", "dummy:"};
}

// xdm with XDMCP on its port, for the hosts of the access file, and its
// pid file, error log and authorization folder in the case's folder. It
// looks up the client's name, which must not wait on outside DNS: it runs
// with a mount namespace of its own, where a hosts file and a name-service
// switch of the case's own (files alone) are bound over the system's, and a
// host name of its own.
Args Xdm(const std::string& dir, const char* access)
{
    mkdir((dir + "auth").c_str(), 0700);
    std::ofstream(dir + "xdm-config") << "DisplayManager.authDir: " << dir << "auth\n"
                                      << "DisplayManager.errorLogFile: " << dir << "xdm.log\n"
                                      << "DisplayManager.pidFile: " << dir << "xdm.pid\n"
                                      << "DisplayManager.keyFile: " << dir << "xdm-keys\n"
                                      << "DisplayManager.servers: " << dir << "Xservers\n"
                                      << "DisplayManager.accessFile: " << dir << "Xaccess\n"
                                      << "DisplayManager.willing: /bin/echo korrapin-xdm takes logins\n"
                                      << "DisplayManager.requestPort: 177\n";
    std::ofstream(dir + "Xservers") << "";
    std::ofstream(dir + "Xaccess") << access << "\n";
    std::ofstream(dir + "hosts") << "127.0.0.1 localhost\n198.51.100.2 korrapin-xdm\n192.0.2.2 korrapin-client\n"
                                    "192.0.2.77 korrapin-other\n";
    std::ofstream(dir + "nsswitch.conf") << "hosts: files\n";
    // unshare execs the shell, which execs xdm: the pid that the case stops is xdm's
    return {"unshare",
            "--uts",
            "--mount",
            "sh",
            "-c",
            "hostname korrapin-xdm && mount --bind " + dir + "hosts /etc/hosts && mount --bind " + dir +
                "nsswitch.conf /etc/nsswitch.conf && exec xdm -nodaemon -config " + dir + "xdm-config"};
}

Args XdmForEveryHost(const std::string& dir)
{
    return Xdm(dir, "*");
}

Args XdmForAnotherHost(const std::string& dir)
{
    return Xdm(dir, "korrapin-other");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildingServerTest,
    testing::Values(
        Real{"KnxdDescription",
             "knxd",
             3671,
             Knxd,
             "knx",
             {"KNXnet/IP request: DESCRIPTION_REQUEST, endpoint 0.0.0.0:0 (the datagram's source)\n",
              "KNXnet/IP reply: DESCRIPTION_RESPONSE\n",
              "Device \"korrapin-knx\", medium TP1, individual address 1.1.5\n",
              "Project installation ID 0x0000, serial number ", "Service family Core, version 1\n",
              "Service family Device Management, version 1\n", "Service family Tunnelling, version 1\n",
              "Service family Routing, version 1\n"}},
        Real{"XdmWilling",
             "xdm",
             177,
             XdmForEveryHost,
             "xdmcp",
             {"XDMCP request: version 1, Query, no authentication names\n",
              "XDMCP reply: Willing, authentication name \"\", host name \"korrapin-xdm\", status \"korrapin-xdm takes "
              "logins\"\n"}},
        Real{"XdmUnwilling",
             "xdm",
             177,
             XdmForAnotherHost,
             "xdmcp",
             {"XDMCP reply: Unwilling, host name \"korrapin-xdm\", status \"Display not authorized to connect\"\n"}},
        // to the group, from the server's own namespace, where the group's datagrams loop back to knxd
        Real{"KnxdSearch",
             "knxd",
             3671,
             Knxd,
             "knx",
             {"KNXnet/IP request: SEARCH_REQUEST, endpoint 0.0.0.0:0 (the datagram's source)\n",
              "KNXnet/IP reply: SEARCH_RESPONSE, control endpoint 198.51.100.2:3671\n",
              "Device \"korrapin-knx\", medium TP1, individual address 1.1.5\n",
              "Service family Tunnelling, version 1\n"},
             "224.0.23.12",
             true},
        // to the link's broadcast address, which knxd hears on its wildcard socket
        Real{"KnxdSearchByBroadcast",
             "knxd",
             3671,
             Knxd,
             "knx",
             {"KNXnet/IP request: SEARCH_REQUEST, endpoint 0.0.0.0:0 (the datagram's source)\n",
              "KNXnet/IP reply: SEARCH_RESPONSE, control endpoint 198.51.100.2:3671\n",
              "Device \"korrapin-knx\", medium TP1, individual address 1.1.5\n"},
             "198.51.100.255",
             true}),
    [](const testing::TestParamInfo<Real>& info) { return std::string(info.param.name); });

// A responder's case: what is asked, with what more, and what the
// description must hold; the port the request must come from, or 0.
struct Responded {
    const char* name;
    int port;
    std::string (*answer)(const std::string& request);
    Args probe; // --probe and what goes with it
    std::vector<std::string> lines;
    int from_port = 0;
    const char* volatile_keys = "";          // the items that each request makes anew
    const char* destination = ServerAddress; // another (a broadcast address): asked from the server's namespace,
                                             // the responder on the wildcard address
};

class BuildingResponderTest : public testing::TestWithParam<Responded> {};

// The responder, which answers only a request that its protocol's layout
// holds to be correct, is answered and described; and again with --json,
// whose items are the lines'.
TEST_P(BuildingResponderTest, DescriptionTellsWhatTheResponderHolds)
{
    const Responded& c = GetParam();
    if (std::strcmp(c.destination, ServerAddress) != 0 && OnWindows())
        GTEST_SKIP() << "the program runs in the server's namespace, where Wine has no server of its own";
    RoutedNetwork network(ROUTED_NETWORK, "building");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    bool unicast = std::strcmp(c.destination, ServerAddress) == 0;
    std::string from = unicast ? network.Client() : network.Server();
    NamespaceResponder responder(network.Server(), unicast ? ServerAddress : "0.0.0.0", c.port, c.answer);
    Args args = {"-i", c.destination, "-p", Text(c.port), "--wait", "2"};
    args.insert(args.end(), c.probe.begin(), c.probe.end());
    Program program(args, Launch{"", -1, false, from});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    for (const std::string& line : c.lines)
        EXPECT_NE(outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n" << outcome.out;
    EXPECT_EQ(outcome.out.find(" reply to another request"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Not a"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    args.push_back("--json");
    Program again(args, Launch{"", -1, false, from});
    again.Write("y\nn\n");
    Lines lines = CheckJson(again.Finish(Seconds(20)), outcome.out, c.volatile_keys);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1"), std::string::npos) << lines.digest;
    if (c.from_port != 0)
        for (int port : responder.FromPorts())
            EXPECT_EQ(port, c.from_port);
}

// BACnet/IP: a device of instance 260001 (BACnet Stack at SourceForge's
// vendor ID), which answers a Who-Is (unicast or broadcast, to the local network) of
// every device or of a range that holds it with its I-Am.
std::string BacnetDevice(const std::string& request)
{
    const unsigned long instance = 260001;
    auto byte = [&](size_t at) { return static_cast<unsigned char>(request[at]); };
    if (request.size() < 8 || byte(0) != 0x81 || (byte(1) != 0x0A && byte(1) != 0x0B) ||
        (byte(2) << 8 | byte(3)) != request.size() || byte(4) != 1 || byte(5) != 0 || byte(6) != 0x10 || byte(7) != 8)
        return "";
    if (request.size() > 8) {
        // the range: context tags 0 and 1, each an unsigned of 1 to 3 bytes
        unsigned long limits[2] = {0, 0};
        size_t at = 8;
        for (int tag = 0; tag < 2; ++tag) {
            if (at >= request.size() || byte(at) >> 4 != tag || (byte(at) & 0x08) == 0)
                return "";
            size_t length = byte(at) & 7;
            if (length < 1 || length > 3 || at + 1 + length > request.size())
                return "";
            for (size_t index = 0; index < length; ++index)
                limits[tag] = limits[tag] << 8 | byte(at + 1 + index);
            at += 1 + length;
        }
        if (at != request.size() || instance < limits[0] || instance > limits[1])
            return "";
    }
    unsigned long object = 8ul << 22 | instance;
    return Bytes({0x81,
                  0x0A,
                  0,
                  21,
                  1,
                  0,
                  0x10,
                  0,
                  0xC4,
                  static_cast<int>(object >> 24),
                  static_cast<int>(object >> 16 & 0xFF),
                  static_cast<int>(object >> 8 & 0xFF),
                  static_cast<int>(object & 0xFF),
                  0x22,
                  0x05,
                  0xC4,
                  0x91,
                  3,
                  0x22,
                  0x01,
                  0x04});
}

const char* const BacnetDeviceLine =
    "Device 260001, maximum APDU 1476, segmentation no-segmentation, vendor 260 (BACnet Stack at SourceForge)\n";

// EtherNet/IP: an adapter that answers a ListIdentity (no data, no
// session, no status, no options) with its identity, the sender context echoed.
std::string EnipAdapter(const std::string& request)
{
    if (request.size() != 24 || request.substr(0, 12) != std::string("\x63\0\0\0\0\0\0\0\0\0\0\0", 12) ||
        request.substr(20, 4) != std::string(4, '\0'))
        return "";
    const std::string name = "1756-EN2T/D";
    std::string identity = Bytes({1,   0, 0, 2,  0xAF, 0x12, 198,  51,   100,  2,    0,
                                  0,   0, 0, 0,  0,    0,    0,    1,    0,    0x0C, 0,
                                  166, 0, 5, 28, 0x30, 0,    0xEE, 0xFF, 0xC0, 0x00, static_cast<int>(name.size())}) +
                           name + Bytes({3});
    std::string data = Bytes({1, 0, 0x0C, 0, static_cast<int>(identity.size()), 0}) + identity;
    return Bytes({0x63, 0, static_cast<int>(data.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0}) + request.substr(12, 8) +
           Bytes({0, 0, 0, 0}) + data;
}

// The SQL Server Browser of a host of two instances: CLNT_UCAST_EX gets
// both, CLNT_UCAST_INST (a name of 1 to 32 bytes and its zero) the one of
// the name, without regard to case; an instance it does not have, nothing.
std::string SqlBrowser(const std::string& request)
{
    const std::string instances[] = {
        "ServerName;KORRAPIN-DB;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;tcp;1433;"
        "np;\\\\KORRAPIN-DB\\pipe\\sql\\query;;",
        "ServerName;KORRAPIN-DB;InstanceName;REPORTS;IsClustered;No;Version;16.0.1000.6;tcp;49733;;"};
    std::string data;
    if (request == "\x03") {
        data = instances[0] + instances[1];
    } else if (request.size() >= 3 && request.size() <= 34 && request[0] == '\x04' && request.back() == '\0') {
        std::string name = request.substr(1, request.size() - 2);
        for (char& letter : name)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const std::string& instance : instances)
            if (name.find('\0') == std::string::npos &&
                instance.find(";InstanceName;" + name + ";") != std::string::npos)
                data = instance;
    }
    if (data.empty())
        return "";
    return Bytes({5, static_cast<int>(data.size() & 0xFF), static_cast<int>(data.size() >> 8)}) + data;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildingResponderTest,
    testing::Values(
        Responded{"BacnetEveryDevice",
                  47808,
                  BacnetDevice,
                  {"--probe", "bacnet", "--hex"},
                  {"BACnet request: Original-Unicast-NPDU, Who-Is every device\n",
                   "BACnet reply: Original-Unicast-NPDU, I-Am\n", BacnetDeviceLine},
                  47808},
        Responded{"BacnetRangeThatHoldsIt",
                  47808,
                  BacnetDevice,
                  {"--probe", "bacnet:260000-260001"},
                  {"BACnet request: Original-Unicast-NPDU, Who-Is devices 260000 to 260001\n",
                   "BACnet reply: Original-Unicast-NPDU, I-Am\n", BacnetDeviceLine},
                  47808},
        Responded{"BacnetOneInstance",
                  47808,
                  BacnetDevice,
                  {"--probe", "bacnet:260001-260001"},
                  {"BACnet request: Original-Unicast-NPDU, Who-Is devices 260001 to 260001\n", BacnetDeviceLine},
                  47808},
        Responded{
            "EnipListIdentity",
            44818,
            EnipAdapter,
            {"--probe", "enip", "--hex"},
            {"EtherNet/IP request: ListIdentity, sender context 0x",
             "EtherNet/IP reply to this request: ListIdentity, Success (0), sender context 0x",
             "Identity \"1756-EN2T/D\", vendor 1, device type Communications Adapter (12), product code 166, "
             "revision 5.28\n",
             "Serial number 0x00c0ffee, status 0x0030, state Operational, encapsulation version 1, socket address "
             "198.51.100.2:44818\n"},
            0,
            "sender_context"},
        Responded{"MssqlEveryInstance",
                  1434,
                  SqlBrowser,
                  {"--probe", "mssql", "--hex"},
                  {"SQL Server Browser request: CLNT_UCAST_EX: every instance\n",
                   "SQL Server Browser reply: SVR_RESP, 2 instances\n",
                   "Instance \"MSSQLSERVER\" of server \"KORRAPIN-DB\", clustered No, version 15.0.2000.5\n",
                   "Protocol tcp, port 1433\n", "Protocol np, pipe \"\\\\\\\\KORRAPIN-DB\\\\pipe\\\\sql\\\\query\"\n",
                   "Instance \"REPORTS\" of server \"KORRAPIN-DB\", clustered No, version 16.0.1000.6\n",
                   "Protocol tcp, port 49733\n"}},
        Responded{"MssqlOneInstance",
                  1434,
                  SqlBrowser,
                  {"--probe", "mssql:reports"},
                  {"SQL Server Browser request: CLNT_UCAST_INST, instance \"reports\"\n",
                   "SQL Server Browser reply: SVR_RESP, 1 instance\n",
                   "Instance \"REPORTS\" of server \"KORRAPIN-DB\", clustered No, version 16.0.1000.6\n",
                   "Protocol tcp, port 49733\n"}},
        Responded{"BacnetFromTheSourcePortGiven",
                  47808,
                  BacnetDevice,
                  {"--probe", "bacnet", "--source-port", "40001"},
                  {BacnetDeviceLine},
                  40001},
        // to the link's broadcast address, from a port of its own, as the responder holds BACnet's there
        Responded{"BacnetBroadcast",
                  47808,
                  BacnetDevice,
                  {"--probe", "bacnet", "--source-port", "40002"},
                  {"BACnet request: Original-Broadcast-NPDU, Who-Is every device\n", BacnetDeviceLine},
                  40002,
                  "",
                  "198.51.100.255"}),
    [](const testing::TestParamInfo<Responded>& info) { return std::string(info.param.name); });

// A Who-Is of a range that leaves the device out is not answered.
TEST(Bacnet, ARangeWithoutTheDeviceIsNotAnswered)
{
    RoutedNetwork network(ROUTED_NETWORK, "building");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    NamespaceResponder responder(network.Server(), ServerAddress, 47808, BacnetDevice);
    Program program({"-i", ServerAddress, "--probe", "bacnet:0-260000", "--wait", "1", "--count", "1", "--quiet"},
                    Launch{"", -1, false, network.Client()});
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find("Korrapin: 1 sent, 0 answered, 100% lost"), std::string::npos) << outcome.out;
}

// The arguments that a service refuses, each before any socket exists, and
// those at the edges of what it takes.
TEST(BuildingArguments, BadValuesAreRefused)
{
    const std::string range =
        "has a BACnet range that is not LOW-HIGH, two instances of 0 to 4194303, LOW not above HIGH";
    const std::string instance = "has an SQL Server instance name that is not 1 to 32 printable characters without ';'";
    struct Refusal {
        std::string probe, reason;
    };
    for (const Refusal& c : std::vector<Refusal>{{"bacnet:5", range},
                                                 {"bacnet:9-1", range},
                                                 {"bacnet:0-4194304", range},
                                                 {"bacnet:-5", range},
                                                 {"bacnet:1-2x", range},
                                                 {"bacnet:1--2", range},
                                                 {"mssql:" + std::string(33, 'a'), instance},
                                                 {"mssql:a;b", instance},
                                                 {"mssql:a b", instance},
                                                 {"knx:x", "gives an argument to knx, which takes none"},
                                                 {"enip:x", "gives an argument to enip, which takes none"},
                                                 {"xdmcp:x", "gives an argument to xdmcp, which takes none"}}) {
        Outcome outcome = RunProgram({"-i", "127.0.0.1", "--probe", c.probe}, "");
        EXPECT_EQ(outcome.err, Eol("Korrapin: The --probe value " + c.reason + ". Program Aborting\n")) << c.probe;
        EXPECT_EQ(outcome.status, 1) << c.probe;
    }
    // The edges that are taken, and their requests: the whole range of
    // instances (each limit in its fewest bytes), one instance, a name of 32 bytes.
    struct Taken {
        const char* probe;
        std::string request;
    };
    for (const Taken& c : std::vector<Taken>{
             {"bacnet:0-4194303", Bytes({0x81, 0x0A, 0, 14, 1, 0, 0x10, 8, 0x09, 0, 0x1B, 0x3F, 0xFF, 0xFF})},
             {"bacnet:7-7", Bytes({0x81, 0x0A, 0, 12, 1, 0, 0x10, 8, 0x09, 7, 0x19, 7})},
             {"bacnet:255-256", Bytes({0x81, 0x0A, 0, 13, 1, 0, 0x10, 8, 0x09, 255, 0x1A, 1, 0})},
             {"mssql:abcdefghijklmnopqrstuvwxyz012345", Bytes({4}) + "abcdefghijklmnopqrstuvwxyz012345" + Bytes({0})},
             {"mssql", "\x03"},
             {"xdmcp", Bytes({0, 1, 0, 2, 0, 1, 0})},
             {"knx", Bytes({6, 0x10, 2, 3, 0, 14, 8, 1, 0, 0, 0, 0, 0, 0})}}) {
        Peer peer;
        Program program({"-i", "127.0.0.1", "-p", Text(peer.Port()), "--probe", c.probe, "--source-port",
                         Text(ClosedPort()), "--wait", "1", "--count", "1", "--quiet"});
        Datagram request;
        EXPECT_TRUE(peer.Receive(request)) << c.probe;
        EXPECT_EQ(HexdumpOf(request.bytes), HexdumpOf(c.request)) << c.probe;
        program.Finish();
    }
}

// The request as Debian's tshark dissects it: the fields it finds, and no
// malformed mark. The program sends it to a loopback peer that never answers.
struct Dissected {
    const char* name;
    const char* probe;
    int port;
    std::vector<std::string> fields;
    const char* expected; // their values, tab-separated
};

class BuildingDissectedTest : public testing::TestWithParam<Dissected> {};

TEST_P(BuildingDissectedTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    ASSERT_EQ(std::system("command -v tshark >/dev/null && command -v text2pcap >/dev/null"), 0)
        << "tshark is not installed: tools/test installs it";
    const Dissected& c = GetParam();
    Peer peer;
    Program program(
        {"-i", "127.0.0.1", "-p", Text(peer.Port()), "--probe", c.probe, "--wait", "1", "--count", "1", "--quiet"});
    Datagram request;
    ASSERT_TRUE(peer.Receive(request));
    program.Finish();
    std::string base = testing::TempDir() + "korrapin-building-dissected-" + c.name;
    std::string read = DissectedFields(request.bytes, c.port, c.fields, base);
    EXPECT_EQ(read, std::string(c.expected) + "\t\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildingDissectedTest,
    testing::Values(
        Dissected{"BacnetWhoIsOfARange",
                  "bacnet:5-70000",
                  47808,
                  {"bvlc.type", "bvlc.function", "bacnet.version", "bacapp.unconfirmed_service",
                   "bacapp.who_is.low_limit", "bacapp.who_is.high_limit"},
                  "0x81\t0x0a\t1\t8\t5\t70000"},
        Dissected{"EnipListIdentity",
                  "enip",
                  44818,
                  {"enip.command", "enip.length", "enip.session", "enip.status"},
                  "0x0063\t0\t0x00000000\t0x00000000"},
        Dissected{"XdmcpQuery", "xdmcp", 177, {"xdmcp.version", "xdmcp.opcode", "xdmcp.length"}, "1\t0x0002\t1"},
        Dissected{"KnxDescription",
                  "knx",
                  3671,
                  {"knxip.service", "knxip.totallength", "knxip.hostprotocol", "knxip.ipaddr", "knxip.port"},
                  "0x0203\t14\t0x01\t0.0.0.0\t0"}),
    [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

} // namespace
