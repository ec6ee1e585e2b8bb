// The socket layer over POSIX sockets keeps Winsock's behaviour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../src/socket/sockets.h"
#include "../src/socket/way.h"

namespace {

// Checks over real loopback UDP that the socket calls return Winsock's results and error numbers
// where plain POSIX calls would differ. The fixture opens a fresh datagram socket for each of its
// tests, so a pending reset or an assigned port never leaks from one test into the next. Several
// tests send to port 9, expected to be closed, for two effects: the send gives the socket its
// local port, and the refusal queues a reset that a later receive must take before it can see a
// datagram.
sockaddr_in Loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<winsock::u_short>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

int SendTo(SOCKET s, const sockaddr_in& to, const std::string& bytes)
{
    return sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to);
}

// Gives the port, or the negated error number, so one int tells both apart: ports are never
// negative, and an unbound socket yields -WSAEINVAL.
int LocalPort(SOCKET s)
{
    sockaddr_in local;
    int length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -WSAGetLastError();
    EXPECT_EQ(local.sin_family, AF_INET);
    // The port came from a send and not from a bind to one address, so the local address is still
    // the wildcard.
    EXPECT_STREQ(inet_ntoa(local.sin_addr), "0.0.0.0");
    return ntohs(local.sin_port);
}

class LayerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        s = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_NE(s, INVALID_SOCKET);
    }
    void TearDown() override { closesocket(s); }
    // Stays INVALID_SOCKET if SetUp fails early, since TearDown runs even then.
    SOCKET s = INVALID_SOCKET;
};

TEST_F(LayerTest, LocalAddressExistsOnlyAfterTheFirstSend)
{
    EXPECT_EQ(LocalPort(s), -WSAEINVAL);
    // Sending to itself once it has a port: a datagram that fits the buffer.
    ASSERT_EQ(SendTo(s, Loopback(9), "x"), 1);
    int port = LocalPort(s);
    ASSERT_GT(port, 0);
    ASSERT_EQ(SendTo(s, Loopback(port), "abc"), 3);
    char buffer[16];
    sockaddr_in from;
    // Goes in as the room in from and comes out as the size of the address written, 16 for a
    // sockaddr_in.
    int length = sizeof from;
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), -1)
        << "the datagram to the closed port 9 comes back as a reset first";
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // The failed receive used up only the reset; the datagram was still queued behind it.
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(ntohs(from.sin_port), port);
    EXPECT_EQ(length, 16);
}

// The host would hand an earlier datagram's ICMP error to the send; the
// platform keeps it for the receive.
TEST_F(LayerTest, IcmpErrorFailsTheReceiveNeverTheSend)
{
    ASSERT_EQ(SendTo(s, Loopback(9), "first"), 5);
    // The first send's error may already be pending here, yet the full count of 6 must come back.
    EXPECT_EQ(SendTo(s, Loopback(9), "second"), 6);
    char buffer[16];
    sockaddr_in from;
    int length = sizeof from;
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), -1);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

// Each ICMP error fails a receive of its own, in the order they came, with
// the destination of the datagram it concerns in the sender's record and that
// datagram quoted; the errors that a send met are kept, none merged with
// another. The end mark, sent to the socket itself, shows that no error is
// left over.
TEST_F(LayerTest, EachIcmpErrorNamesTheDatagramItConcerns)
{
    struct Sent {
        const char* address;
        int port;
        std::string bytes;
    };
    const Sent sends[] = {
        {"127.0.0.1", 9, "first"}, {"127.0.0.2", 9, "second"}, {"127.0.0.1", 7, std::string(300, 'x')}};
    ASSERT_EQ(SendTo(s, Loopback(9), "probe"), 5); // the port that the end mark comes back to
    char buffer[512];
    sockaddr_in from;
    int length = sizeof from;
    ASSERT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), -1);
    for (const Sent& sent : sends) {
        sockaddr_in to = Loopback(sent.port);
        to.sin_addr.s_addr = inet_addr(sent.address);
        ASSERT_EQ(SendTo(s, to, sent.bytes), static_cast<int>(sent.bytes.size())) << sent.address << " " << sent.port;
    }
    ASSERT_EQ(SendTo(s, Loopback(LocalPort(s)), "end"), 3);
    for (const Sent& sent : sends) {
        SCOPED_TRACE(std::string(sent.address) + " port " + std::to_string(sent.port));
        from = {};
        length = sizeof from;
        EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), -1);
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        EXPECT_EQ(from.sin_family, AF_INET);
        EXPECT_STREQ(inet_ntoa(from.sin_addr), sent.address);
        EXPECT_EQ(ntohs(from.sin_port), sent.port);
        const char* quoted = nullptr;
        int quoted_length = QuotedDatagram(&quoted);
        ASSERT_EQ(quoted_length, static_cast<int>(sent.bytes.size()));
        EXPECT_EQ(std::string(quoted, static_cast<size_t>(quoted_length)), sent.bytes);
    }
    length = sizeof from;
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 3);
    EXPECT_EQ(std::string(buffer, 3), "end");
}

// A POSIX recvfrom would cut the datagram and report 8 bytes as a success; Winsock fails the call
// but still fills the buffer.
TEST_F(LayerTest, DatagramLargerThanTheBufferFailsWithMessageSize)
{
    // Without this send the socket has no port, and LocalPort below would give an error number
    // instead of a destination.
    ASSERT_EQ(SendTo(s, Loopback(9), "x"), 1);
    char buffer[8];
    sockaddr_in from;
    int length = sizeof from;
    recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length); // the reset
    // Ten bytes against a buffer of eight: the first eight arrive and "89" is lost.
    ASSERT_EQ(SendTo(s, Loopback(LocalPort(s)), "0123456789"), 10);
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
}

TEST_F(LayerTest, ErrorNumbersAreWinsocks)
{
    EXPECT_EQ(socket(99, SOCK_DGRAM, 0), INVALID_SOCKET);
    // Each error is read straight after its failing call, before another call can replace it.
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    int on = 1;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&on), 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), 4), 0);
    EXPECT_EQ(SendTo(s, Loopback(0), "x"), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(999)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), 10009);
    EXPECT_STREQ(SocketErrorText(10054), "WSAECONNRESET: The connection was reset by the remote host");
    EXPECT_STREQ(SocketErrorText(12345), "Unknown socket error 12345");
}

TEST(Lookup, AddressesAndNames)
{
    winsock::u_long address = static_cast<winsock::u_long>(inet_addr("127.0.0.1"));
    // The address is in network order, so 127 is the first byte in memory whatever the host's byte
    // order.
    EXPECT_EQ(std::memcmp(&address, "\x7f\0\0\x01", 4), 0);
    // A valid address, but its 32 one bits equal INADDR_NONE, so the result can't be told from a
    // failure.
    EXPECT_EQ(inet_addr("255.255.255.255"), INADDR_NONE);
    EXPECT_EQ(inet_addr("no.such"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);
    // Each byte value in each place, in decimal without leading zeros.
    for (int place = 0; place < 4; ++place)
        for (int value = 0; value < 256; ++value) {
            unsigned char bytes[4] = {1, 22, 255, 0};
            bytes[place] = static_cast<unsigned char>(value);
            std::string expected;
            for (unsigned char byte : bytes)
                expected += (expected.empty() ? "" : ".") + std::to_string(byte);
            in_addr dotted;
            std::memcpy(&dotted.s_addr, bytes, 4);
            ASSERT_STREQ(inet_ntoa(dotted), expected.c_str());
        }
    hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr);
    // The list ends with a null pointer, so an empty one would have nothing for memcmp to read.
    ASSERT_NE(host->h_addr_list[0], nullptr);
    EXPECT_EQ(std::memcmp(host->h_addr_list[0], "\x7f\0\0\x01", 4), 0);
    // The empty label between the dots makes this an invalid host name.
    EXPECT_EQ(gethostbyname("no..such"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ntohs(htons(0x1234)), 0x1234);
}

} // namespace
