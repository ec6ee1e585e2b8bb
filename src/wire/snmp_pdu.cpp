// What the SNMP services share of a message: a PDU's header and its
// variables as net-snmp shows them.
#include <cstdio>
#include <cstring>

#include "raw.h"
#include "../socket/address_text.h"
#include "../socket/random.h"
#include "../items/lines.h"
#include "snmp_pdu.h"

namespace {

bool Printable(const BerItem& item)
{
    for (int index = 0; index < item.length; ++index) {
        unsigned char byte = item.value[index];
        if ((byte < 0x20 || byte > 0x7E) && byte != '\t' && byte != '\r' && byte != '\n')
            return false;
    }
    return true;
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
            PutHexBytes(value.value, value.length, out);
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
        PutHexBytes(value.value, value.length, out);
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
        PutHexBytes(value.value, value.length, out);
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

bool ReadSnmpPdu(const BerItem& pdu, SnmpPdu& read, const char*& reason)
{
    BerItem id, status, index;
    int place = 0;
    return ReadBerItem(pdu.value, place, pdu.length, id, reason) && BerInteger(id, read.request_id) &&
           ReadBerItem(pdu.value, place, pdu.length, status, reason) && BerInteger(status, read.error_status) &&
           ReadBerItem(pdu.value, place, pdu.length, index, reason) && BerInteger(index, read.error_index) &&
           ReadBerItem(pdu.value, place, pdu.length, read.variables, reason) && read.variables.tag == 0x30;
}

void FormatErrorStatus(long long status, char* text)
{
    static const char* const Errors[] = {"noError",      "tooBig",         "noSuchName",        "badValue",
                                         "readOnly",     "genErr",         "noAccess",          "wrongType",
                                         "wrongLength",  "wrongEncoding",  "wrongValue",        "noCreation",
                                         "inconsistentValue", "resourceUnavailable", "commitFailed", "undoFailed",
                                         "authorizationError", "notWritable", "inconsistentName"};
    if (status >= 0 && status < static_cast<long long>(sizeof Errors / sizeof Errors[0]))
        std::snprintf(text, 32, "%s", Errors[status]);
    else
        std::snprintf(text, 32, "error status %lld", status);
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
    OpenList(out, "variables");
    for (int place = 0; ok && place < list.length;) {
        BerItem binding, name, value;
        int inner = 0;
        ok = ReadBerItem(list.value, place, list.length, binding, reason) && binding.tag == 0x30 &&
             ReadBerItem(binding.value, inner, binding.length, name, reason) && name.tag == 0x06 &&
             ReadBerItem(binding.value, inner, binding.length, value, reason);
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


bool NewSnmpRequestId(unsigned long& id)
{
    unsigned char bytes[4];
    if (!RandomBytes(bytes, 4))
        return false;
    id = (Read32(bytes) & 0x7FFFFFFF) | 0x00800000;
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

int WriteSnmpV2cLine(char* line, unsigned long request_id, const char* community, int community_length)
{
    int written = std::snprintf(line, RequestLineSize, "version 2c, request ID %lu, community \"", request_id);
    written += WriteEscapedText(line + written, RequestLineSize - written, community, community_length);
    written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\"");
    return written;
}

void DescribeSnmpResponse(const unsigned char* reply, int length, unsigned long last_request_id, Description& out)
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
    StartReplyLine(out, read.request_id == static_cast<long long>(last_request_id) ? MatchThis : MatchOther);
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

int SnmpRequestId(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {2, 0}; // the message's PDU, its first item
    return BerIdentifierAt(datagram, length, Path, 2, id);
}
