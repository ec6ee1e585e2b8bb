// The endpoint: the port text, the destination address and the socket.
#include <gtest/gtest.h>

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
    EXPECT_NE(outcome.out.find(Eol("Server socket info: family=2 port=" + std::to_string(peer.Port()) +
                                   " addr=127.0.0.1\n")),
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
        EXPECT_NE(outcome.out.find("Server socket info: family=2 port=" + port + " addr=127.0.3.4\n"), std::string::npos);
        EXPECT_NE(outcome.out.find("Korrapin: Received 4 bytes from 127.0.3.4 - Port " + port + "...\n"),
                  std::string::npos);
        EXPECT_EQ(outcome.status, 0);
    });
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
    testing::Values(
        Fault{"socket", std::string(StartBanner) + "Korrapin: Error on socket call. Error is 10024. Program Aborting\n\n"},
        Fault{"broadcast", Opened + "Korrapin: Error on setsockopt(BROADCAST) call. Error is 10013 : WSAEACCES: "
                                    "Permission denied for this access to the socket. Program Aborting\n\n"},
        Fault{"dontroute", Opened + "Execute SETSOCKOPT to disallow packet routing\n" +
                               "Korrapin: Error on setsockopt(DONTROUTE) call. Error is 10013 : WSAEACCES: "
                               "Permission denied for this access to the socket. Program Aborting\n\n"}));

} // namespace
