// Output for machines: --json against the transcript of the same run
// without it, every ending's last line, --expect's bytes, and --check's line
// and status, on loopback. The JSON lines are checked by json_check.py
// (the schema and the rules of the lines), whose digest the cases read.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <regex>
#include <sys/wait.h>

#include "harness.h"

namespace {

Lines RunJson(Args args, const std::string& input, Seconds deadline = Seconds(10))
{
    args.push_back("--json");
    return CheckJson(RunProgram(args, input, deadline));
}

int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// What a run did, as the transcript tells it and as the digest tells it.
struct Tally {
    int sends, answers, late, timeouts, counted_failures;
    std::string summary; // "sent=3 answered=2 late=0 duplicate=1 failed=0", or ""
    bool operator==(const Tally& other) const
    {
        return sends == other.sends && answers == other.answers && late == other.late && timeouts == other.timeouts &&
               counted_failures == other.counted_failures && summary == other.summary;
    }
};

std::ostream& operator<<(std::ostream& stream, const Tally& tally)
{
    return stream << tally.sends << " sends, " << tally.answers << " answers, " << tally.late << " late, "
                  << tally.timeouts << " timeouts, " << tally.counted_failures << " failures, summary "
                  << tally.summary;
}

Tally FromTranscript(const std::string& out)
{
    Tally tally{CountOf(out, "Korrapin: Sent "),
                CountOf(out, "Korrapin: Received "),
                CountOf(out, "Korrapin: Late reply"),
                CountOf(out, "Korrapin: No reply within"),
                CountOf(out, "Korrapin: Recv Error 10054.\n"),
                ""};
    std::smatch found;
    if (std::regex_search(out, found,
                          std::regex("Korrapin: (\\d+) sent, (\\d+) answered, [0-9.e+-]+% lost, (\\d+) "
                                     "late, (\\d+) duplicate, (\\d+) failed")))
        tally.summary = "sent=" + found.str(1) + " answered=" + found.str(2) + " late=" + found.str(3) +
                        " duplicate=" + found.str(4) + " failed=" + found.str(5);
    return tally;
}

Tally FromDigest(const std::string& digest)
{
    Tally tally{CountOf(digest, "\nsend "),
                CountOf(digest, "match=\"answer\"") + CountOf(digest, "match=\"further\""),
                CountOf(digest, "match=\"late\"") + CountOf(digest, "match=\"duplicate\"") +
                    CountOf(digest, "match=\"stray\""),
                CountOf(digest, "\ntimeout "),
                CountOf(digest, "call=\"recvfrom\" code=10054 fatal=false"),
                ""};
    std::smatch found;
    if (std::regex_search(digest, found,
                          std::regex("summary (sent=\\d+ answered=\\d+ late=\\d+ duplicate=\\d+ failed=\\d+)")))
        tally.summary = found.str(1);
    return tally;
}

struct Agreement {
    const char* name;
    Args options;
    std::string input;
    Policy policy;       // the responder's; nullptr: the echo responder
    bool closed = false; // to a port where nothing listens
};

class AgreementTest : public testing::TestWithParam<Agreement> {};

// The same run with and without --json: the same sends, answers, late
// replies, timeouts, counted failures and summary.
TEST_P(AgreementTest, JsonTellsWhatTheTranscriptTells)
{
    const Agreement& c = GetParam();
    Outcome runs[2];
    for (int json = 0; json < 2; ++json) {
        std::unique_ptr<Responding> responding;
        std::unique_ptr<Responder> echo;
        int port = c.closed ? ClosedPort() : 0;
        if (c.policy)
            responding = std::make_unique<Responding>(c.policy), port = responding->Port();
        else if (!c.closed)
            echo = std::make_unique<Responder>(), port = echo->Port();
        Args args = {"-i", "127.0.0.1", "-p", Text(port)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (json)
            args.push_back("--json");
        runs[json] = RunProgram(args, c.input, Seconds(20));
    }
    Lines lines = CheckJson(runs[1]);
    ASSERT_EQ(lines.fault, "");
    Tally text = FromTranscript(runs[0].out), json = FromDigest(lines.digest);
    if (text.summary.empty()) { // a run without a series prints no summary; its JSON has one all the same
        EXPECT_NE(json.summary, "") << lines.digest;
        json.summary = "";
    }
    EXPECT_EQ(json, text) << runs[0].out << lines.digest;
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].err, "") << "nothing but the lines";
}

std::vector<Answer> Twice(int, const std::string&)
{
    return {{Seconds(0), ""}, {Seconds(0.05), ""}};
}

// The second send's reply comes after its wait, within the third's.
std::vector<Answer> SecondLate(int n, const std::string&)
{
    return {{Seconds(n == 2 ? 0.3 : 0), ""}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgreementTest,
    testing::Values(Agreement{"Dialogue", {}, "y\ny\nn\n", nullptr},
                    Agreement{"Series", {"--count", "3", "--interval", "0"}, "", nullptr},
                    Agreement{"DataWithTime", {"--data", "a\\0b\\xff", "--time", "--wait", "1"}, "y\nn\n", nullptr},
                    Agreement{"EveryReply", {"--wait", "0.3", "--all"}, "y\nn\n", Twice},
                    Agreement{"SeriesDuplicates", {"--count", "2", "--interval", "0.2", "--wait", "0.15"}, "", Twice},
                    Agreement{"SeriesLate",
                              {"--count", "3", "--interval", "0.25", "--wait", "0.2", "--data", "n\\#"},
                              "",
                              SecondLate},
                    Agreement{"SeriesToAClosedPort", {"--count", "2", "--interval", "0"}, "", nullptr, true},
                    Agreement{"NoReplyInTheWait",
                              {"--count", "2", "--interval", "0", "--wait", "0.1"},
                              "",
                              [](int, const std::string&) { return std::vector<Answer>{}; }}),
    [](const testing::TestParamInfo<Agreement>& info) { return std::string(info.param.name); });

// Every ending gives whole lines that end with the end event, its status
// and reason; nothing is written on standard error.
TEST(JsonEndings, EveryEndingEndsWithEnd)
{
    Responder echo;
    struct Case {
        Args args;
        std::string input;
        std::string last; // the digest's last line
        std::string also; // another line the digest holds
    };
    std::string port = Text(echo.Port());
    for (const Case& c : std::vector<Case>{
             {{}, "", "end status=1 reason=\"usage\"", "error call=\"usage\" fatal=true"},
             {{"-i", "127.0.0.1", "-p", port, "--count", "0"},
              "",
              "end status=1 reason=\"usage\"",
              "error call=\"option\" fatal=true"},
             {{"-i", std::string(300, 'a'), "-p", port}, "", "end status=1 reason=\"usage\"", "error call=\"option\""},
             {{"-i", "127.0.0.1", "-p", port, "--size", "3"},
              "",
              "end status=1 reason=\"usage\"",
              "error call=\"option\""},
             {{"-i", "127.0.0.1", "-p", "0"},
              "",
              "end status=1 reason=\"failure\"",
              "error call=\"option\" fatal=true"},
             {{"-i", "127.0.0.1", "-p", port}, "y\n", "end status=0 reason=\"operator\"", "summary sent=1 answered=1"},
             {{"-i", "127.0.0.1", "-p", port}, "n\n", "end status=0 reason=\"operator\"", "summary sent=0 answered=0"},
             // Wine reports no ICMP error: there the wait ends without a reply.
             {{"-i", "127.0.0.1", "-p", Text(ClosedPort()), "--wait", "1"},
              "y\nn\n",
              "end status=1 reason=\"failure\"",
              std::string("error seq=1 call=\"recvfrom\" code=") + (OnWindows() ? "10060" : "10054") + " fatal=true"},
             {{"-i", "127.0.0.1", "-p", port, "--count", "2", "--interval", "0"},
              "",
              "end status=0 reason=\"count\"",
              "summary sent=2 answered=2"}}) {
        Lines lines = RunJson(c.args, c.input);
        EXPECT_EQ(lines.fault, "");
        std::string digest = lines.digest;
        std::string last = digest.substr(digest.rfind('\n', digest.size() - 2) + 1);
        EXPECT_EQ(last, c.last + "\n") << digest;
        EXPECT_NE(digest.find(c.also), std::string::npos) << digest;
        EXPECT_EQ(lines.outcome.err, "");
    }
}

// An interrupt in a wait and in a pause: the summary, then the end.
TEST(JsonEndings, InterruptGivesTheSummaryThenTheEnd)
{
    LINUX_ONLY("the case sends POSIX signals");
    Peer silent;
    for (const Args& options : {Args{"--count", "3", "--wait", "30"}, Args{"--count", "3", "--interval", "30"}}) {
        Args args = {"-i", "127.0.0.1", "-p", Text(silent.Port()), "--json"};
        args.insert(args.end(), options.begin(), options.end());
        Program program(args);
        Datagram datagram;
        ASSERT_TRUE(silent.Receive(datagram));
        if (options[2] == "--interval")
            silent.Answer(datagram, datagram.bytes);
        usleep(200000);
        program.Signal(SIGINT);
        Lines lines = CheckJson(program.Finish());
        ASSERT_EQ(lines.fault, "");
        EXPECT_NE(lines.digest.find("\nsummary sent=1 "), std::string::npos) << lines.digest;
        EXPECT_EQ(lines.digest.substr(lines.digest.rfind("\nend")),
                  "\nend status=" + std::string(options[2] == "--wait" ? "1" : "0") + " reason=\"interrupt\"\n");
    }
}

// A standard output that can't be written ends the run at once: its one line
// on standard error, status 1, no line after it.
TEST(JsonEndings, ClosedOutputEndsTheRun)
{
    LINUX_ONLY("the case closes a POSIX pipe");
    Responder echo;
    Launch launch;
    launch.reader_gone = true;
    Program program({"-i", "127.0.0.1", "-p", Text(echo.Port()), "--json", "--count", "3", "--interval", "0"}, launch);
    Outcome outcome = program.Finish();
    EXPECT_EQ(outcome.err, "Korrapin: Error writing standard output: Broken pipe. Program Aborting\n");
    EXPECT_EQ(outcome.status, 1);
}

// Each line is out, to a pipe, before the run waits: the send's line while
// the wait for its reply goes on.
TEST(Json, EachLineIsOutBeforeTheRunWaits)
{
    Peer silent;
    Program program({"-i", "127.0.0.1", "-p", Text(silent.Port()), "--json", "--count", "1", "--wait", "3"});
    Datagram datagram;
    ASSERT_TRUE(silent.Receive(datagram));
    EXPECT_TRUE(
        WaitUntil([&] { return program.OutSoFar().find("\"type\":\"send\"") != std::string::npos; }, Seconds(2)))
        << program.OutSoFar();
    EXPECT_EQ(program.OutSoFar().find("\"type\":\"timeout\""), std::string::npos) << "the wait is not over yet";
    Lines lines = CheckJson(program.Finish());
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("\ntimeout seq=1\n"), std::string::npos) << lines.digest;
}

// The reply's bytes as hex and, where they are UTF-8, as text with every
// control character escaped; the request of a probe; the start's options.
TEST(Json, BytesTextAndOptions)
{
    Responder echo;
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(echo.Port()), "--json", "--data",
                                  "\\x01\"\\\\\\n\\xc3\\xa9", "--ttl", "9", "--wait", "0.5", "--count", "1"},
                                 "");
    ASSERT_EQ(CheckJson(outcome).fault, "");
    EXPECT_NE(outcome.out.find("\"hex\":\"01225c0ac3a9\",\"text\":\"\\u0001\\\"\\\\\\u000a\xc3\xa9\""),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\"kind\":\"data\",\"wait_s\":0.500,\"count\":1,\"interval_s\":1.000,\"ttl\":9"),
              std::string::npos)
        << outcome.out;
    // Bytes that are no UTF-8 have no text.
    outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(echo.Port()), "--json", "--data", "\\xff\\xfe"}, "y\nn\n");
    EXPECT_NE(outcome.out.find("\"bytes\":2,\"hex\":\"fffe\",\"rtt_ms\":"), std::string::npos) << outcome.out;
    // An empty datagram has no hex and no text.
    outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(echo.Port()), "--json", "--data", ""}, "y\nn\n");
    EXPECT_NE(outcome.out.find("\"type\":\"send\""), std::string::npos);
    EXPECT_EQ(outcome.out.find("\"hex\""), std::string::npos) << outcome.out;
}

// A DNS reply to the probe's query, built from it: the same ID and question,
// one A record, and the response code given.
std::string DnsAnswer(const std::string& query, int rcode)
{
    std::string reply = query.substr(0, 12);
    reply[2] = '\x81', reply[3] = static_cast<char>(0x80 | rcode);
    reply[7] = 1, reply[11] = 0; // one answer, no EDNS record
    size_t end = 12;
    while (end < query.size() && query[end] != 0)
        end += 1 + static_cast<unsigned char>(query[end]);
    reply += query.substr(12, end + 5 - 12);
    reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\xc6\x33\x64\x07", 16);
    return reply;
}

// A probe's reply in JSON: the service's items as the lines give them, its
// fault by name; the same items in the lines of the same reply.
TEST(Json, ProbeItemsAreTheLinesItems)
{
    for (int rcode : {0, 3}) {
        Policy policy = [rcode](int, const std::string& query) {
            return std::vector<Answer>{{Seconds(0), DnsAnswer(query, rcode)}};
        };
        Outcome runs[2];
        for (int json = 0; json < 2; ++json) {
            Responding responding(policy);
            Args args = {"-i",      "127.0.0.1",        "-p",      Text(responding.Port()),
                         "--probe", "dns:probe.test/A", "--count", "1"};
            if (json)
                args.push_back("--json");
            runs[json] = RunProgram(args, "");
        }
        Lines lines = CheckJson(runs[1], runs[0].out, "id");
        ASSERT_EQ(lines.fault, "");
        std::string name = rcode == 0 ? "NOERROR" : "NXDOMAIN";
        EXPECT_NE(
            lines.digest.find("service={\"additional\": [], \"additional_count\": 0, \"answer\": [{\"class\": \"IN\", "
                              "\"data\": \"198.51.100.7\", \"name\": \"probe.test.\", \"ttl\": 60, \"type\": \"A\"}], "
                              "\"answer_count\": 1, \"authority\": [], \"authority_count\": 0, \"flags\": [\"qr\", "
                              "\"rd\", \"ra\"], \"id\": "),
            std::string::npos)
            << lines.digest;
        EXPECT_NE(lines.digest.find("\"rcode\": \"" + name + "\", \"request\": \"this\"}"), std::string::npos)
            << lines.digest;
        EXPECT_EQ(lines.digest.find("service_fault") != std::string::npos, rcode != 0) << lines.digest;
        EXPECT_NE(runs[0].out.find("NOERROR"), rcode == 0 ? std::string::npos : 0) << runs[0].out;
    }
}

// The summary's round trips are those of the answers that the reply lines
// give, through the summary's formulas: the mean rounded to the microsecond
// as the transcript shows it (not cut short), the population's deviation;
// the time spent is no longer than the run.
TEST(Json, SummaryFiguresAreTheAnswersOwn)
{
    Responding responding([](int n, const std::string&) { return std::vector<Answer>{{Seconds(0.001 * n), ""}}; });
    Outcome outcome = RunProgram(
        {"-i", "127.0.0.1", "-p", Text(responding.Port()), "--count", "5", "--interval", "0", "--wait", "1", "--json"},
        "");
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    std::vector<double> trips; // microseconds
    std::smatch found;
    std::string rest = outcome.out;
    while (std::regex_search(rest, found, std::regex("\"match\":\"answer\"[^\n]*\"rtt_ms\":([0-9]+)\\.([0-9]{3})"))) {
        trips.push_back(std::stod(found.str(1)) * 1000 + std::stod(found.str(2)));
        rest = found.suffix();
    }
    ASSERT_EQ(trips.size(), 5u) << outcome.out;
    double sum = 0, squares = 0;
    for (double trip : trips)
        sum += trip, squares += trip * trip;
    double mean = sum / 5, deviation = std::sqrt(squares / 5 - mean * mean);
    char avg[32];
    std::snprintf(avg, sizeof avg, "%.3f", mean / 1000);
    ASSERT_TRUE(std::regex_search(outcome.out, found,
                                  std::regex("\"rtt_ms\":\\{\"min\":([0-9.]+),\"avg\":([0-9.]+),\"max\":([0-9.]+),"
                                             "\"mdev\":([0-9.]+)\\}")))
        << outcome.out;
    EXPECT_EQ(found.str(2), avg) << outcome.out;
    EXPECT_NEAR(std::stod(found.str(4)), deviation / 1000, 0.0011) << outcome.out;
    ASSERT_TRUE(std::regex_search(outcome.out, found,
                                  std::regex("\"type\":\"summary\",\"t_s\":([0-9.]+),[^\n]*"
                                             "\"duration_s\":([0-9.]+)")))
        << outcome.out;
    EXPECT_LE(std::stod(found.str(2)), std::stod(found.str(1))) << outcome.out;
}

// --expect: an answer holds the bytes, NUL and \xff among them; a reply
// without them is shown, said to lack them, and counted as mismatched.
TEST(Expect, AnAnswerHoldsTheBytes)
{
    Responder echo;
    Args to = {"-i", "127.0.0.1", "-p", Text(echo.Port()), "--data", "a\\0b\\xffc", "--count", "2", "--interval", "0"};
    Args held = to, missed = to;
    held.insert(held.end(), {"--expect", "\\0b\\xff"});
    missed.insert(missed.end(), {"--expect", "\\0c"});
    Outcome outcome = RunProgram(held, "");
    EXPECT_NE(outcome.out.find(Eol("Korrapin: 2 sent, 2 answered, 0% lost, 0 late, 0 duplicate, 0 failed, ")),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol(" s, 0 mismatched\n")), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("does not hold"), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
    outcome = RunProgram(missed, "");
    EXPECT_EQ(CountOf(outcome.out,
                      Eol("Korrapin: Message Received: a\n\nKorrapin: The reply does not hold the expected bytes\n")),
              2)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: 2 sent, 0 answered, 100% lost, 0 late, 0 duplicate, 0 failed, ")),
              std::string::npos);
    EXPECT_NE(outcome.out.find(Eol(" s, 2 mismatched\n")), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 1);
    missed.push_back("--json");
    Lines lines = CheckJson(RunProgram(missed, ""));
    ASSERT_EQ(lines.fault, "");
    EXPECT_EQ(CountOf(lines.digest, "match=\"mismatch\""), 2) << lines.digest;
    EXPECT_NE(lines.digest.find("summary sent=2 answered=0 late=0 duplicate=0 failed=0 mismatched=2"),
              std::string::npos);
    // Without --expect the summary's line is as it always was, and the JSON
    // summary has every count all the same: mismatched is 0, never left out.
    outcome = RunProgram(to, "");
    EXPECT_EQ(outcome.out.find("mismatched"), std::string::npos);
    Args json = to;
    json.push_back("--json");
    Lines plain = CheckJson(RunProgram(json, ""));
    ASSERT_EQ(plain.fault, "");
    EXPECT_NE(plain.digest.find(" failed=0 mismatched=0"), std::string::npos) << plain.digest;
}

// With --probe, an answer is a reply to this request that holds the bytes.
TEST(Expect, ProbeAnswerHoldsTheBytes)
{
    Policy policy = [](int, const std::string& query) {
        return std::vector<Answer>{{Seconds(0), DnsAnswer(query, 0)}};
    };
    for (const std::string& expected : {std::string("\\xc6\\x33\\x64\\x07"), std::string("\\xc6\\x33\\x64\\x08")}) {
        Responding responding(policy);
        Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responding.Port()), "--probe", "dns:probe.test/A",
                                      "--count", "1", "--wait", "0.3", "--expect", expected},
                                     "");
        bool held = expected.back() == '7';
        EXPECT_EQ(outcome.out.find("does not hold the expected bytes") == std::string::npos, held) << outcome.out;
        EXPECT_NE(outcome.out.find(held ? ", 0 mismatched" : ", 1 mismatched"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.status, held ? 0 : 1);
    }
}

// The plugin guidelines' perfdata: 'label'=value[UOM];[warn];[crit];[min];[max], parted by blanks.
void ExpectPerfdata(const std::string& perfdata)
{
    std::regex item("[^ '=]+=-?[0-9]+(\\.[0-9]+)?(s|ms|us|%|B|KB|MB|TB|c)?(;(-?[0-9.]+)?){0,4}");
    size_t at = 0;
    while (at < perfdata.size()) {
        size_t end = perfdata.find(' ', at);
        std::string piece = perfdata.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_TRUE(std::regex_match(piece, item)) << piece << " in " << perfdata;
        at = end == std::string::npos ? perfdata.size() : end + 1;
    }
}

struct Checked {
    const char* name;
    Args options;
    Seconds delay; // the responder's; negative: a closed port
    int status;
    std::string line;     // the start of the line
    std::string perfdata; // the start of its perfdata, or "": none
};

class CheckTest : public testing::TestWithParam<Checked> {};

// --check: one line on standard output and the status.
TEST_P(CheckTest, OneLineAndTheStatus)
{
    const Checked& c = GetParam();
    Responding responding([&c](int, const std::string&) { return std::vector<Answer>{{c.delay, ""}}; });
    int port = c.delay < Seconds(0) ? ClosedPort() : responding.Port();
    Args args = {"-i", "127.0.0.1", "-p", Text(port), "--check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome outcome = RunProgram(args, "", Seconds(20));
    EXPECT_EQ(outcome.status, c.status) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(CountOf(outcome.out, "\n"), 1) << outcome.out;
    std::string line = c.line == "port closed"
                           ? OnWindows() ? "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, no reply within 1 s|"
                                         : "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, the port is closed (10054)|"
                           : Eol(c.line);
    EXPECT_EQ(outcome.out.substr(0, line.size()), line) << outcome.out;
    size_t bar = outcome.out.find('|');
    if (c.perfdata.empty()) {
        EXPECT_EQ(bar, std::string::npos) << outcome.out;
        return;
    }
    ASSERT_NE(bar, std::string::npos) << outcome.out;
    std::string perfdata = outcome.out.substr(bar + 1, outcome.out.size() - bar - 2 - (OnWindows() ? 1 : 0));
    EXPECT_EQ(perfdata.substr(0, c.perfdata.size()), c.perfdata) << outcome.out;
    ExpectPerfdata(perfdata);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTest,
    testing::Values(
        Checked{"Ok",
                {"--count", "3", "--interval", "0"},
                Seconds(0),
                0,
                "KORRAPIN OK - 3 of 3 answered, 0% lost, round trip avg ",
                "rta="},
        Checked{"OkWithThresholds",
                {"--warning", "100,20%", "--critical", "500,60%"},
                Seconds(0),
                0,
                "KORRAPIN OK - 1 of 1 answered, 0% lost, round trip avg ",
                "rta="},
        Checked{"WarningRoundTrip",
                {"--warning", "100"},
                Seconds(0.15),
                1,
                "KORRAPIN WARNING - 1 of 1 answered, 0% lost",
                "rta=1"},
        Checked{"CriticalRoundTrip",
                {"--warning", "50", "--critical", "100"},
                Seconds(0.15),
                2,
                "KORRAPIN CRITICAL - 1 of 1 answered, 0% lost",
                "rta=1"},
        Checked{"CriticalNoReply",
                {"--wait", "0.2"},
                Seconds(1),
                2,
                "KORRAPIN CRITICAL - 0 of 1 answered, 100% lost, no reply within 0.2 s|",
                "pl=100%;;;0;100"},
        // Wine reports no ICMP error: there the wait ends without a reply.
        Checked{"CriticalPortClosed", {}, Seconds(-1), 2, "port closed", "pl=100%"},
        Checked{"WarningExpected",
                {"--expect", "nothere"},
                Seconds(0),
                1,
                "KORRAPIN WARNING - 0 of 1 answered, 100% lost, 1 reply without the expected bytes|",
                "pl=100%"},
        Checked{"WarningLoss",
                {"--count", "2", "--interval", "0", "--wait", "0.2", "--warning", ",40%"},
                Seconds(0),
                0,
                "KORRAPIN OK - 2 of 2 answered",
                "rta="},
        Checked{
            "UnknownRefusedValue", {"--count", "0"}, Seconds(0), 3, "KORRAPIN UNKNOWN - The --count value is not", ""},
        Checked{"UnknownWithJson",
                {"--json"},
                Seconds(0),
                3,
                "KORRAPIN UNKNOWN - The --check option can't be given with --json.\n",
                ""},
        Checked{"UnknownThreshold",
                {"--warning", "100,20%x"},
                Seconds(0),
                3,
                "KORRAPIN UNKNOWN - The --warning value is not an average round trip",
                ""},
        Checked{"UnknownEmptyExpect",
                {"--expect", ""},
                Seconds(0),
                3,
                "KORRAPIN UNKNOWN - The --expect value is empty.\n",
                ""}),
    [](const testing::TestParamInfo<Checked>& info) { return std::string(info.param.name); });

// --check reports the answer's status, whatever came after it: the first
// send's answer, then a late reply of another status with the same ID (shown
// before the second send, which has no answer), so that the late one's
// description is the last one made.
TEST(Check, TheAnswersStatusNotALateReplys)
{
    struct Case {
        int answer, late; // the DNS rcodes
        int status;
        const char* verdict;
    };
    for (const Case& c : {Case{0, 3, 0, ", DNS NOERROR|"}, Case{3, 0, 1, ", DNS NXDOMAIN|"}}) {
        SCOPED_TRACE(c.verdict);
        Policy policy = [&c](int n, const std::string& query) {
            if (n > 1)
                return std::vector<Answer>{};
            return std::vector<Answer>{{Seconds(0), DnsAnswer(query, c.answer)},
                                       {Seconds(0.3), DnsAnswer(query, c.late)}};
        };
        Responding responding(policy);
        Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responding.Port()), "--probe", "dns:probe.test/A",
                                      "--count", "2", "--interval", "0.5", "--wait", "0.2", "--check"},
                                     "", Seconds(20));
        EXPECT_EQ(outcome.status, c.status) << outcome.out;
        EXPECT_EQ(outcome.out.rfind("KORRAPIN " + std::string(c.status == 0 ? "OK" : "WARNING") +
                                        " - 1 of 2 answered, 50% lost, round trip avg ",
                                    0),
                  0u)
            << outcome.out;
        EXPECT_NE(outcome.out.find(c.verdict), std::string::npos) << outcome.out;
    }
}

// The usage error with --check is its UNKNOWN line too; without --check,
// a threshold is refused.
TEST(Check, UsageAndThresholdAlone)
{
    Outcome outcome = RunProgram({"--check"}, "");
    EXPECT_EQ(outcome.out, Eol("KORRAPIN UNKNOWN - Missing Required Startup Parameters!\n"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 3);
    outcome = RunProgram({"-i", "127.0.0.1", "-p", "9", "--warning", "100"}, "");
    EXPECT_EQ(outcome.err, Eol("Korrapin: The --warning and --critical options need --check. Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

// A name that does not resolve is UNKNOWN: looked up in a namespace whose
// hosts file is the case's own and whose resolver is nowhere.
TEST(Check, NameThatDoesNotResolveIsUnknown)
{
    LINUX_ONLY("the case makes Linux namespaces");
    std::string hosts = testing::TempDir() + "korrapin-check-hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace("korrapin-check", hosts, [] {
        Outcome outcome = RunProgram({"-i", "nowhere.test", "-p", "53", "--check"}, "");
        EXPECT_EQ(outcome.out.find("KORRAPIN UNKNOWN - Invalid IP Addr or host name not found, error "), 0u)
            << outcome.out;
        EXPECT_EQ(outcome.status, 3);
        Lines lines = RunJson({"-i", "nowhere.test", "-p", "53"}, "");
        EXPECT_EQ(lines.fault, "");
        EXPECT_NE(lines.digest.find("error call=\"gethostbyname\""), std::string::npos) << lines.digest;
        EXPECT_NE(lines.digest.find("end status=1 reason=\"failure\""), std::string::npos) << lines.digest;
    });
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make namespaces";
    EXPECT_EQ(status, 0);
}

} // namespace
