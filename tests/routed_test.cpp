// Destinations beyond a router, and what leaves through the default route, on
// a network of namespaces of the test's own (tests/routed-network): the
// program runs in the client namespace, its peers in the router's or the
// server's.
#include <gtest/gtest.h>

#include <memory>

#include "harness.h"
#include "routed.h"

namespace {


struct Answered {
    const char* name;
    const char* destination;   // as given after -i
    const char* shown;         // as the reports show the destination
    bool on_server;            // the listener is in the server's namespace, else in the router's
    const char* bound;         // the listener's address
    const char* group;         // a multicast group it joins on the client's link, or nullptr
    const char* answered_from; // the address the reply comes from
    const char* client;        // the client's address that the listener sees
};

class AnsweredTest : public Routed, public testing::WithParamInterface<Answered> {};

// The datagram goes out through the client's default route, arrives from the
// client's own address and is answered; the reply shows its real sender.
TEST_P(AnsweredTest, ListenerGetsTheMessageFromTheClientAndAnswers)
{
    const Answered& c = GetParam();
    auto peer = PeerIn(c.on_server ? network->Server() : network->Router(), c.bound);
    if (c.group != nullptr)
        peer->Join(c.group, "192.0.2.1");
    std::string port = Text(peer->Port());
    Program program({"-i", c.destination, "-p", port}, InClient());
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer->Receive(datagram)) << program.Finish().out;
    EXPECT_EQ(datagram.bytes, TestMessage);
    EXPECT_EQ(datagram.from, c.client);
    peer->Answer(datagram, "pong");
    Outcome outcome = program.Finish();
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpText(c.destination, port) + Pass(peer->Port(), true, datagram.from_port, c.shown) +
                  Reply(4, peer->Port(), "pong", c.answered_from) + Stop(false)));
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsweredTest,
                         testing::Values(Answered{"BehindTheRouter", "198.51.100.2", "198.51.100.2", true,
                                                  "198.51.100.2", nullptr, "198.51.100.2", "192.0.2.2"},
                                         Answered{"LimitedBroadcast", "255.255.255.255", "255.255.255.255", false,
                                                  "0.0.0.0", nullptr, "192.0.2.1", "192.0.2.2"},
                                         Answered{"Multicast", "239.1.2.3", "239.1.2.3", false, "0.0.0.0", "239.1.2.3",
                                                  "192.0.2.1", "192.0.2.2"},
                                         Answered{"Ipv6BehindTheRouter", "2001:db8:2::2", "2001:db8:2::2", true,
                                                  "2001:db8:2::2", nullptr, "2001:db8:2::2", "2001:db8:1::2"},
                                         Answered{"Ipv6FullForm", "2001:0DB8:0002:0000:0000:0000:0000:0002",
                                                  "2001:db8:2::2", true, "2001:db8:2::2", nullptr, "2001:db8:2::2",
                                                  "2001:db8:1::2"},
                                         Answered{"Ipv6DottedTail", "2001:db8:2::0.0.0.2", "2001:db8:2::2", true,
                                                  "2001:db8:2::2", nullptr, "2001:db8:2::2", "2001:db8:1::2"},
                                         Answered{"Ipv4Mapped", "::ffff:198.51.100.2", "198.51.100.2", true,
                                                  "198.51.100.2", nullptr, "198.51.100.2", "192.0.2.2"},
                                         Answered{"NameWithIpv6Only", "six.test", "2001:db8:2::2", true,
                                                  "2001:db8:2::2", nullptr, "2001:db8:2::2", "2001:db8:1::2"},
                                         Answered{"NameWithBoth", "both.test", "198.51.100.2", true, "198.51.100.2",
                                                  nullptr, "198.51.100.2", "192.0.2.2"}),
                         [](const testing::TestParamInfo<Answered>& info) { return std::string(info.param.name); });

struct Reported {
    const char* name;
    const char* destination;
    int error; // the receive's error number
};

class ReportedTest : public Routed, public testing::WithParamInterface<Reported> {};

// An ICMP report from beyond the client's link ends the receive that would
// otherwise wait forever: port unreachable from the server, host unreachable
// from the router's "unreachable" route, time exceeded from the router in a
// routing loop. Wine reports no ICMP error, so
// there the receive waits.
TEST_P(ReportedTest, IcmpReportFailsTheReceive)
{
    const Reported& c = GetParam();
    Program program({"-i", c.destination, "-p", "9"}, InClient());
    program.Write("y\ny\n");
    if (OnWindows()) {
        EXPECT_TRUE(program.StillRunningAfter(Seconds(1.5)));
        return;
    }
    Outcome outcome = program.Finish();
    std::string ending = "Korrapin: Sent 28 bytes to " + std::string(c.destination) + " - Port 9...\n" +
                         "Korrapin: Message Sent: " + TestMessage + "\n\n" + "\nKorrapin: Recv Error " + Text(c.error) +
                         ". Program Aborting\n\n" + StopBanner;
    ASSERT_GE(outcome.out.size(), ending.size()) << outcome.out;
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedTest,
                         testing::Values(Reported{"ClosedPortBehindTheRouter", "198.51.100.2", 10054},
                                         Reported{"UnreachableNetwork", "203.0.113.5", 10065},
                                         Reported{"Ipv6ClosedPortBehindTheRouter", "2001:db8:2::2", 10054},
                                         Reported{"Ipv6UnreachableNetwork", "2001:db8:3::5", 10051},
                                         Reported{"RoutingLoop", "203.0.113.200", 10052},
                                         Reported{"Ipv6RoutingLoop", "2001:db8:2:1::5", 10052}),
                         [](const testing::TestParamInfo<Reported>& info) { return std::string(info.param.name); });

// A link-local destination names its interface: fe80::1%N, with N the index
// of the client's link, reaches the router on that link, and the reports
// show the zone.
TEST_F(Routed, LinkLocalDestinationWithItsZone)
{
    auto peer = PeerIn(network->Router(), "fe80::1", Index(network->Router(), "r0"));
    std::string zone = Text(static_cast<int>(Index(network->Client(), "c0")));
    std::string destination = "fe80::1%" + zone, port = Text(peer->Port());
    Program program({"-i", destination, "-p", port}, InClient());
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer->Receive(datagram)) << program.Finish().out;
    EXPECT_EQ(datagram.from, "fe80::2");
    peer->Answer(datagram, "near");
    Outcome outcome = program.Finish();
    // qemu-user turns the zone of a received address as if it were 16 bits
    // wide: on a big-endian CPU the sender then shows the zone moved up by 16 bits.
    std::string sender = destination;
    if (UnderEmulator() && outcome.out.find("from " + destination + " ") == std::string::npos)
        sender = "fe80::1%" + Text(std::stoi(zone) << 16);
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpText(destination, port) + Pass(peer->Port(), true, datagram.from_port, destination) +
                  Reply(4, peer->Port(), "near", sender) + Stop(false)));
    EXPECT_EQ(outcome.status, 0);
}

} // namespace
