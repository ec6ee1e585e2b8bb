/*
 * Opens a packet socket on one interface inside a network namespace and turns what passes into
 * Captured records. The constructor binds the socket, and packets queue on it from then on, so a
 * Capture has to exist before the traffic it should see. UdpTo drains that queue until its time is
 * up, decoding each packet with ReadPacket and keeping those that belong to the port.
 */
#include "capture.h"

#include <arpa/inet.h>
#include <chrono>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Byte(const unsigned char* bytes, int at)
{
    return bytes[at];
}

// Joins two bytes in network order, high byte first: 0x01 0xF4 gives 500.
int Word(const unsigned char* bytes, int at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

// The packet's header fields; false for what is no whole IP header.
bool ReadPacket(const unsigned char* bytes, int count, Captured& packet)
{
    if (count < 20)
        return false;
    packet = {};
    packet.version = bytes[0] >> 4;
    char text[INET6_ADDRSTRLEN] = "";
    int udp = -1;
    if (packet.version == 4) {
        // The low four bits count 32-bit words, so a first byte of 0x45 means 5 * 4 = 20 bytes.
        int header = (bytes[0] & 15) * 4;
        packet.tos = Byte(bytes, 1);
        packet.length = Word(bytes, 2);
        packet.id = Word(bytes, 4);
        int flags = Word(bytes, 6);
        packet.dont_fragment = (flags & 0x4000) != 0;
        packet.more_fragments = (flags & 0x2000) != 0;
        // The offset is carried in units of 8 bytes: 185 stands for 1480.
        packet.fragment_offset = (flags & 0x1FFF) * 8;
        packet.ttl = Byte(bytes, 8);
        packet.protocol = Byte(bytes, 9);
        inet_ntop(AF_INET, bytes + 16, text, sizeof text);
        // Only the first fragment holds the UDP header; for later ones udp stays -1 and so does
        // the port.
        if (packet.fragment_offset == 0)
            udp = header;
    } else if (packet.version == 6 && count >= 40) {
        // The traffic class straddles the first two bytes: 0x6B80 gives 0xB8.
        packet.tos = (Word(bytes, 0) >> 4) & 0xFF;
        packet.length = 40 + Word(bytes, 4);
        packet.protocol = Byte(bytes, 6);
        packet.ttl = Byte(bytes, 7);
        inet_ntop(AF_INET6, bytes + 24, text, sizeof text);
        udp = 40;
    } else {
        return false;
    }
    packet.destination = text;
    if (packet.protocol == IPPROTO_UDP && udp >= 0 && udp + 8 <= count)
        packet.udp_port = Word(bytes, udp + 2);
    return true;
}

} // namespace

Capture::Capture(const std::string& netns, const char* interface)
{
    InNamespace(netns, [&] {
        // SOCK_DGRAM strips the link-layer header, so each packet read starts at its IP header, as
        // ReadPacket expects.
        fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll where = {};
        where.sll_family = AF_PACKET;
        where.sll_protocol = htons(ETH_P_ALL);
        where.sll_ifindex = static_cast<int>(if_nametoindex(interface));
        if (fd_ < 0 || where.sll_ifindex == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) < 0)
            throw std::runtime_error(std::string("capturing on ") + interface);
    });
}

Capture::~Capture()
{
    if (fd_ >= 0)
        close(fd_);
}

std::vector<Captured> Capture::UdpTo(int port, Seconds within)
{
    std::vector<Captured> found;
    std::vector<int> ids; // of the IPv4 datagrams to the port, for their later fragments
    auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Recomputed on every round, so unrelated traffic cannot stretch the wait.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd ready = {fd_, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, left) <= 0)
            return found;
        unsigned char bytes[65536];
        ssize_t count = recv(fd_, bytes, sizeof bytes, 0);
        Captured packet;
        if (count <= 0 || !ReadPacket(bytes, static_cast<int>(count), packet))
            continue;
        bool fragment = packet.version == 4 && packet.fragment_offset > 0;
        bool ours = packet.udp_port == port;
        // A later fragment carries no port, so it is matched by the identification of a datagram
        // already accepted.
        for (int id : ids)
            ours = ours || (fragment && packet.id == id);
        if (!ours)
            continue;
        if (!fragment && packet.version == 4)
            ids.push_back(packet.id);
        found.push_back(packet);
    }
}
