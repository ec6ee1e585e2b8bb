// SNMP: a version 2c GetRequest for one OID; the response's header and
// each variable as net-snmp shows it, OID = TYPE: VALUE.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "ber.h"
#include "lines.h"
#include "messages.h"
#include "services.h"
#include "snmp_pdu.h"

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

void Describe(const unsigned char* reply, int length, const ReplyFacts&, Description& out)
{
    const char* reason = "it is not a BER sequence";
    BerItem message, version, community, pdu;
    int at = 0;
    if (!ReadBerItem(reply, at, length, message, reason) || message.tag != 0x30) {
        NotAReply(out, "%s", reason);
        return;
    }
    reason = nullptr;
    const unsigned char* body = message.value;
    int end = message.length, place = 0;
    long long number = 0;
    bool ok = ReadBerItem(body, place, end, version, reason) && BerInteger(version, number) &&
              ReadBerItem(body, place, end, community, reason) && community.tag == 0x04 &&
              ReadBerItem(body, place, end, pdu, reason);
    if (!ok || pdu.tag != 0xA2) {
        NotAReply(out, "%s", ok ? "its PDU is not a Response" : reason != nullptr ? reason : "its header is malformed");
        return;
    }
    SnmpPdu read;
    if (!ReadSnmpPdu(pdu, read, reason)) {
        NotAReply(out, "%s", reason == nullptr ? "its header is malformed" : reason);
        return;
    }
    StartReplyLine(out, read.request_id == static_cast<long long>(LastRequestId) ? MatchThis : MatchOther);
    ItemText(out, "version", number == 1 ? "2c" : number == 0 ? "1" : "3", "version %s, community \"");
    ItemEscaped(out, "community", community.value, community.length);
    Item(out, "request_id", read.request_id, "\", request ID %lld, ");
    PutErrorStatus(read, out);
    EndLine(out);
    if (!PutVariables(read.variables, false, out, reason)) {
        out.length = 0;
        out.items = 0;
        NotAReply(out, "%s", reason);
    }
}

// The request ID, the PDU's first item, in the same place in a request and
// in its response.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {2, 0}; // the message's PDU, its first item
    return BerIdentifierAt(datagram, length, Path, 2, id);
}

} // namespace

extern const Service SnmpService = {"snmp", "SNMP", "an", 161, "COMMUNITY[/OID]", "public/1.3.6.1.2.1.1.1.0",
                                    "a version 2c GetRequest (default public/1.3.6.1.2.1.1.1.0)",
                                    Prepare, Build, Describe, Identify, nullptr};
