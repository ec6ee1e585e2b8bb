// SNMP: a version 2c GetRequest for one OID; the response's header and
// each variable as net-snmp shows it, OID = TYPE: VALUE. The describing of
// a PDU is lent to snmptrap.cpp and snmpv3.cpp.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../wire/ber.h"
#include "../items/lines.h"
#include "messages.h"
#include "services.h"
#include "../wire/snmp_pdu.h"

namespace {

const char* Community = "public"; // from the argument, up to its "/"
int CommunityLength = 6;
unsigned long Arcs[MaxOidArcs];
int ArcCount = 0;

// What a reply is compared with: the request's ID.
struct SnmpState {
    unsigned long request_id;
};

// Splits at the first "/": "private/1.3.6.1.2.1.1.3.0" gives a community of 7 bytes and the OID
// after it. Without a "/" the whole text is the community and the default OID is asked for.
const char* Prepare(const char* argument)
{
    const char* slash = std::strchr(argument, '/');
    Community = argument;
    CommunityLength = static_cast<int>(slash != nullptr ? slash - argument : std::strlen(argument));
    const char* oid = slash != nullptr ? slash + 1 : "1.3.6.1.2.1.1.1.0";
    return ReadOidText(oid, Arcs, ArcCount) ? nullptr : MsgBadOid;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned long& request_id = RequestState<SnmpState>(request).request_id;
    if (!NewSnmpRequestId(request_id))
        return NoRandomBytes;
    unsigned char binding[8 + 10 * MaxOidArcs]; // the OID and a NULL
    int oid = WriteOidValue(nullptr, Arcs, ArcCount);
    unsigned char* at = binding + WriteBerHeader(binding, 0x30, WriteBerHeader(nullptr, 0x06, oid) + oid + 2);
    at += WriteBerHeader(at, 0x06, oid);
    at += WriteOidValue(at, Arcs, ArcCount);
    *at++ = 0x05;
    *at++ = 0x00;
    int length = WriteSnmpV2cMessage(datagram, room, Community, CommunityLength, 0xA0, request_id, binding,
                                     static_cast<int>(at - binding));
    int written = WriteSnmpV2cLine(line, request_id, Community, CommunityLength);
    written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), ", GetRequest ");
    for (int index = 0; index < ArcCount; ++index)
        written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "%s%lu",
                                 index > 0 ? "." : "", Arcs[index]);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    DescribeSnmpResponse(bytes, RequestState<SnmpState>(facts.request).request_id, out);
}

bool Printable(const unsigned char* bytes, int count)
{
    for (int index = 0; index < count; ++index) {
        unsigned char byte = bytes[index];
        if ((byte < 0x20 || byte > 0x7E) && byte != '\t' && byte != '\r' && byte != '\n')
            return false;
    }
    return true;
}

// A variable's value as net-snmp shows it; false when it is malformed.
bool PutValue(Description& out, const BerItem& value)
{
    long long number = 0;
    const unsigned char* bytes = BerBytes(value);
    int length = value.value.Size();
    unsigned long long count = BerUnsigned(value);
    bool fits = length >= 1 && (length <= 8 || (length == 9 && value.value.Peek(0) == 0));
    switch (value.tag) {
    case 0x02:
        if (!BerInteger(value, number))
            return false;
        Put(out, "INTEGER: %lld", number);
        return true;
    case 0x04:
        if (!Printable(bytes, length)) {
            Put(out, "Hex-STRING: ");
            PutHexBytes(bytes, length, out);
            return true;
        }
        Put(out, "STRING: \"");
        PutEscaped(out, bytes, length);
        Put(out, "\"");
        return true;
    case 0x05: Put(out, "NULL"); return length == 0;
    case 0x06: Put(out, "OID: "); return PutOid(out, value);
    case 0x40:
        Put(out, "IpAddress: ");
        if (length == 4) {
            char text[16];
            WriteIpv4Text(bytes, text);
            Append(out, text);
        }
        return length == 4;
    case 0x41:
    case 0x42: Put(out, "%s: %llu", value.tag == 0x41 ? "Counter32" : "Gauge32", count); return fits && length <= 5;
    case 0x43:
        Put(out, "Timeticks: (%llu) %llu days, %llu:%02llu:%02llu.%02llu", count, count / 8640000, count / 360000 % 24,
            count / 6000 % 60, count / 100 % 60, count % 100);
        return fits && length <= 5;
    case 0x44:
        Put(out, "Opaque: ");
        PutHexBytes(bytes, length, out);
        return true;
    case 0x46: Put(out, "Counter64: %llu", count); return fits;
    case 0x80:
    case 0x81:
    case 0x82:
        Put(out, "%s", value.tag == 0x80 ? "noSuchObject" : value.tag == 0x81 ? "noSuchInstance" : "endOfMibView");
        return length == 0;
    default:
        Put(out, "tag 0x%02x: ", value.tag);
        PutHexBytes(bytes, length, out);
        return true;
    }
}

// The names of the OIDs that an agent's Report carries (RFC 3414's
// usmStats, RFC 3412's snmpUnknownPDUHandlers and their kin), as net-snmp
// names them, each with its instance 0.
struct NamedOid {
    const char* oid;
    const char* name;
};
const NamedOid Names[] = {{"1.3.6.1.6.3.15.1.1.1.0", "usmStatsUnsupportedSecLevels.0"},
                          {"1.3.6.1.6.3.15.1.1.2.0", "usmStatsNotInTimeWindows.0"},
                          {"1.3.6.1.6.3.15.1.1.3.0", "usmStatsUnknownUserNames.0"},
                          {"1.3.6.1.6.3.15.1.1.4.0", "usmStatsUnknownEngineIDs.0"},
                          {"1.3.6.1.6.3.15.1.1.5.0", "usmStatsWrongDigests.0"},
                          {"1.3.6.1.6.3.15.1.1.6.0", "usmStatsDecryptionErrors.0"},
                          {"1.3.6.1.6.3.11.2.1.1.0", "snmpUnknownSecurityModels.0"},
                          {"1.3.6.1.6.3.11.2.1.2.0", "snmpInvalidMsgs.0"},
                          {"1.3.6.1.6.3.11.2.1.3.0", "snmpUnknownPDUHandlers.0"},
                          {"1.3.6.1.2.1.1.3.0", "sysUpTime.0"},
                          {"1.3.6.1.6.3.1.1.4.1.0", "snmpTrapOID.0"}};

} // namespace

bool PutOid(Description& out, const BerItem& item)
{
    Reader value = item.value.At(0);
    bool first = true;
    while (!value.AtEnd()) {
        unsigned long long arc = 0;
        if (!ReadOidArc(value, arc))
            return false;
        if (first)
            Put(out, "%u.%llu", arc < 80 ? static_cast<unsigned>(arc / 40) : 2u, arc < 80 ? arc % 40 : arc - 80);
        else
            Put(out, ".%llu", arc);
        first = false;
    }
    return !first;
}

void PutErrorStatus(const SnmpPdu& pdu, Description& out)
{
    char status_text[32];
    FormatErrorStatus(pdu.error_status, status_text);
    ItemText(out, "error_status", status_text);
    Verdict(out, status_text, pdu.error_status != 0);
    Item(out, "error_index", pdu.error_index, ", index %lld");
}

bool PutVariables(const BerItem& list, bool named, Description& out, const char*& reason)
{
    bool ok = true;
    Reader bindings = list.value.At(0);
    OpenList(out, "variables");
    while (ok && !bindings.AtEnd()) {
        BerItem name(bindings), value(bindings);
        ok = ReadSnmpBinding(bindings, name, value, reason);
        if (ok && StartItem(out)) {
            OpenEntry(out);
            StartValue(out);
            ok = PutOid(out, name);
            const char* key = "oid";
            for (int index = 0; ok && named && index < static_cast<int>(sizeof Names / sizeof Names[0]); ++index)
                if (std::strcmp(out.text + out.value_start, Names[index].oid) == 0) { // the name instead
                    out.length = out.value_start;
                    out.text[out.length] = '\0';
                    Append(out, Names[index].name);
                    key = "name";
                    break;
                }
            EndValue(out, key);
            Append(out, " = ");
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
    if (ok)
        EndItems(out, "variables");
    return ok;
}

int WriteSnmpV2cLine(char* line, unsigned long request_id, const char* community, int community_length)
{
    int written = std::snprintf(line, RequestLineSize, "version 2c, request ID %lu, community \"", request_id);
    written += WriteEscapedText(line + written, RequestLineSize - written, community, community_length);
    written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\"");
    return written;
}

void DescribeSnmpResponse(Reader& reply, unsigned long request_id, Description& out)
{
    const char* reason = "it is not a BER sequence";
    BerItem message(reply), version(reply), community(reply), pdu(reply);
    if (!ReadBerItem(reply, message, reason) || message.tag != 0x30) {
        NotAReply(out, "%s", reason);
        return;
    }
    reason = nullptr;
    Reader body = message.value;
    long long number = 0;
    bool ok = ReadBerItem(body, version, reason) && BerInteger(version, number) &&
              ReadBerItem(body, community, reason) && community.tag == 0x04 && ReadBerItem(body, pdu, reason);
    if (!ok || pdu.tag != 0xA2) {
        NotAReply(out, "%s", ok ? "its PDU is not a Response" : reason != nullptr ? reason : "its header is malformed");
        return;
    }
    SnmpPdu read(pdu.value);
    if (!ReadSnmpPdu(pdu, read, reason)) {
        NotAReply(out, "%s", reason == nullptr ? "its header is malformed" : reason);
        return;
    }
    StartReplyLine(out, read.request_id == static_cast<long long>(request_id) ? MatchThis : MatchOther);
    ItemText(out, "version", number == 1 ? "2c" : number == 0 ? "1" : "3", "version %s, community \"");
    ItemEscaped(out, "community", BerBytes(community), community.value.Size());
    Item(out, "request_id", read.request_id, "\", request ID %lld, ");
    PutErrorStatus(read, out);
    EndLine(out);
    if (!PutVariables(read.variables, false, out, reason)) {
        NotAReply(out, "%s", reason);
    }
}

int SnmpRequestId(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {2, 0}; // the message's PDU, its first item
    return BerIdentifierAt(datagram, length, Path, 2, id, IdentifierSize);
}

extern const Service SnmpService = {"snmp",
                                    "SNMP",
                                    "an",
                                    161,
                                    "COMMUNITY[/OID]",
                                    "public/1.3.6.1.2.1.1.1.0",
                                    "a version 2c GetRequest (default public/1.3.6.1.2.1.1.1.0)",
                                    Prepare,
                                    Build,
                                    Describe,
                                    SnmpRequestId,
                                    nullptr,
                                    nullptr,
                                    {{"value"}}};
