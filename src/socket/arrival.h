// What a datagram's arrival carried beyond its bytes and its sender, for
// the receiving end: the address it was sent to and the interface it came
// in by, its time to live and type of service as received, where the
// platform gives them; and what the receiving end needs besides (a group
// joined, the interfaces' names, the address the system sends from).
#pragma once

#include "sockets.h"

struct Arrival {
    int to_family;            // AF_INET or AF_INET6 when the destination address is known, else 0
    unsigned char to[16];     // ... the address (IPv4 in the first four bytes)
    unsigned interface_index; // the interface it came in by, or 0
    int ttl;                  // the time to live (IPv6: hop limit) as received, or -1
    int tos;                  // the type of service (IPv6: traffic class) as received, or -1
};

// Asks the platform to tell each of these with every datagram the socket
// of the family receives (what it can't tell stays unknown).
void AskForArrivals(const SOCKET& socket, int family);

// As recvfrom, and what the arrival carried.
int ReceiveArriving(const SOCKET& socket, char* buffer, int length, sockaddr* from, int* from_length, Arrival& arrival);

// The interface's name as the system gives it, into name (room bytes); false
// when it has none.
bool InterfaceName(unsigned index, char* name, int room);

// Joins the multicast group on the interface of the index (0: the system's
// choice; IPv4 takes its address where it has one); 0 or the error number.
int JoinGroup(const SOCKET& socket, const sockaddr* group, unsigned index, const unsigned char ipv4[4]);

// The address and port that the socket's datagrams to the destination leave
// from: the source address that the system's routes choose for it (or the
// one the socket is bound to), with the socket's port. False when unknown.
bool SourceTowards(const SOCKET& socket, const sockaddr* destination, int length, sockaddr* source, int* source_length);

// The time to live (IPv6: hop limit) that the socket sends with, or 0 when
// the platform won't say.
int SendingTimeToLive(const SOCKET& socket, int family);

// The platform's clock: whether it says it is synchronised to UTC by an
// external source, and its estimated error in microseconds (0: unknown).
bool ClockSynchronised(long long& error_microseconds);
