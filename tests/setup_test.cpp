// The endpoint: the port text, the destination address and the socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "harness.h"

namespace {

std::string Refusal(const std::string& port)
{
    return std::string(StartBanner) + "Korrapin: Invalid IP Port argument. IP Port = " + port +
           ". Program Aborting.\n\n" + StopBanner;
}

class RefusedPortTest : public testing::TestWithParam<std::string> {};

TEST_P(RefusedPortTest, ShowsTheTextUnchangedAndStops)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", GetParam()}, "y\n");
    EXPECT_EQ(outcome.out, Eol(Refusal(GetParam())));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPortTest,
                         testing::Values("0", "-5", "", "abc", "+ 5", "- 5", "0x50", "--5", "2147483648",
                                         "4294967296"));

// A port text that converts to the peer's port, written in another form.
class PortFormTest : public testing::TestWithParam<std::string> {};

// "P" stands for the port, "P+65536" and "P+2^32" for the sums, "(2^32-P)" for the difference.
std::string PortText(const std::string& form, int port)
{
    const std::pair<const char*, long long> values[] = {
        {"P+65536", port + 65536LL}, {"P+2^32", port + 4294967296LL}, {"(2^32-P)", 4294967296LL - port}, {"P", port}};
    std::string text = form;
    for (const auto& [name, value] : values)
        if (size_t at = text.find(name); at != std::string::npos)
            return text.replace(at, std::string(name).size(), std::to_string(value));
    return text;
}

TEST_P(PortFormTest, SendsToThePortItConvertsTo)
{
    Peer peer;
    std::string text = PortText(GetParam(), peer.Port());
    Outcome outcome = RunAnswered({"-i", "127.0.0.1", "-p", text}, "y\nn\n", peer, "ok");
    std::string port = std::to_string(peer.Port());
    EXPECT_NE(outcome.out.find(Eol("Korrapin: Attempting to connect to 127.0.0.1 - Port " + text + "...\n")),
              std::string::npos);
    EXPECT_NE(outcome.out.find(Eol("Server socket info: family=2 port=" + port + " addr=127.0.0.1\n")),
              std::string::npos);
    EXPECT_NE(outcome.out.find(Eol("Sent 28 bytes to 127.0.0.1 - Port " + port + "...\n")), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortFormTest,
                         testing::Values("P", " \t+P", "\n\v\f\rP", "000P", "Pabc", "P 99", "P+65536", "P+2^32",
                                         "-(2^32-P)"));

class AddressFormTest : public testing::TestWithParam<std::string> {};

// A host name and the short dotted forms reach the same loopback address.
TEST_P(AddressFormTest, ResolvesToLoopback)
{
    Peer peer;
    Outcome outcome = RunAnswered({"-i", GetParam(), "-p", std::to_string(peer.Port())}, "y\nn\n", peer, "ok");
    EXPECT_NE(
        outcome.out.find(Eol("Server socket info: family=2 port=" + std::to_string(peer.Port()) + " addr=127.0.0.1\n")),
        std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressFormTest, testing::Values("localhost", "127.1", "127.0.1", "0x7f.1"));

TEST(Destination, UnknownHostStopsBeforeAnySocket)
{
    Outcome outcome = RunProgram({"-i", "no..such.host", "-p", "7"}, "y\n");
    EXPECT_EQ(outcome.out, Eol(HostNotFound()));
    EXPECT_EQ(outcome.status, 1);
}

// The port is checked before the address is looked at.
TEST(Destination, BadPortIsReportedBeforeBadAddress)
{
    Outcome outcome = RunProgram({"-i", "no..such.host", "-p", "0"}, "y\n");
    EXPECT_EQ(outcome.out, Eol(Refusal("0")));
}

// The empty text is the local computer's host name, as gethostname gives it,
// looked up like any other name. On Linux the case makes a network, mount
// and host-name namespace of its own, with a hosts file that maps that name
// to a loopback address, so that nothing leaves it. Wine is asked outside it
// and is only told N.
TEST(Destination, EmptyAddressTextIsTheLocalHost)
{
    if (OnWindows()) {
        Outcome outcome = RunProgram({"-i", "", "-p", "7"}, "n\n");
        EXPECT_EQ(WithoutHandle(outcome.out), Eol(SetUpText("", "7") + FirstPrompt + "\n" + StopBanner));
        EXPECT_EQ(outcome.status, 0);
        return;
    }
    const char* const name = "korrapin-test-host";
    std::string hosts = testing::TempDir() + "korrapin-hosts";
    {
        std::ofstream file(hosts);
        file << "127.0.0.1 localhost\n127.0.3.4 " << name << "\n";
    }
    int status = RunInOwnNamespace(name, hosts, [] {
        Peer peer("127.0.3.4");
        std::string port = Text(peer.Port());
        Program program({"-i", "", "-p", port});
        program.Write("y\nn\n");
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram));
        EXPECT_EQ(datagram.bytes, TestMessage);
        peer.SendTo(datagram.from_port, "here");
        Outcome outcome = program.Finish();
        EXPECT_NE(WithoutHandle(outcome.out).find(SetUpText("", port)), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("Server socket info: family=2 port=" + port + " addr=127.0.3.4\n"),
                  std::string::npos);
        EXPECT_NE(outcome.out.find("Korrapin: Received 4 bytes from 127.0.3.4 - Port " + port + "...\n"),
                  std::string::npos);
        EXPECT_EQ(outcome.status, 0);
    });
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

// The empty text's IPv6 step looks up the host name too: a host whose name
// has only an IPv6 address (on the namespace's loopback) is reached over
// IPv6. Windows looks the empty text up as the local addresses already.
TEST(Destination, EmptyAddressTextReachesAnIpv6OnlyLocalHost)
{
    LINUX_ONLY("the case needs a host name of its own, which Wine's network outside the namespace lacks");
    const char* const name = "korrapin-six-host";
    std::string hosts = testing::TempDir() + "korrapin-hosts-six";
    std::ofstream(hosts) << "127.0.0.1 localhost\n2001:db8::5 " << name << "\n";
    int status = RunInOwnNamespace(name, hosts, [] {
        ASSERT_EQ(std::system("ip -6 addr add 2001:db8::5/128 dev lo nodad"), 0);
        Peer peer("2001:db8::5");
        std::string port = Text(peer.Port());
        Program program({"-i", "", "-p", port});
        program.Write("y\nn\n");
        Datagram datagram;
        ASSERT_TRUE(peer.Receive(datagram)) << program.Finish().out;
        peer.Answer(datagram, "six");
        Outcome outcome = program.Finish();
        EXPECT_EQ(WithoutHandle(outcome.out), SetUpText("", port) +
                                                  Pass(peer.Port(), true, datagram.from_port, "2001:db8::5") +
                                                  Reply(3, peer.Port(), "six", "2001:db8::5") + Stop(false));
        EXPECT_EQ(outcome.status, 0);
    });
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

// A name server's answer to the query: for an IPv6 address (type 28), the
// address; for any other type, no record.
std::string AnswerTo(const std::string& query, const std::string& ipv6_address)
{
    size_t end = 12;
    while (end < query.size() && query[end] != 0)
        end += 1 + static_cast<unsigned char>(query[end]);
    std::string question = query.substr(12, end + 5 - 12);
    bool six = query.size() >= end + 3 && query[end + 1] == 0 && query[end + 2] == 28;
    std::string answer = query.substr(0, 2) + std::string("\x81\x80\0\1\0", 5) + (six ? "\1" : std::string(1, '\0')) +
                         std::string(4, '\0') + question;
    if (six)
        answer += std::string("\xC0\x0C\0\x1C\0\1\0\0\0\x3C\0\x10", 12) + ipv6_address;
    return answer;
}

// A name whose only address, from a name server, is IPv4-mapped goes over
// IPv4, as the same address given as a literal does.
TEST(Destination, LookedUpIpv4MappedAddressGoesOverIpv4)
{
    std::string hosts = testing::TempDir() + "korrapin-hosts-mapped";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    int status = RunInOwnNamespace(
        "korrapin-test-host", hosts,
        [] {
            Peer name_server("127.0.0.1", 53);
            Peer peer("127.0.3.4");
            std::string port = Text(peer.Port());
            Program program({"-i", "mapped.test", "-p", port});
            program.Write("y\nn\n");
            const std::string mapped("\0\0\0\0\0\0\0\0\0\0\xFF\xFF\x7F\0\3\4", 16);
            Datagram datagram;
            auto until = std::chrono::steady_clock::now() + Seconds(10);
            bool arrived = false;
            while (!arrived && std::chrono::steady_clock::now() < until) {
                if (name_server.Receive(datagram, Seconds(0.05)))
                    name_server.Answer(datagram, AnswerTo(datagram.bytes, mapped));
                arrived = peer.Receive(datagram, Seconds(0.05));
            }
            ASSERT_TRUE(arrived) << program.Finish().out;
            EXPECT_EQ(datagram.bytes, TestMessage);
            peer.Answer(datagram, "four");
            Outcome outcome = program.Finish();
            EXPECT_EQ(WithoutHandle(outcome.out),
                      Eol(SetUpText("mapped.test", port) + Pass(peer.Port(), true, datagram.from_port, "127.0.3.4") +
                          Reply(4, peer.Port(), "four", "127.0.3.4") + Stop(false)));
            EXPECT_EQ(outcome.status, 0);
        },
        "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n");
    if (status == NoNamespace)
        GTEST_SKIP() << "this process may not make a network namespace of its own";
    EXPECT_EQ(status, 0);
}

// The handle number is the platform's: a small descriptor on Linux, a handle
// value (a multiple of 4) on Windows.
TEST(Socket, OpenedSocketShowsItsHandleNumber)
{
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7"}, "n\n");
    size_t at = outcome.out.find("Korrapin: Socket # ");
    ASSERT_NE(at, std::string::npos);
    int handle = std::atoi(outcome.out.c_str() + at + 19);
    if (OnWindows())
        EXPECT_TRUE(handle > 0 && handle % 4 == 0) << handle;
    else
        EXPECT_EQ(handle, 3);
}

struct Fault {
    const char* call;
    std::string message;
};

class SetUpFaultTest : public testing::TestWithParam<Fault> {};

// Each set-up failure after the port is checked: its message, then the stop banner.
TEST_P(SetUpFaultTest, ReportsTheErrorAndStops)
{
    NATIVE_ONLY("the failure is made by a library preloaded into the program, which Wine and qemu do not load");
    setenv("LD_PRELOAD", FAULT_SHIM, 1);
    setenv("KORRAPIN_FAULT", GetParam().call, 1);
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", "7"}, "y\n");
    unsetenv("LD_PRELOAD");
    unsetenv("KORRAPIN_FAULT");
    EXPECT_EQ(WithoutHandle(outcome.out), GetParam().message + StopBanner);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
}

const std::string Opened = std::string(StartBanner) + "Korrapin: Socket # N opened ... \n" +
                           "Execute SETSOCKOPT to allow broadcasting\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SetUpFaultTest,
    testing::Values(Fault{"socket", std::string(StartBanner) +
                                        "Korrapin: Error on socket call. Error is 10024. Program Aborting\n\n"},
                    Fault{"broadcast", Opened +
                                           "Korrapin: Error on setsockopt(BROADCAST) call. Error is 10013 : WSAEACCES: "
                                           "Permission denied for this access to the socket. Program Aborting\n\n"},
                    Fault{"dontroute", Opened + "Execute SETSOCKOPT to disallow packet routing\n" +
                                           "Korrapin: Error on setsockopt(DONTROUTE) call. Error is 10013 : WSAEACCES: "
                                           "Permission denied for this access to the socket. Program Aborting\n\n"}));

} // namespace
