// Long scripted runs, a peer that dies, output to a file on every ending, and
// a flood of datagrams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace {

#ifdef SANITIZED_PROGRAM
#define MEASURED_BUILD_ONLY() GTEST_SKIP() << "a sanitizer's runtime adds system calls and memory of its own"
#else
#define MEASURED_BUILD_ONLY()
#endif

struct Scripted {
    Outcome outcome;
    std::string expected;
    long anon_kib = 0; // anonymous resident memory at the last prompt
    long peak_kib = 0; // peak resident memory at the last prompt
};

// Answers y to count prompts against the project's echo responder, reads the
// program's memory at the last prompt, then answers n.
Scripted ScriptedRun(int count)
{
    Responder responder;
    Program program({"-i", "127.0.0.1", "-p", Text(responder.Port())});
    for (int index = 0; index < count; ++index)
        program.Feed("y\n");
    Scripted run;
    if (program.WaitUntilReadingInput(Seconds(120))) {
        run.anon_kib = std::atol(program.ProcessField("RssAnon").c_str());
        run.peak_kib = std::atol(program.ProcessField("VmHWM").c_str());
    }
    program.Write("n\n");
    run.outcome = program.Finish(Seconds(120));
    const std::string& out = run.outcome.out;
    size_t at = out.find("After send : My socket info: family=2 port=");
    int local = at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 43);
    std::string expected = SetUpText("127.0.0.1", Text(responder.Port()));
    for (int index = 0; index < count; ++index)
        expected += Pass(responder.Port(), index == 0, local) + Reply(28, responder.Port(), TestMessage);
    run.expected = Eol(expected + Stop(false));
    return run;
}

// Nothing is kept from one exchange to the next, so a long run needs no more
// memory than a short one. The total resident figure moves by a few hundred
// KiB between identical runs (shared library pages), so the check is on the
// anonymous memory, with one page of slack for where the randomised stack falls.
TEST(Soak, HundredThousandExchangesInConstantMemory)
{
    NATIVE_ONLY(
        "the memory figures come from the program's /proc entries; under Wine or qemu they would be the launcher's");
    MEASURED_BUILD_ONLY();
    Scripted short_run = ScriptedRun(10);
    Scripted long_run = ScriptedRun(100000);
    EXPECT_EQ(short_run.outcome.status, 0);
    EXPECT_EQ(long_run.outcome.status, 0);
    EXPECT_TRUE(WithoutHandle(short_run.outcome.out) == short_run.expected);
    EXPECT_TRUE(WithoutHandle(long_run.outcome.out) == long_run.expected)
        << long_run.outcome.out.size() << " bytes of output, expected " << long_run.expected.size();
    EXPECT_GT(short_run.anon_kib, 0);
    EXPECT_LE(long_run.anon_kib, short_run.anon_kib + 4);
    std::printf("10 exchanges: peak %ld KiB, anonymous %ld KiB; 100,000 exchanges: peak %ld KiB, anonymous %ld KiB\n",
                short_run.peak_kib, short_run.anon_kib, long_run.peak_kib, long_run.anon_kib);
}

// The responder dies while the program waits for the operator: the next
// message finds nothing listening, and the receive ends the run.
TEST(Faults, ResponderKilledInTheMiddleOfARun)
{
    LINUX_ONLY("waiting for the program's read of its input needs Linux's /proc; Wine reports no ICMP error");
    Responder responder;
    Program program({"-i", "127.0.0.1", "-p", Text(responder.Port())});
    program.Write("y\ny\n");
    ASSERT_TRUE(program.WaitUntilReadingInput());
    responder.Kill();
    program.Write("y\ny\n");
    Outcome outcome = program.Finish();
    std::string ending = "\nKorrapin: Recv Error 10054. Program Aborting\n\n" + std::string(StopBanner);
    size_t replies = 0;
    for (size_t at = outcome.out.find("Korrapin: Received 28 bytes"); at != std::string::npos;
         at = outcome.out.find("Korrapin: Received 28 bytes", at + 1))
        ++replies;
    EXPECT_EQ(replies, 2u);
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

// Many ICMP reports queue on the socket while the operator thinks: the next
// send leaves all the same, and the receive after it fails with the reset.
// Each drain of the reports is bounded, so the run ends.
TEST(Faults, FloodOfQueuedPortUnreachableReports)
{
    LINUX_ONLY("Wine reports no ICMP error");
    Peer peer;
    Program program(To(peer));
    program.Write("y\n");
    Datagram first, second;
    ASSERT_TRUE(peer.Receive(first));
    peer.SendTo(first.from_port, "ok");
    ASSERT_TRUE(program.WaitUntilReadingInput());
    if (!SendPortUnreachable(first.from_port, peer.Port(), 2000))
        GTEST_SKIP() << "a raw socket is needed to make the reports";
    program.Write("y\ny\n");
    ASSERT_TRUE(peer.Receive(second));
    Outcome outcome = program.Finish();
    std::string ending = "Korrapin: Message Sent: " + TestMessage + "\n\n" +
                         "\nKorrapin: Recv Error 10054. Program Aborting\n\n" + StopBanner;
    ASSERT_GE(outcome.out.size(), ending.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(second.bytes, TestMessage);
    EXPECT_EQ(outcome.status, 1);
}

struct Ending {
    const char* name;
    Args args;
    const char* fault; // a call made to fail, or nullptr
    std::string input;
    int status;
    std::string last; // the end of standard output
};

// The local port the system gives the socket differs from run to run.
std::string WithoutLocalPort(std::string out)
{
    const std::string mark = "My socket info: family=2 port=";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        size_t end = at + mark.size();
        while (end < out.size() && out[end] >= '0' && out[end] <= '9')
            ++end;
        out.replace(at + mark.size(), end - at - mark.size(), "L");
    }
    return out;
}

class FileEndingTest : public testing::TestWithParam<Ending> {};

// To a file, standard output holds every message in order on every ending,
// the stop banner last (the start banner alone after a usage error).
TEST_P(FileEndingTest, FileHoldsEveryMessage)
{
    const Ending& ending = GetParam();
    if (std::string(ending.name) == "receive")
        LINUX_ONLY("Wine reports no ICMP error, so the receive waits");
    if (ending.fault != nullptr) {
        NATIVE_ONLY("the failure is made by a library preloaded into the program, which Wine and qemu do not load");
        setenv("LD_PRELOAD", FAULT_SHIM, 1);
        setenv("KORRAPIN_FAULT", ending.fault, 1);
    }
    std::string file = testing::TempDir() + "korrapin-out-" + ending.name + ".txt";
    Program to_pipe(ending.args);
    to_pipe.Write(ending.input);
    Outcome piped = to_pipe.Finish();
    Program to_file(ending.args, {file});
    to_file.Write(ending.input);
    Outcome filed = to_file.Finish();
    unsetenv("LD_PRELOAD");
    unsetenv("KORRAPIN_FAULT");

    std::string out = FileText(file);
    EXPECT_EQ(WithoutLocalPort(WithoutHandle(out)), WithoutLocalPort(WithoutHandle(piped.out)));
    std::string last = Eol(ending.last);
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_EQ(out.compare(0, Eol(StartBanner).size(), Eol(StartBanner)), 0);
    EXPECT_EQ(filed.status, ending.status);
}

const std::string Banner = StopBanner;

INSTANTIATE_TEST_SUITE_P(
    Cases, FileEndingTest,
    testing::Values(
        Ending{"usage", {"-i", "127.0.0.1"}, nullptr, "", 1, StartBanner},
        Ending{"port", {"-i", "127.0.0.1", "-p", "0"}, nullptr, "", 1, "IP Port = 0. Program Aborting.\n\n" + Banner},
        Ending{"host", {"-i", "no..such", "-p", "7"}, nullptr, "", 1, "error 11001\n\n" + Banner},
        Ending{
            "socket", {"-i", "127.0.0.1", "-p", "7"}, "socket", "", 1, "Error is 10024. Program Aborting\n\n" + Banner},
        Ending{
            "broadcast", {"-i", "127.0.0.1", "-p", "7"}, "broadcast", "", 1, "socket. Program Aborting\n\n" + Banner},
        Ending{
            "dontroute", {"-i", "127.0.0.1", "-p", "7"}, "dontroute", "", 1, "socket. Program Aborting\n\n" + Banner},
        Ending{"receive",
               {"-i", "127.0.0.1", "-p", "65535"},
               nullptr,
               "y\n",
               1,
               "Recv Error 10054. Program Aborting\n\n" + Banner},
        Ending{
            "operator", {"-i", "127.0.0.1", "-p", "7"}, nullptr, "n\n", 0, std::string(FirstPrompt) + "\n" + Banner}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A thousand datagrams wait before the receive: the first is shown, and the
// next pass takes the next one, without waiting for the peer.
TEST(Flood, QueuedDatagramsAreTakenOneAPass)
{
    Peer peer;
    Program program(To(peer));
    program.Write("y\ny\nn\n");
    Datagram first, second;
    ASSERT_TRUE(peer.Receive(first));
    for (int index = 0; index < 1000; ++index) {
        char text[8];
        std::snprintf(text, sizeof text, "d%04d", index);
        peer.SendTo(first.from_port, text);
    }
    ASSERT_TRUE(peer.Receive(second));
    Outcome outcome = program.Finish();
    size_t one = outcome.out.find(Eol(Reply(5, peer.Port(), "d0000")));
    size_t two = outcome.out.find(Eol(Reply(5, peer.Port(), "d0001")));
    ASSERT_NE(one, std::string::npos) << outcome.out;
    ASSERT_NE(two, std::string::npos) << outcome.out;
    EXPECT_LT(one, two);
    EXPECT_EQ(outcome.status, 0);
}

} // namespace

namespace {

// A scripted run makes, per exchange, the send and the receive, and nothing
// else but the reads and writes of whole 4,096-byte blocks of its input and
// output: the socket's local address is asked of the system only until it
// has one, and an interrupt costs nothing until it comes.
TEST(SystemCalls, PerExchangeStayAtTheSocketCalls)
{
    NATIVE_ONLY(
        "strace counts the system calls of this CPU's process; under Wine or qemu it would count the launcher's");
    MEASURED_BUILD_ONLY();
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed for this case";
    const int exchanges = 1000;
    Responder responder;
    std::string dir = testing::TempDir();
    {
        std::ofstream answers(dir + "korrapin-answers.txt");
        for (int index = 0; index < exchanges; ++index)
            answers << "y\n";
        answers << "n\n";
    }
    std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -c -o " + dir + "korrapin-counts.txt " +
                          std::getenv("KORRAPIN_PROGRAM") + " -i 127.0.0.1 -p " + Text(responder.Port()) + " <" + dir +
                          "korrapin-answers.txt >" + dir + "korrapin-out.txt 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()) >> 8, 0);
    std::ifstream counts(dir + "korrapin-counts.txt");
    std::string line;
    long getsockname = 0, sendto = 0, recvmsg = 0, ppoll = 0, masks = 0, reads = 0, writes = 0, total = 0;
    while (std::getline(counts, line)) {
        std::istringstream fields(line);
        std::string percent, seconds, per_call, calls, errors, name;
        if (!(fields >> percent >> seconds >> per_call >> calls >> errors))
            continue;
        if (!(fields >> name)) {
            name = errors; // no errors column on this line
        }
        long count = std::atol(calls.c_str());
        if (name == "getsockname")
            getsockname = count;
        else if (name == "sendto")
            sendto = count;
        else if (name == "recvmsg")
            recvmsg = count;
        else if (name == "ppoll")
            ppoll = count;
        else if (name == "rt_sigprocmask")
            masks = count;
        else if (name == "read")
            reads = count;
        else if (name == "write")
            writes = count;
        else if (name == "total")
            total = count;
    }
    std::ifstream out_file(dir + "korrapin-out.txt", std::ios::binary | std::ios::ate);
    long output = static_cast<long>(out_file.tellg());
    long input = 2L * exchanges + 2;
    EXPECT_EQ(getsockname, 2);
    EXPECT_EQ(sendto, exchanges);
    EXPECT_EQ(recvmsg, exchanges);
    EXPECT_EQ(ppoll, 0);
    EXPECT_LE(masks, 4);
    // The loader's reads, and the second read at the end of input.
    EXPECT_LE(reads, input / 4096 + 1 + 2);
    // Whole blocks of standard output, and the one local-address report.
    EXPECT_LE(writes, output / 4096 + 1 + 1);
    // What a run makes once, whatever its length: loading, the set-up and the end.
    EXPECT_LE(total - getsockname - sendto - recvmsg - ppoll - masks - reads - writes, 60)
        << "calls made per exchange crept in";
}

} // namespace
