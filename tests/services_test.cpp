// Real UDP services from Debian's packages, each with a configuration of the
// case's own, in the server namespace of a routed network of the case's own
// (tests/routed-network): a name server (dnsmasq) and a time server
// (chronyd). Each gets a request built here from its protocol's format, sent
// with --file and shown with --hex; the dumps must hold the bytes that a
// capture at the server's side (tcpdump) saw go each way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

// A program of the machine's, started in the namespace until destroyed.
class Daemon {
public:
    Daemon(const std::string& netns, const Args& command, const std::string& log)
    {
        std::ofstream{log}; // empty from the start, so that no earlier run's lines are read
        pid_ = fork();
        if (pid_ == 0) {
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
    }
    ~Daemon() { Stop(); }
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

// Whether something listens on the UDP port of 198.51.100.2 in the namespace.
bool Listening(const std::string& netns, int port)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "026433C6:%04X ", port); // the address as the host's bytes show it
    bool found = false;
    InNamespace(netns, [&] { found = FileText("/proc/thread-self/net/udp").find(wanted) != std::string::npos; });
    return found;
}

// The UDP payloads to and from the port in an Ethernet capture file, each
// with the port where it comes from it, else 0.
std::vector<std::pair<int, std::string>> Payloads(const std::string& capture, int port)
{
    std::vector<std::pair<int, std::string>> payloads;
    std::string file = FileText(capture);
    auto word = [&](size_t at) {
        unsigned value;
        std::memcpy(&value, file.data() + at, 4);
        return value;
    };
    auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    for (size_t at = 24; at + 16 <= file.size();) {
        size_t length = word(at + 8), packet = at + 16;
        at = packet + length;
        if (at > file.size() || length < 14 + 20 + 8 || byte(packet + 12) != 0x08 || byte(packet + 13) != 0)
            continue;
        size_t udp = packet + 14 + (byte(packet + 14) & 0xF) * 4;
        if (byte(packet + 14 + 9) != 17 || udp + 8 > at)
            continue;
        size_t size = (byte(udp + 4) << 8 | byte(udp + 5)) - 8u;
        payloads.push_back({byte(udp) << 8 | byte(udp + 1), file.substr(udp + 8, size)});
        payloads.back().first = payloads.back().first == port ? port : (byte(udp + 2) << 8 | byte(udp + 3)) == port ? 0 : -1;
    }
    return payloads;
}

std::string UpToZero(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

struct Service {
    const char* name;
    int port;
    std::string request;
    Args (*command)(const std::string& dir); // the server's command line, with its configuration written into dir
};

// A query for the address of probe.test: identifier, recursion desired, one
// question, no additional record (so no EDNS record: the reply stays small).
std::string DnsQuery()
{
    return std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) + "\x05probe\x04test" +
           std::string("\x00\x00\x01\x00\x01", 5);
}

// A client's request: leap indicator 0, version 4, mode 3, every other field zero.
std::string NtpRequest()
{
    return "\x23" + std::string(47, '\0');
}

Args Dnsmasq(const std::string& dir)
{
    std::ofstream(dir + "dnsmasq.conf") << "port=53\nlisten-address=198.51.100.2\nbind-interfaces\nno-resolv\n"
                                           "no-hosts\nno-poll\nuser=root\nhost-record=probe.test,198.51.100.7\n";
    return {"dnsmasq", "--keep-in-foreground", "--conf-file=" + dir + "dnsmasq.conf",
            "--pid-file=" + dir + "dnsmasq.pid"};
}

Args Chronyd(const std::string& dir)
{
    std::ofstream(dir + "chrony.conf") << "local stratum 8\nallow all\nbindaddress 198.51.100.2\nport 123\n"
                                          "cmdport 0\npidfile " << dir << "chronyd.pid\n";
    return {"chronyd", "-f", dir + "chrony.conf", "-d", "-x", "-u", "root"};
}

class ServiceTest : public testing::TestWithParam<Service> {};

TEST_P(ServiceTest, DumpsHoldTheBytesOnTheWire)
{
    const Service& c = GetParam();
    std::string dir = testing::TempDir() + "korrapin-" + c.name + "-";
    Args command = c.command(dir);
    for (const std::string& tool : {std::string("tcpdump"), command[0]})
        if (std::system(("command -v " + tool + " >/dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    RoutedNetwork network;
    if (!network.Up())
        GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    Daemon server(network.Server(), command, dir + "server.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(network.Server(), c.port); }, Seconds(5))) << FileText(dir + "server.log");
    // Everything on the link is captured and the ports are told apart here:
    // a capture filter sees nothing on some machines.
    Daemon capture(network.Server(), {"tcpdump", "-i", "s0", "-n", "-U", "--immediate-mode", "-w", dir + "capture"}, dir + "capture.log");
    ASSERT_TRUE(WaitUntil([&] { return FileText(dir + "capture.log").find("listening on") != std::string::npos; },
                          Seconds(5)));

    std::ofstream(dir + "request", std::ios::binary) << c.request;
    Program program({"-i", "198.51.100.2", "-p", Text(c.port), "--file", dir + "request", "--hex"},
                    Launch{"", -1, false, network.Client()});
    program.Write("y\nn\n");
    Outcome outcome = program.Finish();
    usleep(200000);
    capture.Stop();

    std::string request, reply;
    for (const auto& payload : Payloads(dir + "capture", c.port))
        if (payload.first >= 0)
            (payload.first == c.port ? reply : request) = payload.second;
    EXPECT_EQ(request, c.request);
    ASSERT_FALSE(reply.empty()) << "the capture saw no reply\n" << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Message Sent: " + UpToZero(request) + "\n\n" + HexdumpOf(request))),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Received " + Text(static_cast<int>(reply.size())) +
                                   " bytes from 198.51.100.2 - Port " + Text(c.port) + "...\n" +
                                   "Korrapin: Message Received: " + UpToZero(reply) + "\n\n" + HexdumpOf(reply))),
              std::string::npos)
        << outcome.out << "\nthe capture's reply:\n" << HexdumpOf(reply);
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceTest,
                         testing::Values(Service{"NameServer", 53, DnsQuery(), Dnsmasq},
                                         Service{"TimeServer", 123, NtpRequest(), Chronyd}),
                         [](const testing::TestParamInfo<Service>& info) { return std::string(info.param.name); });

} // namespace
