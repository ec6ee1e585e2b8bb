// The LAN's small services and the game servers' queries: each against the
// real server from Debian's packages where there is one (xinetd's internal
// daytime and chargen, murmurd, the OpenArena server), in the server
// namespace of a routed network of the case's own, with a configuration
// and state of the case's own; else against a responder written here from
// the protocol's public description, which answers only a correct request.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

// A server started in a namespace (a path), its output into the log, until
// stopped by its process ID.
class Server {
public:
    Server(const std::string& netns, const Args& command, const std::string& log)
    {
        std::ofstream{log};
        pid_ = fork();
        if (pid_ != 0)
            return;
        int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (ns < 0 || setns(ns, CLONE_NEWNET) < 0 || out < 0)
            _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ~Server() { Stop(); }
    void Stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int pid_ = -1;
};

const char* const ServerAddress = "198.51.100.2";

// The UDP payloads of an Ethernet capture, in their order: whether each came
// from the server's address, and its bytes.
std::vector<std::pair<bool, std::string>> Payloads(const std::string& capture)
{
    std::vector<std::pair<bool, std::string>> payloads;
    std::string file = FileText(capture);
    auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    for (size_t at = 24; at + 16 <= file.size();) {
        unsigned length;
        std::memcpy(&length, file.data() + at + 8, 4);
        size_t packet = at + 16;
        at = packet + length;
        if (at > file.size() || length < 42 || byte(packet + 12) != 0x08 || byte(packet + 13) != 0)
            continue;
        size_t ip = packet + 14, udp = ip + (byte(ip) & 0xF) * 4;
        if (byte(ip + 9) != 17 || udp + 8 > at)
            continue;
        size_t size = (byte(udp + 4) << 8 | byte(udp + 5)) - 8u;
        bool from_server = byte(ip + 12) == 198 && byte(ip + 13) == 51 && byte(ip + 14) == 100 && byte(ip + 15) == 2;
        payloads.emplace_back(from_server, file.substr(udp + 8, size));
    }
    return payloads;
}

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

// Whether something listens on the UDP port of the server's address (or of any address) in the namespace.
bool Listening(const std::string& netns, int port)
{
    char address[32], any[32];
    std::snprintf(address, sizeof address, "026433C6:%04X ", port); // 198.51.100.2 as the host's bytes show it
    std::snprintf(any, sizeof any, "00000000:%04X ", port);
    bool found = false;
    InNamespace(netns, [&] {
        std::string table = FileText("/proc/thread-self/net/udp");
        found = table.find(address) != std::string::npos || table.find(any) != std::string::npos;
    });
    return found;
}

// Starts the server of the command in the server namespace of a routed
// network of its own, waits until it listens on the port, and asks it from
// the client namespace with the options and --hex while its link is
// captured; then once more with --json.
Asked AskServer(const std::string& name, const std::string& tool, int port,
                Args (*command)(const std::string& dir), const Args& options)
{
    Asked asked;
    for (const std::string& needed : {std::string("tcpdump"), tool})
        if (!Installed(needed)) {
            asked.skipped = needed + " is not installed";
            return asked;
        }
    std::string dir = testing::TempDir() + "korrapin-games-" + name + "-";
    Args line = command(dir);
    RoutedNetwork network(ROUTED_NETWORK, "games");
    if (!network.Up()) {
        asked.skipped = "this process may not make network namespaces (ip netns add failed)";
        return asked;
    }
    std::string netns = network.Server();
    Server server(netns, line, dir + "server.log");
    if (!WaitUntil([&] { return Listening(netns, port); }, Seconds(20))) {
        ADD_FAILURE() << name << " does not listen on port " << port << "\n" << FileText(dir + "server.log");
        return asked;
    }
    Server capture(netns, {"tcpdump", "-i", "s0", "-n", "-U", "--immediate-mode", "-w", dir + "capture"},
                   dir + "capture.log");
    EXPECT_TRUE(WaitUntil([&] { return FileText(dir + "capture.log").find("listening on") != std::string::npos; },
                          Seconds(5)));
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
    for (const auto& [from_server, bytes] : Payloads(dir + "capture")) {
        if (!from_server && !asked.requested)
            asked.request = bytes, asked.requested = true;
        else if (from_server && asked.requested && !asked.replied)
            asked.reply = bytes, asked.replied = true;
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
        << out << "\nthe capture's reply:\n" << HexdumpOf(asked.reply);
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

struct Real {
    const char* name;
    const char* tool;
    int port;
    Args (*command)(const std::string& dir);
    const char* probe;
    std::vector<std::string> lines; // lines of the description, whole or as a line's start
    const char* changing;           // the JSON keys whose values change from one request to the next
};

class RealServerTest : public testing::TestWithParam<Real> {};

// Each real server asked with --probe on its own port: the description
// tells what the server was configured with, the dumps hold the bytes on the
// wire, and the JSON items of the same request stand in the lines.
TEST_P(RealServerTest, DescriptionTellsWhatTheServerHas)
{
    const Real& c = GetParam();
    Asked asked = AskServer(c.name, c.tool, c.port, c.command, {"--probe", c.probe, "--wait", "5"});
    if (!asked.skipped.empty())
        GTEST_SKIP() << asked.skipped;
    ExpectDumpsOfTheWire(asked);
    for (const std::string& line : c.lines)
        EXPECT_NE(asked.outcome.out.find(Eol("\nKorrapin: " + line)), std::string::npos)
            << line << "\n" << asked.outcome.out;
    EXPECT_EQ(asked.outcome.status, 0) << asked.outcome.out << asked.log;
    Lines lines = CheckJson(asked.json, asked.outcome.out, c.changing);
    EXPECT_EQ(lines.fault, "");
    EXPECT_NE(lines.digest.find("\nreply seq=1 "), std::string::npos) << lines.digest;
    EXPECT_EQ(asked.json.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealServerTest,
    testing::Values(
        // xinetd's date, in its own form, "04 JAN 2027 20:29:04 UTC"
        Real{"XinetdDaytime", "xinetd", 13, Xinetd, "daytime",
             {"Daytime request: an empty datagram\n", "Daytime reply: \"", "Date 20"}, "text,time,difference_s"},
        Real{"XinetdChargen", "xinetd", 19, Xinetd, "chargen",
             {"Chargen request: an empty datagram\n",
              "Chargen reply: 1024 bytes, 14 lines, the character generator's rotating pattern\n"},
             ""}),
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

class ResponderTest : public testing::TestWithParam<Responded> {};

// Each service against a responder of its protocol, which answers only the
// request that the protocol describes: the description's lines, whole, and
// the JSON items of the same exchange among them.
TEST_P(ResponderTest, DescriptionTellsWhatTheResponderSaid)
{
    const Responded& c = GetParam();
    Args options = {"--probe", c.probe};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Answered answered = AskResponder(c.answer, options);
    const std::string& out = answered.outcome.out;
    ASSERT_FALSE(answered.requests.empty()) << out;
    for (const std::string& line : c.lines)
        EXPECT_NE(out.find(Eol("Korrapin: " + line + "\n")), std::string::npos) << line << "\n" << out;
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

const std::vector<Responded>& Responders()
{
    static const std::vector<Responded> cases = {
        Responded{"Qotd", "qotd", Quote,
                  {"QOTD request: an empty datagram", "QOTD reply: 46 bytes", "\"Measure twice, cut once.\"",
                   "  -- a carpenter"}},
        // a daytime server of RFC 867's own example form, its zone by name and so not read
        Responded{"DaytimeOfTheRfcsForm", "daytime",
                  [](const std::string&, int) { return std::string("Tuesday, February 22, 1982 17:37:43-PST\r\n"); },
                  {"Daytime reply: \"Tuesday, February 22, 1982 17:37:43-PST\""}},
        // the form of ctime(), in the server's own zone, which it does not name
        Responded{"DaytimeOfCtime", "daytime",
                  [](const std::string&, int) { return std::string("Mon Jan  4 20:29:04 2027\n"); },
                  {"Daytime reply: \"Mon Jan  4 20:29:04 2027\"", "Date 2027-01-04 20:29:04, its zone not named"}},
        Responded{"DaytimeOfIso", "daytime",
                  [](const std::string&, int) { return std::string("2027-01-04T21:29:04+01:00\r\n"); },
                  {"Daytime reply: \"2027-01-04T21:29:04+01:00\""}, "difference_s"},
        // a text of no date is shown, and no date is made of it
        Responded{"DaytimeOfNoDate", "daytime",
                  [](const std::string&, int) { return std::string("It is tea time\x07\r\n"); },
                  {"Daytime reply: \"It is tea time\\x07\""}},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponderTest, testing::ValuesIn(Responders()),
                         [](const testing::TestParamInfo<Responded>& info) { return std::string(info.param.name); });

// The date read from a daytime text in each common form becomes the UTC
// time shown, whatever zone the text gives; a text without its zone is
// shown as the server's own time.
TEST(Daytime, EveryCommonFormGivesTheSameTime)
{
    for (const char* text : {"04 JAN 2027 20:29:04 UTC", "Monday, January 4, 2027 20:29:04-UTC",
                             "2027-01-04T21:29:04+01:00", "2027-01-04 15:29:04 -0500", "Mon, 04 Jan 27 20:29:04 GMT",
                             "2027-01-04T20:29:04.25Z"}) {
        Answered answered = AskResponder([&](const std::string&, int) { return std::string(text) + "\r\n"; },
                                         {"--probe", "daytime"});
        EXPECT_NE(answered.outcome.out.find(Eol("Korrapin: Date 2027-01-04 20:29:04 UTC, ")), std::string::npos)
            << text << "\n" << answered.outcome.out;
    }
}

} // namespace
