// The datagram's way: the source it is sent from, its time to live, type of
// service, fragmenting, size, the interface it leaves by and the family of
// the destination; seen at the peer and, on the networks of namespaces of the
// test's own, in a capture at the far side.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <net/if.h>
#include <unistd.h>

#include "capture.h"
#include "harness.h"
#include "routed.h"

namespace {

// The set-up text with the lines of the way's options after the two socket options.
std::string SetUpWith(const std::string& address, const std::string& port, const std::string& lines)
{
    std::string text = SetUpText(address, port);
    const std::string after = "Execute SETSOCKOPT to disallow packet routing\n";
    return text.insert(text.find(after) + after.size(), lines);
}

std::string Bound(const std::string& address, int port)
{
    return "Korrapin: Socket bound to " + address + " - Port " + Text(port) + "\n";
}

// Runs the program to its end and expects the set-up to fail with the line.
void ExpectSetUpFailure(const Args& args, const Launch& launch, const std::string& line)
{
    Program program(args, launch);
    program.Write("y\nn\n");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol(line)), std::string::npos) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 1);
}

// Qemu's user mode takes none of IP_MULTICAST_IF, IP_UNICAST_IF,
// IPV6_MULTICAST_IF, IPV6_UNICAST_IF and IPV6_DONTFRAG ("Protocol not
// available"): there the set-up ends with the option's failure.
void ExpectRefusedByTheEmulator(const Args& args, const Launch& launch, const std::string& option)
{
    ExpectSetUpFailure(args, launch, "Korrapin: Error on setsockopt(" + option + ") call. Error is 10042 : ");
}

// A bound socket has its address from the start: the first pass reports it
// before the send as every later pass does, and after the send the address
// bound; the peer sees the datagram come from there.
TEST(Source, PeerSeesTheSourceAndTheFirstPassShowsIt)
{
    struct Case {
        const char* peer;
        Args options;
        const char* bound; // as the bound line shows it
        const char* from;  // as the peer sees the sender
        const char* after; // as the pass after the send shows the local address
        bool port_given;
    };
    int port = ClosedPort();
    for (const Case& c : std::vector<Case>{
             {"127.0.0.1",
              {"--source", "127.0.0.5", "--source-port", Text(port)},
              "127.0.0.5",
              "127.0.0.5",
              "127.0.0.5",
              true},
             {"127.0.0.1", {"--source-port", Text(port)}, "0.0.0.0", "127.0.0.1", "0.0.0.0", true},
             {"127.0.0.1", {"--source", "127.0.0.6"}, "127.0.0.6", "127.0.0.6", "127.0.0.6", false},
             {"::1", {"--source-port", Text(port), "--source", "::1"}, "::1", "::1", "::1", true},
         }) {
        bool six = std::string(c.peer) == "::1";
        if (six && !HaveIpv6())
            continue;
        Peer peer(c.peer);
        Args args = {"-i", c.peer, "-p", Text(peer.Port())};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Program program(args);
        program.Write("y\nn\n");
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram)) << program.Finish().out;
        // Under Wine a socket bound to a second loopback address still
        // sends from 127.0.0.1, the address that the route gives: Wine's
        // server binds it otherwise than Windows does.
        if (!OnWindows())
            EXPECT_EQ(datagram.from, c.from);
        if (c.port_given)
            EXPECT_EQ(datagram.from_port, port);
        peer.Answer(datagram, "pong");
        Outcome outcome = program.Finish();
        int local = datagram.from_port;
        std::string family = six ? "family=23" : "family=2";
        std::string expected = SetUpWith(c.peer, Text(peer.Port()), Bound(c.bound, local)) + FirstPrompt + "\n" +
                               "Before send: Server socket info: " + family + " port=" + Text(peer.Port()) +
                               " addr=" + c.peer + "\n" + "Before send: My socket info: " + family +
                               " port=" + Text(local) + " addr=\n" + "After send : My socket info: " + family +
                               " port=" + Text(local) + " addr=" + c.after + "\n" + "\nKorrapin: Sent 28 bytes to " +
                               c.peer + " - Port " + Text(peer.Port()) + "...\n" +
                               "Korrapin: Message Sent: " + TestMessage + "\n\n" +
                               Reply(4, peer.Port(), "pong", c.peer) + Stop(false);
        EXPECT_EQ(WithoutHandle(outcome.out), Eol(expected)) << c.bound;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

// A port that another socket holds can't be bound: the set-up ends there.
TEST(Source, PortInUseEndsTheSetUp)
{
    Peer holder("127.0.0.1");
    Outcome outcome = RunProgram(
        {"-i", "127.0.0.1", "-p", "9", "--source", "127.0.0.1", "--source-port", Text(holder.Port())}, "y\nn\n");
    std::string setup = SetUpText("127.0.0.1", "9");
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(setup.substr(0, setup.find("Korrapin: Attempting")) +
                  "Korrapin: Error on bind call. Error is 10048. Program Aborting\n\n" + StopBanner));
    EXPECT_EQ(outcome.status, 1);
}

// A port below 1024 without the right to bind it: the system refuses it,
// and a line before the failure says what the port needs and what to do
// instead: --source-port's own, and DHCP's client port that the probe takes.
TEST(Source, PortThatTheSystemRefuses)
{
    if (OnWindows())
        GTEST_SKIP() << "under Wine the bind is made by Wine's server, which keeps its rights";
    // The program runs without the capability that binds such a port, even as root.
    std::string program = std::getenv("KORRAPIN_PROGRAM");
    setenv("KORRAPIN_PROGRAM",
           ("setpriv --inh-caps=-net_bind_service --bounding-set=-net_bind_service " + program).c_str(), 1);
    for (const auto& [args, port] : {std::pair<Args, int>{{"-i", "127.0.0.1", "-p", "9", "--source-port", "99"}, 99},
                                     {{"-i", "127.0.0.1", "-p", "9", "--probe", "dhcp"}, 68}})
        ExpectSetUpFailure(args, {},
                           "Korrapin: Port " + Text(port) +
                               " is below 1024: binding it needs the right to, CAP_NET_BIND_SERVICE, or root. Run with "
                               "it, or give another port with --source-port.\n"
                               "Korrapin: Error on bind call. Error is 10013. Program Aborting\n\n");
    setenv("KORRAPIN_PROGRAM", program.c_str(), 1);
}

// A source of the other family than the destination is refused before any socket.
TEST(Source, OtherFamilyIsRefused)
{
    for (const Args& args : {Args{"-i", "127.0.0.1", "-p", "9", "--source", "::1"},
                             Args{"-i", "::1", "-p", "9", "--source", "127.0.0.1"}}) {
        Outcome outcome = RunProgram(args, "y\nn\n");
        EXPECT_EQ(outcome.out, Eol(std::string(StartBanner) + "Korrapin: The source " + args[5] +
                                   " is not of the destination's family. Program Aborting\n\n" + StopBanner));
        EXPECT_EQ(outcome.status, 1);
    }
}

// Whatever the datagram holds, --size makes it that long with zero bytes
// after it; the shown text is what it holds, the sent count the whole.
TEST(Size, EveryDatagramIsPaddedWithZeroBytes)
{
    struct Case {
        Args options;
        std::string content; // what the datagram holds before the zero bytes
        int size;
    };
    std::string file = testing::TempDir() + "korrapin-size-" + std::to_string(getpid());
    std::ofstream(file, std::ios::binary) << std::string("fi\0le", 5);
    for (const Case& c : std::vector<Case>{
             {{}, TestMessage, 100},
             {{"--data", "abc"}, "abc", 5},
             {{"--data", "abc"}, "abc", 3},
             {{"--data", ""}, "", 0},
             {{"--data", "n\\#"}, "n1", 1200},
             {{"--file", file}, std::string("fi\0le", 5), 32000},
             {{"--probe", "time"}, "", 64},
         }) {
        Peer peer;
        Args args = To(peer);
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--size", Text(c.size), "--wait", "0.2"});
        Program program(args);
        program.Write("y\nn\n");
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram)) << program.Finish().out;
        EXPECT_EQ(datagram.bytes, c.content + std::string(c.size - c.content.size(), '\0')) << c.size;
        Outcome outcome = program.Finish();
        EXPECT_NE(outcome.out.find(Eol("Korrapin: Sent " + Text(c.size) + " bytes to 127.0.0.1")), std::string::npos)
            << outcome.out;
    }
}

// A size smaller than the datagram is refused before any socket, never cut,
// as every other refused value is: one line on standard error.
TEST(Size, SmallerThanTheDatagramIsRefused)
{
    struct Case {
        Args options;
        int size, length;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 27, 28}, {{"--data", "abcdef"}, 5, 6}, {{"--data", "\\#\\#"}, 1, 2}, {{"--probe", "dns"}, 27, 28}}) {
        Args args = {"-i", "127.0.0.1", "-p", "9", "--size", Text(c.size)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome outcome = RunProgram(args, "y\nn\n");
        EXPECT_EQ(outcome.out, Eol(StartBanner)) << c.size;
        EXPECT_EQ(outcome.err, Eol("Korrapin: The --size value " + Text(c.size) + " is less than the datagram's " +
                                   Text(c.length) + " bytes. Program Aborting\n"))
            << c.size;
        EXPECT_EQ(outcome.status, 1);
    }
}

// A literal of the other family than --ipv4 or --ipv6 asks for is refused;
// an IPv4-mapped address is IPv4; the last of the two options wins.
TEST(Family, LiteralOfTheOtherFamilyIsRefused)
{
    struct Case {
        Args options;
        const char* destination;
        const char* refusal; // or nullptr: the datagram goes to 127.0.0.1
    };
    for (const Case& c : std::vector<Case>{
             {{"--ipv6"}, "127.0.0.1", "Korrapin: 127.0.0.1 is not an IPv6 address, which --ipv6 asks for"},
             {{"--ipv4"}, "::1", "Korrapin: ::1 is not an IPv4 address, which --ipv4 asks for"},
             {{"--ipv6"},
              "::ffff:127.0.0.1",
              "Korrapin: ::ffff:127.0.0.1 is not an IPv6 address, which --ipv6 asks for"},
             {{"--ipv4"}, "::ffff:127.0.0.1", nullptr},
             {{"--ipv6", "--ipv4"}, "127.0.0.1", nullptr},
         }) {
        Peer peer;
        Args args = {"-i", c.destination, "-p", Text(peer.Port())};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (c.refusal == nullptr) {
            Outcome outcome = RunAnswered(args, "y\nn\n", peer, "pong");
            EXPECT_NE(outcome.out.find(Eol(Reply(4, peer.Port(), "pong"))), std::string::npos) << outcome.out;
            continue;
        }
        Outcome outcome = RunProgram(args, "y\nn\n");
        EXPECT_EQ(outcome.out, Eol(std::string(StartBanner) + c.refusal + ". Program Aborting\n\n" + StopBanner));
        EXPECT_EQ(outcome.status, 1);
    }
}

// The routed network (tests/routed-network): the program in the client's
// namespace, the router at 192.0.2.1 and 2001:db8:1::1, the server at
// 198.51.100.2 and 2001:db8:2::2 behind a link of 1,280 bytes.
class Way : public Routed {
  protected:
    void SetUp() override
    {
        Routed::SetUp();
        // What the client learnt of the path's MTU is forgotten between cases.
        std::system(("ip netns exec " + network->Client() + " ip route flush cache 2>/dev/null").c_str());
        std::system(("ip netns exec " + network->Client() + " ip -6 route flush cache 2>/dev/null").c_str());
    }
    static std::unique_ptr<Peer> ServerPeer(const char* address) { return PeerIn(network->Server(), address); }
};

// The source address and port reach the server beyond the router; an
// address that is not the client's can't be bound.
TEST_F(Way, SourceReachesTheServer)
{
    auto peer = ServerPeer("198.51.100.2");
    int port = ClosedPort();
    Program program(
        {"-i", "198.51.100.2", "-p", Text(peer->Port()), "--source", "192.0.2.2", "--source-port", Text(port)},
        InClient());
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer->Receive(datagram)) << program.Finish().out;
    EXPECT_EQ(datagram.from, "192.0.2.2");
    EXPECT_EQ(datagram.from_port, port);
    peer->Answer(datagram, "pong");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol(Bound("192.0.2.2", port))), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(Eol(Reply(4, peer->Port(), "pong", "198.51.100.2"))), std::string::npos);

    if (OnWindows())
        return; // under Wine the bind to an address of no interface of the namespace succeeds
    ExpectSetUpFailure({"-i", "198.51.100.2", "-p", "9", "--source", "198.51.100.2"}, InClient(),
                       "Korrapin: Error on bind call. Error is 10049. Program Aborting\n\n");
}

// The captured time to live is the one given less the router passed, for
// IPv4 and IPv6; a multicast datagram, which no router passes, has it whole.
TEST_F(Way, TimeToLiveAsCaptured)
{
    struct Case {
        const char* destination;
        bool on_server;
        int ttl, captured;
    };
    for (const Case& c : std::vector<Case>{
             {"198.51.100.2", true, 9, 8}, {"2001:db8:2::2", true, 200, 199}, {"239.1.2.3", false, 7, 7}}) {
        Capture capture(c.on_server ? network->Server() : network->Router(), c.on_server ? "s0" : "r0");
        Program program({"-i", c.destination, "-p", "4321", "--ttl", Text(c.ttl), "--wait", "0.3"}, InClient());
        program.Write("y\nn\n");
        Outcome outcome = program.Finish();
        std::vector<Captured> packets = capture.UdpTo(4321, Seconds(0.2));
        ASSERT_EQ(packets.size(), 1u) << c.destination << outcome.out;
        EXPECT_EQ(packets[0].ttl, c.captured) << c.destination;
        EXPECT_NE(outcome.out.find(Eol("Execute SETSOCKOPT to set the time to live to " + Text(c.ttl) + "\n")),
                  std::string::npos);
    }
}

// A time to live of 1 runs out at the router: the receive fails with 10052
// and the next line names the router's address on the client's link.
TEST_F(Way, TimeToLiveRunsOutAtTheRouter)
{
    if (OnWindows())
        GTEST_SKIP() << "Wine reports no ICMP error, and Windows Sockets gives no report's sender";
    for (auto [destination, router] :
         {std::pair{"198.51.100.2", "192.0.2.1"}, std::pair{"2001:db8:2::2", "2001:db8:1::1"}}) {
        Outcome outcome = [&] {
            Program program({"-i", destination, "-p", "9", "--ttl", "1"}, InClient());
            program.Write("y\ny\n");
            return program.Finish();
        }();
        // qemu-user for a 32-bit CPU (arm, i386) passes the report on with
        // zero bytes where its sender's address stands: there is no line then.
        std::string launcher = std::getenv("KORRAPIN_PROGRAM");
        bool sender_lost = launcher.find("qemu-arm-static") != std::string::npos ||
                           launcher.find("qemu-i386-static") != std::string::npos;
        std::string ending = std::string("\nKorrapin: Recv Error 10052. Program Aborting\n\n") +
                             (sender_lost ? ""
                                          : "Korrapin: The time to live ran out at " + std::string(router) + "\n") +
                             StopBanner;
        ASSERT_GE(outcome.out.size(), ending.size()) << outcome.out;
        EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
        EXPECT_EQ(outcome.status, 1);
    }
}

// The type of service as a number, in hex, and by the names of its classes,
// as captured at the server, for IPv4 and as IPv6's traffic class.
TEST_F(Way, TypeOfServiceAsCaptured)
{
    if (OnWindows())
        GTEST_SKIP() << "Windows sets no type of service for a program without privileges: the option is refused";
    struct Case {
        const char* value;
        int byte;
        const char* shown;
    };
    for (const char* destination : {"198.51.100.2", "2001:db8:2::2"})
        for (const Case& c : std::vector<Case>{{"184", 0xb8, "0xb8"},
                                               {"0x28", 0x28, "0x28"},
                                               {"0xA", 0x0a, "0x0a"},
                                               {"ef", 0xb8, "0xb8"},
                                               {"AF41", 0x88, "0x88"},
                                               {"af13", 0x38, "0x38"},
                                               {"cs7", 0xe0, "0xe0"},
                                               {"cs0", 0x00, "0x00"},
                                               {"lowdelay", 0x10, "0x10"},
                                               {"throughput", 0x08, "0x08"},
                                               {"reliability", 0x04, "0x04"}}) {
            Capture capture(network->Server(), "s0");
            Program program({"-i", destination, "-p", "4321", "--tos", c.value, "--wait", "0.2"}, InClient());
            program.Write("y\nn\n");
            Outcome outcome = program.Finish();
            std::vector<Captured> packets = capture.UdpTo(4321, Seconds(0.2));
            ASSERT_EQ(packets.size(), 1u) << destination << " " << c.value << outcome.out;
            EXPECT_EQ(packets[0].tos, c.byte) << destination << " " << c.value;
            EXPECT_NE(outcome.out.find(
                          Eol(std::string("Execute SETSOCKOPT to set the type of service to ") + c.shown + "\n")),
                      std::string::npos)
                << outcome.out;
        }
}

// Without --dont-fragment an IPv4 datagram larger than the server's link
// goes without the don't-fragment bit, is fragmented by the router, arrives
// whole and is answered, as on Windows.
TEST_F(Way, LargeIpv4DatagramIsFragmentedOnItsWay)
{
    auto peer = ServerPeer("198.51.100.2");
    Capture sent(network->Client(), "c0"), arrived(network->Server(), "s0");
    Program program({"-i", "198.51.100.2", "-p", Text(peer->Port()), "--size", "1400"}, InClient());
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer->Receive(datagram)) << program.Finish().out;
    EXPECT_EQ(datagram.bytes.size(), 1400u);
    peer->Answer(datagram, "whole");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol(Reply(5, peer->Port(), "whole", "198.51.100.2"))), std::string::npos) << outcome.out;
    std::vector<Captured> out = sent.UdpTo(peer->Port(), Seconds(0.2)), in = arrived.UdpTo(peer->Port(), Seconds(0.2));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].dont_fragment);
    EXPECT_EQ(out[0].length, 1428);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_TRUE(in[0].more_fragments);
    EXPECT_LE(in[0].length, 1280);
    EXPECT_EQ(in[1].fragment_offset, in[0].length - 20);
    EXPECT_EQ(in[0].length + in[1].length - 20, 1428);
}

// With --dont-fragment the router refuses the datagram with the MTU of its
// link to the server: the receive fails with 10040 and the next line gives
// the MTU and what it leaves for data. The client then knows the path, so
// the next run's send fails at once with the same line. Over IPv6 alike.
TEST_F(Way, DontFragmentFindsThePathsMtu)
{
    struct Case {
        const char* destination;
        const char* mtu_line;
    };
    for (const Case& c : std::vector<Case>{
             {"198.51.100.2", "Korrapin: The path takes at most 1280 bytes: 1252 bytes of data over IPv4\n"},
             {"2001:db8:2::2", "Korrapin: The path takes at most 1280 bytes: 1232 bytes of data over IPv6\n"}}) {
        Capture sent(network->Client(), "c0");
        Args args = {"-i", c.destination, "-p", "4321", "--dont-fragment", "--size", "1400", "--wait", "2"};
        if (UnderEmulator() && std::string(c.destination).find(':') != std::string::npos) {
            ExpectRefusedByTheEmulator(args, InClient(), "DONTFRAGMENT");
            continue;
        }
        Program first(args, InClient());
        first.Write("y\nn\n");
        Outcome outcome = first.Finish();
        std::vector<Captured> out = sent.UdpTo(4321, Seconds(0.2));
        ASSERT_EQ(out.size(), 1u) << outcome.out;
        if (out[0].version == 4)
            EXPECT_TRUE(out[0].dont_fragment);
        EXPECT_NE(outcome.out.find(Eol("Execute SETSOCKOPT to forbid fragmenting\n")), std::string::npos);
        // Windows Sockets reports no ICMP error to a receive, and gives no MTU.
        std::string ending = OnWindows()
                                 ? "\nKorrapin: Recv Error 10060. Program Aborting\n\n"
                                 : "\nKorrapin: Recv Error 10040. Program Aborting\n\n" + std::string(c.mtu_line);
        EXPECT_NE(outcome.out.find(Eol(ending + StopBanner)), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.status, 1);

        Program second(args, InClient());
        second.Write("y\nn\n");
        outcome = second.Finish();
        std::string failed = "\nKorrapin: Send Error 10040.\n\n" + std::string(OnWindows() ? "" : c.mtu_line) +
                             NextPrompt;
        EXPECT_NE(outcome.out.find(Eol(failed)), std::string::npos) << outcome.out;
        EXPECT_EQ(sent.UdpTo(4321, Seconds(0.2)).size(), 0u);
    }
}

// With --json, the error of a receive or a send that an ICMP report failed
// holds what the report said: the router where the time to live ran out,
// the path's MTU and the data it leaves.
TEST_F(Way, JsonTellsWhatTheReportSaid)
{
    if (OnWindows())
        GTEST_SKIP() << "Wine reports no ICMP error, and Windows Sockets gives no report's sender or MTU";
    std::string launcher = std::getenv("KORRAPIN_PROGRAM");
    bool sender_lost = launcher.find("qemu-arm-static") != std::string::npos ||
                       launcher.find("qemu-i386-static") != std::string::npos;
    Program expired({"-i", "198.51.100.2", "-p", "9", "--ttl", "1", "--json"}, InClient());
    expired.Write("y\ny\n");
    Lines lines = CheckJson(expired.Finish());
    ASSERT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("error seq=1 call=\"recvfrom\" code=10052 fatal=true"), std::string::npos)
        << lines.digest;
    if (!sender_lost)
        EXPECT_NE(lines.outcome.out.find("\"ttl_expired_at\":\"192.0.2.1\""), std::string::npos) << lines.outcome.out;
    EXPECT_NE(lines.digest.find("end status=1 reason=\"failure\""), std::string::npos);
    Args args = {"-i", "198.51.100.2", "-p", "4321", "--dont-fragment", "--size", "1400", "--wait", "2", "--json"};
    // The first run's receive fails, unless an earlier case taught the
    // system the path; the second run's send knows it.
    for (int run = 0; run < 2; ++run) {
        Program program(args, InClient());
        program.Write("y\nn\n");
        lines = CheckJson(program.Finish());
        ASSERT_EQ(lines.fault, "");
        bool received = lines.digest.find("error seq=1 call=\"recvfrom\" code=10040 fatal=true") != std::string::npos;
        bool sent = lines.digest.find("error seq=1 call=\"sendto\" code=10040 fatal=false") != std::string::npos;
        EXPECT_TRUE(run == 0 ? received || sent : sent) << lines.digest;
        EXPECT_NE(lines.outcome.out.find("\"path_mtu\":1280,\"data_bytes\":1252"), std::string::npos)
            << lines.outcome.out;
    }
}

// --ipv6 takes a name's IPv6 address, --ipv4 its IPv4 one; a name without an
// address of the family asked is an unknown host.
TEST_F(Way, FamilyOfANameWithBoth)
{
    struct Case {
        const char* option;
        const char* name;
        const char* reached; // or nullptr: not found
    };
    for (const Case& c : std::vector<Case>{{"--ipv6", "both.test", "2001:db8:2::2"},
                                           {"--ipv4", "both.test", "198.51.100.2"},
                                           {"--ipv4", "six.test", nullptr}}) {
        auto four = ServerPeer("198.51.100.2");
        std::unique_ptr<Peer> six;
        InNamespace(network->Server(), [&] { six = std::make_unique<Peer>("2001:db8:2::2", four->Port()); });
        int port = four->Port();
        Program program({"-i", c.name, "-p", Text(port), c.option, "--wait", "1"}, InClient());
        program.Write("y\nn\n");
        if (c.reached == nullptr) {
            Outcome outcome = program.Finish();
            EXPECT_EQ(
                outcome.out.rfind(
                    Eol(std::string(StartBanner) + "Korrapin: Invalid IP Addr or host name not found, error 110"), 0),
                0u)
                << outcome.out;
            EXPECT_EQ(outcome.status, 1);
            continue;
        }
        Peer& heard = std::string(c.reached) == "198.51.100.2" ? *four : *six;
        Datagram datagram;
        ASSERT_TRUE(heard.Receive(datagram)) << program.Finish().out;
        heard.Answer(datagram, "pong");
        EXPECT_NE(program.Finish().out.find(Eol(Reply(4, port, "pong", c.reached))), std::string::npos);
    }
}

// The link network (tests/link-network), whose client has a second link, e1:
// a broadcast and a multicast datagram leave by the interface chosen, by its
// name or its number, and by no other; without the option, by the default
// route's e0.
TEST(Interface, DatagramLeavesByTheInterfaceChosen)
{
    RoutedNetwork network(LINK_NETWORK, "way");
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    if (UnderEmulator()) {
        for (const char* destination : {"255.255.255.255", "239.1.2.3"})
            ExpectRefusedByTheEmulator({"-i", destination, "-p", "4321", "--interface", "e1"},
                                       Launch{"", -1, false, network.Client()}, "INTERFACE");
        return;
    }
    unsigned e1 = 0;
    InNamespace(network.Client(), [&] { e1 = if_nametoindex("e1"); });
    struct Case {
        const char* destination;
        const char* interface; // or nullptr: none given
        bool leaves_by_e1;
    };
    for (const Case& c : std::vector<Case>{{"255.255.255.255", "e1", true},
                                           {"239.1.2.3", "e1", true},
                                           {"255.255.255.255", nullptr, false},
                                           {"239.1.2.3", nullptr, false},
                                           {"239.1.2.3", "NUMBER", true},
                                           {"255.255.255.255", "NUMBER", true}}) {
        Capture e0_capture(network.Client(), "e0"), e1_capture(network.Client(), "e1");
        Args args = {"-i", c.destination, "-p", "4321", "--wait", "0.2"};
        std::string given = c.interface == nullptr                 ? ""
                            : std::string(c.interface) == "NUMBER" ? Text(static_cast<int>(e1))
                                                                   : c.interface;
        if (c.interface != nullptr)
            args.insert(args.end(), {"--interface", given});
        Program program(args, Launch{"", -1, false, network.Client()});
        program.Write("y\nn\n");
        Outcome outcome = program.Finish();
        std::vector<Captured> on_e0 = e0_capture.UdpTo(4321, Seconds(0.2)),
                              on_e1 = e1_capture.UdpTo(4321, Seconds(0.2));
        EXPECT_EQ(on_e1.size(), c.leaves_by_e1 ? 1u : 0u) << c.destination << " " << given << outcome.out;
        EXPECT_EQ(on_e0.size(), c.leaves_by_e1 ? 0u : 1u) << c.destination << " " << given;
        if (c.interface != nullptr)
            EXPECT_NE(outcome.out.find(
                          Eol("Execute SETSOCKOPT to send on interface e1 (" + Text(static_cast<int>(e1)) + ")\n")),
                      std::string::npos)
                << outcome.out;
    }
    // Over IPv6: a group of the link, and a link-local address without its
    // zone, which only the interface chosen makes reachable (the number in
    // the host's order on one platform and the network's on the other).
    for (const char* destination : {"ff02::1", "fe80::b"}) {
        Capture e0_capture(network.Client(), "e0"), e1_capture(network.Client(), "e1");
        Program program({"-i", destination, "-p", "4321", "--interface", "e1", "--wait", "0.2"},
                        Launch{"", -1, false, network.Client()});
        program.Write("y\nn\n");
        Outcome outcome = program.Finish();
        if (OnWindows() && std::string(destination) == "fe80::b") {
            // Wine hands IPV6_UNICAST_IF's number to Linux as it came, in the
            // host's order where Linux takes the network's, and fails it.
            EXPECT_NE(outcome.out.find(Eol("Korrapin: Error on setsockopt(INTERFACE) call. Error is 10022 : ")),
                      std::string::npos)
                << outcome.out;
            continue;
        }
        EXPECT_EQ(e1_capture.UdpTo(4321, Seconds(0.2)).size(), 1u) << destination << outcome.out;
        EXPECT_EQ(e0_capture.UdpTo(4321, Seconds(0.1)).size(), 0u) << destination;
    }
}

} // namespace
