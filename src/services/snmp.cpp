// SNMP: a version 2c GetRequest for one OID; the response's header and
// each variable as net-snmp shows it, OID = TYPE: VALUE.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/random.h"
#include "ber.h"
#include "lines.h"
#include "messages.h"
#include "services.h"

namespace {

const char* Community = "public"; // from the argument, up to its "/"
int CommunityLength = 6;
unsigned long Arcs[MaxOidArcs];
int ArcCount = 0;
unsigned long LastRequestId = 0;

const char* Prepare(const char* argument)
{
    const char* slash = std::strchr(argument, '/');
    Community = argument;
    CommunityLength = static_cast<int>(slash != nullptr ? slash - argument : std::strlen(argument));
    const char* oid = slash != nullptr ? slash + 1 : "1.3.6.1.2.1.1.1.0";
    return ReadOidText(oid, Arcs, ArcCount) ? nullptr : MsgBadOid;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&)
{
    unsigned char id[4];
    if (!RandomBytes(id, 4))
        return NoRandomBytes;
    // 31 random bits but one: from 2^23 up, so that every request ID takes
    // four bytes and every request of a run is as long as the first.
    LastRequestId = (Read32(id) & 0x7FFFFFFF) | 0x00800000;
    int oid = WriteOidValue(nullptr, Arcs, ArcCount);
    int binding = WriteBerHeader(nullptr, 0x06, oid) + oid + 2;       // the OID and a NULL
    int list = WriteBerHeader(nullptr, 0x30, binding) + binding;
    int pdu = WriteBerInteger(nullptr, LastRequestId) + 3 + 3 + WriteBerHeader(nullptr, 0x30, list) + list;
    int message = 3 + WriteBerHeader(nullptr, 0x04, CommunityLength) + CommunityLength +
                  WriteBerHeader(nullptr, 0xA0, pdu) + pdu;
    int length = WriteBerHeader(nullptr, 0x30, message) + message;
    if (length > room)
        return -1;
    unsigned char* at = datagram;
    at += WriteBerHeader(at, 0x30, message);
    at += WriteBerInteger(at, 1); // version 2c
    at += WriteBerHeader(at, 0x04, CommunityLength);
    std::memcpy(at, Community, static_cast<size_t>(CommunityLength));
    at += CommunityLength;
    at += WriteBerHeader(at, 0xA0, pdu); // GetRequest
    at += WriteBerInteger(at, LastRequestId);
    at += WriteBerInteger(at, 0); // error status
    at += WriteBerInteger(at, 0); // error index
    at += WriteBerHeader(at, 0x30, list);
    at += WriteBerHeader(at, 0x30, binding);
    at += WriteBerHeader(at, 0x06, oid);
    at += WriteOidValue(at, Arcs, ArcCount);
    *at++ = 0x05;
    *at++ = 0x00;
    int written = std::snprintf(line, RequestLineSize, "version 2c, request ID %lu, community \"", LastRequestId);
    written += WriteEscapedText(line + written, RequestLineSize - written, Community, CommunityLength);
    written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\", GetRequest ");
    for (int index = 0; index < ArcCount; ++index)
        written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "%s%lu",
                                 index > 0 ? "." : "", Arcs[index]);
    return length;
}

bool Printable(const BerItem& item)
{
    for (int index = 0; index < item.length; ++index) {
        unsigned char byte = item.value[index];
        if ((byte < 0x20 || byte > 0x7E) && byte != '\t' && byte != '\r' && byte != '\n')
            return false;
    }
    return true;
}

void PutHex(Description& out, const BerItem& item)
{
    for (int index = 0; index < item.length; ++index)
        Put(out, "%s%02X", index > 0 ? " " : "", item.value[index]);
}

unsigned long long Unsigned(const BerItem& item)
{
    unsigned long long value = 0;
    for (int index = 0; index < item.length; ++index)
        value = value << 8 | item.value[index];
    return value;
}

// A variable's value as net-snmp shows it; false when it is malformed.
bool PutValue(Description& out, const BerItem& value)
{
    long long number = 0;
    unsigned long long count = Unsigned(value);
    bool fits = value.length >= 1 && (value.length <= 8 || (value.length == 9 && value.value[0] == 0));
    switch (value.tag) {
    case 0x02:
        if (!BerInteger(value, number))
            return false;
        Put(out, "INTEGER: %lld", number);
        return true;
    case 0x04:
        if (!Printable(value)) {
            Put(out, "Hex-STRING: ");
            PutHex(out, value);
            return true;
        }
        Put(out, "STRING: \"");
        PutEscaped(out, value.value, value.length);
        Put(out, "\"");
        return true;
    case 0x05:
        Put(out, "NULL");
        return value.length == 0;
    case 0x06:
        Put(out, "OID: ");
        return PutOid(out, value);
    case 0x40:
        Put(out, "IpAddress: ");
        if (value.length == 4) {
            char text[16];
            WriteIpv4Text(value.value, text);
            Append(out, text);
        }
        return value.length == 4;
    case 0x41:
    case 0x42:
        Put(out, "%s: %llu", value.tag == 0x41 ? "Counter32" : "Gauge32", count);
        return fits && value.length <= 5;
    case 0x43:
        Put(out, "Timeticks: (%llu) %llu days, %llu:%02llu:%02llu.%02llu", count, count / 8640000, count / 360000 % 24,
            count / 6000 % 60, count / 100 % 60, count % 100);
        return fits && value.length <= 5;
    case 0x44:
        Put(out, "Opaque: ");
        PutHex(out, value);
        return true;
    case 0x46:
        Put(out, "Counter64: %llu", count);
        return fits;
    case 0x80:
    case 0x81:
    case 0x82:
        Put(out, "%s", value.tag == 0x80 ? "noSuchObject" : value.tag == 0x81 ? "noSuchInstance" : "endOfMibView");
        return value.length == 0;
    default:
        Put(out, "tag 0x%02x: ", value.tag);
        PutHex(out, value);
        return true;
    }
}

void Describe(const unsigned char* reply, int length, const ReplyFacts&, Description& out)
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
    const char* reason = "it is not a BER sequence";
    BerItem message, version, community, pdu, id, status, index, list;
    int at = 0;
    if (!ReadBerItem(reply, at, length, message, reason) || message.tag != 0x30) {
        NotAReply(out, "%s", reason);
        return;
    }
    reason = nullptr;
    const unsigned char* body = message.value;
    int end = message.length, place = 0;
    long long numbers[4] = {};
    bool ok = ReadBerItem(body, place, end, version, reason) && BerInteger(version, numbers[0]) &&
              ReadBerItem(body, place, end, community, reason) && community.tag == 0x04 &&
              ReadBerItem(body, place, end, pdu, reason);
    if (!ok || pdu.tag != 0xA2) {
        NotAReply(out, "%s", ok ? "its PDU is not a Response" : reason != nullptr ? reason : "its header is malformed");
        return;
    }
    place = 0;
    ok = ReadBerItem(pdu.value, place, pdu.length, id, reason) && BerInteger(id, numbers[1]) &&
         ReadBerItem(pdu.value, place, pdu.length, status, reason) && BerInteger(status, numbers[2]) &&
         ReadBerItem(pdu.value, place, pdu.length, index, reason) && BerInteger(index, numbers[3]) &&
         ReadBerItem(pdu.value, place, pdu.length, list, reason) && list.tag == 0x30;
    if (!ok) {
        NotAReply(out, "%s", reason == nullptr ? "its header is malformed" : reason);
        return;
    }
    StartReplyLine(out, numbers[1] == static_cast<long long>(LastRequestId) ? MatchThis : MatchOther);
    ItemText(out, "version", numbers[0] == 1 ? "2c" : numbers[0] == 0 ? "1" : "3", "version %s, community \"");
    ItemEscaped(out, "community", community.value, community.length);
    Item(out, "request_id", numbers[1], "\", request ID %lld, ");
    static char status_text[32];
    if (numbers[2] >= 0 && numbers[2] < static_cast<long long>(sizeof Errors / sizeof Errors[0]))
        std::snprintf(status_text, sizeof status_text, "%s", Errors[numbers[2]]);
    else
        std::snprintf(status_text, sizeof status_text, "error status %lld", numbers[2]);
    ItemText(out, "error_status", status_text);
    Verdict(out, status_text, numbers[2] != 0);
    Item(out, "error_index", numbers[3], ", index %lld");
    EndLine(out);
    OpenList(out, "variables");
    for (place = 0; ok && place < list.length;) {
        BerItem binding, name, value;
        int inner = 0;
        ok = ReadBerItem(list.value, place, list.length, binding, reason) && binding.tag == 0x30 &&
             ReadBerItem(binding.value, inner, binding.length, name, reason) && name.tag == 0x06 &&
             ReadBerItem(binding.value, inner, binding.length, value, reason);
        if (ok && StartItem(out)) {
            OpenEntry(out);
            StartValue(out);
            ok = PutOid(out, name);
            EndValue(out, "oid");
            Put(out, " = ");
            StartValue(out);
            ok = ok && PutValue(out, value);
            EndTypedValue(out, "type", "value");
            CloseEntry(out);
            EndLine(out);
        }
        if (!ok && reason == nullptr)
            reason = "a variable is malformed";
    }
    CloseList(out);
    if (!ok) {
        out.length = 0;
        out.items = 0;
        NotAReply(out, "%s", reason);
        return;
    }
    EndItems(out, "variables");
}

// The request ID, the PDU's first item, in the same place in a request and
// in its response.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    const char* reason = nullptr;
    BerItem message, version, community, pdu, request;
    int at = 0, place = 0, inner = 0;
    if (!ReadBerItem(datagram, at, length, message, reason) ||
        !ReadBerItem(message.value, place, message.length, version, reason) ||
        !ReadBerItem(message.value, place, message.length, community, reason) ||
        !ReadBerItem(message.value, place, message.length, pdu, reason) ||
        !ReadBerItem(pdu.value, inner, pdu.length, request, reason) || request.length > IdentifierSize)
        return 0;
    std::memcpy(id, request.value, static_cast<size_t>(request.length));
    return request.length;
}

} // namespace

extern const Service SnmpService = {"snmp", "SNMP", "an", 161, "COMMUNITY[/OID]", "public/1.3.6.1.2.1.1.1.0",
                                    "a version 2c GetRequest (default public/1.3.6.1.2.1.1.1.0)",
                                    Prepare, Build, Describe, Identify, nullptr};
