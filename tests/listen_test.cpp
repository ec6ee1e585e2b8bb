// The receiving end on loopback (--listen, --echo, --data, --reflect) and
// STAMP against a sender and a reflector of the case's own, written from the
// packets' layouts: what each datagram's line says, the replies, the idle
// end, the refusals, the reflections byte for byte, hostile test packets and
// the spread of a series.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/time.h>
#include <thread>

#include "clock_state.h"
#include "harness.h"

namespace {

// A listener of the program's own on a free loopback port, running until
// its count or its wait.
struct Listener {
    explicit Listener(const Args& options, const char* address = "127.0.0.1")
        : port(ClosedPort()), program(Arguments(options, address, port))
    {
        // Ready once its socket is bound: the bound line is out.
        WaitUntil(
            [&] {
                std::string out = program.OutSoFar();
                return out.find("Listening at") != std::string::npos || out.find("\"socket\"") != std::string::npos;
            },
            Seconds(10));
    }
    static Args Arguments(const Args& options, const char* address, int port)
    {
        std::string where = std::strchr(address, ':') != nullptr ? "[" + std::string(address) + "]:"
                                                                 : address + std::string(":");
        Args args = {"--listen", where + Text(port)};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }
    int port;
    Program program;
};

unsigned long long Big(const std::string& bytes, size_t at, int size)
{
    unsigned long long value = 0;
    for (int index = 0; index < size; ++index)
        value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

void PutBig(std::string& bytes, size_t at, unsigned long long value, int size)
{
    for (int index = size - 1; index >= 0; --index, value >>= 8)
        bytes[at + index] = static_cast<char>(value & 0xFF);
}

// An NTP timestamp of now.
unsigned long long NtpNow()
{
    timeval now;
    gettimeofday(&now, nullptr);
    unsigned long long seconds = static_cast<unsigned long long>(now.tv_sec) + 2208988800ULL;
    return seconds << 32 | (static_cast<unsigned long long>(now.tv_usec) << 32) / 1000000;
}

// A Session-Sender test packet as RFC 8762 lays it out, with the TLVs given
// (each: flags, type, value), after the 44-byte base.
struct Tlv {
    int flags, type;
    std::string value;
};

std::string TestPacket(unsigned sequence, unsigned ssid, const std::vector<Tlv>& tlvs = {})
{
    std::string packet(44, '\0');
    PutBig(packet, 0, sequence, 4);
    PutBig(packet, 4, NtpNow(), 8);
    PutBig(packet, 12, 0x0001, 2); // not synchronised, multiplier 1
    PutBig(packet, 14, ssid, 2);
    for (const Tlv& tlv : tlvs) {
        std::string header(4, '\0');
        header[0] = static_cast<char>(tlv.flags);
        header[1] = static_cast<char>(tlv.type);
        PutBig(header, 2, tlv.value.size(), 2);
        packet += header + tlv.value;
    }
    return packet;
}

std::string LocationRequest()
{
    std::string value(4, '\0');
    for (int type : {4, 7}) {
        std::string sub(4, '\0');
        sub[1] = static_cast<char>(type);
        PutBig(sub, 2, 16, 2);
        value += sub + std::string(16, '\0');
    }
    return value;
}

// The datagram's line as a listener shows it on Linux, which tells every
// detail of the arrival.
std::string ArrivalLine(int bytes, int from_port, const std::string& tail)
{
    return "Korrapin: Received " + Text(bytes) + " bytes from 127.0.0.1 - Port " + Text(from_port) + tail;
}

TEST(Listen, ShowsEachDatagramAndEchoesIt)
{
    Listener listener({"--count", "2", "--echo"});
    Peer peer;
    for (const char* text : {"first", "second one"}) {
        peer.SendTo(listener.port, text);
        Datagram echo;
        ASSERT_TRUE(peer.Receive(echo)) << listener.program.OutSoFar();
        EXPECT_EQ(echo.bytes, text);
    }
    Outcome outcome = listener.program.Finish();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Socket bound to 127.0.0.1 - Port " + Text(listener.port) + "\n")),
              std::string::npos);
    std::string tail = OnWindows() ? "" : ", sent to 127.0.0.1 (lo), time to live 64, type of service 0x00 (cs0)";
    if (!OnWindows())
        EXPECT_NE(Arrivals(outcome.out)
                      .find(Arrivals(Eol(ArrivalLine(5, peer.Port(), tail) +
                                         "\nKorrapin: Message Received: first\n\n\n"
                                         "Korrapin: Sent 5 bytes to 127.0.0.1 - Port " +
                                         Text(peer.Port()) + "...\nKorrapin: Message Sent: first\n\n"))),
                  std::string::npos)
            << outcome.out;
    else
        EXPECT_NE(outcome.out.find(ArrivalLine(5, peer.Port(), "")), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("\nKorrapin: 2 datagrams, 15 bytes, from 1 sender, ")), std::string::npos);
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - Eol(StopBanner).size()), Eol(StopBanner));
}

// --data answers with its datagram, numbered by the datagrams that came.
TEST(Listen, AnswersWithTheDataNumbered)
{
    Listener listener({"--count", "2", "--data", "answer \\#"});
    Peer peer;
    for (int n = 1; n <= 2; ++n) {
        peer.SendTo(listener.port, "x");
        Datagram reply;
        ASSERT_TRUE(peer.Receive(reply));
        EXPECT_EQ(reply.bytes, "answer " + Text(n));
    }
    Outcome outcome = listener.program.Finish();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Sent 8 bytes to 127.0.0.1 - Port " + Text(peer.Port()) +
                                   "...\nKorrapin: Message Sent: answer 2\n")),
              std::string::npos)
        << outcome.out;
}

TEST(Listen, TheProgramAsSenderSeesItsTypeOfServiceArrive)
{
    NATIVE_ONLY("Windows sets no type of service, and the arrival's is Linux's to tell");
    Listener listener({"--count", "1", "--echo"});
    Outcome client = RunProgram({"-i", "127.0.0.1", "-p", Text(listener.port), "--tos", "ef", "--ttl", "9",
                                 "--source-port", Text(ClosedPort())},
                                "y\nn\n");
    Outcome outcome = listener.program.Finish();
    EXPECT_NE(
        Arrivals(outcome.out).find(Arrivals(", sent to 127.0.0.1 (lo), time to live 9, type of service 0xb8 (ef)\n")),
        std::string::npos)
        << outcome.out;
    EXPECT_NE(client.out.find("Korrapin: Message Received: " + TestMessage), std::string::npos) << client.out;
}

TEST(Listen, EndsAfterItsWaitWithNone)
{
    Listener listener({"--wait", "0.2"});
    Outcome outcome = listener.program.Finish();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Waiting at most 0.2 s for each datagram\n")), std::string::npos);
    EXPECT_NE(outcome.out.find(Eol("\nKorrapin: No datagram within 0.2 s\n\nKorrapin: 0 datagrams, 0 bytes, from 0 "
                                   "senders, 0.000 s\n") +
                               Eol(StopBanner)),
              std::string::npos)
        << outcome.out;
}

TEST(Listen, Ipv6Wildcard)
{
    if (!HaveIpv6())
        GTEST_SKIP() << "no IPv6 here";
    Listener listener({"--count", "1", "--echo"}, "::");
    std::string text = "over six";
    Outcome client = RunProgram({"-i", "::1", "-p", Text(listener.port), "--data", text}, "y\nn\n");
    Outcome outcome = listener.program.Finish();
    EXPECT_NE(outcome.out.find("Korrapin: Socket bound to :: - Port " + Text(listener.port)), std::string::npos);
    EXPECT_NE(outcome.out.find("bytes from ::1 - Port "), std::string::npos) << outcome.out;
    if (!OnWindows())
        EXPECT_NE(Arrivals(outcome.out).find(Arrivals(", sent to ::1 (lo), time to live 64")), std::string::npos)
            << outcome.out;
    EXPECT_NE(client.out.find("Korrapin: Message Received: over six"), std::string::npos) << client.out;
}

// Every line of a listener's run in JSON: the start's kind, each datagram
// with what it carried, each reply as a send, the summary and the end.
TEST(Listen, JsonLines)
{
    Listener listener({"--count", "2", "--echo", "--json"});
    Peer peer;
    for (int n = 0; n < 2; ++n) {
        peer.SendTo(listener.port, "json " + Text(n));
        Datagram echo;
        ASSERT_TRUE(peer.Receive(echo));
    }
    Outcome outcome = listener.program.Finish();
    Lines lines = CheckJson(outcome);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(outcome.out.find("\"kind\":\"listen\""), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("{\"type\":\"datagram\""), std::string::npos);
    EXPECT_NE(outcome.out.find("\"text\":\"json 1\""), std::string::npos);
    EXPECT_NE(outcome.out.find("\"datagrams\":2,\"bytes\":12,\"senders\":1,\"replies_sent\":2"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\"reason\":\"count\""), std::string::npos);
    Listener idle({"--wait", "0.1", "--json"});
    Outcome ended = idle.program.Finish();
    EXPECT_EQ(CheckJson(ended).fault, "");
    EXPECT_NE(ended.out.find("\"status\":1,\"reason\":\"wait\""), std::string::npos) << ended.out;
}

struct Refusal {
    const char* name;
    Args args;
    std::string line;
};

class ListenRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ListenRefusalTest, IsRefusedBeforeAnySocket)
{
    const Refusal& c = GetParam();
    Outcome outcome = RunProgram(c.args, "");
    EXPECT_EQ(outcome.out, Eol(StartBanner));
    EXPECT_EQ(outcome.err, Eol("Korrapin: " + c.line + ". Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

const char* const BadListen = "The --listen value is not a port from 1 to 65535, an IPv4 address and a port "
                              "(ADDRESS:PORT) or an IPv6 address in brackets and a port ([ADDRESS]:PORT)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenRefusalTest,
    testing::Values(
        Refusal{"ReflectAlone", {"--reflect", "-i", "127.0.0.1", "-p", "862"}, "The --reflect option needs --listen"},
        Refusal{"EchoAlone", {"--echo", "-i", "127.0.0.1", "-p", "7"}, "The --echo option needs --listen"},
        Refusal{
            "GroupAlone", {"--group", "239.1.2.3", "-i", "127.0.0.1", "-p", "7"}, "The --group option needs --listen"},
        Refusal{"WithDestination",
                {"--listen", "5000", "-i", "127.0.0.1"},
                "The --listen option takes the place of -i and -p"},
        Refusal{"WithPort", {"-p", "7", "--listen", "5000"}, "The --listen option takes the place of -i and -p"},
        Refusal{"EchoWithData",
                {"--listen", "5000", "--echo", "--data", "x"},
                "The --echo option can't be given with --data or --file, which give the reply instead"},
        Refusal{"ReflectWithEcho",
                {"--listen", "862", "--reflect", "--echo"},
                "The --reflect option can't be given with --echo, --data or --file"},
        Refusal{"WithProbe", {"--listen", "5000", "--probe", "dns"}, "The --probe option can't be given with --listen"},
        Refusal{"WithSource",
                {"--listen", "5000", "--source", "127.0.0.1"},
                "The --source option can't be given with --listen"},
        Refusal{"GroupNotMulticast",
                {"--listen", "5000", "--group", "198.51.100.7"},
                "The --group value is not an IPv4 or IPv6 multicast group"},
        Refusal{"GroupOfTheOtherFamily",
                {"--listen", "5000", "--group", "ff02::1:3"},
                "The --group value is not of the listener's family"},
        Refusal{"PortZero", {"--listen", "0"}, BadListen}, Refusal{"PortTooLarge", {"--listen", "65536"}, BadListen},
        Refusal{"Ipv6WithoutBrackets", {"--listen", "::1:5000"}, BadListen},
        Refusal{"Ipv4InBrackets", {"--listen", "[127.0.0.1]:5000"}, BadListen},
        Refusal{"NoPortAfterTheAddress", {"--listen", "127.0.0.1:"}, BadListen},
        Refusal{"NameNotAddress", {"--listen", "localhost:5000"}, BadListen}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Korrapin's reflector against a sender of the case's own: each field of
// the reflection where RFC 8762 and 8972 put it, numbered per sender.
TEST(Reflector, AnswersEachTestPacketAsTheLayoutSays)
{
    Listener listener({"--reflect", "--count", "4"});
    Peer one, two;
    std::vector<Tlv> tlvs = {{0, 2, LocationRequest()},
                             {0, 4, std::string("\xb8\0\0\0", 4)},
                             {0, 5, std::string(12, '\0')},
                             {0, 1, std::string(10, 'p')}};
    struct Sent {
        Peer& peer;
        unsigned sequence, reflected;
    };
    for (Sent sent : {Sent{one, 7, 0}, Sent{one, 8, 1}, Sent{two, 3, 0}, Sent{one, 9, 2}}) {
        std::string test = TestPacket(sent.sequence, 0x1234, tlvs);
        sent.peer.SendTo(listener.port, test);
        Datagram reflection;
        ASSERT_TRUE(sent.peer.Receive(reflection)) << listener.program.OutSoFar();
        const std::string& r = reflection.bytes;
        ASSERT_EQ(r.size(), test.size());
        EXPECT_EQ(Big(r, 0, 4), sent.reflected);                  // its own sequence, per sender and session
        EXPECT_EQ(Big(r, 14, 2), 0x1234u);                        // the session, copied
        EXPECT_EQ(r.substr(24, 4), test.substr(0, 4));            // the sender's sequence
        EXPECT_EQ(r.substr(28, 10), test.substr(4, 10));          // its timestamp and error estimate
        EXPECT_EQ(r[40] & 0xFF, OnWindows() ? r[40] & 0xFF : 64); // the time to live as it arrived
        unsigned long long t2 = Big(r, 16, 8), t3 = Big(r, 4, 8), t1 = Big(test, 4, 8);
        EXPECT_LE(t1 >> 32, t2 >> 32);
        EXPECT_LE(t2, t3);
        // Location: the ports and addresses as they arrived, as IPv4 answers.
        EXPECT_EQ(Big(r, 48, 2), static_cast<unsigned>(listener.port));
        EXPECT_EQ(Big(r, 50, 2), static_cast<unsigned>(sent.peer.Port()));
        EXPECT_EQ(r[53] & 0xFF, OnWindows() && r[53] == 4 ? 4 : 5); // Destination IPv4 (where the platform tells it)
        if (!OnWindows())
            EXPECT_EQ(r.substr(56, 4), std::string("\x7f\0\0\x01", 4));
        EXPECT_EQ(r[73] & 0xFF, 8); // Source IPv4
        EXPECT_EQ(r.substr(76, 4), std::string("\x7f\0\0\x01", 4));
        // Class of Service: the DSCP asked stays, the one that arrived (cs0) and the ECN are written.
        unsigned long long cos = Big(r, 96, 4);
        EXPECT_EQ(cos >> 26, 46u);
        EXPECT_EQ(cos >> 20 & 0x3F, 0u);
        // Direct Measurement: the reflector's counts in this session.
        EXPECT_EQ(Big(r, 108, 4), sent.reflected + 1);
        EXPECT_EQ(Big(r, 112, 4), sent.reflected + 1);
        EXPECT_EQ(r.substr(116), test.substr(116)); // the padding as it came
    }
    Outcome outcome = listener.program.Finish();
    EXPECT_NE(outcome.out.find("Korrapin: STAMP test packet: sequence 9, session 0x1234, sent "), std::string::npos)
        << outcome.out;
    EXPECT_NE(
        outcome.out.find(Eol("; TLVs Location, Class of Service, Direct Measurement, Extra Padding; DSCP ef asked; "
                             "reflected as 2\n")),
        std::string::npos)
        << outcome.out;
}

struct Hostile {
    const char* name;
    std::string packet;
    size_t flags_at; // where the flags that the reflector sets stand, or 0: no reflection
    int flags;
    std::string line; // in the listener's output
};

class HostileTestPacketTest : public testing::TestWithParam<Hostile> {};

// What a reflector must not believe: nothing past the datagram is read, an
// unknown TLV comes back with U, one that runs past the end with M and
// nothing after it, a sub-TLV of the wrong length with M.
TEST_P(HostileTestPacketTest, IsAnsweredAsTheRulesSay)
{
    const Hostile& c = GetParam();
    Listener listener({"--reflect", "--count", "1", "--wait", "1"});
    Peer peer;
    peer.SendTo(listener.port, c.packet);
    Datagram reflection;
    bool answered = peer.Receive(reflection, Seconds(c.flags_at == 0 ? 0.5 : 10));
    Outcome outcome = listener.program.Finish();
    EXPECT_NE(outcome.out.find(Eol(c.line)), std::string::npos) << outcome.out;
    if (c.flags_at == 0) {
        EXPECT_FALSE(answered);
        return;
    }
    ASSERT_TRUE(answered);
    ASSERT_EQ(reflection.bytes.size(), c.packet.size());
    EXPECT_EQ(reflection.bytes[c.flags_at] & 0xE0, c.flags);
}

std::string Cut(std::string packet, size_t size)
{
    packet.resize(size);
    return packet;
}

std::string WrongSubLength()
{
    std::string value(4, '\0');
    value += std::string("\0\x04\0\x08", 4) + std::string(8, '\0');
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTestPacketTest,
    testing::Values(
        Hostile{"Short", std::string(43, '\0'), 0, 0,
                "Korrapin: Not a STAMP test packet: 43 bytes, less than the 44 of its base\n"},
        Hostile{"Empty", "", 0, 0, "Korrapin: Not a STAMP test packet: 0 bytes"},
        Hostile{"UnknownTlv", TestPacket(0, 1, {{0, 200, "abcd"}}), 44, 0x80, "; TLVs unknown; reflected as 0"},
        Hostile{"HmacInUnauthenticatedMode", TestPacket(0, 1, {{0, 8, std::string(16, 'h')}}), 44, 0x80,
                "TLVs unknown"},
        Hostile{"TlvPastTheEnd", Cut(TestPacket(0, 1, {{0, 5, std::string(12, '\0')}}), 50), 44, 0x40,
                "TLVs Direct Measurement"},
        Hostile{"TlvHeaderCut", Cut(TestPacket(0, 1, {{0, 5, std::string(12, '\0')}}), 46), 44, 0, "; reflected as 0"},
        Hostile{"SecondPastTheEnd", Cut(TestPacket(0, 1, {{0, 1, "pp"}, {0, 5, std::string(12, '\0')}}), 56), 50, 0x40,
                "TLVs Extra Padding, Direct Measurement"},
        Hostile{"SubTlvOfTheWrongLength", TestPacket(0, 1, {{0, 2, WrongSubLength()}}), 48 + 4, 0x40, "TLVs Location"},
        Hostile{"LocationTooShort", TestPacket(0, 1, {{0, 2, "ab"}}), 44, 0x40, "TLVs Location"},
        Hostile{"SubTlvHeaderCut", TestPacket(0, 1, {{0, 2, std::string(6, '\0')}}), 44, 0x40, "TLVs Location"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A reflector of the case's own, stateless as RFC 8762 allows, answers
// `--probe stamp`: the program's packet has the layout, its sequence counts
// from 0, and the reply's lines give what the reflector put in. The one-way
// delays stand only where both clocks are synchronised: the case's reflector
// says it is or is not, and the program's clock is in each state the case
// can set (natively both, else the machine's own).
TEST(StampProbe, ReadsAReflectionOfTheCasesOwn)
{
    for (bool reflector_synchronised : {true, false})
        for (const std::string& clock : ClockStates()) {
            SCOPED_TRACE(std::string(reflector_synchronised ? "reflector synchronised" : "reflector not synchronised") +
                         ", this clock " + (clock.empty() ? "as it is" : clock));
            ClockState state(clock);
            bool ours = ProgramClockSynchronised();
            Responding responder([reflector_synchronised](int, const std::string& test) {
                std::string reflection = test;
                std::fill(reflection.begin(), reflection.begin() + 44, '\0');
                reflection.replace(0, 4, test.substr(0, 4)); // stateless: its sequence is the sender's
                PutBig(reflection, 4, NtpNow(), 8);
                PutBig(reflection, 12, reflector_synchronised ? 0x8001 : 0x0001, 2); // the S bit as chosen
                reflection.replace(14, 2, test.substr(14, 2));
                PutBig(reflection, 16, NtpNow(), 8);
                reflection.replace(24, 14, test.substr(0, 14));
                reflection[40] = 61;
                return std::vector<Answer>{{Seconds(0), reflection.substr(0, 44)}};
            });
            Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responder.Port()), "--probe", "stamp",
                                          "--count", "3", "--interval", "0", "--ttl", "64"},
                                         "", Seconds(20));
            std::vector<std::string> received = responder.Received();
            ASSERT_EQ(received.size(), 3u) << outcome.out;
            for (unsigned n = 0; n < 3; ++n) {
                const std::string& test = received[n];
                ASSERT_EQ(test.size(), 116u);
                EXPECT_EQ(Big(test, 0, 4), n);                            // from 0
                EXPECT_EQ(test.substr(14, 2), received[0].substr(14, 2)); // one session
                EXPECT_NE(Big(test, 14, 2), 0u);
                EXPECT_EQ(test.substr(16, 28), std::string(28, '\0'));
                EXPECT_EQ(test.substr(44, 4), std::string("\0\x02\0\x2c", 4));  // Location, 44 bytes
                EXPECT_EQ(test.substr(92, 4), std::string("\0\x04\0\x04", 4));  // Class of Service
                EXPECT_EQ(test.substr(100, 4), std::string("\0\x05\0\x0c", 4)); // Direct Measurement
                EXPECT_EQ(Big(test, 104, 4), n + 1);                            // the packets sent so far
            }
            EXPECT_NE(outcome.out.find("Korrapin: STAMP request: sequence 2, session 0x"), std::string::npos)
                << outcome.out;
            EXPECT_NE(
                outcome.out.find("Korrapin: STAMP reply to this request: reflector sequence 2, sender sequence 2, "
                                 "session 0x"),
                std::string::npos);
            EXPECT_NE(
                outcome.out.find(Eol("Korrapin: Hops on the forward path: 3 (time to live 64 sent, 61 arrived)\n")),
                std::string::npos);
            const char* unknown = ours                     ? "the reflector's clock is not"
                                  : reflector_synchronised ? "this clock is not"
                                                           : "neither clock is";
            if (ours && reflector_synchronised)
                EXPECT_NE(outcome.out.find("Korrapin: Forward delay "), std::string::npos) << outcome.out;
            else
                EXPECT_NE(outcome.out.find(
                              Eol(std::string("Korrapin: One-way delays unknown: ") + unknown + " synchronised\n")),
                          std::string::npos)
                    << outcome.out;
            // No TLVs came back: no line of them, and the losses can't be told apart;
            // the delays join the losses' line where both clocks gave them.
            EXPECT_EQ(outcome.out.find("The path changed"), std::string::npos);
            EXPECT_NE(outcome.out.find(Eol(std::string("Korrapin: Forward 0 lost, backward 0 lost") +
                                           (ours && reflector_synchronised ? "; forward delay min/avg/max = " : "\n"))),
                      std::string::npos)
                << outcome.out;
            EXPECT_EQ(outcome.status, 0);
        }
}

// Korrapin against Korrapin: the path on loopback changes nothing; each
// reply's lines and the series' directions.
TEST(StampProbe, AgainstTheProgramsReflector)
{
    Listener listener({"--reflect", "--count", "5", "--quiet"});
    Outcome outcome = RunProgram(
        {"-i", "127.0.0.1", "-p", Text(listener.port), "--probe", "stamp", "--count", "5", "--interval", "0"}, "",
        Seconds(20));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Reflector's counts: 5 received, 5 reflected; 5 sent here\n")),
              std::string::npos)
        << outcome.out;
    if (!OnWindows()) {
        EXPECT_NE(outcome.out.find(Eol("Korrapin: Hops on the forward path: 0 (time to live 64 sent, 64 arrived)\n")),
                  std::string::npos);
        EXPECT_NE(outcome.out.find(Eol("Korrapin: The path changed nothing that STAMP can see\n")), std::string::npos);
    }
    EXPECT_NE(outcome.out.find("Korrapin: Forward 0 lost, backward 0 lost"), std::string::npos);
    Outcome reflector = listener.program.Finish();
    EXPECT_NE(reflector.out.find("Korrapin: 5 datagrams, 580 bytes, from 1 sender, "), std::string::npos)
        << reflector.out;
    EXPECT_EQ(CheckJson(RunProgram({"-i", "127.0.0.1", "-p", Text(ClosedPort()), "--probe", "stamp", "--count", "2",
                                    "--interval", "0", "--wait", "0.1", "--json"},
                                   ""))
                  .fault,
              "");
}

// The spread line against the round trips that the responder imposes: the
// nearest-rank percentiles and the jitter of its delays, the longest run
// of sends it left unanswered.
TEST(Spread, FollowsTheResponderDelays)
{
    std::vector<int> delays = {10, 60, 20, 50, 30, 40, 10, 60, 35, 25, -1, -1, 15, 45, 55, 12};
    Responding responder([&](int n, const std::string&) {
        int delay = delays[static_cast<size_t>(n - 1) % delays.size()];
        return delay < 0 ? std::vector<Answer>{} : std::vector<Answer>{{Seconds(delay / 1000.0), ""}};
    });
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responder.Port()), "--count", Text(delays.size()),
                                  "--interval", "0", "--wait", "0.3", "--quiet"},
                                 "", Seconds(30));
    std::vector<double> trips;
    for (int delay : delays)
        if (delay >= 0)
            trips.push_back(delay);
    std::vector<double> sorted = trips;
    std::sort(sorted.begin(), sorted.end());
    auto rank = [&](int percent) {
        return sorted[static_cast<size_t>(std::ceil(percent / 100.0 * sorted.size())) - 1];
    };
    double jitter = 0;
    for (size_t index = 1; index < trips.size(); ++index)
        jitter += std::fabs(trips[index] - trips[index - 1]);
    jitter /= static_cast<double>(trips.size() - 1);
    size_t at = outcome.out.find("Korrapin: Round trip median/p90/p99 = ");
    ASSERT_NE(at, std::string::npos) << outcome.out;
    double median = 0, p90 = 0, p99 = 0, measured_jitter = 0;
    int longest = 0;
    ASSERT_EQ(std::sscanf(outcome.out.c_str() + at,
                          "Korrapin: Round trip median/p90/p99 = %lf/%lf/%lf ms, jitter %lf ms, "
                          "longest loss %d sends",
                          &median, &p90, &p99, &measured_jitter, &longest),
              5)
        << outcome.out.substr(at);
    // Each measured trip is the delay and the way there and back: a little more.
    double slack = SlowedDown() ? 20 : 5;
    EXPECT_GE(median, rank(50) * 0.99);
    EXPECT_LE(median, rank(50) * 1.01 + slack);
    EXPECT_GE(p90, rank(90) * 0.99);
    EXPECT_LE(p90, rank(90) * 1.01 + slack);
    EXPECT_GE(p99, rank(99) * 0.99);
    EXPECT_LE(p99, rank(99) * 1.01 + slack);
    EXPECT_NEAR(measured_jitter, jitter, slack);
    EXPECT_EQ(longest, 2);
}

// One answer makes no spread; a run of one send makes no line either.
TEST(Spread, LeftOutBelowTwoAnswers)
{
    Responding responder([](int n, const std::string&) {
        return n == 1 ? std::vector<Answer>{{Seconds(0), ""}} : std::vector<Answer>{};
    });
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responder.Port()), "--count", "3", "--interval", "0",
                                  "--wait", "0.1", "--quiet"},
                                 "", Seconds(20));
    EXPECT_NE(outcome.out.find("Korrapin: Round trip min/avg/max/mdev = "), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("median"), std::string::npos);
}

} // namespace
