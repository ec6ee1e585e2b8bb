// Endings that come from outside the dialogue: a reader of the output that
// went away, standard descriptors closed at the start, and interrupts. Each
// keeps what was printed and ends with status 0 or 1.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

const char* const PosixSignals = "the case sends POSIX signals and closes POSIX descriptors";

int DatagramsLeft(Peer& peer)
{
    int count = 0;
    Datagram datagram;
    while (peer.Receive(datagram, Seconds(0.2)))
        ++count;
    return count;
}

// The transcript with the socket's handle number: the first free descriptor
// above the standard three.
std::string OpenedAsThree(std::string text)
{
    return text.replace(text.find("Socket # N"), 10, "Socket # 3");
}

const std::string ReaderGoneFailure = "Korrapin: Error writing standard output: Broken pipe. Program Aborting\n";

// The usage error's lines still reach standard error when nothing reads
// standard output any more, followed by the failed write's own line.
TEST(ReaderGone, UsageErrorStillReachesStandardError)
{
    LINUX_ONLY(PosixSignals);
    for (const Args& args : {Args{}, Args{"-p", "0"}}) {
        Program program(args, Launch{"", -1, true});
        Outcome outcome = program.Finish();
        EXPECT_EQ(outcome.err, UsageError + ReaderGoneFailure);
        EXPECT_EQ(outcome.status, 1);
    }
}

// A transcript that can't be written is a failure: the run ends at the first
// block that can't be written, and nothing more is sent.
TEST(ReaderGone, RunEndsAtTheFirstLostBlock)
{
    LINUX_ONLY(PosixSignals);
    const int exchanges = 200; // far more than one block of output
    Peer peer;
    Program program(To(peer), Launch{"", -1, true});
    std::string input;
    for (int index = 0; index < exchanges; ++index)
        input += "y\n";
    program.Write(input + "n\n");
    int answered = 0;
    Datagram datagram;
    while (answered < exchanges && peer.Receive(datagram, Seconds(1))) {
        peer.SendTo(datagram.from_port, "ok");
        ++answered;
    }
    Outcome outcome = program.Finish();
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 4096 / 300 + 2) << "one block holds the output of a dozen passes";
    EXPECT_EQ(outcome.err, LocalQueryFailure + ReaderGoneFailure);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

// Standard output on a device that is always full: the run's end is where
// the one block is written, and it fails.
TEST(LostOutput, FullDeviceFailsTheRun)
{
    Program program({"-i", "127.0.0.1", "-p", "9"}, Launch{"/dev/full"});
    program.Write("n\n");
    Outcome outcome = program.Finish();
    EXPECT_EQ(outcome.err, Eol("Korrapin: Error writing standard output: No space left on device. Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

// The socket never takes a standard descriptor that was closed at the start.
TEST(ClosedDescriptor, StandardInputReadsAsItsEnd)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    Program program(To(peer), Launch{"", 0, false});
    Outcome outcome = program.Finish();
    EXPECT_EQ(outcome.out, OpenedAsThree(SetUpText("127.0.0.1", Text(peer.Port())) + Stop(true)));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

TEST(ClosedDescriptor, StandardOutputOrErrorNeverHoldsTheRunUp)
{
    LINUX_ONLY(PosixSignals);
    for (int closed : {1, 2}) {
        Peer peer;
        Program program(To(peer), Launch{"", closed, false});
        program.Write("y\nn\n");
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram)) << "descriptor " << closed;
        EXPECT_EQ(datagram.bytes, TestMessage);
        peer.SendTo(datagram.from_port, "ok");
        Outcome outcome = program.Finish();
        std::string transcript = SetUpText("127.0.0.1", Text(peer.Port())) +
                                 Pass(peer.Port(), true, datagram.from_port) + Reply(2, peer.Port(), "ok") +
                                 Stop(false);
        EXPECT_EQ(outcome.status, 0) << "descriptor " << closed;
        EXPECT_EQ(outcome.out, closed == 1 ? "" : OpenedAsThree(transcript)) << "descriptor " << closed;
        EXPECT_EQ(outcome.err, closed == 2 ? "" : LocalQueryFailure) << "descriptor " << closed;
        EXPECT_EQ(DatagramsLeft(peer), 0);
    }
}

struct Interrupt {
    const char* name;
    int signal;
    bool to_file;
};

class ReceiveInterruptTest : public testing::TestWithParam<Interrupt> {};

// An interrupt while waiting for the reply fails the receive as an
// interrupted blocking call, and everything held is written.
TEST_P(ReceiveInterruptTest, FailsTheReceiveAndKeepsTheOutput)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    std::string file = testing::TempDir() + "korrapin-interrupt-" + GetParam().name + ".txt";
    Program program(To(peer), Launch{GetParam().to_file ? file : "", -1, false});
    program.Write("y\ny\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    program.Signal(GetParam().signal);
    Outcome outcome = program.Finish();
    std::string out = GetParam().to_file ? FileText(file) : outcome.out;
    EXPECT_EQ(WithoutHandle(out), SetUpText("127.0.0.1", Text(peer.Port())) +
                                      Pass(peer.Port(), true, datagram.from_port) +
                                      "\nKorrapin: Recv Error 10004. Program Aborting\n\n" + StopBanner);
    EXPECT_EQ(outcome.err, LocalQueryFailure);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveInterruptTest,
                         testing::Values(Interrupt{"IntToPipe", SIGINT, false}, Interrupt{"IntToFile", SIGINT, true},
                                         Interrupt{"TermToPipe", SIGTERM, false},
                                         Interrupt{"TermToFile", SIGTERM, true}, Interrupt{"HupToPipe", SIGHUP, false},
                                         Interrupt{"HupToFile", SIGHUP, true}),
                         [](const testing::TestParamInfo<Interrupt>& info) { return std::string(info.param.name); });

// An interrupt at a prompt ends the input: the run stops as at its end.
TEST(PromptInterrupt, StopsAsAtTheEndOfInput)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    Program program(To(peer));
    ASSERT_TRUE(program.WaitUntilReadingInput());
    program.Signal(SIGINT);
    Outcome outcome = program.Finish();
    EXPECT_EQ(WithoutHandle(outcome.out), SetUpText("127.0.0.1", Text(peer.Port())) + Stop(true));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

// Answers every datagram until the program sends no more because a write of
// its standard output blocks on the full pipe that no one reads yet. Returns
// the count of datagrams answered.
int AnswerUntilOutputBlocks(Program& program, Peer& peer, Datagram& first)
{
    std::string input;
    for (int index = 0; index < 400; ++index) // far more output than a pipe holds
        input += "y\n";
    program.Write(input);
    int answered = 0;
    Datagram datagram;
    while (peer.Receive(datagram, Seconds(0.5))) {
        if (answered++ == 0)
            first = datagram;
        peer.Answer(datagram, "ok");
    }
    return answered;
}

// A signal while a write is blocked loses nothing: the write goes on once the
// reader reads, and the transcript is whole up to the interrupt's ending.
TEST(BlockedWrite, SignalLosesNoOutput)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    Program program(To(peer));
    Datagram first;
    int answered = AnswerUntilOutputBlocks(program, peer, first);
    ASSERT_GT(answered, 10);
    ASSERT_LT(answered, 400) << "the output never blocked";
    program.Signal(SIGTERM);
    Outcome outcome = program.Finish();
    int port = peer.Port();
    std::string expected = SetUpText("127.0.0.1", Text(port));
    for (int index = 0; index < answered; ++index)
        expected += Pass(port, index == 0, first.from_port) + Reply(2, port, "ok");
    // The interrupt ends the run at the next prompt, or in the receive of one
    // more message sent before it.
    int more = DatagramsLeft(peer);
    if (more == 0) {
        expected += Stop(false);
        EXPECT_EQ(outcome.status, 0);
    } else {
        expected += Pass(port, false, first.from_port) + "\nKorrapin: Recv Error 10004. Program Aborting\n\n" +
                    StopBanner;
        EXPECT_EQ(outcome.status, 1);
    }
    EXPECT_LE(more, 1);
    EXPECT_TRUE(WithoutHandle(outcome.out) == expected)
        << outcome.out.size() << " bytes of output, expected " << expected.size();
    EXPECT_EQ(outcome.err, LocalQueryFailure);
}

// Writes now go on after a signal, so a second one ends the process at once,
// with status 1, where the first could not end a write that never finishes.
TEST(BlockedWrite, SecondInterruptEndsAtOnce)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    Program program(To(peer));
    Datagram first;
    ASSERT_LT(AnswerUntilOutputBlocks(program, peer, first), 400) << "the output never blocked";
    program.Signal(SIGINT);
    EXPECT_TRUE(program.StillRunningAfter(Seconds(0.5)));
    program.Signal(SIGINT);
    EXPECT_FALSE(program.StillRunningAfter(Seconds(0.5)));
    EXPECT_EQ(program.Finish().status, 1);
}

// The interrupt lands just before the prompt's read of its standard input,
// which stays open: a debugger stops the program at the read and delivers it
// there. The read then meets the end of input at once.
TEST(PromptInterrupt, JustBeforeTheReadEndsTheInput)
{
    NATIVE_ONLY("a debugger stops this CPU's process at its read; under Wine or qemu it would stop the launcher");
#ifndef __x86_64__
    GTEST_SKIP() << "the read's descriptor is looked for in the x86-64 register that holds it";
#endif
    ASSERT_EQ(std::system("command -v gdb >/dev/null"), 0) << "gdb is needed for this case";
    Peer peer;
    std::string dir = testing::TempDir();
    std::string fifo = dir + "korrapin-input", out = dir + "korrapin-gdb-out.txt", log = dir + "korrapin-gdb.txt";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // holds the input open
    // LeakSanitizer cannot run under a debugger, in a sanitizer build.
    std::string command =
        "ASAN_OPTIONS=detect_leaks=0 timeout -k 1 10 gdb -q -batch -nx -ex 'set breakpoint pending on' "
        "-ex 'handle SIGINT nostop noprint pass' "
        "-ex 'break read if $rdi == 0' -ex 'run -i 127.0.0.1 -p " +
        Text(peer.Port()) + " <" + fifo + " >" + out + " 2>&1' -ex 'signal SIGINT' -ex 'delete' -ex 'continue' " +
        std::getenv("KORRAPIN_PROGRAM") + " >" + log + " 2>&1 </dev/null";
    int status = std::system(command.c_str()) >> 8;
    close(writer);
    std::string trace = FileText(log);
    EXPECT_NE(status, 124) << "the program still waited for its input\n" << trace;
    EXPECT_NE(trace.find("Breakpoint 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("exited normally"), std::string::npos) << trace;
    EXPECT_EQ(WithoutHandle(FileText(out)), SetUpText("127.0.0.1", Text(peer.Port())) + Stop(true));
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

// The lookup of a name whose name server never answers: a server of the
// test's own on loopback in a namespace of its own, which takes the query and
// says nothing. An interrupt ends the wait within half a second.
TEST(LookupInterrupt, EndsTheLookupAtOnce)
{
    LINUX_ONLY(PosixSignals);
    std::string hosts = testing::TempDir() + "korrapin-hosts-silent";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace(
        "korrapin-test-host", hosts,
        [] {
            Peer name_server("127.0.0.1", 53);
            Program program({"-i", "silent.test", "-p", "7"});
            Datagram query;
            ASSERT_TRUE(name_server.Receive(query)) << "the lookup asked no name server";
            program.Signal(SIGINT);
            EXPECT_FALSE(program.StillRunningAfter(Seconds(0.5)));
            Outcome outcome = program.Finish();
            EXPECT_EQ(outcome.out, std::string(StartBanner) +
                                       "Korrapin: Invalid IP Addr or host name not found, error 10004\n\n" +
                                       StopBanner);
            EXPECT_EQ(outcome.status, 1);
        },
        "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

// Whether the datagram is a name server query for the name (given in the
// query's own form: each label after its length).
bool IsQueryFor(const Datagram& datagram, const std::string& encoded_name)
{
    const std::string& bytes = datagram.bytes;
    return bytes.size() >= 12 + encoded_name.size() + 4 && (bytes[2] & 0x80) == 0 &&
           bytes.substr(4, 2) == std::string("\0\1", 2) && bytes.compare(12, encoded_name.size(), encoded_name) == 0;
}

struct ClosedStreams {
    const char* name;
    int closed, closed_too;
    const char* out_file; // where standard output goes, if not to a pipe
};

class ClosedStreamLookupTest : public testing::TestWithParam<ClosedStreams> {};

// With a standard stream closed at the start, the resolver's socket to the
// name server must not take its descriptor: what the run then writes to that
// stream (the stop routine's lines, or the line that names a failed write of
// standard output) would go to the name server. The server of the test's own
// gets queries and nothing else.
TEST_P(ClosedStreamLookupTest, NameServerGetsNothingButQueries)
{
    LINUX_ONLY(PosixSignals);
    const ClosedStreams& c = GetParam();
    std::string hosts = testing::TempDir() + "korrapin-hosts-silent";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace(
        "korrapin-test-host", hosts,
        [&] {
            Peer name_server("127.0.0.1", 53);
            Launch launch;
            launch.closed = c.closed;
            launch.closed_too = c.closed_too;
            launch.out_file = c.out_file;
            Program program({"-i", "silent.test", "-p", "7"}, launch);
            Datagram datagram;
            ASSERT_TRUE(name_server.Receive(datagram)) << "the lookup asked no name server";
            program.Signal(SIGTERM);
            Outcome outcome = program.Finish();
            EXPECT_EQ(outcome.status, 1);
            const std::string name("\6silent\4test\0", 13);
            int others = 0;
            do
                others += IsQueryFor(datagram, name) ? 0 : 1;
            while (name_server.Receive(datagram, Seconds(0.5)));
            EXPECT_EQ(others, 0) << "the name server got a datagram that is no query, such as: " << datagram.bytes;
        },
        "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStreamLookupTest,
                         testing::Values(ClosedStreams{"Output", 1, -1, ""},
                                         ClosedStreams{"ErrorWithOutputOnAFullDevice", 2, -1, "/dev/full"},
                                         ClosedStreams{"Both", 1, 2, ""}),
                         [](const testing::TestParamInfo<ClosedStreams>& info) {
                             return std::string(info.param.name);
                         });

// An interrupt that comes inside an answer, after its y but before its line
// end, ends the input there: nothing is sent and the run stops as at the end
// of input. On Windows a read from a pipe goes on until a character comes.
TEST(PromptInterrupt, InsideAnAnswerSendsNothing)
{
    Peer peer;
    Program program(To(peer));
    program.Write("y");
    if (OnWindows())
        ASSERT_TRUE(program.StillRunningAfter(Seconds(1.5)));
    else
        ASSERT_TRUE(program.WaitUntilReadingInput());
    program.Signal(SIGINT);
    if (OnWindows()) {
        ASSERT_TRUE(program.StillRunningAfter(Seconds(0.5)));
        program.Write("\n");
    }
    Outcome outcome = program.Finish();
    EXPECT_EQ(WithoutHandle(outcome.out), Eol(SetUpText("127.0.0.1", Text(peer.Port())) + Stop(true)));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(DatagramsLeft(peer), 0);
}

// With the standard descriptors held, a socket that finds no descriptor left
// fails as the platform does: too many open sockets.
TEST(ClosedDescriptor, NoDescriptorLeftForTheSocket)
{
    NATIVE_ONLY("the limit on descriptors would bind the emulator or Wine, not the program");
#ifdef SANITIZED_PROGRAM
    GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
#endif
    Launch launch;
    launch.closed = 0;
    launch.descriptors = 3;
    Program program({"-i", "127.0.0.1", "-p", "7"}, launch);
    Outcome outcome = program.Finish();
    EXPECT_EQ(outcome.out, std::string(StartBanner) +
                               "Korrapin: Error on socket call. Error is 10024. Program Aborting\n\n" + StopBanner);
    EXPECT_EQ(outcome.status, 1);
}

class IgnoredSignalTest : public testing::TestWithParam<int> {};

// A signal that the program was started with ignored, as under nohup or for
// a background job, stays ignored: the receive goes on waiting for its reply.
TEST_P(IgnoredSignalTest, StaysIgnored)
{
    LINUX_ONLY(PosixSignals);
    Peer peer;
    Program program(To(peer), Launch{"", -1, false, "", GetParam()});
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    program.Signal(GetParam());
    EXPECT_TRUE(program.StillRunningAfter(Seconds(0.3)));
    peer.SendTo(datagram.from_port, "ok");
    Outcome outcome = program.Finish();
    EXPECT_EQ(WithoutHandle(outcome.out), SetUpText("127.0.0.1", Text(peer.Port())) +
                                              Pass(peer.Port(), true, datagram.from_port) +
                                              Reply(2, peer.Port(), "ok") + Stop(false));
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
