// Endings that come from outside the dialogue: a reader of the output that
// went away, standard descriptors closed at the start, and interrupts. Each
// keeps what was printed and ends with status 0 or 1.
#include <gtest/gtest.h>

#include <csignal>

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

// The usage error's lines still reach standard error when nothing reads
// standard output any more; a write to it just fails.
TEST(ReaderGone, UsageErrorStillReachesStandardError)
{
    LINUX_ONLY(PosixSignals);
    for (const Args& args : {Args{}, Args{"-p", "0"}}) {
        Program program(args, Launch{"", -1, true});
        Outcome outcome = program.Finish();
        EXPECT_EQ(outcome.err, UsageError);
        EXPECT_EQ(outcome.status, 1);
    }
}

// The run goes on to its own ending while its blocks of output go nowhere.
TEST(ReaderGone, ExchangesGoOnToTheOperatorsStop)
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
    while (answered < exchanges && peer.Receive(datagram)) {
        peer.SendTo(datagram.from_port, "ok");
        ++answered;
    }
    Outcome outcome = program.Finish();
    EXPECT_EQ(answered, exchanges);
    EXPECT_EQ(outcome.err, LocalQueryFailure);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(DatagramsLeft(peer), 0);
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
                                 Pass(peer.Port(), true, datagram.from_port) + Reply(2, peer.Port(), "ok") + Stop(false);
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
                                         Interrupt{"TermToFile", SIGTERM, true},
                                         Interrupt{"HupToPipe", SIGHUP, false}, Interrupt{"HupToFile", SIGHUP, true}),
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

} // namespace
