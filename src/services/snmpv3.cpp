// SNMPv3: engine discovery, which any agent answers without a user: a
// message with no engine ID and no user name, reportable and neither
// authenticated nor encrypted, holding an empty GetRequest. The agent's
// Report gives its engine ID, boots and time, and the counter that it
// raised.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../wire/ber.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/snmp_pdu.h"

namespace {

const unsigned long MaxSize = 65507; // the largest UDP payload, as the message's maximum size
unsigned long LastMessageId = 0;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    unsigned long request_id = 0;
    if (!NewSnmpRequestId(LastMessageId) || !NewSnmpRequestId(request_id))
        return NoRandomBytes;
    // The message: version 3; the header (msgID, maximum size, flags
    // reportable with noAuthNoPriv, the user-based security model); the
    // security parameters, a USM sequence of an empty engine ID, boots and
    // time 0 and empty user name, authentication and privacy parameters;
    // the scoped PDU, an empty context and a GetRequest of no variables.
    static const unsigned char Security[] = {0x04, 0x10, 0x30, 0x0E, 0x04, 0x00, 0x02, 0x01, 0x00,
                                             0x02, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00};
    const int Length = 64;
    if (room < Length)
        return -1;
    unsigned char* at = datagram;
    at += WriteBerHeader(at, 0x30, Length - 2);
    at += WriteBerInteger(at, 3);
    at += WriteBerHeader(at, 0x30, 17);
    at += WriteBerInteger(at, LastMessageId);
    at += WriteBerInteger(at, MaxSize);
    *at++ = 0x04, *at++ = 0x01, *at++ = 0x04; // msgFlags: reportable
    at += WriteBerInteger(at, 3);             // msgSecurityModel: USM
    std::memcpy(at, Security, sizeof Security);
    at += sizeof Security;
    at += WriteBerHeader(at, 0x30, 20);
    *at++ = 0x04, *at++ = 0x00, *at++ = 0x04, *at++ = 0x00; // context engine ID and name
    at += WriteBerHeader(at, 0xA0, 14);
    at += WriteBerInteger(at, request_id);
    at += WriteBerInteger(at, 0);
    at += WriteBerInteger(at, 0);
    at += WriteBerHeader(at, 0x30, 0);
    std::snprintf(line, RequestLineSize,
                  "msgID %lu, engine discovery (noAuthNoPriv, reportable), GetRequest request ID %lu, no variables",
                  LastMessageId, request_id);
    return static_cast<int>(at - datagram);
}

// The enterprises whose engine IDs are met most, by their IANA numbers.
const char* EnterpriseName(unsigned long number)
{
    static const NumberName Names[] = {{9, "Cisco"},          {11, "HP"},          {43, "3Com"},        {311, "Microsoft"},
                                       {674, "Dell"},         {2011, "Huawei"},    {2636, "Juniper"},   {3375, "F5"},
                                       {4526, "Netgear"},     {6876, "VMware"},    {8072, "net-snmp"},  {12356, "Fortinet"},
                                       {14988, "MikroTik"},   {25461, "Palo Alto Networks"},           {30065, "Arista"},
                                       {32473, "documentation"}, {41112, "Ubiquiti"}};
    return NameOf(Names, number);
}

// The engine ID in hex, then as RFC 3411 lays it out: the enterprise and,
// in the newer form (the top bit set), the format of what follows it.
void PutEngineId(const BerItem& id, Description& out)
{
    Append(out, "Korrapin: Engine ID ");
    StartValue(out);
    PutHexBytes(id.value, id.length, out);
    EndValue(out, "engine_id");
    if (id.length == 0) {
        ItemText(out, "engine_form", "none", "%s");
        EndLine(out);
        return;
    }
    if (id.length < 5 || id.length > 32) {
        ItemText(out, "engine_form", "not 5 to 32 bytes", " (%s)");
        EndLine(out);
        return;
    }
    bool newer = (id.value[0] & 0x80) != 0;
    unsigned long enterprise = Read32(id.value) & 0x7FFFFFFF;
    Item(out, "enterprise", static_cast<long long>(enterprise), ": enterprise %lld");
    const char* name = EnterpriseName(enterprise);
    if (name != nullptr)
        ItemText(out, "enterprise_name", name, " (%s)");
    if (!newer) {
        ItemText(out, "engine_form", "the older form", ", %s");
        EndLine(out);
        return;
    }
    unsigned format = id.value[4];
    const unsigned char* rest = id.value + 5;
    int count = id.length - 5;
    char text[Ipv6TextSize];
    static const char* const Formats[] = {"reserved", "IPv4", "IPv6", "MAC", "text", "octets"};
    const char* form = format < 6 ? Formats[format] : format >= 128 ? "the enterprise's own" : "reserved";
    ItemText(out, "engine_format", form, ", %s");
    if (format >= 6)
        Item(out, "engine_format_number", format, " (format %lld)");
    if (count == 0) {
        EndLine(out);
        return;
    }
    Append(out, format == 4 ? " \"" : " ");
    StartValue(out);
    if (format == 1 && count == 4) {
        WriteIpv4Text(rest, text);
        Append(out, text);
    } else if (format == 2 && count == 16) {
        WriteIpv6Text(rest, 0, text);
        Append(out, text);
    } else if (format == 3 && count == 6) {
        Put(out, "%02x:%02x:%02x:%02x:%02x:%02x", rest[0], rest[1], rest[2], rest[3], rest[4], rest[5]);
    } else if (format == 4) {
        PutEscaped(out, rest, count);
    } else {
        PutHexBytes(rest, count, out);
    }
    EndValue(out, "engine_value");
    if (format == 4)
        Append(out, "\"");
    EndLine(out);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    const char* reason = "it is not a BER sequence";
    BerItem message, version, header, id, size, flags, model, security, usm, engine, boots, time, user, scoped;
    int at = 0;
    if (!ReadBerItem(reply, at, length, message, reason) || message.tag != 0x30) {
        NotAReply(out, "%s", reason);
        return;
    }
    reason = nullptr;
    long long numbers[5] = {};
    int place = 0, inner = 0;
    bool ok = ReadBerItem(message.value, place, message.length, version, reason) && BerInteger(version, numbers[0]);
    if (ok && numbers[0] != 3) {
        NotAReply(out, "its version is %s, not 3", numbers[0] == 1 ? "2c" : numbers[0] == 0 ? "1" : "another");
        return;
    }
    ok = ok && ReadBerItem(message.value, place, message.length, header, reason) && header.tag == 0x30 &&
         ReadBerItem(header.value, inner, header.length, id, reason) && BerInteger(id, numbers[1]) &&
         ReadBerItem(header.value, inner, header.length, size, reason) && BerInteger(size, numbers[2]) &&
         ReadBerItem(header.value, inner, header.length, flags, reason) && flags.tag == 0x04 && flags.length == 1 &&
         ReadBerItem(header.value, inner, header.length, model, reason) && BerInteger(model, numbers[3]) &&
         ReadBerItem(message.value, place, message.length, security, reason) && security.tag == 0x04;
    inner = 0;
    int usm_place = 0;
    ok = ok && ReadBerItem(security.value, inner, security.length, usm, reason) && usm.tag == 0x30 &&
         ReadBerItem(usm.value, usm_place, usm.length, engine, reason) && engine.tag == 0x04 &&
         ReadBerItem(usm.value, usm_place, usm.length, boots, reason) && BerInteger(boots, numbers[4]) &&
         ReadBerItem(usm.value, usm_place, usm.length, time, reason) &&
         ReadBerItem(usm.value, usm_place, usm.length, user, reason) && user.tag == 0x04 &&
         ReadBerItem(message.value, place, message.length, scoped, reason);
    long long engine_time = 0;
    ok = ok && BerInteger(time, engine_time);
    if (!ok) {
        NotAReply(out, "%s", reason != nullptr ? reason : "its header is not SNMPv3's with the user-based model");
        return;
    }
    unsigned flag = flags.value[0];
    StartReplyLine(out, numbers[1] == static_cast<long long>(LastMessageId) ? MatchThis : MatchOther);
    Item(out, "msg_id", numbers[1], "msgID %lld");
    Item(out, "max_size", numbers[2], ", max size %lld");
    ItemText(out, "level", (flag & 3) == 3 ? "authPriv" : (flag & 1) != 0 ? "authNoPriv" : "noAuthNoPriv", ", %s");
    ItemFlag(out, "reportable", (flag & 4) != 0, ", reportable");
    static const char* const Models[] = {"any", "SNMPv1", "SNMPv2c", "USM", "TSM"};
    char model_text[24];
    if (numbers[3] >= 0 && numbers[3] < 5)
        std::snprintf(model_text, sizeof model_text, "%s", Models[numbers[3]]);
    else
        std::snprintf(model_text, sizeof model_text, "model %lld", numbers[3]);
    ItemText(out, "security_model", model_text, ", %s");
    BerItem context_engine, context_name, pdu;
    int scoped_place = 0;
    bool plain = (flag & 2) == 0 && scoped.tag == 0x30 &&
                 ReadBerItem(scoped.value, scoped_place, scoped.length, context_engine, reason) &&
                 ReadBerItem(scoped.value, scoped_place, scoped.length, context_name, reason) &&
                 ReadBerItem(scoped.value, scoped_place, scoped.length, pdu, reason);
    SnmpPdu read;
    if (plain && !ReadSnmpPdu(pdu, read, reason)) {
        out.length = 0;
        out.items = 0;
        NotAReply(out, "%s", reason != nullptr ? reason : "its PDU's header is malformed");
        return;
    }
    if (plain) {
        static const char* const Pdus[] = {"GetRequest", "GetNextRequest", "Response",   "SetRequest", "Trap",
                                           "GetBulkRequest", "InformRequest", "SNMPv2-Trap", "Report"};
        char pdu_text[24];
        if (pdu.tag >= 0xA0 && pdu.tag <= 0xA8)
            std::snprintf(pdu_text, sizeof pdu_text, "%s", Pdus[pdu.tag - 0xA0]);
        else
            std::snprintf(pdu_text, sizeof pdu_text, "PDU 0x%02x", pdu.tag);
        ItemText(out, "pdu", pdu_text, ", %s");
        Item(out, "request_id", read.request_id, ", request ID %lld, ");
        PutErrorStatus(read, out);
    } else {
        ItemText(out, "pdu", "encrypted", ", the scoped PDU %s");
        Verdict(out, "encrypted", false);
    }
    EndLine(out);
    if (plain && !PutVariables(read.variables, true, out, reason)) {
        out.length = 0;
        out.items = 0;
        NotAReply(out, "%s", reason);
        return;
    }
    PutEngineId(engine, out);
    Item(out, "engine_boots", numbers[4], "Korrapin: Engine boots %lld");
    unsigned long long seconds = engine_time < 0 ? 0 : static_cast<unsigned long long>(engine_time);
    Item(out, "engine_time", engine_time, ", time %lld s");
    PutDuration(out, seconds);
    EndLine(out);
    if (user.length > 0) {
        ItemQuoted(out, "user", user.value, user.length, "Korrapin: User name ");
        EndLine(out);
    }
}

// The msgID, the header's first item, in the same place in a request and
// in its Report.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {1, 0}; // the message's header, its first item
    return BerIdentifierAt(datagram, length, Path, 2, id);
}

} // namespace

extern const Service Snmpv3Service = {"snmpv3", "SNMPv3", "an", 161, nullptr, nullptr,
                                      "engine discovery: the agent's engine ID, boots and time, without a user",
                                      NoArgument, Build, Describe, Identify, nullptr, nullptr};
