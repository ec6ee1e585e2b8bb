// A series of probes (--count, --interval, --quiet) against responders of
// the case's own on loopback: loss, late and duplicate replies, failures,
// the summary's figures against the responder's own times, the pacing, the
// interrupts and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

Args Series(int port, const Args& options)
{
    Args args = {"-i", "127.0.0.1", "-p", Text(port)};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The summary's first line with its line end, as the output has it.
std::string SummaryOf(const std::string& out)
{
    size_t sent = out.find(" sent, ");
    if (sent == std::string::npos)
        return "";
    size_t at = out.rfind("Korrapin: ", sent);
    const std::string end = " s" + Eol("\n");
    return out.substr(at, out.find(end, at) + end.size() - at);
}

// ... without its time and line end.
std::string WithoutTime(const std::string& summary)
{
    return summary.substr(0, summary.rfind(", "));
}

int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Every request answered: the transcript is that of piped y lines, and the
// summary counts them all.
TEST(Series, EveryRequestAnswered)
{
    Responding echo([](int, const std::string&) { return std::vector<Answer>{{Seconds(0), ""}}; });
    Outcome outcome = RunProgram(Series(echo.Port(), {"--count", "4", "--interval", "0"}), "");
    EXPECT_EQ(CountOf(outcome.out, "Korrapin: Received 28 bytes from 127.0.0.1 - Port " + Text(echo.Port())), 4);
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Waiting at most 1 s for each reply\n")), std::string::npos)
        << outcome.out;
    EXPECT_EQ(WithoutTime(SummaryOf(outcome.out)),
              "Korrapin: 4 sent, 4 answered, 0% lost, 0 late, 0 duplicate, 0 failed");
    EXPECT_NE(outcome.out.find("Korrapin: Round trip min/avg/max/mdev = "), std::string::npos);
    EXPECT_EQ(CountOf(outcome.out, NextPrompt), 4); // four prompts after the first, the last answered n
    EXPECT_NE(outcome.out.find(Eol(std::string(NextPrompt) + "\n") + SummaryOf(outcome.out)), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// Every third request dropped: "No reply" for each, a third lost, and the
// run goes on; each send's number reaches the peer.
TEST(Series, EveryThirdRequestDropped)
{
    Responding dropping([](int n, const std::string&) {
        return n % 3 == 0 ? std::vector<Answer>{} : std::vector<Answer>{{Seconds(0), ""}};
    });
    Outcome outcome = RunProgram(
        Series(dropping.Port(), {"--count", "9", "--interval", "0", "--wait", "0.2", "--data", "seq \\#"}), "");
    EXPECT_EQ(CountOf(outcome.out, Eol("Korrapin: No reply within 0.2 s\n")), 3) << outcome.out;
    EXPECT_EQ(WithoutTime(SummaryOf(outcome.out)),
              "Korrapin: 9 sent, 6 answered, 33.3% lost, 0 late, 0 duplicate, 0 failed");
    std::vector<std::string> received = dropping.Received();
    ASSERT_EQ(received.size(), 9u);
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(received[n - 1], "seq " + Text(n));
    EXPECT_EQ(outcome.status, 0);
}

// The second reply comes after its wait: late, with its send's number, shown
// at once within the third send's wait, which goes on for its own reply.
TEST(Series, LateReplyNamesItsSend)
{
    Responding slow([](int n, const std::string&) { return std::vector<Answer>{{Seconds(n == 2 ? 0.45 : 0), ""}}; });
    Outcome outcome = RunProgram(
        Series(slow.Port(), {"--count", "3", "--interval", "0", "--wait", "0.3", "--data", "seq \\#"}), "");
    std::string late = "Korrapin: Late reply of 5 bytes from 127.0.0.1 - Port " + Text(slow.Port()) +
                       " to send 2...\n" + "Korrapin: Message Received: seq 2\n\n";
    size_t at = outcome.out.find(Eol(late));
    EXPECT_NE(at, std::string::npos) << outcome.out;
    EXPECT_GT(at, outcome.out.find("Message Sent: seq 3"));
    EXPECT_LT(at, outcome.out.find("Message Received: seq 3"));
    EXPECT_EQ(WithoutTime(SummaryOf(outcome.out)),
              "Korrapin: 3 sent, 2 answered, 33.3% lost, 1 late, 0 duplicate, 0 failed");
    EXPECT_EQ(outcome.status, 0);
}

// The first two replies come twice: the second of each is a duplicate of
// its send, shown before the next send; with --all it is one more of the
// send's replies.
TEST(Series, TwiceAnsweredIsADuplicate)
{
    Policy twice = [](int n, const std::string&) {
        return n > 2 ? std::vector<Answer>{{Seconds(0), ""}}
                     : std::vector<Answer>{{Seconds(0), ""}, {Seconds(0.02), ""}};
    };
    {
        Responding responder(twice);
        Outcome outcome = RunProgram(Series(responder.Port(), {"--count", "3", "--interval", "0.1", "--wait", "1"}),
                                     "");
        std::string port = Text(responder.Port());
        for (int send : {1, 2})
            EXPECT_NE(outcome.out.find(Eol("Korrapin: Late reply of 28 bytes from 127.0.0.1 - Port " + port +
                                           " to send " + Text(send) + "...\nKorrapin: Message Received: " +
                                           TestMessage + "\n\n" + "Before send: Server socket info")),
                      std::string::npos)
                << outcome.out;
        EXPECT_EQ(WithoutTime(SummaryOf(outcome.out)),
                  "Korrapin: 3 sent, 3 answered, 0% lost, 0 late, 2 duplicate, 0 failed");
    }
    Responding responder(twice);
    Outcome all = RunProgram(Series(responder.Port(), {"--count", "3", "--interval", "0", "--wait", "0.2", "--all"}),
                             "");
    EXPECT_EQ(CountOf(all.out, Eol("Korrapin: 2 replies within 0.2 s\n")), 2) << all.out;
    // The count of every reply stands after the time.
    size_t line = all.out.find("Korrapin: 3 sent, 3 answered, 0% lost, 0 late, 0 duplicate, 0 failed, ");
    ASSERT_NE(line, std::string::npos) << all.out;
    std::string summary = all.out.substr(line, all.out.find('\n', line) - line);
    EXPECT_EQ(summary.substr(summary.find(" s, ")), std::string(" s, 5 replies in all") + (OnWindows() ? "\r" : ""))
        << summary;
}

// A closed port: each receive's failure is counted and the run goes on; no
// send answered is status 1.
TEST(Series, ClosedPortFailsEachSendAndGoesOn)
{
    LINUX_ONLY("Wine reports no ICMP error, so the receive waits");
    Outcome outcome = RunProgram(Series(ClosedPort(), {"--count", "3", "--interval", "0"}), "");
    EXPECT_EQ(CountOf(outcome.out, Eol("\nKorrapin: Recv Error 10054.\n\n")), 3) << outcome.out;
    EXPECT_EQ(WithoutTime(SummaryOf(outcome.out)),
              "Korrapin: 3 sent, 0 answered, 100% lost, 0 late, 0 duplicate, 3 failed");
    EXPECT_EQ(outcome.out.find("Round trip"), std::string::npos);
    EXPECT_EQ(outcome.status, 1);
}

// --count 1: status 0 when answered, 1 when not; --quiet leaves only the
// set-up and the summary.
TEST(Series, ExitStatusAndQuiet)
{
    Responding echo([](int, const std::string&) { return std::vector<Answer>{{Seconds(0), ""}}; });
    Outcome answered = RunProgram(Series(echo.Port(), {"--count", "1", "--quiet"}), "");
    std::string setup = SetUpText("127.0.0.1", Text(echo.Port()));
    setup.insert(setup.find("Korrapin: Attempting"), "Korrapin: Waiting at most 1 s for each reply\n");
    std::string summary = SummaryOf(answered.out);
    std::string trips = answered.out.substr(answered.out.find("Korrapin: Round trip"));
    EXPECT_EQ(WithoutHandle(answered.out), Eol(setup) + summary + trips) << answered.out;
    EXPECT_EQ(trips.substr(trips.find(Eol("\n"))), Eol(std::string("\n") + StopBanner));
    EXPECT_EQ(answered.err, "");
    EXPECT_EQ(answered.status, 0);
    Peer silent;
    Outcome lost = RunProgram(Series(silent.Port(), {"--count", "1", "--wait", "0.1", "--quiet"}), "");
    EXPECT_EQ(WithoutTime(SummaryOf(lost.out)),
              "Korrapin: 1 sent, 0 answered, 100% lost, 0 late, 0 duplicate, 0 failed");
    EXPECT_EQ(lost.out.find("No reply"), std::string::npos);
    EXPECT_EQ(lost.status, 1);
}

// The round trips against the delays the responder gave: min, average, max
// and mdev (ping's: the population's standard deviation) agree with what the
// responder held each datagram.
TEST(Series, StatisticsAgreeWithTheResponder)
{
    const double delays[] = {0.010, 0.030, 0.020, 0.060, 0.040};
    Responding delaying([&](int n, const std::string&) {
        return std::vector<Answer>{{Seconds(delays[(n - 1) % 5]), ""}};
    });
    Outcome outcome = RunProgram(Series(delaying.Port(), {"--count", "5", "--interval", "0"}), "");
    double least, mean, most, deviation;
    ASSERT_EQ(std::sscanf(outcome.out.c_str() + outcome.out.find("min/avg/max/mdev = "),
                          "min/avg/max/mdev = %lf/%lf/%lf/%lf ms", &least, &mean, &most, &deviation),
              4)
        << outcome.out;
    std::vector<Seconds> holds = delaying.Holds();
    ASSERT_EQ(holds.size(), 5u);
    double sum = 0, squares = 0, shortest = 1e9, longest = 0;
    for (Seconds hold : holds) {
        double held = hold.count() * 1000;
        sum += held, squares += held * held;
        shortest = std::min(shortest, held), longest = std::max(longest, held);
    }
    double expected_mean = sum / 5, expected_deviation = std::sqrt(squares / 5 - expected_mean * expected_mean);
    const double slack = SlowedDown() ? 20 : 4; // milliseconds: the way there and back, and the wake-ups
    EXPECT_NEAR(least, shortest, slack);
    EXPECT_NEAR(most, longest, slack);
    EXPECT_NEAR(mean, expected_mean, slack);
    EXPECT_NEAR(deviation, expected_deviation, slack);
    EXPECT_GE(least, shortest);
    EXPECT_GE(least, 9.9);
    EXPECT_EQ(outcome.status, 0);
}

// 20 sends with --interval 0.05 take 0.95 to 1.5 s, from the first receipt
// at the responder to the last.
TEST(Series, IntervalHolds)
{
    Responding echo([](int, const std::string&) { return std::vector<Answer>{{Seconds(0), ""}}; });
    Outcome outcome = RunProgram(Series(echo.Port(), {"--count", "20", "--interval", "0.05", "--quiet"}), "",
                                 Seconds(20));
    std::vector<Clock::time_point> receipts = echo.Receipts();
    ASSERT_EQ(receipts.size(), 20u);
    double spent = std::chrono::duration<double>(receipts.back() - receipts.front()).count();
    EXPECT_GE(spent, 0.94);
    EXPECT_LE(spent, 1.5);
    EXPECT_EQ(outcome.status, 0);
}

// An interrupt in the pause or in a wait ends the series as the operator's
// stop does: the summary, and the status by its rule.
TEST(Series, InterruptEndsWithTheSummary)
{
    Responding echo([](int, const std::string&) { return std::vector<Answer>{{Seconds(0), ""}}; });
    Program pausing(Series(echo.Port(), {"--count", "100", "--interval", "5"}));
    ASSERT_TRUE(WaitUntil([&] { return echo.Receipts().size() == 1; }, Seconds(10)));
    usleep(300000);
    auto signalled = Clock::now();
    pausing.Signal(SIGINT);
    Outcome paused = pausing.Finish();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - signalled).count(), 2.0);
    EXPECT_EQ(WithoutTime(SummaryOf(paused.out)),
              "Korrapin: 1 sent, 1 answered, 0% lost, 0 late, 0 duplicate, 0 failed")
        << paused.out;
    EXPECT_EQ(paused.out.find("10004"), std::string::npos);
    EXPECT_EQ(paused.status, 0);

    Peer silent;
    Program waiting(Series(silent.Port(), {"--count", "3", "--wait", "60"}));
    Datagram datagram;
    ASSERT_TRUE(silent.Receive(datagram));
    usleep(200000);
    waiting.Signal(SIGINT);
    Outcome waited = waiting.Finish();
    EXPECT_EQ(WithoutTime(SummaryOf(waited.out)),
              "Korrapin: 1 sent, 0 answered, 100% lost, 0 late, 0 duplicate, 0 failed")
        << waited.out;
    EXPECT_EQ(waited.out.find("10004"), std::string::npos);
    EXPECT_EQ(waited.status, 1);
}

// Without --count an interval paces piped answers too.
TEST(Series, IntervalPacesPipedAnswers)
{
    Responding echo([](int, const std::string&) { return std::vector<Answer>{{Seconds(0), ""}}; });
    Outcome outcome = RunProgram(Series(echo.Port(), {"--interval", "0.2"}), "y\ny\ny\nn\n");
    std::vector<Clock::time_point> receipts = echo.Receipts();
    ASSERT_EQ(receipts.size(), 3u);
    EXPECT_GE(std::chrono::duration<double>(receipts.back() - receipts.front()).count(), 0.39);
    EXPECT_EQ(outcome.out.find(" sent, "), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// Bad values, each refused with one line before any socket exists.
TEST(Series, BadValuesAreRefused)
{
    const std::string count =
        "Korrapin: The --count value is not a whole number from 1 to 2147483647. Program Aborting\n";
    const std::string interval =
        "Korrapin: The --interval value is not a time from 0 to 2147483.647 seconds. Program Aborting\n";
    for (const auto& c : std::vector<std::pair<Args, std::string>>{
             {{"--count", "0"}, count},
             {{"--count", "-3"}, count},
             {{"--count", "1.5"}, count},
             {{"--count", "2147483648"}, count},
             {{"--count", ""}, count},
             {{"--interval", "0.0001"}, interval},
             {{"--interval", "-1"}, interval},
             {{"--interval", "2147483.648"}, interval},
             {{"--quiet"}, "Korrapin: The --quiet option needs --count. Program Aborting\n"},
             {{"--count"}, "Korrapin: The --count option needs a value. Program Aborting\n"},
         }) {
        Outcome outcome = RunProgram(Series(7, c.first), "y\n");
        EXPECT_EQ(outcome.err, Eol(c.second)) << c.first[0] << " " << (c.first.size() > 1 ? c.first[1] : "");
        EXPECT_EQ(outcome.out, Eol(StartBanner));
        EXPECT_EQ(outcome.status, 1);
    }
    for (const char* zero : {"0", "0.000", "00.0"})
        EXPECT_EQ(RunProgram(Series(7, {"--interval", zero}), "n\n").status, 0) << zero;
}

} // namespace
