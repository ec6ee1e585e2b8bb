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
    EXPECT_NE(
        program.Screen().find(WithCrlf("Korrapin: Message Received: \\x1B]0;owned\\x07\\x1B[2J\\x0Dback\\x7F\tend\n"
                                       "next\n\n")),
        std::string::npos)
        << program.Screen();
    program.Write("n\n");
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_NE(program.Screen().find(WithCrlf(StopBanner)), std::string::npos);
}

struct HostileReply {
    const char* name;
    std::string bytes;
    std::string utf8;  // as shown when the terminal's character set is UTF-8
    std::string ascii; // as shown under any other character set
};

class HostileReplyTest : public testing::TestWithParam<HostileReply> {};

// Shows one reply on a terminal whose locale is the one given; returns the screen.
std::string ShownOnTerminal(const char* locale, const std::string& reply)
{
    setenv("LC_ALL", locale, 1);
    Peer peer;
    TerminalProgram program(To(peer));
    unsetenv("LC_ALL");
    program.Write("y\n");
    Datagram datagram;
    if (!peer.Receive(datagram))
        return "no datagram came";
    peer.SendTo(datagram.from_port, reply);
    program.WaitFor(WithCrlf(NextPrompt));
    program.Write("n\n");
    program.Finish();
    return program.Screen();
}

// On a terminal no reply can drive the screen: every byte that is no
// printable character of the terminal's character set is shown as \xHH, one
// escape a byte, and a backslash as two, so each escape reads one way.
TEST_P(HostileReplyTest, IsShownEscapedForTheTerminalsCharacterSet)
{
    LINUX_ONLY(NeedsTerminal);
    const HostileReply& reply = GetParam();
    for (const char* locale : {"C.UTF-8", "C"}) {
        std::string shown = std::string(locale) == "C" ? reply.ascii : reply.utf8;
        std::string expected = WithCrlf("Korrapin: Received " + Text(static_cast<int>(reply.bytes.size())) +
                                        " bytes from 127.0.0.1 - Port ");
        std::string screen = ShownOnTerminal(locale, reply.bytes);
        EXPECT_NE(screen.find(expected), std::string::npos) << locale << ": " << screen;
        EXPECT_NE(screen.find(WithCrlf("Korrapin: Message Received: " + shown + "\n\n" + NextPrompt)),
                  std::string::npos)
            << locale << ": " << screen;
    }
}

// A datagram of the user's own is shown by the same rules as a reply, and
// its dump is the same as to a file.
TEST(Terminal, OwnDatagramIsShownEscapedAndDumped)
{
    LINUX_ONLY(NeedsTerminal);
    Peer peer;
    Args args = To(peer);
    args.insert(args.end(), {"--data", "A\\x1b[2J\\x9b\\\\", "--hex"});
    TerminalProgram program(args);
    ASSERT_TRUE(program.WaitFor("(Y or N) "));
    program.Write("y\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram));
    EXPECT_EQ(datagram.bytes, "A\x1b[2J\x9b\\");
    peer.SendTo(datagram.from_port, "ok");
    ASSERT_TRUE(program.WaitFor(WithCrlf(NextPrompt)));
    program.Write("n\n");
    program.Finish();
    EXPECT_NE(
        program.Screen().find(WithCrlf("Korrapin: Message Sent: A\\x1B[2J\\x9B\\\\\n\n" + HexdumpOf(datagram.bytes))),
        std::string::npos)
        << program.Screen();
}

std::string Repeated(const std::string& piece, int count)
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileReplyTest,
    testing::Values(
        HostileReply{"RawC1",
                     "A\x9b"
                     "2JB\x9d"
                     "0;PWNED\x9c"
                     "C",
                     "A\\x9B2JB\\x9D0;PWNED\\x9CC", "A\\x9B2JB\\x9D0;PWNED\\x9CC"},
        HostileReply{"Utf8C1",
                     "a\xc2\x9b"
                     "2Jb\xc2\x85",
                     "a\\xC2\\x9B2Jb\\xC2\\x85", "a\\xC2\\x9B2Jb\\xC2\\x85"},
        HostileReply{"InvalidUtf8", "x\xff\x80\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80y",
                     "x\\xFF\\x80\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80y",
                     "x\\xFF\\x80\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80y"},
        HostileReply{"TruncatedUtf8", "\xe2\x82z ok\xe2\x82", "\\xE2\\x82z ok\\xE2\\x82", "\\xE2\\x82z ok\\xE2\\x82"},
        HostileReply{"Backslashes", "a\\x0D\\\\b\\", "a\\\\x0D\\\\\\\\b\\\\", "a\\\\x0D\\\\\\\\b\\\\"},
        HostileReply{"OscAndCsi", "\x1b]0;PWNED\x07\x1b[2J\x1b[H", "\\x1B]0;PWNED\\x07\\x1B[2J\\x1B[H",
                     "\\x1B]0;PWNED\\x07\\x1B[2J\\x1B[H"},
        HostileReply{"AccentedText", "caf\xc3\xa9 5\xe2\x82\xac \xf0\x9f\x98\x80\xc2\xa0.",
                     "caf\xc3\xa9 5\xe2\x82\xac \xf0\x9f\x98\x80\xc2\xa0.",
                     "caf\\xC3\\xA9 5\\xE2\\x82\\xAC \\xF0\\x9F\\x98\\x80\\xC2\\xA0."},
        HostileReply{"WorstCase", std::string(4096, '\x9b'), Repeated("\\x9B", 4096), Repeated("\\x9B", 4096)}),
    [](const testing::TestParamInfo<HostileReply>& info) { return std::string(info.param.name); });

struct UnicodeCase {
    const char* name;
    std::string bytes;
    std::string shown; // as shown under UTF-8
};

class UnicodeClassTest : public testing::TestWithParam<UnicodeCase> {};

// Under UTF-8 only what shows is shown as it is: letters, marks, numbers,
// punctuation, symbols and space separators that are not default-ignorable.
// Characters that hide or reorder text are escaped byte by byte.
TEST_P(UnicodeClassTest, OnlyWhatShowsIsShownAsItIs)
{
    LINUX_ONLY(NeedsTerminal);
    std::string screen = ShownOnTerminal("C.UTF-8", "<" + GetParam().bytes + ">");
    EXPECT_NE(screen.find(WithCrlf("Korrapin: Message Received: <" + GetParam().shown + ">\n\n")), std::string::npos)
        << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeClassTest,
    testing::Values(
        UnicodeCase{"BidiControls", "\u202e\u2066\u200f\u061c",
                    "\\xE2\\x80\\xAE\\xE2\\x81\\xA6\\xE2\\x80\\x8F\\xD8\\x9C"},
        UnicodeCase{"ZeroWidth", "a\u200bb\u200dc\u2060", "a\\xE2\\x80\\x8Bb\\xE2\\x80\\x8Dc\\xE2\\x81\\xA0"},
        UnicodeCase{"ByteOrderMark", "\ufeff", "\\xEF\\xBB\\xBF"},
        UnicodeCase{"SoftHyphen", "pass\u00adword", "pass\\xC2\\xADword"},
        UnicodeCase{"Tags", "\U000E0001\U000E0041", "\\xF3\\xA0\\x80\\x81\\xF3\\xA0\\x81\\x81"},
        UnicodeCase{"LineAndParagraphSeparators", "\u2028\u2029", "\\xE2\\x80\\xA8\\xE2\\x80\\xA9"},
        UnicodeCase{"Noncharacters", "\xef\xbf\xbe\xef\xb7\x90\xf4\x8f\xbf\xbf",
                    "\\xEF\\xBF\\xBE\\xEF\\xB7\\x90\\xF4\\x8F\\xBF\\xBF"},
        UnicodeCase{"PrivateUse", "\ue000\U000F0000", "\\xEE\\x80\\x80\\xF3\\xB0\\x80\\x80"},
        UnicodeCase{"Unassigned", "\xcd\xb8\xf1\x80\x80\x80", "\\xCD\\xB8\\xF1\\x80\\x80\\x80"},
        UnicodeCase{"InvisibleLettersAndMarks", "\ufe0f\u3164\u034f", "\\xEF\\xB8\\x8F\\xE3\\x85\\xA4\\xCD\\x8F"},
        UnicodeCase{"EmojiSequence", "\U0001F468\u200d\U0001F469\u2764\ufe0f",
                    "\U0001F468\\xE2\\x80\\x8D\U0001F469\u2764\\xEF\\xB8\\x8F"},
        UnicodeCase{"LettersOfSeveralScripts", "\u03b1\u0416\u05d0\u0628\u0915\u0e01",
                    "\u03b1\u0416\u05d0\u0628\u0915\u0e01"},
        UnicodeCase{"CombiningMarks", "e\u0301a\u0308\u0915\u093f", "e\u0301a\u0308\u0915\u093f"},
        UnicodeCase{"SingleEmoji", "\U0001F600\u2764", "\U0001F600\u2764"},
        UnicodeCase{"CjkAndIdeographicSpace", "\u4e2d\u6587\u3000\u3002", "\u4e2d\u6587\u3000\u3002"}),
    [](const testing::TestParamInfo<UnicodeCase>& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(Cases, HeldAnswerTest, testing::Values(HeldAnswer{"\n", "yes\n"}, HeldAnswer{"\x04", "y\n"}));

} // namespace
