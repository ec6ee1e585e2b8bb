// What the SNMP services share of a message: a PDU's header and its
// variable bindings, and the version 2c message that asks.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "snmp_pdu.h"

bool ReadSnmpPdu(const BerItem& pdu, SnmpPdu& read, const char*& reason)
{
    BerItem id(pdu.value), status(pdu.value), index(pdu.value);
    Reader fields = pdu.value.At(0);
    return ReadBerItem(fields, id, reason) && BerInteger(id, read.request_id) && ReadBerItem(fields, status, reason) &&
           BerInteger(status, read.error_status) && ReadBerItem(fields, index, reason) &&
           BerInteger(index, read.error_index) && ReadBerItem(fields, read.variables, reason) &&
           read.variables.tag == 0x30;
}

bool ReadSnmpBinding(Reader& list, BerItem& name, BerItem& value, const char*& reason)
{
    BerItem binding(list);
    if (!ReadBerItem(list, binding, reason) || binding.tag != 0x30)
        return false;
    Reader parts = binding.value;
    return ReadBerItem(parts, name, reason) && name.tag == 0x06 && ReadBerItem(parts, value, reason);
}

void FormatErrorStatus(long long status, char* text)
{
    static const char* const Errors[] = {"noError",
                                         "tooBig",
                                         "noSuchName",
                                         "badValue",
                                         "readOnly",
                                         "genErr",
                                         "noAccess",
                                         "wrongType",
                                         "wrongLength",
                                         "wrongEncoding",
                                         "wrongValue",
                                         "noCreation",
                                         "inconsistentValue",
                                         "resourceUnavailable",
                                         "commitFailed",
                                         "undoFailed",
                                         "authorizationError",
                                         "notWritable",
                                         "inconsistentName"};
    if (status >= 0 && status < static_cast<long long>(sizeof Errors / sizeof Errors[0]))
        std::snprintf(text, 32, "%s", Errors[status]);
    else
        std::snprintf(text, 32, "error status %lld", status);
}

bool NewSnmpRequestId(unsigned long& id)
{
    unsigned char bytes[4];
    if (!RandomBytes(bytes, 4))
        return false;
    id = ((static_cast<unsigned long>(bytes[0]) << 24 | static_cast<unsigned long>(bytes[1]) << 16 |
           static_cast<unsigned long>(bytes[2]) << 8 | bytes[3]) &
          0x7FFFFFFF) |
         0x00800000;
    return true;
}

int WriteSnmpV2cMessage(unsigned char* at, int room, const char* community, int community_length, unsigned tag,
                        unsigned long request_id, const unsigned char* bindings, int bindings_length)
{
    int list = WriteBerHeader(nullptr, 0x30, bindings_length) + bindings_length;
    int pdu = WriteBerInteger(nullptr, request_id) + 3 + 3 + list;
    int message = 3 + WriteBerHeader(nullptr, 0x04, community_length) + community_length +
                  WriteBerHeader(nullptr, tag, pdu) + pdu;
    int length = WriteBerHeader(nullptr, 0x30, message) + message;
    if (length > room)
        return -1;
    at += WriteBerHeader(at, 0x30, message);
    at += WriteBerInteger(at, 1); // version 2c
    at += WriteBerHeader(at, 0x04, community_length);
    std::memcpy(at, community, static_cast<size_t>(community_length));
    at += community_length;
    at += WriteBerHeader(at, tag, pdu);
    at += WriteBerInteger(at, request_id);
    at += WriteBerInteger(at, 0); // error status
    at += WriteBerInteger(at, 0); // error index
    at += WriteBerHeader(at, 0x30, bindings_length);
    std::memcpy(at, bindings, static_cast<size_t>(bindings_length));
    return length;
}
