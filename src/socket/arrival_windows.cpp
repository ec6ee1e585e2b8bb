// The arrival's details on Windows: WSARecvMsg's control data (the
// interfaces' names are the adapters', with --interface's, in way_windows.cpp). IP_PKTINFO
// gives the destination and the interface (since XP); the time to live and
// the type of service come where the system has IP_HOPLIMIT (Vista) and
// IP_RECVTOS (Windows 10), and stay unknown where it refuses them.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cstring>

#include "arrival.h"

namespace {

// Receives datagrams together with the details of their arrival, and answers questions about
// multicast membership, source address and time to live. AskForArrivals goes first: it fetches the
// receive function into a pointer that the whole file shares and switches on the control items for
// the socket. ReceiveArriving then calls through that pointer, or plain recvfrom while it is null,
// and sorts the items into the Arrival. The other functions keep no state between calls.
const int RecvHopLimit = 21; // IP_HOPLIMIT and IPV6_HOPLIMIT: ask, and the item's type
const int RecvTos = 40;      // IP_RECVTOS and IPV6_RECVTCLASS: ask
const int TosItem = 3;       // IP_TOS: the item's type
const int TclassItem = 39;   // IPV6_TCLASS

// Winsock hands this function out at run time; while it is null, datagrams still arrive but
// without details.
LPFN_WSARECVMSG ReceiveMessage = nullptr;

void On(SOCKET socket, int level, int option)
{
    DWORD on = 1;
    // A refusal is not reported: the item then never comes, and its field keeps the value that
    // ReceiveArriving starts with.
    setsockopt(socket, level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

} // namespace

void AskForArrivals(const SOCKET& socket, int family)
{
    GUID id = WSAID_WSARECVMSG;
    DWORD size = 0;
    if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &ReceiveMessage, sizeof ReceiveMessage,
                 &size, nullptr, nullptr) != 0)
        ReceiveMessage = nullptr;
    int level = family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    On(socket, level, family == AF_INET6 ? IPV6_PKTINFO : IP_PKTINFO);
    On(socket, level, RecvHopLimit);
    On(socket, level, RecvTos);
}

int ReceiveArriving(const SOCKET& socket, char* buffer, int length, sockaddr* from, int* from_length, Arrival& arrival)
{
    // Reset before either path, so nothing of an earlier datagram remains where an item is absent.
    arrival = {0, {}, 0, -1, -1};
    if (ReceiveMessage == nullptr)
        return recvfrom(socket, buffer, length, 0, from, from_length);
    WSABUF part = {static_cast<ULONG>(length), buffer};
    // Room for all three items: on 64-bit Windows the IPv6 set takes 40 + 24 + 24 = 88 bytes.
    char control[256];
    WSAMSG message = {};
    message.name = from;
    message.namelen = *from_length;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD received = 0;
    if (ReceiveMessage(socket, &message, &received, nullptr, nullptr) != 0)
        return SOCKET_ERROR;
    *from_length = message.namelen;
    // A datagram cut to the buffer becomes an error, as recvfrom reports it on Windows, so both
    // paths look alike to the caller.
    if (message.dwFlags & MSG_TRUNC) {
        WSASetLastError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    for (WSACMSGHDR* item = WSA_CMSG_FIRSTHDR(&message); item != nullptr; item = WSA_CMSG_NXTHDR(&message, item)) {
        const unsigned char* data = reinterpret_cast<const unsigned char*>(WSA_CMSG_DATA(item));
        int number = 0;
        // An item shorter than an int leaves the number 0; memcpy avoids relying on the data's
        // alignment.
        if (item->cmsg_len >= WSA_CMSG_LEN(sizeof number))
            std::memcpy(&number, data, sizeof number);
        if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info;
            std::memcpy(&info, data, sizeof info);
            arrival.to_family = AF_INET;
            std::memcpy(arrival.to, &info.ipi_addr, 4);
            arrival.interface_index = info.ipi_ifindex;
        } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_PKTINFO) {
            IN6_PKTINFO info;
            std::memcpy(&info, data, sizeof info);
            arrival.to_family = AF_INET6;
            std::memcpy(arrival.to, &info.ipi6_addr, 16);
            arrival.interface_index = info.ipi6_ifindex;
        } else if (item->cmsg_type == RecvHopLimit) {
            arrival.ttl = number;
        } else if ((item->cmsg_level == IPPROTO_IP && item->cmsg_type == TosItem) ||
                   (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == TclassItem)) {
            // The low byte alone is kept, so a known value is 0 to 255.
            arrival.tos = number & 0xFF;
        }
    }
    return static_cast<int>(received);
}

int JoinGroup(const SOCKET& socket, const sockaddr* group, unsigned index, const unsigned char ipv4[4])
{
    int result;
    if (group->sa_family == AF_INET6) {
        ipv6_mreq request = {};
        request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group)->sin6_addr;
        request.ipv6mr_interface = index;
        result = setsockopt(socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                            sizeof request);
    } else {
        ip_mreq request = {};
        request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group)->sin_addr;
        u_long address;
        std::memcpy(&address, ipv4, 4);
        request.imr_interface.s_addr = address != 0 || index == 0 ? address : htonl(index); // 0.0.0.N: the index
        result = setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                            sizeof request);
    }
    return result != 0 ? WSAGetLastError() : 0;
}

bool SourceTowards(const SOCKET& socket, const sockaddr* destination, int length, sockaddr* source, int* source_length)
{
    bool six = destination->sa_family == AF_INET6;
    int own_length = *source_length;
    // Fails on a socket not yet bound; the source then becomes an all-zero address of the
    // destination's family, which leads on to the probe.
    if (getsockname(socket, source, &own_length) != 0) {
        std::memset(source, 0, static_cast<size_t>(*source_length));
        source->sa_family = destination->sa_family;
        own_length = six ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    }
    *source_length = own_length;
    static const unsigned char Zero[16] = {};
    const void* address = six ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(source)->sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(source)->sin_addr);
    // A socket bound to a particular address already has its answer.
    if (std::memcmp(address, Zero, six ? 16 : 4) != 0)
        return true;
    SOCKET probe = ::socket(destination->sa_family, SOCK_DGRAM, 0);
    if (probe == INVALID_SOCKET)
        return false;
    sockaddr_storage local = {};
    int local_length = sizeof local;
    // Connecting a UDP socket sends nothing: it makes the system choose a route, and with it the
    // local address that getsockname reads.
    bool found = connect(probe, destination, length) == 0 &&
                 getsockname(probe, reinterpret_cast<sockaddr*>(&local), &local_length) == 0;
    closesocket(probe);
    if (!found)
        return false;
    // The address alone is copied, since the port in the probe's name is the probe's own; the
    // source keeps the port of the caller's socket.
    if (six)
        reinterpret_cast<sockaddr_in6*>(source)->sin6_addr = reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr;
    else
        reinterpret_cast<sockaddr_in*>(source)->sin_addr = reinterpret_cast<sockaddr_in*>(&local)->sin_addr;
    return true;
}

int SendingTimeToLive(const SOCKET& socket, int family)
{
    DWORD value = 0;
    int length = sizeof value;
    bool six = family == AF_INET6;
    // Asks for the unicast limit; 0 tells the caller that the query failed.
    if (getsockopt(socket, six ? IPPROTO_IPV6 : IPPROTO_IP, six ? IPV6_UNICAST_HOPS : IP_TTL,
                   reinterpret_cast<char*>(&value), &length) != 0)
        return 0;
    return static_cast<int>(value);
}

// Windows tells no program whether its clock is synchronised.
bool ClockSynchronised(long long& error_microseconds)
{
    error_microseconds = 0;
    return false;
}
