// The console: prompts on the screen before each wait, the reading of a
// terminal's lines and end of input, and the safe display of a reply.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const char* const NeedsTerminal =
    "needs a pseudo-terminal as the program's console; a Windows console is not one, and Wine would only stand "
    "a terminal in for it";

// Control bytes of a reply are shown as \xHH, so that no sender can drive the screen.
TEST(Terminal, PromptIsShownBeforeWaitingAndReplyControlsAreEscaped)
{
    LINUX_ONLY(NeedsTerminal);
    Peer peer;
    TerminalProgram program(To(peer));
    ASSERT_TRUE(program.WaitFor(WithCrlf(FirstPrompt))) << program.Screen();
    program.Write("y\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    ASSERT_TRUE(program.WaitFor(WithCrlf("Korrapin: Message Sent: REQUEST: Test UDP/IP message\n\n")));
    peer.SendTo(datagram.from_port, "\x1b]0;owned\a\x1b[2J\rback\x7f\tend\nnext");
    ASSERT_TRUE(program.WaitFor(WithCrlf(NextPrompt))) << program.Screen();
    EXPECT_NE(program.Screen().find(WithCrlf("Korrapin: Message Received: \\x1B]0;owned\\x07\\x1B[2J\\x0Dback\\x7F\tend\n"
                                           "next\n\n")),
              std::string::npos)
        << program.Screen();
    program.Write("n\n");
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_NE(program.Screen().find(WithCrlf(StopBanner)), std::string::npos);
}

struct HeldAnswer {
    std::string first;  // leaves the second read waiting for another line
    std::string second; // that line
};

class HeldAnswerTest : public testing::TestWithParam<HeldAnswer> {};

// Enter alone, or an end of input at the start of a line, is the answer; the
// second read then waits for a further line, whatever it holds.
TEST_P(HeldAnswerTest, SecondReadWaitsForAnotherLineThenStops)
{
    LINUX_ONLY(NeedsTerminal);
    Peer peer;
    TerminalProgram program(To(peer));
    ASSERT_TRUE(program.WaitFor(WithCrlf(FirstPrompt)));
    program.Write(GetParam().first);
    EXPECT_TRUE(program.StillRunningAfter(Seconds(0.5)));
    EXPECT_EQ(program.Screen().find(WithCrlf(StopBanner)), std::string::npos);
    program.Write(GetParam().second);
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_NE(program.Screen().find(WithCrlf(StopBanner)), std::string::npos);
    Datagram extra;
    EXPECT_FALSE(peer.Receive(extra, Seconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldAnswerTest,
                         testing::Values(HeldAnswer{"\n", "yes\n"}, HeldAnswer{"\x04", "y\n"}));

} // namespace
