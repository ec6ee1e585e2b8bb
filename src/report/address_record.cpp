// The address records of the exchange and its reports: their length, port and text.
#include "../socket/address_text.h"
#include "address_record.h"

int RecordSize(const AddressRecord& record)
{
    return record.ipv4.sin_family == AF_INET6 ? static_cast<int>(sizeof record.ipv6)
                                              : static_cast<int>(sizeof record.ipv4);
}

int RecordPort(const AddressRecord& record)
{
    return ntohs(record.ipv4.sin_port); // at the same place in both families' records
}

const char* AddressText(const AddressRecord& record)
{
    if (record.ipv4.sin_family != AF_INET6)
        return inet_ntoa(record.ipv4.sin_addr);
    static char text[Ipv6TextSize];
    WriteIpv6Text(record.ipv6.sin6_addr.s6_addr, record.ipv6.sin6_scope_id, text);
    return text;
}

bool Multicast(const AddressRecord& record)
{
    if (record.ipv4.sin_family == AF_INET6)
        return record.ipv6.sin6_addr.s6_addr[0] == 0xFF;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record.ipv4.sin_addr);
    return (bytes[0] & 0xF0) == 0xE0;
}
