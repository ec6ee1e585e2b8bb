// The long options: a datagram of the user's own (--data, --file), the dump
// of every byte (--hex), the help and the version, and how the scan takes
// them beside -i and -p.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

// The first pass for a datagram of count bytes shown as the text, followed
// by its dump where --hex is given.
std::string PassSending(int port, int local, int count, const std::string& shown, const std::string& dump = "")
{
    std::string pass = Pass(port, true, local);
    return pass.substr(0, pass.find("\nKorrapin: Sent 28 bytes")) + "\nKorrapin: Sent " + Text(count) +
           " bytes to 127.0.0.1 - Port " + Text(port) + "...\n" + "Korrapin: Message Sent: " + shown + "\n\n" + dump;
}

struct Exchanged {
    Datagram sent;
    Outcome outcome;
};

// One exchange with the options after the destination, answered with the reply.
Exchanged ExchangeOnce(const Args& options, Peer& peer, const std::string& reply)
{
    Args args = To(peer);
    args.insert(args.end(), options.begin(), options.end());
    Program program(args);
    program.Write("y\nn\n");
    Exchanged result;
    EXPECT_TRUE(peer.Receive(result.sent));
    peer.Answer(result.sent, reply);
    result.outcome = program.Finish();
    return result;
}

// Every escape, a zero byte inside and bytes from 0x80 up reach the peer as
// they were meant; the text shown stops at the first zero byte.
TEST(Data, EscapesAreSentByteForByte)
{
    Peer peer;
    Exchanged run = ExchangeOnce({"--data", "a\\\\b\\n\\r\\t\\x41\\xfF\\xC3\\xa9\\0tail\\012"}, peer, "ok");
    const std::string meant("a\\b\n\r\tA\xff\xc3\xa9\0tail\0"
                            "12",
                            18);
    EXPECT_EQ(run.sent.bytes, meant);
    EXPECT_EQ(WithoutHandle(run.outcome.out),
              Eol(SetUpText("127.0.0.1", Text(peer.Port())) +
                  PassSending(peer.Port(), run.sent.from_port, 18, "a\\b\n\r\tA\xff\xc3\xa9") +
                  Reply(2, peer.Port(), "ok") + Stop(false)));
    EXPECT_EQ(run.outcome.status, 0);
}

// A file's bytes go as they are: line ends, 0x1A and zero bytes included,
// on every build; 32,000 bytes fill the buffer exactly.
TEST(File, BytesAreSentAsTheyAre)
{
    for (size_t size : {size_t(9), size_t(32000)}) {
        std::string bytes = std::string("a\r\nb\x1a\0c\n", 8) + std::string(size - 8, 'z');
        std::string file = testing::TempDir() + "korrapin-datagram-" + std::to_string(getpid());
        std::ofstream(file, std::ios::binary) << bytes;
        Peer peer;
        Exchanged run = ExchangeOnce({"--file", file}, peer, "ok");
        EXPECT_EQ(run.sent.bytes, bytes) << size << " bytes";
        EXPECT_NE(run.outcome.out.find(Eol("\nKorrapin: Sent " + Text(static_cast<int>(size)) + " bytes to")),
                  std::string::npos)
            << run.outcome.out;
        EXPECT_EQ(run.outcome.status, 0);
    }
}

class DumpTest : public testing::TestWithParam<int> {};

// With --hex each datagram sent and received is followed by its dump, every
// byte of it: zero bytes, what follows them and bytes from 0x7F up. A reply
// of 0 bytes has none.
TEST_P(DumpTest, ShowsEveryByteOfTheReply)
{
    std::string pattern = std::string("\0\x7f\x80\xff"
                                      "A\n\\ ",
                                      8);
    for (int value = 0; value < 256; ++value)
        pattern += static_cast<char>(value);
    std::string reply;
    while (reply.size() < static_cast<size_t>(GetParam()))
        reply += pattern;
    reply.resize(static_cast<size_t>(GetParam()));
    Peer peer;
    Exchanged run = ExchangeOnce({"--hex"}, peer, reply);
    EXPECT_EQ(WithoutHandle(run.outcome.out),
              Eol(SetUpText("127.0.0.1", Text(peer.Port())) +
                  PassSending(peer.Port(), run.sent.from_port, 28, TestMessage, HexdumpOf(TestMessage)) +
                  Reply(GetParam(), peer.Port(), "") + HexdumpOf(reply) + Stop(false)));
    EXPECT_EQ(run.outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DumpTest, testing::Values(0, 1, 15, 16, 17, 4096));

struct Scanned {
    const char* name;
    Args args;        // after -i 127.0.0.1 -p PORT where placed is false
    std::string sent; // the datagram the peer gets
    bool placed;      // the arguments place -i and -p themselves (PORT stands for the peer's port)
};

class ScanTest : public testing::TestWithParam<Scanned> {};

// The scan keeps the rule of -i and -p and takes a long option by its whole
// name, its value from "=VALUE" or the next argument; unknown names and a
// lone "--" are skipped. The names "--data" and "--help" are given an
// address in a hosts file of the program's own.
TEST_P(ScanTest, TakesTheDatagramMeant)
{
    const Scanned& c = GetParam();
    Peer peer;
    std::string port = Text(peer.Port());
    Args args = c.placed ? Args{} : To(peer);
    for (const std::string& arg : c.args)
        args.push_back(arg == "PORT" ? port : arg);
    std::string hosts = testing::TempDir() + "korrapin-hosts-options-" + std::to_string(getpid());
    std::ofstream(hosts) << "127.0.0.1 localhost --data --help\n";
    Program program(args, Launch{"", -1, false, "", 0, hosts});
    program.Write("y\nn\n");
    Datagram datagram;
    ASSERT_TRUE(peer.Receive(datagram)) << program.Finish().out;
    EXPECT_EQ(datagram.bytes, c.sent);
    peer.Answer(datagram, "ok");
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Sent " + Text(static_cast<int>(c.sent.size())) + " bytes")),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTest,
    testing::Values(Scanned{"ValueOfAddressIsAName", {"-i", "--data", "-p", "PORT"}, TestMessage, true},
                    Scanned{"ValueOfDataIsNoOption", {"--data", "-port"}, "-port", false},
                    Scanned{"ValueAfterEquals", {"--data=-p=1"}, "-p=1", false},
                    Scanned{"EmptyValue", {"--data="}, "", false},
                    Scanned{"NoAbbreviation", {"--da", "x"}, TestMessage, false},
                    Scanned{"UnknownNameSkipped", {"--he"}, TestMessage, false},
                    Scanned{"LoneDoubleDash", {"--", "-i", "127.0.0.1", "-p", "PORT"}, TestMessage, true},
                    Scanned{"DataBeforeTheDestination", {"--data", "x", "-i", "127.0.0.1", "-p", "PORT"}, "x", true},
                    Scanned{"LastDataWins", {"--data", "one", "--data", "two"}, "two", false},
                    Scanned{"HelpAsAddressIsAName", {"-i", "--help", "-p", "PORT"}, TestMessage, true}),
    [](const testing::TestParamInfo<Scanned>& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    Args args;        // before -i 127.0.0.1 -p 7
    std::string line; // on standard error
    bool posix_paths; // the case names a POSIX device or folder
};

class RefusedTest : public testing::TestWithParam<Refused> {};

// A bad value is refused before any socket exists, after the start banner
// and without the stop banner: one line that names the option and the fault,
// the first in argument order, before the usage error is considered.
TEST_P(RefusedTest, IsRefusedWithOneLine)
{
    const Refused& c = GetParam();
    if (c.posix_paths && OnWindows())
        GTEST_SKIP() << "the case names a POSIX device or folder";
    Args args = c.args;
    if (std::string(c.name) != "BeforeTheUsageError")
        args.insert(args.end(), {"-i", "127.0.0.1", "-p", "7"});
    Outcome outcome = RunProgram(args, "y\n");
    EXPECT_EQ(outcome.out, Eol(StartBanner));
    EXPECT_EQ(outcome.err, Eol("Korrapin: " + c.line + ". Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

std::string Missing()
{
    return testing::TempDir() + "korrapin-no-such-file";
}

std::string Overlong()
{
    std::string file = testing::TempDir() + "korrapin-overlong-" + std::to_string(getpid());
    std::ofstream(file, std::ios::binary) << std::string(32001, 'x');
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    testing::Values(
        Refused{"UnknownEscape", {"--data", "ab\\q"}, "The --data value has a bad escape at character 3", false},
        Refused{"TrailingBackslash", {"--data", "ab\\"}, "The --data value has a bad escape at character 3", false},
        Refused{"ShortHex", {"--data", "x\\x4"}, "The --data value has a bad escape at character 2", false},
        Refused{"BadHexDigit", {"--data", "\\x4g"}, "The --data value has a bad escape at character 1", false},
        Refused{"OctalIsNoEscape", {"--data", "\\1"}, "The --data value has a bad escape at character 1", false},
        Refused{"DataTooLong",
                {"--data", std::string(32001, 'x')},
                "The --data value makes a datagram longer than 32000 bytes",
                false},
        Refused{"EscapesTooLong",
                {"--data", std::string(32000, 'x') + "\\0"},
                "The --data value makes a datagram longer than 32000 bytes",
                false},
        Refused{
            "FileMissing", {"--file", Missing()}, "The --file value can't be read: No such file or directory", false},
        Refused{
            "FileTooLong", {"--file", Overlong()}, "The --file value makes a datagram longer than 32000 bytes", false},
        Refused{
            "EndlessFile", {"--file", "/dev/zero"}, "The --file value makes a datagram longer than 32000 bytes", true},
        Refused{"Folder", {"--file", "/"}, "The --file value can't be read: Is a directory", true},
        Refused{"FlagWithValue", {"--hex=yes"}, "The --hex option takes no value", false},
        Refused{"FamilyFlagWithValue", {"--ipv6=1"}, "The --ipv6 option takes no value", false},
        Refused{"SourceIsAName", {"--source", "localhost"}, "The --source value is not an IPv4 or IPv6 address", false},
        Refused{"SourceOutOfRange",
                {"--source", "198.51.100.256"},
                "The --source value is not an IPv4 or IPv6 address",
                false},
        Refused{"SourceShort", {"--source", "127.1"}, "The --source value is not an IPv4 or IPv6 address", false},
        Refused{"SourceBadIpv6",
                {"--source", "2001:db8::1::2"},
                "The --source value is not an IPv4 or IPv6 address",
                false},
        Refused{"SourcePortZero",
                {"--source-port", "0"},
                "The --source-port value is not a whole number from 1 to 65535",
                false},
        Refused{"SourcePortTooLarge",
                {"--source-port", "65536"},
                "The --source-port value is not a whole number from 1 to 65535",
                false},
        Refused{"TtlZero", {"--ttl", "0"}, "The --ttl value is not a whole number from 1 to 255", false},
        Refused{"TtlTooLarge", {"--ttl", "256"}, "The --ttl value is not a whole number from 1 to 255", false},
        Refused{"TtlSigned", {"--ttl", "+5"}, "The --ttl value is not a whole number from 1 to 255", false},
        Refused{"SizeTooLarge", {"--size", "32001"}, "The --size value is not a whole number from 0 to 32000", false},
        Refused{"SizeEmpty", {"--size="}, "The --size value is not a whole number from 0 to 32000", false},
        Refused{"UnknownInterface",
                {"--interface", "korrapin-none"},
                "The --interface value names no interface of this machine",
                false},
        Refused{"UnknownInterfaceNumber",
                {"--interface", "4000000000"},
                "The --interface value names no interface of this machine",
                false},
        Refused{"FirstFaultInOrder",
                {"--data", "\\q", "--file", Missing()},
                "The --data value has a bad escape at character 1",
                false},
        Refused{"BeforeTheUsageError", {"--data", "\\q"}, "The --data value has a bad escape at character 1", false}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A type of service that is no number of 0 to 255 and no class's name is
// refused; on Windows, which sets none for a program without privileges,
// the option itself is.
TEST(Refused, TypeOfService)
{
    for (const char* value : {"256", "-1", "0x", "0x100", "0xg", "af44", "cs8", "EF1", "", "ef", "0xb8"}) {
        bool good = std::string(value) == "ef" || std::string(value) == "0xb8";
        if (good && !OnWindows())
            continue;
        Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7", "--tos", value}, "y\n");
        std::string line = OnWindows()
                               ? "The --tos option is refused here: Windows sets no type of service for a program "
                                 "without privileges"
                               : "The --tos value is not a number from 0 to 255 (or 0x0 to 0xff) or a class (ef, "
                                 "af11 to af43, cs0 to cs7, lowdelay, throughput, reliability)";
        EXPECT_EQ(outcome.out, Eol(StartBanner)) << value;
        EXPECT_EQ(outcome.err, Eol("Korrapin: " + line + ". Program Aborting\n")) << value;
        EXPECT_EQ(outcome.status, 1);
    }
}

// An option that needs a value and stands last has none.
TEST(Refused, LastOptionWithoutItsValue)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7", "--file"}, "y\n");
    EXPECT_EQ(outcome.out, Eol(StartBanner));
    EXPECT_EQ(outcome.err, Eol("Korrapin: The --file option needs a value. Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

// The help and the version print only themselves, wherever they stand, even
// beside a refused value, and end with status 0.
TEST(Information, HelpAndVersionPrintOnlyThemselves)
{
    Outcome version = RunProgram({"-i", "127.0.0.1", "--version", "-p", "7"}, "y\n");
    EXPECT_EQ(version.out, Eol("korrapin 1.6.0\n"));
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
    for (const Args& args : {Args{"--help"}, Args{"--data", "\\q", "--help"}, Args{"-p", "0", "--help", "--version"}}) {
        Outcome help = RunProgram(args, "y\n");
        EXPECT_EQ(help.out.rfind(Eol("Usage: korrapin -i ADDRESS -p PORT [OPTION]...\n"), 0), 0u) << help.out;
        for (const char* line : {"  -i ADDRESS ", "  -p PORT ", "  --data TEXT ", "  --file PATH ", "  --hex ",
                                 "  --help ", "  --version "})
            EXPECT_NE(help.out.find(Eol("\n") + line), std::string::npos) << line;
        EXPECT_EQ(help.out.find("STARTING"), std::string::npos);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
}

} // namespace
