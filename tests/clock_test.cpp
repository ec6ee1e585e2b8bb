// A probe with a clock: a time limit for each receive (--wait), every reply
// within it (--all), the round trip (--time) and late replies, on loopback
// and on a link of namespaces of the case's own (tests/link-network) with a
// client and three responders.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <set>
#include <thread>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// The set-up lines with the announcement of the wait after the option lines.
std::string SetUpWith(const std::string& address, const std::string& port, const std::string& announcement)
{
    std::string text = SetUpText(address, port);
    const std::string options = "Execute SETSOCKOPT to disallow packet routing\n";
    return text.insert(text.find(options) + options.size(), announcement);
}

Args WithOptions(Args args, const Args& options)
{
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A peer that never answers: the receive fails with 10060 once the wait has
// passed, not before, and well within a second after.
TEST(Wait, SilentPeerTimesOut)
{
    Peer peer;
    Program program(WithOptions(To(peer), {"--wait", "0.5"}));
    program.Write("y\ny\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    auto sent = Clock::now();
    Outcome outcome = program.Finish();
    double waited = Since(sent);
    EXPECT_GE(waited, 0.49);
    EXPECT_LT(waited, 1.4);
    std::string port = Text(peer.Port());
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpWith("127.0.0.1", port, "Korrapin: Waiting at most 0.5 s for each reply\n") +
                  Pass(peer.Port(), true, datagram.from_port) + "\nKorrapin: Recv Error 10060. Program Aborting\n\n" +
                  StopBanner));
    EXPECT_EQ(outcome.status, 1);
}

// A reply in time: the transcript is that of a run without the option, but
// for the announcement.
TEST(Wait, ReplyInTimeIsShownAsWithout)
{
    Peer peer;
    Outcome outcome = RunAnswered(WithOptions(To(peer), {"--wait=2"}), "y\nn\n", peer, "pong");
    EXPECT_NE(
        WithoutHandle(outcome.out)
            .find(Eol(SetUpWith("127.0.0.1", Text(peer.Port()), "Korrapin: Waiting at most 2 s for each reply\n"))),
        std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol(Reply(4, peer.Port(), "pong") + Stop(false))), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Late reply"), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

class WaitInterruptTest : public testing::TestWithParam<const char*> {};

// An interrupt ends a wait at once, as the receive without a limit: 10004.
TEST_P(WaitInterruptTest, FailsTheReceiveAsInterrupted)
{
    Peer peer;
    Args options = {"--wait", "30"};
    if (std::string(GetParam()) == "All")
        options.push_back("--all");
    Program program(WithOptions(To(peer), options));
    program.Write("y\ny\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    ASSERT_TRUE(program.StillRunningAfter(Seconds(0.3)));
    program.Signal(SIGINT);
    auto interrupted = Clock::now();
    Outcome outcome = program.Finish();
    EXPECT_LT(Since(interrupted), 2.0);
    std::string ending = Eol("\nKorrapin: Recv Error 10004. Program Aborting\n\n" + std::string(StopBanner));
    ASSERT_GE(outcome.out.size(), ending.size()) << outcome.out;
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitInterruptTest, testing::Values("First", "All"));

class RefusedWaitTest : public testing::TestWithParam<std::string> {};

// Seconds are digits with at most three after a point, from 0.001 to
// 2147483.647; anything else is refused as a bad value is.
TEST_P(RefusedWaitTest, IsRefused)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7", "--wait", GetParam()}, "y\n");
    EXPECT_EQ(outcome.out, Eol(StartBanner));
    EXPECT_EQ(outcome.err, Eol("Korrapin: The --wait value is not a time from 0.001 to 2147483.647 seconds. "
                               "Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWaitTest,
                         testing::Values(".5", "1.", "+1", "-1", "1e3", "0", "0.000", "0.0001", "2147483.648",
                                         "99999999999999999999", "", "inf", "0x10", "1,5", " 1", "1 "));

TEST(RefusedWait, AllWithoutWaitAndWaitWithoutValue)
{
    for (const Args& options : {Args{"--all"}, Args{"--all", "--time"}}) {
        Outcome outcome = RunProgram(WithOptions({"-i", "127.0.0.1", "-p", "7"}, options), "y\n");
        EXPECT_EQ(outcome.err, Eol("Korrapin: The --all option needs --wait. Program Aborting\n"));
        EXPECT_EQ(outcome.status, 1);
    }
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7", "--wait"}, "y\n");
    EXPECT_EQ(outcome.err, Eol("Korrapin: The --wait option needs a value. Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
    Outcome longest = RunProgram({"-i", "127.0.0.1", "-p", "7", "--wait", "2147483.647"}, "n\n");
    EXPECT_EQ(longest.status, 0) << longest.err;
}

// The round trip of a reply that comes 200 ms after the send.
TEST(Time, RoundTripOfALateAnswer)
{
    Peer peer;
    Program program(WithOptions(To(peer), {"--time"}));
    // The round trip lies within what the peer held the datagram and the
    // whole span from the answer to the prompt to the program's end, as this
    // side's clock sees them: a busy machine may stretch both.
    Clock::time_point asked = Clock::now();
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    Clock::time_point heard = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Clock::time_point answered = Clock::now();
    peer.Answer(datagram, "late");
    Outcome outcome = program.Finish();
    double held = std::chrono::duration<double, std::milli>(answered - heard).count();
    double span = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    std::string line = Eol("Korrapin: Received 4 bytes from 127.0.0.1 - Port " + Text(peer.Port()) + "...\n") +
                       "Korrapin: Reply after ";
    size_t at = outcome.out.find(line);
    ASSERT_NE(at, std::string::npos) << outcome.out;
    std::string rest = outcome.out.substr(at + line.size());
    ASSERT_NE(rest.find(Eol(" ms\nKorrapin: Message Received: late\n")), std::string::npos) << rest;
    std::string milliseconds = rest.substr(0, rest.find(' '));
    ASSERT_EQ(milliseconds.size() - milliseconds.find('.'), 4u) << milliseconds; // three decimals
    double trip = std::stod(milliseconds);
    EXPECT_GE(trip, held);
    EXPECT_LE(trip, span);
    EXPECT_EQ(outcome.status, 0);
}

// A responder on the link: answers each datagram after its delay with its
// name and the datagram's number ("one-1", "one-2", ...).
class LinkResponder {
  public:
    LinkResponder(const RoutedNetwork& network, const std::string& name, int port, Seconds delay,
                  const char* group = nullptr)
        : name_(name), delay_(delay)
    {
        InNamespace(network.Namespace(name), [&] { peer_ = std::make_unique<Peer>("0.0.0.0", port); });
        if (group != nullptr)
            peer_->Join(group, ("192.0.2." + Text(Host(name))).c_str());
        thread_ = std::thread([this] {
            Datagram datagram;
            while (!stop_)
                if (peer_->Receive(datagram, Seconds(0.05))) {
                    if (answered_ == 0)
                        first_heard_ = Clock::now();
                    std::this_thread::sleep_for(delay_);
                    peer_->Answer(datagram, name_ + "-" + Text(answered_ + 1));
                    ++answered_;
                }
        });
    }
    ~LinkResponder()
    {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return peer_->Port(); }
    int Answered() const { return answered_; }
    Clock::time_point FirstHeard() const { return first_heard_; } // once Answered() is above 0
    static int Host(const std::string& name) { return name == "one" ? 11 : name == "two" ? 12 : 13; }

  private:
    std::string name_;
    Seconds delay_;
    std::unique_ptr<Peer> peer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    Clock::time_point first_heard_;
    std::thread thread_;
};

class Link : public testing::Test {
  protected:
    void SetUp() override
    {
        network_ = std::make_unique<RoutedNetwork>(LINK_NETWORK, "lan");
        if (!network_->Up())
            GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    }
    // Three responders on one port, each answering after its delay.
    void StartResponders(Seconds one, Seconds two, Seconds three, const char* group = nullptr)
    {
        responders_.push_back(std::make_unique<LinkResponder>(*network_, "one", 0, one, group));
        int port = responders_.back()->Port();
        responders_.push_back(std::make_unique<LinkResponder>(*network_, "two", port, two, group));
        if (three.count() >= 0)
            responders_.push_back(std::make_unique<LinkResponder>(*network_, "three", port, three));
    }
    int Port() const { return responders_.front()->Port(); }
    // Waits until each responder has answered the count of datagrams.
    bool AllAnswered(int count) const
    {
        return WaitUntil(
            [&] {
                bool all = true;
                for (const auto& responder : responders_)
                    all = all && responder->Answered() >= count;
                return all;
            },
            Seconds(20));
    }
    Launch InClient() const { return Launch{"", -1, false, network_->Client()}; }
    void TearDown() override
    {
        responders_.clear();
        network_.reset();
    }
    std::unique_ptr<RoutedNetwork> network_;
    std::vector<std::unique_ptr<LinkResponder>> responders_;
};

// The senders of the lines that begin with the report ("Korrapin: Received"
// or "Korrapin: Late reply") in the text, with the replies' texts.
std::multiset<std::string> Reports(const std::string& text, const std::string& report)
{
    std::multiset<std::string> found;
    for (size_t at = text.find(report); at != std::string::npos; at = text.find(report, at + 1)) {
        size_t from = text.find(" from ", at) + 6, shown = text.find("Message Received: ", at) + 18;
        found.insert(text.substr(from, text.find(' ', from) - from) + " " +
                     text.substr(shown, text.find_first_of("\r\n", shown) - shown));
    }
    return found;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    size_t start = text.find(from);
    if (start == std::string::npos)
        return "";
    size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A probe to the link's broadcast address and to the limited broadcast:
// every responder's reply within the wait, each with its sender, then the
// count; the second probe shows the second replies alone.
TEST_F(Link, BroadcastShowsEveryReplyWithinTheWait)
{
    StartResponders(Seconds(0), Seconds(0.05), Seconds(0.1));
    int round = 1; // the responders count the probes of both runs
    for (const char* broadcast : {"192.0.2.255", "255.255.255.255"}) {
        Program program({"-i", broadcast, "-p", Text(Port()), "--wait", "0.5", "--all"}, InClient());
        program.Write("y\ny\nn\n");
        Outcome outcome = program.Finish();
        std::string first = Between(outcome.out, "Message Sent", "another test message");
        std::string second = Between(outcome.out, "another test message", "STOPPING");
        for (const std::string* pass : {&first, &second}) {
            std::string n = Text(round++);
            EXPECT_EQ(
                Reports(*pass, "Korrapin: Received"),
                (std::multiset<std::string>{"192.0.2.11 one-" + n, "192.0.2.12 two-" + n, "192.0.2.13 three-" + n}))
                << broadcast << "\n"
                << outcome.out;
            EXPECT_NE(pass->find(Eol("Korrapin: 3 replies within 0.5 s\n")), std::string::npos) << *pass;
        }
        EXPECT_EQ(outcome.out.find("Late reply"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find(Eol("Korrapin: Showing every reply within 0.5 s of each send\n")),
                  std::string::npos);
        EXPECT_EQ(outcome.status, 0);
    }
}

// Without --all the first reply is the reply; the other two are late, shown
// so at the next Y before its send, and those of the last probe before the
// A series to the link's broadcast address: each send answered by three,
// every reply within the sends' waits counted.
TEST_F(Link, SeriesDiscoveryCountsEveryReply)
{
    StartResponders(Seconds(0), Seconds(0.05), Seconds(0.1));
    Program program(
        {"-i", "192.0.2.255", "-p", Text(Port()), "--count", "3", "--wait", "0.5", "--all", "--interval", "0"},
        InClient());
    Outcome outcome = program.Finish(Seconds(20));
    size_t at = outcome.out.find("Korrapin: 3 sent, 3 answered, 0% lost, 0 late, 0 duplicate, 0 failed, ");
    EXPECT_NE(outcome.out.find(" s, 9 replies in all", at), std::string::npos) << outcome.out;
    EXPECT_NE(at, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Late reply"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// stop banner.
TEST_F(Link, RepliesBeyondTheFirstAreLate)
{
    StartResponders(Seconds(0), Seconds(0.05), Seconds(0.1));
    Program program({"-i", "192.0.2.255", "-p", Text(Port()), "--wait", "0.5"}, InClient());
    // Each answer once the replies of the pass before have all come.
    program.Write("y\n");
    ASSERT_TRUE(AllAnswered(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.Write("y\n");
    ASSERT_TRUE(AllAnswered(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.Write("n\n");
    Outcome outcome = program.Finish();
    std::string first = Between(outcome.out, "Message Sent", "another test message");
    std::string second = Between(outcome.out, "another test message", "Before send");
    std::string last = Between(outcome.out.substr(outcome.out.find("Before send", outcome.out.find(second) + 1)),
                               "another test message", "STOPPING");
    EXPECT_EQ(Reports(first, "Korrapin: Received"), (std::multiset<std::string>{"192.0.2.11 one-1"})) << outcome.out;
    EXPECT_EQ(Reports(second, "Korrapin: Late reply"),
              (std::multiset<std::string>{"192.0.2.12 two-1", "192.0.2.13 three-1"}))
        << outcome.out;
    EXPECT_EQ(Reports(last, "Korrapin: Late reply"),
              (std::multiset<std::string>{"192.0.2.12 two-2", "192.0.2.13 three-2"}))
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Late reply of 5 bytes from 192.0.2.12 - Port " + Text(Port()) + "...\n" +
                                   "Korrapin: Message Received: two-1\n\n")),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// A multicast group with two members gives two replies.
TEST_F(Link, MulticastGroupOfTwo)
{
    StartResponders(Seconds(0), Seconds(0), Seconds(-1), "239.1.2.3");
    Program program({"-i", "239.1.2.3", "-p", Text(Port()), "--wait", "0.5", "--all"}, InClient());
    program.Write("y\nn\n");
    Outcome outcome = program.Finish();
    EXPECT_EQ(Reports(outcome.out, "Korrapin: Received"),
              (std::multiset<std::string>{"192.0.2.11 one-1", "192.0.2.12 two-1"}))
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: 2 replies within 0.5 s\n")), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// A reply after the wait is never taken for the reply to the next send: it
// is shown as late before that send.
TEST_F(Link, ReplyAfterTheWaitIsLateNotTheNextReply)
{
    StartResponders(Seconds(0.2), Seconds(0.8), Seconds(-1));
    Program program({"-i", "192.0.2.255", "-p", Text(Port()), "--wait", "0.5", "--all"}, InClient());
    program.Write("y\n");
    ASSERT_TRUE(AllAnswered(1));
    // The next Y a second after the send, when the first responder heard it.
    std::this_thread::sleep_until(responders_.front()->FirstHeard() + std::chrono::seconds(1));
    program.Write("y\nn\n");
    Outcome outcome = program.Finish();
    std::string first = Between(outcome.out, "Message Sent", "another test message");
    std::string second = Between(outcome.out, "another test message", "Before send");
    std::string rest = outcome.out.substr(outcome.out.rfind("Message Sent"));
    EXPECT_EQ(Reports(first, "Korrapin: Received"), (std::multiset<std::string>{"192.0.2.11 one-1"})) << outcome.out;
    EXPECT_NE(first.find(Eol("Korrapin: 1 reply within 0.5 s\n")), std::string::npos) << first;
    EXPECT_EQ(Reports(second, "Korrapin: Late reply"), (std::multiset<std::string>{"192.0.2.12 two-1"})) << outcome.out;
    EXPECT_EQ(Reports(rest, "Korrapin: Received"), (std::multiset<std::string>{"192.0.2.11 one-2"})) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

} // namespace
