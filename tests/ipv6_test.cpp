// IPv6 destinations: literals and names, on loopback, with every IPv4
// transcript as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace {

#define NEEDS_IPV6() \
    if (!HaveIpv6()) \
    GTEST_SKIP() << "this machine has no IPv6: ::1 can't be bound"

Args ToIpv6(const Peer& peer)
{
    return {"-i", "::1", "-p", Text(peer.Port())};
}

TEST(Ipv6, TwoExchangesOnLoopback)
{
    NEEDS_IPV6();
    Peer peer("::1");
    Program program(ToIpv6(peer));
    program.Write("y\ny\nn\n");
    Datagram first, second;
    ASSERT_TRUE(peer.Receive(first));
    peer.Answer(first, "hello");
    ASSERT_TRUE(peer.Receive(second));
    peer.Answer(second, "again");
    Outcome outcome = program.Finish();
    EXPECT_EQ(first.bytes, TestMessage);
    EXPECT_EQ(first.from, "::1");
    EXPECT_EQ(first.from_port, second.from_port);
    int port = peer.Port(), local = first.from_port;
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpText("::1", Text(port)) + Pass(port, true, local, "::1") + Reply(5, port, "hello", "::1") +
                  Pass(port, false, local, "::1") + Reply(5, port, "again", "::1") + Stop(false)));
    EXPECT_EQ(outcome.status, 0);
}

struct Literal {
    const char* name;
    const char* text;
    const char* shown; // the address the reports show
};

class LiteralTest : public testing::TestWithParam<Literal> {};

// Every standard form of a literal reaches the address it names and is
// reported in the canonical form; an IPv4-mapped literal is an IPv4
// destination, reported as such. The announcement shows the text as given.
TEST_P(LiteralTest, IsReportedInItsCanonicalForm)
{
    NEEDS_IPV6();
    const Literal& c = GetParam();
    Peer peer(c.shown);
    std::string port = Text(peer.Port());
    Program program({"-i", c.text, "-p", port});
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram)) << program.Finish().out;
    peer.Answer(datagram, "ok");
    Outcome outcome = program.Finish();
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpText(c.text, port) + Pass(peer.Port(), true, datagram.from_port, c.shown) +
                  Reply(2, peer.Port(), "ok", c.shown) + Stop(false)));
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiteralTest,
                         testing::Values(Literal{"Compressed", "0::1", "::1"},
                                         Literal{"Groups", "0:0:0:0:0:0:0:1", "::1"},
                                         Literal{"Full", "0000:0000:0000:0000:0000:0000:0000:0001", "::1"},
                                         Literal{"DottedTail", "::0.0.0.1", "::1"},
                                         Literal{"Mapped", "::ffff:127.0.0.1", "127.0.0.1"},
                                         Literal{"MappedInHex", "::FFFF:7F00:1", "127.0.0.1"}),
                         [](const testing::TestParamInfo<Literal>& info) { return std::string(info.param.name); });

// Texts that are no IPv6 address fail as unknown names always did, with the
// IPv4 lookup's error number: a colon makes no name to look up. Names come
// from a hosts file alone here, so no lookup leaves the machine.
class NoLiteralTest : public testing::TestWithParam<std::string> {};

TEST_P(NoLiteralTest, FailsAsAnUnknownName)
{
    std::string hosts = testing::TempDir() + "korrapin-hosts-none";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace("korrapin-test-host", hosts, [] {
        Outcome outcome = RunProgram({"-i", GetParam(), "-p", "7"}, "y\n");
        std::string failure = Eol(std::string(StartBanner) +
                                  "Korrapin: Invalid IP Addr or host name not found, error ");
        std::string ending = Eol(std::string("\n\n") + StopBanner);
        EXPECT_EQ(outcome.out.compare(0, failure.size(), failure), 0) << outcome.out;
        EXPECT_EQ(outcome.out.size() - outcome.out.rfind(ending), ending.size()) << outcome.out;
        EXPECT_EQ(outcome.out.find("Socket #"), std::string::npos);
        EXPECT_EQ(outcome.status, 1);
    });
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a namespace of its own";
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoLiteralTest,
                         testing::Values("::1::", "1:2:3:4:5:6:7:8:9", "::1%2", "fe80::1%eth0", "fe80::1%", "::12345",
                                         "::192.0.2.01", ":1", "::ffff:192.0.2.256"));

TEST(Ipv6, ClosedPortFailsTheReceive)
{
    NEEDS_IPV6();
    Program program({"-i", "::1", "-p", Text(ClosedPort())});
    program.Write("y\ny\n");
    if (OnWindows()) {
        EXPECT_TRUE(program.StillRunningAfter(Seconds(1.5))) << "Wine reports no ICMP error";
        return;
    }
    Outcome outcome = program.Finish();
    std::string ending = "\nKorrapin: Recv Error 10054. Program Aborting\n\n" + std::string(StopBanner);
    ASSERT_GE(outcome.out.size(), ending.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

TEST(Ipv6, OversizedReplyFailsWithMessageSize)
{
    NEEDS_IPV6();
    Peer peer("::1");
    Outcome outcome = RunAnswered(ToIpv6(peer), "y\ny\n", peer, std::string(5000, 'z'));
    std::string ending = Eol("\nKorrapin: Recv Error 10040. Program Aborting\n\n" + std::string(StopBanner));
    ASSERT_GE(outcome.out.size(), ending.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

// A name server that does not answer fails the IPv4 lookup with 11002; the
// name is then not looked up for IPv6, so the failure waits once: the
// server of the case's own gets one query.
TEST(Ipv6, SilentNameServerIsAskedOnce)
{
    std::string hosts = testing::TempDir() + "korrapin-hosts-silent";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace(
        "korrapin-test-host", hosts,
        [] {
            Peer name_server("127.0.0.1", 53);
            Outcome outcome = RunProgram({"-i", "silent.test", "-p", "7"}, "y\n");
            EXPECT_EQ(outcome.out,
                      Eol(std::string(StartBanner) +
                          "Korrapin: Invalid IP Addr or host name not found, error 11002\n\n" + StopBanner));
            EXPECT_EQ(outcome.status, 1);
            int queries = 0;
            Datagram query;
            while (name_server.Receive(query, Seconds(0.2)))
                ++queries;
            EXPECT_EQ(queries, 1);
        },
        "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

} // namespace
