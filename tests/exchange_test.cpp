// The dialogue: prompts, answers, the test message, the reply and the endings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace {

// Every local-address failure report is one line on standard error.
void ExpectLocalQueryFailures(const std::string& err, int count)
{
    if (!OnWindows()) {
        std::string expected;
        for (int index = 0; index < count; ++index)
            expected += LocalQueryFailure;
        EXPECT_EQ(err, expected);
        return;
    }
    // The description is the platform's own wording, without its closing period.
    size_t at = 0;
    for (int index = 0; index < count; ++index) {
        ASSERT_EQ(err.compare(at, 13, "getsockname: "), 0) << err;
        size_t end = err.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << err;
        EXPECT_GT(end, at + 13);
        EXPECT_NE(err[end - 1], '.') << err;
        at = end + 2;
    }
    EXPECT_EQ(at, err.size()) << err;
}

void ExpectNothingMore(Peer& peer)
{
    Datagram extra;
    EXPECT_FALSE(peer.Receive(extra, Seconds(0))) << "unexpected datagram of " << extra.bytes.size() << " bytes";
}

TEST(Exchange, TwoExchangesThenNo)
{
    Peer peer;
    Program program(To(peer));
    program.Write("y\ny\nn\n");
    Datagram first, second;
    ASSERT_TRUE(peer.Receive(first));
    peer.SendTo(first.from_port, "hello");
    ASSERT_TRUE(peer.Receive(second));
    peer.SendTo(second.from_port, "again");
    Outcome outcome = program.Finish();

    EXPECT_EQ(first.bytes, TestMessage);
    EXPECT_EQ(second.bytes, TestMessage);
    EXPECT_EQ(first.from_port, second.from_port);
    int local = first.from_port;
    EXPECT_EQ(WithoutHandle(outcome.out),
              Eol(SetUpText("127.0.0.1", Text(peer.Port())) + Pass(peer.Port(), true, local) +
                  Reply(5, peer.Port(), "hello") + Pass(peer.Port(), false, local) + Reply(5, peer.Port(), "again") +
                  Stop(false)));
    ExpectLocalQueryFailures(outcome.err, 1);
    EXPECT_EQ(outcome.status, 0);
    ExpectNothingMore(peer);
}

class StopAnswerTest : public testing::TestWithParam<std::string> {};

// Any first character but y or Y, or the end of input, sends nothing.
TEST_P(StopAnswerTest, SendsNothingAndStopsWithStatusZero)
{
    Peer peer;
    Outcome outcome = RunProgram(To(peer), GetParam());
    EXPECT_EQ(WithoutHandle(outcome.out), Eol(SetUpText("127.0.0.1", Text(peer.Port())) + Stop(true)));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    ExpectNothingMore(peer);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopAnswerTest,
                         testing::Values("n\n", "N\n", " \n", "x\n", "1\n", "\xff\n", "", "n", "\n\n", "\ny\n",
                                         "ny\n"));

struct Reading {
    std::string input;
    int exchanges;
};

class ReadingTest : public testing::TestWithParam<Reading> {};

// Each prompt takes two characters; what is left answers the next prompts.
TEST_P(ReadingTest, TwoCharactersAnswerEachPrompt)
{
    Peer peer;
    Program program(To(peer));
    program.Write(GetParam().input);
    for (int index = 0; index < GetParam().exchanges; ++index) {
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram));
        peer.SendTo(datagram.from_port, "ok");
    }
    Outcome outcome = program.Finish();
    int sent = 0;
    for (size_t at = outcome.out.find("Sent 28 bytes"); at != std::string::npos;
         at = outcome.out.find("Sent 28 bytes", at + 1))
        ++sent;
    EXPECT_EQ(sent, GetParam().exchanges);
    EXPECT_EQ(outcome.out.size() - outcome.out.rfind(Eol(Stop(GetParam().exchanges == 0))),
              Eol(Stop(GetParam().exchanges == 0)).size());
    EXPECT_EQ(outcome.status, 0);
    ExpectNothingMore(peer);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingTest,
                         testing::Values(Reading{"y\nn\n", 1}, Reading{"Y\nN\n", 1}, Reading{"yes\n", 1},
                                         Reading{"yyy\nn\n", 2}, Reading{"y\ny\n", 2}, Reading{"yy", 1},
                                         Reading{"yY", 1}, Reading{"y\nyes\n", 2}));

struct ReplyForm {
    std::string name;
    std::string bytes;
    std::string shown;
};

class ReplyFormTest : public testing::TestWithParam<ReplyForm> {};

// To a pipe the reply is shown up to its first zero byte, never past the bytes received.
TEST_P(ReplyFormTest, IsShownUpToItsFirstZeroByte)
{
    Peer peer;
    Outcome outcome = RunAnswered(To(peer), "y\nn\n", peer, GetParam().bytes);
    std::string expected = Eol(Reply(static_cast<int>(GetParam().bytes.size()), peer.Port(), GetParam().shown) +
                               Stop(false));
    ASSERT_GE(outcome.out.size(), expected.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - expected.size()), expected);
    EXPECT_EQ(outcome.status, 0);
}

std::string AllBytes()
{
    std::string bytes;
    for (int value = 1; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyFormTest,
                         testing::Values(ReplyForm{"Empty", "", ""}, ReplyForm{"Text", "hello", "hello"},
                                         ReplyForm{"ZeroInside", std::string("ab\0cd", 5), "ab"},
                                         ReplyForm{"ZeroFirst", std::string("\0abc", 4), ""},
                                         ReplyForm{"FullBuffer", std::string(4096, 'x'), std::string(4096, 'x')},
                                         ReplyForm{"EveryByte", AllBytes() + std::string(1, '\0') + "tail", AllBytes()},
                                         ReplyForm{"Escapes", "\x1b]0;title\a\x1b[2J\rover",
                                                   "\x1b]0;title\a\x1b[2J\rover"},
                                         ReplyForm{"HostileC1",
                                                   "A\x9b"
                                                   "2JB\x9d"
                                                   "0;PWNED\x9c"
                                                   "C\\x0D\xc2\x9b\xff",
                                                   "A\x9b"
                                                   "2JB\x9d"
                                                   "0;PWNED\x9c"
                                                   "C\\x0D\xc2\x9b\xff"}),
                         [](const testing::TestParamInfo<ReplyForm>& info) { return info.param.name; });

TEST(Exchange, ReplyFromAnotherPortIsTakenAndShowsItsSender)
{
    Peer peer, other;
    Program program(To(peer));
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    other.SendTo(datagram.from_port, "from elsewhere");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol(Reply(14, other.Port(), "from elsewhere"))), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// A late second answer waits in the socket and is the next pass's reply.
TEST(Exchange, QueuedDatagramAnswersTheNextPass)
{
    Peer peer;
    Program program(To(peer));
    program.Write("y\ny\nn\n");
    Datagram first, second;
    ASSERT_TRUE(peer.Receive(first));
    peer.SendTo(first.from_port, "one");
    peer.SendTo(first.from_port, "two");
    ASSERT_TRUE(peer.Receive(second));
    Outcome outcome = program.Finish();
    size_t one = outcome.out.find(Eol(Reply(3, peer.Port(), "one")));
    size_t two = outcome.out.find(Eol(Reply(3, peer.Port(), "two")));
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_EQ(outcome.status, 0);
}

// Broadcasting is allowed on the socket: the loopback broadcast address reaches a peer on the wildcard address.
TEST(Exchange, BroadcastReachesPeer)
{
    Peer peer("0.0.0.0");
    Program program({"-i", "127.255.255.255", "-p", Text(peer.Port())});
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    EXPECT_EQ(datagram.bytes, TestMessage);
    peer.SendTo(datagram.from_port, "heard");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol("Sent 28 bytes to 127.255.255.255 - Port " + Text(peer.Port()) + "...\n")),
              std::string::npos);
    EXPECT_NE(outcome.out.find(Eol(Reply(5, peer.Port(), "heard"))), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// The port text 65536 gives port 0, which the socket layer refuses to send to.
// Linux refuses it before the socket has a local address (so the query after
// the send fails too) with WSAEADDRNOTAVAIL as Windows does; Wine gives the
// socket a local port first and reports WSAEINVAL.
TEST(Exchange, FailedSendGoesBackToThePrompt)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "65536"}, "y\ny\nn\n");
    std::string before = std::string(NextPrompt) + "\n" +
                         "Before send: Server socket info: family=2 port=0 addr=127.0.0.1\n";
    std::string first = std::string(FirstPrompt) + "\n" +
                        "Before send: Server socket info: family=2 port=0 addr=127.0.0.1\n";
    std::string out = WithoutHandle(outcome.out);
    if (OnWindows()) {
        size_t at = out.find("After send : My socket info: family=2 port=");
        ASSERT_NE(at, std::string::npos) << out;
        int local = std::atoi(out.c_str() + at + 43);
        std::string after = "After send : My socket info: family=2 port=" + Text(local) + " addr=0.0.0.0\n";
        std::string local_before = "Before send: My socket info: family=2 port=" + Text(local) + " addr=\n";
        std::string error = "\nKorrapin: Send Error 10022.\n\n";
        EXPECT_EQ(out, Eol(SetUpText("127.0.0.1", "65536") + first + after + error + before + local_before + after +
                           error + Stop(false)));
        ExpectLocalQueryFailures(outcome.err, 1);
    } else {
        std::string error = "\nKorrapin: Send Error 10049.\n\n";
        EXPECT_EQ(out, Eol(SetUpText("127.0.0.1", "65536") + first + error + before + error + Stop(false)));
        ExpectLocalQueryFailures(outcome.err, 4);
    }
    EXPECT_EQ(outcome.status, 0);
}

struct Wildcard {
    const char* text;   // as given after -i
    const char* bound;  // the peer's wildcard address, of the same family
    const char* family; // as the reports show it
};

class WildcardDestinationTest : public testing::TestWithParam<Wildcard> {};

// The wildcard address, or the unspecified IPv6 address, is no destination:
// each send fails with WSAEADDRNOTAVAIL before anything leaves, as on
// Windows. Wine passes the send on to Linux, which delivers it to this machine.
TEST_P(WildcardDestinationTest, EverySendFailsAndNothingLeaves)
{
    const Wildcard& c = GetParam();
    if (std::string(c.family) == "23" && !HaveIpv6())
        GTEST_SKIP() << "this machine has no IPv6: ::1 can't be bound";
    Peer peer(c.bound);
    std::string port = Text(peer.Port());
    Outcome outcome = RunProgram({"-i", c.text, "-p", port}, "y\ny\nn\n");
    Datagram datagram;
    if (OnWindows()) {
        EXPECT_TRUE(peer.Receive(datagram, Seconds(1))) << "Wine sends to the wildcard address";
        return;
    }
    std::string before = "Before send: Server socket info: family=" + std::string(c.family) + " port=" + port +
                         " addr=" + c.bound + "\n";
    std::string error = "\nKorrapin: Send Error 10049.\n\n";
    EXPECT_EQ(WithoutHandle(outcome.out), SetUpText(c.text, port) + FirstPrompt + "\n" + before + error + NextPrompt +
                                              "\n" + before + error + Stop(false));
    ExpectLocalQueryFailures(outcome.err, 4);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(peer.Receive(datagram, Seconds(0.2)));
}

INSTANTIATE_TEST_SUITE_P(Cases, WildcardDestinationTest,
                         testing::Values(Wildcard{"0.0.0.0", "0.0.0.0", "2"}, Wildcard{"0", "0.0.0.0", "2"},
                                         Wildcard{"::", "::", "23"}));

// A message to a port where nothing listens: Windows fails the receive with a
// connection reset. Wine reports no such error, so there the receive waits.
TEST(Exchange, ClosedPortFailsTheReceive)
{
    int port = ClosedPort();
    Program program({"-i", "127.0.0.1", "-p", Text(port)});
    program.Write("y\ny\n");
    if (OnWindows()) {
        EXPECT_TRUE(program.StillRunningAfter(Seconds(1.5)));
        return;
    }
    Outcome outcome = program.Finish();
    std::string ending = "\nKorrapin: Recv Error 10054. Program Aborting\n\n" + std::string(StopBanner);
    ASSERT_GE(outcome.out.size(), ending.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_NE(outcome.out.find("Sent 28 bytes to 127.0.0.1 - Port " + Text(port)), std::string::npos);
    EXPECT_EQ(outcome.status, 1);
}

class OversizedReplyTest : public testing::TestWithParam<int> {};

TEST_P(OversizedReplyTest, FailsTheReceiveWithMessageSize)
{
    Peer peer;
    Outcome outcome = RunAnswered(To(peer), "y\ny\n", peer, std::string(static_cast<size_t>(GetParam()), 'z'));
    std::string ending = Eol("\nKorrapin: Recv Error 10040. Program Aborting\n\n" + std::string(StopBanner));
    ASSERT_GE(outcome.out.size(), ending.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending);
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedReplyTest, testing::Values(4097, 65507));

// To a pipe, standard output is held in its block while the program waits for
// input or a reply; the local-address report is on standard error at once.
// Wine's C runtime writes a pipe's standard output at each line end and
// before each read of standard input, where Windows holds the block.
TEST(Streams, PipeOutputIsHeldWhileStandardErrorReportIsNot)
{
    Peer peer;
    Program program(To(peer));
    program.Write("y\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    std::string held = program.OutSoFar();
    ExpectLocalQueryFailures(program.ErrSoFar(), 1);
    peer.SendTo(datagram.from_port, "ok");
    Outcome outcome = program.Finish();
    if (OnWindows()) {
        ASSERT_GE(held.size(), 2u);
        EXPECT_EQ(outcome.out.compare(0, held.size(), held), 0);
        EXPECT_EQ(held.substr(held.size() - 2), "\r\n");
    } else {
        EXPECT_EQ(held, "");
    }
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - Eol(StopBanner).size()), Eol(StopBanner));
    EXPECT_EQ(outcome.status, 0);
}

// Only Linux system calls can be traced; the case needs strace.
TEST(SocketCalls, OptionsAreSetAndSocketClosedOnlyWhenOpen)
{
    NATIVE_ONLY("strace sees the launcher's system calls under Wine or qemu, not the program's own");
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed for this case";
    std::string trace = testing::TempDir() + "korrapin-trace.txt";
    std::string program = std::getenv("KORRAPIN_PROGRAM");
    // LeakSanitizer cannot run under a tracer, in a sanitizer build.
    std::string run = "ASAN_OPTIONS=detect_leaks=0 strace -o " + trace + " -e trace=socket,setsockopt,shutdown,close " +
                      program;

    ASSERT_EQ(std::system((run + " -i 127.0.0.1 -p 7 </dev/null >/dev/null 2>&1").c_str()) >> 8, 0);
    std::string calls = FileText(trace);
    size_t opened = calls.find("socket(AF_INET, SOCK_DGRAM");
    ASSERT_NE(opened, std::string::npos) << calls;
    std::string fd = calls.substr(calls.find("= ", opened) + 2);
    fd = fd.substr(0, fd.find('\n'));
    for (std::string call :
         {"setsockopt(# , SOL_SOCKET, SO_BROADCAST, [1], 4) = 0",
          "setsockopt(# , SOL_SOCKET, SO_DONTROUTE, [0], 4) = 0", "shutdown(# , SHUT_RDWR)", "close(# )"}) {
        call.replace(call.find("# "), 2, fd);
        EXPECT_NE(calls.find(call), std::string::npos) << call << " in\n" << calls;
    }
    EXPECT_LT(calls.find("shutdown(" + fd), calls.rfind("close(" + fd));

    // A refused port: no socket is opened, so none is shut down or closed.
    ASSERT_EQ(std::system((run + " -i 127.0.0.1 -p 0 </dev/null >/dev/null 2>&1").c_str()) >> 8, 1);
    calls = FileText(trace);
    EXPECT_EQ(calls.find("socket("), std::string::npos) << calls;
    EXPECT_EQ(calls.find("shutdown("), std::string::npos) << calls;
}

} // namespace
