// The services of the mobile core, the display managers, building and
// factory networks and database hosts: each asked with --probe, against
// the real server from Debian's packages where there is one (in the server
// namespace of a routed network of the case's own, with its configuration,
// pid file and state in the case's folder, stopped by its pid), else against
// a responder written here from the protocol's published layout that
// answers only a correct request. The dumps hold what a capture at the
// server's side saw; the items stand for the server's own configuration;
// the JSON items are the lines'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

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
    int port; // the port the server binds, and the request goes to
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines; // whole lines, or a line's start, without "Korrapin: "
    const char* logged = nullptr;   // what the server's log holds after the request
    const char* ready = nullptr;    // the server's log line that says it serves, where its socket does not
    void (*before)(const RoutedNetwork& network) = nullptr; // what the server's namespace needs first
};

class RealServerTest : public testing::TestWithParam<Real> {};

// The server from Debian's package answers --probe at its port: the
// description holds what its configuration says, the dumps the bytes that
// the capture saw, and the same run with --json items that the lines hold.
TEST_P(RealServerTest, DescriptionTellsTheConfiguration)
{
    const Real& c = GetParam();
    for (const char* tool : {"tcpdump", c.tool})
        ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
            << tool << " is not installed: tools/test installs it";
    RoutedNetwork network(ROUTED_NETWORK, "industrial");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("industrial", c.name);
    if (c.before != nullptr)
        c.before(network);
    Daemon server(network.Server(), c.command(dir), dir + "server.log");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return c.ready != nullptr ? FileText(dir + "server.log").find(c.ready) != std::string::npos
                                      : BoundInNamespace(network.Server(), c.port);
        },
        Seconds(10)))
        << c.tool << " does not serve port " << c.port << "\n"
        << FileText(dir + "server.log");
    LinkCapture capture(network.Server(), dir + "capture");
    ASSERT_TRUE(capture.Listening());
    Args args = {"-i", ServerAddress, "-p", Text(c.port), "--probe", c.probe, "--wait", "3", "--hex"};
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    std::string log = FileText(dir + "server.log");
    for (const std::string& line : c.lines)
        EXPECT_NE(outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos) << line << "\n"
                                                                                   << outcome.out << log;
    if (c.logged != nullptr)
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(outcome.out.find(" reply to another request"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The dumps are the capture's first request and the server's first answer.
    ExpectDumpsOfTheCapture(outcome.out, dir + "capture", ServerBytes, ServerAddress, c.port);
    // Again with --json: this request's answer, its items in the lines above
    // but those that each request makes anew.
    args.push_back("--json");
    Program again(args, Launch{"", -1, false, network.Client()});
    again.Write("y\nn\n");
    Lines lines = CheckJson(again.Finish(Seconds(20)), outcome.out, "sequence,nonce,origin_port,origin_address");
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("reply seq=1 match=\"answer\""), std::string::npos) << lines.digest;
}

// GTP's own echo responder, with a restart counter of its command line's,
// for GTPv2-C; osmo-ggsn's user plane for GTPv1-U, which carries the
// counter of its state (though the rule says 0).
Args EchoResponder(const std::string&)
{
    return {"gtp-echo-responder", "-l", ServerAddress, "-R", "42"};
}

Args Ggsn(const std::string& dir)
{
    // Its state, the restart counter, is the case's own: 41 before this start.
    mkdir((dir + "ggsn").c_str(), 0755);
    std::ofstream(dir + "ggsn/gsn_restart") << "41\n";
    std::ofstream(dir + "ggsn.cfg") << "log stderr\n logging level lgtp info\nline vty\n no login\nggsn korrapin\n"
                                       " gtp state-dir "
                                    << dir << "ggsn\n gtp bind-ip " << ServerAddress
                                    << "\n apn korrapin\n  gtpu-mode tun\n  tun-device korrapin0\n"
                                       "  type-support v4\n  ip prefix dynamic 203.0.113.0/24\n"
                                       "  ip ifconfig 203.0.113.0/24\n  no shutdown\n default-apn korrapin\n"
                                       " no shutdown ggsn\n";
    return {"osmo-ggsn", "-c", dir + "ggsn.cfg"};
}

// miredo-server, which needs two addresses in a row: the second on the
// server's link too.
void SecondServerAddress(const RoutedNetwork& network)
{
    ASSERT_EQ(std::system(("ip -n " + network.Name("server") + " addr add 198.51.100.3/24 dev s0").c_str()), 0);
}

Args MiredoServer(const std::string& dir)
{
    std::ofstream(dir + "miredo-server.conf") << "ServerBindAddress " << ServerAddress << "\n";
    return {"miredo-server", "-f", "-c", dir + "miredo-server.conf", "-p", dir + "miredo-server.pid", "-u", "nobody"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealServerTest,
    testing::Values(
        Real{"GtpEchoResponder",
             "gtp-echo-responder",
             2123,
             EchoResponder,
             "gtp",
             {"GTP request: GTPv2-C Echo Request, sequence ",
              "GTP reply to this request: GTPv2-C Echo Response, sequence ", "Recovery: restart counter 42\n"}},
        Real{"GgsnUserPlane",
             "osmo-ggsn",
             2152,
             Ggsn,
             "gtp:u",
             {"GTP request: GTPv1-U Echo Request, sequence ",
              "GTP reply to this request: GTPv1 Echo Response, sequence ", "Recovery: restart counter 42\n"}},
        // the server's prefix holds its own address (198.51.100.2); the origin is the client's, as no NAT is between
        Real{
            "MiredoServer",
            "miredo-server",
            3544,
            MiredoServer,
            "teredo",
            {"Teredo request: Router Solicitation from fe80::5445:5245:444f, nonce 0x",
             "Teredo reply to this request: Router Advertisement from fe80::8000:",
             "Origin (our address as the server saw it) 192.0.2.2 - Port ",
             "Prefix 2001:0:c633:6402::/64, valid lifetime 4294967295 s, preferred lifetime 4294967295 s, autonomous\n",
             "MTU 1280\n"},
            nullptr,
            nullptr,
            SecondServerAddress}),
    [](const testing::TestParamInfo<Real>& info) { return std::string(info.param.name); });

// A GTPv2-C echo to osmo-ggsn's control plane, which speaks GTPv1 alone: it
// logs the version it does not take and answers nothing.
TEST(Gtp, GgsnControlPlaneTakesNoGtpv2)
{
    ASSERT_EQ(std::system("command -v osmo-ggsn >/dev/null"), 0)
        << "osmo-ggsn is not installed: tools/test installs it";
    RoutedNetwork network(ROUTED_NETWORK, "industrial");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    std::string dir = CaseFolder("industrial", "GgsnControl");
    Daemon server(network.Server(), Ggsn(dir), dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return BoundInNamespace(network.Server(), 2123); }, Seconds(10)))
        << FileText(dir + "server.log");
    Program program({"-i", ServerAddress, "--probe", "gtp", "--wait", "1", "--count", "1", "--quiet"},
                    Launch{"", -1, false, network.Client()});
    Outcome outcome = program.Finish(Seconds(20));
    EXPECT_NE(outcome.out.find("Korrapin: 1 sent, 0 answered, 100% lost"), std::string::npos) << outcome.out;
    EXPECT_TRUE(
        WaitUntil([&] { return FileText(dir + "server.log").find("Unsupported GTP version 2") != std::string::npos; },
                  Seconds(5)))
        << FileText(dir + "server.log");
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

class DissectedTest : public testing::TestWithParam<Dissected> {};

TEST_P(DissectedTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    const Dissected& c = GetParam();
    Peer peer;
    Program program(
        {"-i", "127.0.0.1", "-p", Text(peer.Port()), "--probe", c.probe, "--wait", "1", "--count", "1", "--quiet"});
    Datagram request;
    ASSERT_TRUE(peer.Receive(request));
    program.Finish();
    std::string base = testing::TempDir() + "korrapin-industrial-dissected-" + c.name;
    std::string read = DissectedFields(request.bytes, c.port, c.fields, base);
    EXPECT_EQ(read, std::string(c.expected) + "\t\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DissectedTest,
    testing::Values(
        Dissected{
            "GtpV2", "gtp", 2123, {"gtpv2.version", "gtpv2.message_type", "gtpv2.ie_type", "gtpv2.rec"}, "2\t1\t3\t0"},
        Dissected{
            "Teredo",
            "teredo",
            3544,
            {"teredo.auth.idlen", "teredo.auth.aulen", "ipv6.src", "ipv6.dst", "icmpv6.type", "icmpv6.checksum.status"},
            "0\t0\tfe80::5445:5245:444f\tff02::2\t133\t1"},
        Dissected{"GtpUserPlane",
                  "gtp:u",
                  2152,
                  {"gtp.flags.version", "gtp.message", "gtp.flags.s", "gtp.length"},
                  "1\t0x01\t1\t4"}),
    [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

} // namespace
