// The LAN's small services and the game servers' queries: each against the
// real server from Debian's packages where there is one (xinetd's internal
// daytime and chargen, murmurd, the OpenArena server), in the server
// namespace of a routed network of the case's own, with a configuration
// and state of the case's own; else against a responder written here from
// the protocol's public description, which answers only a correct request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

const char* const ServerAddress = "198.51.100.2";

// The server's address, as the capture's datagrams carry it.
const unsigned char ServerBytes[4] = {198, 51, 100, 2};

// What a run gave: its transcript, the same run with --json, and the first
// request and reply that the capture at the server's side saw.
struct Asked {
    std::string skipped; // why the case can't run here, or ""
    Outcome outcome, json;
    std::string request, reply;
    bool requested = false, replied = false;
    std::string log;
};

bool Installed(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts the server of the command in the server namespace of a routed
// network of its own, waits until it listens on the port, and asks it from
// the client namespace with the options and --hex while its link is
// captured; then once more with --json.
Asked AskServer(const std::string& name, const std::string& tool, int port, Args (*command)(const std::string& dir),
                const Args& options, const char* ready = nullptr)
{
    Asked asked;
    for (const std::string& needed : {std::string("tcpdump"), tool})
        if (!Installed(needed)) {
            asked.skipped = needed + " is not installed";
            return asked;
        }
    std::string dir = CaseFolder("games", name);
    Args line = command(dir);
    RoutedNetwork network(ROUTED_NETWORK, "games");
    if (!network.Up()) {
        asked.skipped = "this process may not make network namespaces (ip netns add failed)";
        return asked;
    }
    std::string netns = network.Server();
    Daemon server(netns, line, dir + "server.log");
    if (!WaitUntil(
            [&] {
                return BoundInNamespace(netns, port) &&
                       (ready == nullptr || FileText(dir + "server.log").find(ready) != std::string::npos);
            },
            Seconds(30))) {
        ADD_FAILURE() << name << " does not listen on port " << port << "\n" << FileText(dir + "server.log");
        return asked;
    }
    LinkCapture capture(netns, dir + "capture");
    EXPECT_TRUE(capture.Listening());
    Args args = {"-i", ServerAddress};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--hex");
    Program program(args, Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    asked.outcome = program.Finish(Seconds(20));
    usleep(200000);
    capture.Stop();
    args.push_back("--json");
    Program json(args, Launch{"", -1, false, network.Client()});
    json.Write("y\nn\n");
    asked.json = json.Finish(Seconds(20));
    for (const CapturedDatagram& payload : CapturedDatagrams(dir + "capture", ServerBytes)) {
        if (!payload.from_server && !asked.requested)
            asked.request = payload.bytes, asked.requested = true;
        else if (payload.from_server && asked.requested && !asked.replied)
            asked.reply = payload.bytes, asked.replied = true;
    }
    asked.log = FileText(dir + "server.log");
    return asked;
}

std::string UpToZero(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// The transcript's dumps hold the request and the reply that the capture saw.
void ExpectDumpsOfTheWire(const Asked& asked)
{
    const std::string& out = asked.outcome.out;
    ASSERT_TRUE(asked.requested) << "the capture saw no request\n" << out;
    ASSERT_TRUE(asked.replied) << "the capture saw no reply\n" << out << asked.log;
    EXPECT_NE(out.find(Eol("Korrapin: Message Sent: " + UpToZero(asked.request) + "\n\n" + HexdumpOf(asked.request))),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(Eol("Korrapin: Message Received: " + UpToZero(asked.reply) + "\n\n" + HexdumpOf(asked.reply))),
              std::string::npos)
        << out << "\nthe capture's reply:\n"
        << HexdumpOf(asked.reply);
}

// xinetd with its internal daytime and chargen services, the datagram forms, on the server's address.
Args Xinetd(const std::string& dir)
{
    std::ofstream conf(dir + "xinetd.conf");
    conf << "defaults\n{\n}\n";
    for (const char* service : {"daytime", "chargen"})
        conf << "service " << service << "\n{\n    type = INTERNAL\n    id = " << service
             << "-dgram\n    socket_type = dgram\n    protocol = udp\n    user = root\n    wait = yes\n"
                "    bind = 198.51.100.2\n}\n";
    return {"xinetd", "-dontfork", "-f", dir + "xinetd.conf", "-pidfile", dir + "xinetd.pid"};
}

// murmurd with a database, a limit of users and a bandwidth of the case's own, as root (its state is the case's).
Args Murmurd(const std::string& dir)
{
    std::ofstream(dir + "murmur.ini") << "database=" << dir
                                      << "murmur.sqlite\nhost=198.51.100.2\nport=64738\n"
                                         "users=42\nbandwidth=54321\nuname=root\nlogfile=\npidfile="
                                      << dir << "murmur.pid\nregisterName=Korrapin test server\n";
    std::remove((dir + "murmur.sqlite").c_str());
    return {"murmurd", "-fg", "-ini", dir + "murmur.ini"};
}

// OpenArena's dedicated server on its first map, with a name, a limit of
// players and a bot of the case's own, its home under the case's folder; no
// master server, so that nothing is looked up.
Args Openarena(const std::string& dir)
{
    mkdir((dir + "openarena").c_str(), 0755);
    return {"/usr/lib/ioquake3/ioq3ded",
            "+set",
            "com_basegame",
            "baseoa",
            "+set",
            "fs_basepath",
            "/usr/lib/openarena-server",
            "+set",
            "fs_homepath",
            dir + "openarena",
            "+set",
            "com_legacyprotocol",
            "71",
            "+set",
            "com_protocol",
            "71",
            "+set",
            "dedicated",
            "1",
            "+set",
            "net_ip",
            "198.51.100.2",
            "+set",
            "net_port",
            "27960",
            "+set",
            "sv_master1",
            "",
            "+set",
            "sv_master2",
            "",
            "+set",
            "sv_master3",
            "",
            "+set",
            "sv_hostname",
            "Korrapin ^1arena",
            "+set",
            "sv_maxclients",
            "12",
            "+set",
            "bot_enable",
            "1",
            "+map",
            "oa_dm1",
            "+addbot",
            "Sarge",
            "1"};
}

struct Real {
    const char* name;
    const char* tool;
    int port;
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines; // lines of the description, whole or as a line's start
    const char* changing;           // the JSON keys whose values change from one request to the next
    const char* ready = nullptr;    // a line of the server's log that says it is ready, beyond its listening
};

class GameServerTest : public testing::TestWithParam<Real> {};

// Each real server asked with --probe on its own port: the description
// tells what the server was configured with, the dumps hold the bytes on the
// wire, and the JSON items of the same request stand in the lines.
TEST_P(GameServerTest, DescriptionTellsWhatTheServerHas)
{
    const Real& c = GetParam();
    Asked asked = AskServer(c.name, c.tool, c.port, c.command, {"--probe", c.probe, "--wait", "5"}, c.ready);
    if (!asked.skipped.empty())
        GTEST_SKIP() << asked.skipped;
    ExpectDumpsOfTheWire(asked);
    for (const std::string& line : c.lines) // a line's start, or its end where it begins with a comma
        EXPECT_NE(asked.outcome.out.find(Eol(line[0] == ',' ? line : "\nKorrapin: " + line)), std::string::npos)
            << line << "\n"
            << asked.outcome.out;
    EXPECT_EQ(asked.outcome.status, 0) << asked.outcome.out << asked.log;
    Lines lines = CheckJson(asked.json, asked.outcome.out, c.changing);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("\nreply seq=1 "), std::string::npos) << lines.digest;
    EXPECT_EQ(asked.json.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameServerTest,
    testing::Values(
        // xinetd's date, in its own form, "04 JAN 2027 20:29:04 UTC"
        Real{"XinetdDaytime",
             "xinetd",
             13,
             Xinetd,
             "daytime",
             {"Daytime request: an empty datagram\n", "Daytime reply: \"", "Date 20"},
             "text,time,difference_s"},
        Real{"XinetdChargen",
             "xinetd",
             19,
             Xinetd,
             "chargen",
             {"Chargen request: an empty datagram\n",
              "Chargen reply: 1024 bytes, 14 lines, the character generator's rotating pattern\n"},
             ""},
        Real{"Murmurd",
             "murmurd",
             64738,
             Murmurd,
             "mumble",
             {"Mumble request: ping, ident 0x", "Mumble reply to this request: version 1.3.4, ident 0x",
              ", 0 users of 42, bandwidth 54321 bit/s\n"},
             "ident"},
        // the status: the server's variables as it was started, and its bot, the colour codes as they come
        Real{"Openarena",
             "/usr/lib/ioquake3/ioq3ded",
             27960,
             Openarena,
             "quake3",
             {"Quake III request: getstatus, challenge ", "Quake III reply to this request: statusResponse, 1 player\n",
              "sv_hostname=Korrapin ^1arena\n", "sv_maxclients=12\n", "mapname=oa_dm1\n", "gamename=baseoa\n",
              "Player \"Sarge\": score 0, ping 0\n", "challenge="},
             "value,ping,score",
             "Sarge^7 entered the game"},
        Real{"OpenarenaInfo",
             "/usr/lib/ioquake3/ioq3ded",
             27960,
             Openarena,
             "quake3:info",
             {"Quake III request: getinfo, challenge ", "Quake III reply to this request: infoResponse\n",
              "hostname=Korrapin ^1arena\n", "sv_maxclients=12\n", "mapname=oa_dm1\n"},
             "value",
             "Sarge^7 entered the game"}),
    [](const testing::TestParamInfo<Real>& info) { return std::string(info.param.name); });

// A responder on loopback: given the request (and the count of those
// before it), the reply, or "" to stay silent.
using Answerer = std::function<std::string(const std::string& request, int count)>;

struct Answered {
    Outcome outcome, json;
    std::vector<std::string> requests;
};

// The program asks the responder with the options (after the destination
// and its port) and --wait 2, then again with --json.
Answered AskResponder(const Answerer& answer, const Args& options)
{
    Answered answered;
    Responding responder([&](int n, const std::string& request) {
        std::string reply = answer(request, n);
        return reply.empty() ? std::vector<Answer>{} : std::vector<Answer>{{Seconds(0), reply}};
    });
    Args args = {"-i", "127.0.0.1", "-p", Text(responder.Port()), "--wait", "2"};
    args.insert(args.end(), options.begin(), options.end());
    answered.outcome = RunProgram(args, "y\nn\n", Seconds(20));
    args.push_back("--json");
    answered.json = RunProgram(args, "y\nn\n", Seconds(20));
    answered.requests = responder.Received();
    return answered;
}

struct Responded {
    const char* name;
    const char* probe;
    Answerer answer;
    std::vector<std::string> lines; // the description's lines, each whole
    const char* changing = "";      // the JSON keys whose values change from one request to the next
    Args options = {};
};

class GameResponderTest : public testing::TestWithParam<Responded> {};

// Each service against a responder of its protocol, which answers only the
// request that the protocol describes: the description's lines, whole, and
// the JSON items of the same exchange among them.
TEST_P(GameResponderTest, DescriptionTellsWhatTheResponderSaid)
{
    const Responded& c = GetParam();
    Args options = {"--probe", c.probe};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Answered answered = AskResponder(c.answer, options);
    const std::string& out = answered.outcome.out;
    ASSERT_FALSE(answered.requests.empty()) << out;
    for (const std::string& line : c.lines) // whole, or its start where it ends with a blank
        EXPECT_NE(out.find(Eol("Korrapin: " + line + (line.back() == ' ' ? "" : "\n"))), std::string::npos)
            << line << "\n"
            << out;
    EXPECT_EQ(out.find("Not a"), std::string::npos) << out;
    EXPECT_EQ(answered.outcome.status, 0) << out;
    Lines lines = CheckJson(answered.json, out, c.changing);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("\nreply seq=1 "), std::string::npos) << lines.digest;
}

// Quote of the day (RFC 865): any datagram is answered with the quote.
std::string Quote(const std::string&, int)
{
    return "\"Measure twice, cut once.\"\r\n  -- a carpenter\r\n";
}

// The bytes of the values, each 0 to 255.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

const std::string RaknetMagic = Bytes(
    {0x00, 0xff, 0xff, 0x00, 0xfe, 0xfe, 0xfe, 0xfe, 0xfd, 0xfd, 0xfd, 0xfd, 0x12, 0x34, 0x56, 0x78});
const std::string BedrockId = "MCPE;Korrapin world;390;1.14.60;3;10;13253860892328930865;Bedrock level;Survival;1;"
                              "19132;19133;";

// A Bedrock server's Unconnected Pong (RakNet), to an Unconnected Ping alone:
// 0x01, the time, the magic and the client's GUID. The time echoed moved by
// the shift, for a pong to another ping.
std::string BedrockPong(const std::string& ping, int shift)
{
    if (ping.size() != 33 || ping[0] != 1 || ping.substr(9, 16) != RaknetMagic)
        return "";
    std::string time = ping.substr(1, 8);
    time[7] = static_cast<char>(time[7] + shift);
    return "\x1c" + time + Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}) + RaknetMagic +
           Bytes({0, static_cast<int>(BedrockId.size())}) + BedrockId;
}

const std::string A2sQuery = std::string("\xff\xff\xff\xffTSource Engine Query", 25);
const std::string A2sChallenge = Bytes({0x4b, 0x52, 0x50, 0x4e});

// A Source server that asks for a challenge: the query alone gets the
// challenge, the query with it the info, with every piece of the extra data
// but SourceTV's.
std::string SourceServer(const std::string& query, int)
{
    if (query == A2sQuery)
        return Bytes({0xff, 0xff, 0xff, 0xff, 0x41}) + A2sChallenge;
    if (query != A2sQuery + A2sChallenge)
        return "";
    return Bytes({0xff, 0xff, 0xff, 0xff, 0x49, 17}) + std::string("Korrapin test server\0de_dust2\0cstrike\0", 38) +
           std::string("Counter-Strike: Source\0", 23) + Bytes({0xf0, 0, 3, 24, 1, 'd', 'l', 0, 1}) +
           std::string("1.0.0.71\0", 9) + Bytes({0xb1, 0x87, 0x69, 0, 0, 0, 0, 0, 0, 0x40, 0x01}) +
           std::string("korrapin,test\0", 14) + Bytes({0xf0, 0, 0, 0, 0, 0, 0, 0});
}

// A Ubiquiti device's answer to the version 1 discovery request alone.
std::string UbiquitiDevice(const std::string& request, int)
{
    if (request != Bytes({1, 0, 0, 0}))
        return "";
    auto tlv = [](int type, const std::string& value) {
        return Bytes({type, 0, static_cast<int>(value.size())}) + value;
    };
    std::string tlvs = tlv(2, Bytes({0x24, 0xa4, 0x3c, 1, 2, 3, 192, 0, 2, 20})) +
                       tlv(1, Bytes({0x24, 0xa4, 0x3c, 1, 2, 3})) + tlv(10, Bytes({0, 1, 0xe2, 0x40})) +
                       tlv(11, "korrapin-ap") + tlv(12, "NSM5") + tlv(3, "XM.ar7240.v5.6.3.28591.151130.1749") +
                       tlv(13, "korrapin-net") + tlv(14, Bytes({2})) + tlv(16, Bytes({0xe0, 0x12})) +
                       tlv(99, Bytes({0xab, 0xcd}));
    return Bytes({1, 0, 0, static_cast<int>(tlvs.size())}) + tlvs;
}

const std::vector<Responded>& Responders()
{
    static const std::vector<Responded> cases = {
        Responded{"Qotd",
                  "qotd",
                  Quote,
                  {"QOTD request: an empty datagram", "QOTD reply: 46 bytes", "\"Measure twice, cut once.\"",
                   "  -- a carpenter"}},
        // a daytime server of RFC 867's own example form, its zone by name and so not read
        Responded{"DaytimeOfTheRfcsForm",
                  "daytime",
                  [](const std::string&, int) { return std::string("Tuesday, February 22, 1982 17:37:43-PST\r\n"); },
                  {"Daytime reply: \"Tuesday, February 22, 1982 17:37:43-PST\""}},
        // the form of ctime(), in the server's own zone, which it does not name
        Responded{"DaytimeOfCtime",
                  "daytime",
                  [](const std::string&, int) { return std::string("Mon Jan  4 20:29:04 2027\n"); },
                  {"Daytime reply: \"Mon Jan  4 20:29:04 2027\"", "Date 2027-01-04 20:29:04, its zone not named"}},
        Responded{"DaytimeOfIso",
                  "daytime",
                  [](const std::string&, int) { return std::string("2027-01-04T21:29:04+01:00\r\n"); },
                  {"Daytime reply: \"2027-01-04T21:29:04+01:00\""},
                  "difference_s"},
        // a text of no date is shown, and no date is made of it
        Responded{"DaytimeOfNoDate",
                  "daytime",
                  [](const std::string&, int) { return std::string("It is tea time\x07\r\n"); },
                  {"Daytime reply: \"It is tea time\\x07\""}},
        Responded{"BedrockServer",
                  "raknet",
                  [](const std::string& ping, int) { return BedrockPong(ping, 0); },
                  {"RakNet reply to this request: Unconnected Pong, time ", "Server ID \"" + BedrockId + "\"",
                   "Edition MCPE, MOTD \"Korrapin world\", protocol 390, version 1.14.60",
                   "Players 3 of 10, server ID 13253860892328930865",
                   "Level \"Bedrock level\", game mode Survival (1), port 19132, IPv6 port 19133"},
                  "time"},
        Responded{"SourceServerWithAChallenge",
                  "a2s",
                  SourceServer,
                  {"A2S request: A2S_INFO", "A2S reply: challenge 0x4b52504e: the query goes again with it",
                   "A2S reply: A2S_INFO, protocol 17, name \"Korrapin test server\"",
                   "Map \"de_dust2\", folder \"cstrike\", game \"Counter-Strike: Source\", app ID 240",
                   "Players 3 of 24, bots 1, dedicated server on Linux, public, VAC secured", "Version \"1.0.0.71\"",
                   "Port 27015", "Steam ID 90071992547409920", "Keywords \"korrapin,test\"", "Game ID 240"},
                  "",
                  {"--all"}},
        Responded{"UbiquitiDevice",
                  "ubiquiti",
                  UbiquitiDevice,
                  {"Ubiquiti request: version 1 discovery request",
                   "Ubiquiti reply: version 1, command 0, 116 bytes of TLVs",
                   "MAC and IP address 24:a4:3c:01:02:03, IP address 192.0.2.20", "MAC address 24:a4:3c:01:02:03",
                   "Uptime 123456 s (1 days, 10:17:36)", "Host name \"korrapin-ap\"", "Platform \"NSM5\"",
                   "Firmware \"XM.ar7240.v5.6.3.28591.151130.1749\"", "ESSID \"korrapin-net\"", "WLAN mode 2",
                   "System ID 0xe012", "TLV 99, 2 bytes: AB CD"}},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameResponderTest, testing::ValuesIn(Responders()),
                         [](const testing::TestParamInfo<Responded>& info) { return std::string(info.param.name); });

// A Mumble server's answer (version 1.4.0, 5 users of 50, 72000 bit/s) to a
// ping of the ident moved by the shift.
std::string MumbleAnswer(const std::string& ping, int shift)
{
    if (ping.size() != 12 || ping.substr(0, 4) != std::string(4, '\0'))
        return "";
    std::string ident = ping.substr(4);
    ident[7] = static_cast<char>(ident[7] + shift);
    return Bytes({0, 1, 4, 0}) + ident + Bytes({0, 0, 0, 5, 0, 0, 0, 50, 0, 0x01, 0x19, 0x40});
}

// A Quake III server's status, to a getstatus of a challenge alone, with
// the challenge given or the request's.
std::string QuakeStatus(const std::string& request, const std::string& challenge)
{
    const std::string command = "\xff\xff\xff\xffgetstatus ";
    if (request.compare(0, command.size(), command) != 0 || request.size() != command.size() + 9 ||
        request.back() != '\0')
        return "";
    return "\xff\xff\xff\xffstatusResponse\n\\sv_hostname\\arena\\challenge\\" +
           (challenge.empty() ? request.substr(command.size(), 8) : challenge) + "\n3 48 \"^1Red\"\n";
}

struct Matched {
    const char* name;
    const char* probe;
    Answerer answer;
    const char* start; // the reply's line begins so
};

class GameMatchingTest : public testing::TestWithParam<Matched> {};

// A reply whose identifier is the request's is its answer; one of another
// identifier answers another request, and says so.
TEST_P(GameMatchingTest, TheIdentifierTellsWhoseReplyItIs)
{
    const Matched& c = GetParam();
    Answered answered = AskResponder(c.answer, {"--probe", c.probe});
    EXPECT_NE(answered.outcome.out.find(Eol(std::string("Korrapin: ") + c.start)), std::string::npos)
        << answered.outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameMatchingTest,
    testing::Values(
        Matched{"MumbleThis", "mumble", [](const std::string& ping, int) { return MumbleAnswer(ping, 0); },
                "Mumble reply to this request: version 1.4.0, ident 0x"},
        Matched{"MumbleOther", "mumble", [](const std::string& ping, int) { return MumbleAnswer(ping, 1); },
                "Mumble reply to another request: version 1.4.0, ident 0x"},
        Matched{"RaknetOther", "raknet", [](const std::string& ping, int) { return BedrockPong(ping, 1); },
                "RakNet reply to another request: Unconnected Pong, time "},
        Matched{"Quake3This", "quake3", [](const std::string& request, int) { return QuakeStatus(request, ""); },
                "Quake III reply to this request: statusResponse, 1 player\nKorrapin: sv_hostname=arena\n"
                "Korrapin: challenge="},
        Matched{"Quake3Other", "quake3",
                [](const std::string& request, int) { return QuakeStatus(request, "0000ffff"); },
                "Quake III reply to another request: statusResponse, 1 player\n"},
        // a server too old to echo the challenge: whose answer it is can't be told
        Matched{"Quake3WithoutTheChallenge", "quake3",
                [](const std::string& request, int) {
                    std::string status = QuakeStatus(request, "x");
                    return status.empty() ? status : status.replace(status.find("\\challenge"), 12, "");
                },
                "Quake III reply: statusResponse, 1 player\nKorrapin: sv_hostname=arena\nKorrapin: Player \"^1Red\": "
                "score 3, ping 48\n"}),
    [](const testing::TestParamInfo<Matched>& info) { return std::string(info.param.name); });

// A request as Debian's tshark reads it: the fields that it finds, and no
// malformed packet.
struct Dissected {
    const char* name;
    const char* probe;
    int port;
    const char* fields;      // tshark's, separated by blanks
    const char* expected;    // their values, tab-separated
    const char* decode = ""; // tshark's -d, for a dissector that no port calls by default
};

class GameDissectedTest : public testing::TestWithParam<Dissected> {};

TEST_P(GameDissectedTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    const Dissected& c = GetParam();
    Answered answered = AskResponder([](const std::string&, int) { return std::string(); }, {"--probe", c.probe});
    ASSERT_FALSE(answered.requests.empty());
    std::string base = testing::TempDir() + "korrapin-games-" + c.name;
    std::string read = DissectedFields(answered.requests[0], c.port, Words(c.fields), base, c.decode);
    EXPECT_EQ(read, std::string(c.expected) + "\t\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, GameDissectedTest,
                         testing::Values(Dissected{"Raknet", "raknet", 19132, "raknet.offline.message.id", "0x01"},
                                         Dissected{"Quake3", "quake3", 27960,
                                                   "quake3.connectionless.marker quake3.connectionless.command",
                                                   "0xffffffff\tRequest Status"},
                                         Dissected{"Ubiquiti", "ubiquiti", 10001, "ubdp.version ubdp.command", "1\t0",
                                                   "-d udp.port==10001,ubdp"}),
                         [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

// A Quake III query is status or info; anything else is refused before a send.
TEST(Quake3, AnotherQueryIsRefused)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "--probe", "quake3:players"}, "y\n");
    EXPECT_EQ(outcome.err, Eol("Korrapin: The --probe value has a Quake III query that is neither status nor info. "
                               "Program Aborting\n"));
    EXPECT_EQ(outcome.status, 1);
}

// The date read from a daytime text in each common form becomes the UTC
// time shown, whatever zone the text gives; a text without its zone is
// shown as the server's own time.
TEST(Daytime, EveryCommonFormGivesTheSameTime)
{
    for (const char* text :
         {"04 JAN 2027 20:29:04 UTC", "Monday, January 4, 2027 20:29:04-UTC", "2027-01-04T21:29:04+01:00",
          "2027-01-04 15:29:04 -0500", "Mon, 04 Jan 27 20:29:04 GMT", "2027-01-04T20:29:04.25Z"}) {
        Answered answered = AskResponder([&](const std::string&, int) { return std::string(text) + "\r\n"; },
                                         {"--probe", "daytime"});
        EXPECT_NE(answered.outcome.out.find(Eol("Korrapin: Date 2027-01-04 20:29:04 UTC, ")), std::string::npos)
            << text << "\n"
            << answered.outcome.out;
    }
}

} // namespace
