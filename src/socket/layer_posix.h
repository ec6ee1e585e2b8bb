// What the units of the POSIX layer share: the host's values, taken before
// its macros make way for the platform's names, and the layer's own helpers.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace host {
const int SolSocket = SOL_SOCKET;
const int Broadcast = SO_BROADCAST;
const int DontRoute = SO_DONTROUTE;
const int Inet = AF_INET;
const int Inet6 = AF_INET6;
const int Datagram = SOCK_DGRAM;
const int Tos = IP_TOS;
const int Ttl = IP_TTL;
const int MulticastInterface = IP_MULTICAST_IF;
const int MulticastTtl = IP_MULTICAST_TTL;
const int UnicastInterface = IP_UNICAST_IF;
const int UnicastHops = IPV6_UNICAST_HOPS;
const int MulticastInterface6 = IPV6_MULTICAST_IF;
const int MulticastHops = IPV6_MULTICAST_HOPS;
const int DontFragment6 = IPV6_DONTFRAG;
const int UnicastInterface6 = IPV6_UNICAST_IF;
const int TrafficClass = IPV6_TCLASS;
} // namespace host
#undef SOL_SOCKET
#undef SO_BROADCAST
#undef SO_DONTROUTE
#undef AF_INET
#undef AF_INET6
#undef SOCK_DGRAM
#undef s6_addr
#undef INADDR_NONE
#undef htons
#undef ntohs
#undef htonl
#undef IP_TOS
#undef IP_TTL
#undef IP_MULTICAST_IF
#undef IP_MULTICAST_TTL
#undef IP_UNICAST_IF
#undef IPV6_UNICAST_HOPS
#undef IPV6_MULTICAST_IF
#undef IPV6_MULTICAST_HOPS
#undef IPV6_DONTFRAG
#undef IPV6_UNICAST_IF
#undef IPV6_TCLASS

#define WINSOCK_LAYER_ITSELF
#include "sockets.h"

namespace layer {

// Sets the error number that WSAGetLastError gives; returns SOCKET_ERROR.
int Fail(int winsock_error);

// The platform's error number for the host's errno.
int WinsockNumber(int host_errno);

// The host's record in the platform's form, if the room that length gives
// holds it; the length becomes the record's.
bool FromHost(const sockaddr_storage& from, winsock::sockaddr* to, int* length);

// The kernel's stamp of the arrival of the datagram that the last receive
// took, if it had one (the socket asks for stamps only for round trips).
bool LastReceiveStamp(timespec& stamp);

// What the last receive's ancillary data said of the datagram's arrival:
// its destination address (family 0: not said), the interface, the time to
// live and the type of service (-1: not said).
struct ArrivalData {
    int family;
    unsigned char to[16];
    unsigned index;
    int ttl, tos;
};
const ArrivalData& LastArrivalData();

// Whether an error waits for the next receive: an ICMP report that a send
// met, which the platform keeps for the receive.
bool ReceiveErrorPending();

} // namespace layer
