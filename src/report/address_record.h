// The socket address records that the exchange and its reports pass: their
// length, port and text.
#pragma once

#include "../socket/sockets.h"

// A socket address record of either family: the 16-byte IPv4 record or the
// 28-byte IPv6 one. Both begin with the family and the port.
union AddressRecord {
    sockaddr_in ipv4;
    sockaddr_in6 ipv6;
};

// The length passed with the record: 16 for IPv4, 28 for IPv6.
int RecordSize(const AddressRecord& record);

// The record's port in host byte order.
int RecordPort(const AddressRecord& record);

// The record's address as the reports show it: dotted for IPv4, the
// canonical text for IPv6. It lives until the next call.
const char* AddressText(const AddressRecord& record);

// Whether the record's address is a multicast group: IPv4's 224.0.0.0/4,
// IPv6's ff00::/8.
bool Multicast(const AddressRecord& record);
