// The arrival's details on Linux: the socket's ancillary data, which the
// layer's receive reads.
#include <cstring>
#include <net/if.h>
#include <sys/timex.h>
#include <unistd.h>

#include "layer_posix.h"
#include "arrival.h"

// The results are not looked at: an option that the system refuses just leaves its detail unknown.
// Call it before receiving, since a datagram carries only the details already asked for.
void AskForArrivals(const SOCKET& socket, int family)
{
    int fd = static_cast<int>(socket);
    int on = 1;
    // The family is compared with the layer's own constant, while the options go to the system's
    // setsockopt on the plain descriptor.
    if (family == winsock::AF_INET6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVTCLASS, &on, sizeof on);
        return;
    }
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
}

// Returns what the layer's recvfrom returned, its failure included.
int ReceiveArriving(const SOCKET& socket, char* buffer, int length, winsock::sockaddr* from, int* from_length,
                    Arrival& arrival)
{
    int received = winsock::recvfrom(socket, buffer, length, 0, from, from_length);
    // Read straight after the receive, because these details belong to the latest one; another
    // receive in between would pair them with the wrong datagram.
    const layer::ArrivalData& data = layer::LastArrivalData();
    // A failed receive sets the family to 0, which marks the address copied below as unknown.
    arrival.to_family = received >= 0 ? data.family : 0;
    std::memcpy(arrival.to, data.to, sizeof arrival.to);
    arrival.interface_index = data.index;
    arrival.ttl = data.ttl;
    arrival.tos = data.tos;
    return received;
}

bool InterfaceName(unsigned index, char* name, int room)
{
    char found[IF_NAMESIZE];
    // Index 0 stands for no interface. A name as long as room is refused too, as its zero would
    // not fit; name is left untouched on false.
    if (index == 0 || if_indextoname(index, found) == nullptr || static_cast<int>(std::strlen(found)) >= room)
        return false;
    std::strcpy(name, found);
    return true;
}

int JoinGroup(const SOCKET& socket, const winsock::sockaddr* group, unsigned index, const unsigned char ipv4[4])
{
    int fd = static_cast<int>(socket);
    int result;
    if (group->sa_family == winsock::AF_INET6) {
        ipv6_mreq request = {};
        std::memcpy(&request.ipv6mr_multiaddr, reinterpret_cast<const winsock::sockaddr_in6*>(group)->sin6_addr.s6_addr,
                    16);
        request.ipv6mr_interface = index;
        result = ::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
    } else if (index == 0 || ipv4[0] != 0 || ipv4[1] != 0 || ipv4[2] != 0 || ipv4[3] != 0) {
        // The interface by its address, in the form that every system and
        // emulator takes; by its index only where it has no IPv4 address.
        ip_mreq request = {};
        std::memcpy(&request.imr_multiaddr, &reinterpret_cast<const winsock::sockaddr_in*>(group)->sin_addr, 4);
        std::memcpy(&request.imr_interface, ipv4, 4);
        result = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    } else {
        ip_mreqn request = {};
        std::memcpy(&request.imr_multiaddr, &reinterpret_cast<const winsock::sockaddr_in*>(group)->sin_addr, 4);
        request.imr_ifindex = static_cast<int>(index);
        result = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    return result < 0 ? layer::WinsockNumber(errno) : 0;
}

// A socket of its own, connected to the destination, is told the source
// address by the routes; nothing is sent.
bool SourceTowards(const SOCKET& socket, const winsock::sockaddr* destination, int length, winsock::sockaddr* source,
                   int* source_length)
{
    bool six = destination->sa_family == winsock::AF_INET6;
    int own_length = *source_length;
    if (winsock::getsockname(socket, source, &own_length) < 0) { // not bound yet: the port comes with the send
        std::memset(source, 0, static_cast<size_t>(*source_length));
        source->sa_family = destination->sa_family;
        own_length = six ? 28 : 16;
    }
    const unsigned char* address = six ? reinterpret_cast<const winsock::sockaddr_in6*>(source)->sin6_addr.s6_addr
                                       : reinterpret_cast<const unsigned char*>(
                                             &reinterpret_cast<const winsock::sockaddr_in*>(source)->sin_addr);
    static const unsigned char Zero[16] = {};
    *source_length = own_length;
    if (std::memcmp(address, Zero, six ? 16 : 4) != 0)
        return true;
    int fd = ::socket(six ? host::Inet6 : host::Inet, host::Datagram | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_storage record = {};
    if (six) {
        sockaddr_in6* to = reinterpret_cast<sockaddr_in6*>(&record);
        const winsock::sockaddr_in6* given = reinterpret_cast<const winsock::sockaddr_in6*>(destination);
        to->sin6_family = host::Inet6;
        to->sin6_port = given->sin6_port;
        std::memcpy(&to->sin6_addr, given->sin6_addr.s6_addr, 16);
        to->sin6_scope_id = given->sin6_scope_id;
    } else {
        sockaddr_in* to = reinterpret_cast<sockaddr_in*>(&record);
        const winsock::sockaddr_in* given = reinterpret_cast<const winsock::sockaddr_in*>(destination);
        to->sin_family = host::Inet;
        to->sin_port = given->sin_port;
        std::memcpy(&to->sin_addr, &given->sin_addr, 4);
    }
    sockaddr_storage local = {};
    socklen_t local_length = sizeof local;
    bool found = ::connect(fd, reinterpret_cast<sockaddr*>(&record),
                           six ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0;
    ::close(fd);
    (void)length;
    if (!found)
        return false;
    if (six)
        std::memcpy(reinterpret_cast<winsock::sockaddr_in6*>(source)->sin6_addr.s6_addr,
                    &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, 16);
    else
        std::memcpy(&reinterpret_cast<winsock::sockaddr_in*>(source)->sin_addr,
                    &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, 4);
    return true;
}

int SendingTimeToLive(const SOCKET& socket, int family)
{
    int value = 0;
    socklen_t length = sizeof value;
    bool six = family == winsock::AF_INET6;
    if (::getsockopt(static_cast<int>(socket), six ? IPPROTO_IPV6 : IPPROTO_IP, six ? host::UnicastHops : host::Ttl,
                     &value, &length) < 0)
        return 0;
    return value;
}

bool ClockSynchronised(long long& error_microseconds)
{
    // Zeroed, so its modes field asks for no change and adjtimex only reads the clock, which needs
    // no privilege.
    timex clock = {};
    int state = adjtimex(&clock);
    // The kernel's maximum error, already in microseconds. It is filled in even when the clock is
    // not synchronised, so the two results are to be read separately.
    error_microseconds = state >= 0 ? clock.maxerror : 0;
    // Both signs must agree: the returned state is neither a failure nor TIME_ERROR, and the
    // unsynchronised flag is clear.
    return state >= 0 && state != TIME_ERROR && (clock.status & STA_UNSYNC) == 0;
}
