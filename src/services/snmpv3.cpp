// SNMPv3: engine discovery, which any agent answers without a user: a
// message with no engine ID and no user name, reportable and neither
// authenticated nor encrypted, holding an empty GetRequest. The agent's
// Report gives its engine ID, boots and time, and the counter that it
// raised.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../items/lines.h"
#include "../wire/snmp_pdu.h"
#include "services.h"

namespace {

const unsigned long MaxSize = 65507; // the largest UDP payload, as the message's maximum size

// What a Report is compared with: the request's msgID.
struct Snmpv3State {
    unsigned long message_id;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned long& message_id = RequestState<Snmpv3State>(request).message_id;
    unsigned long request_id = 0;
    if (!NewSnmpRequestId(message_id) || !NewSnmpRequestId(request_id))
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
    at += WriteBerInteger(at, message_id);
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
                  message_id, request_id);
    return static_cast<int>(at - datagram);
}

// The enterprises whose engine IDs are met most, by their IANA numbers.
const char* EnterpriseName(unsigned long number)
{
    static const NumberName Names[] = {{9, "Cisco"},        {11, "HP"},
                                       {43, "3Com"},        {311, "Microsoft"},
                                       {674, "Dell"},       {2011, "Huawei"},
                                       {2636, "Juniper"},   {3375, "F5"},
                                       {4526, "Netgear"},   {6876, "VMware"},
                                       {8072, "net-snmp"},  {12356, "Fortinet"},
                                       {14988, "MikroTik"}, {25461, "Palo Alto Networks"},
                                       {30065, "Arista"},   {32473, "documentation"},
                                       {41112, "Ubiquiti"}};
    return NameOf(Names, number);
}

// The engine ID in hex, then as RFC 3411 lays it out: the enterprise and,
// in the newer form (the top bit set), the format of what follows it.
void PutEngineId(const BerItem& id, Description& out)
{
    int length = id.value.Size();
    Append(out, "Korrapin: Engine ID ");
    StartValue(out);
    PutHexBytes(BerBytes(id), length, out);
    EndValue(out, "engine_id");
    if (length == 0) {
        ItemText(out, "engine_form", "none", "%s");
        EndLine(out);
        return;
    }
    if (length < 5 || length > 32) {
        ItemText(out, "engine_form", "not 5 to 32 bytes", " (%s)");
        EndLine(out);
        return;
    }
    Reader engine = id.value.At(0);
    unsigned long first = engine.U32();
    bool newer = (first & 0x80000000UL) != 0;
    unsigned long enterprise = first & 0x7FFFFFFF;
    Item(out, "enterprise", static_cast<long long>(enterprise), ": enterprise %lld");
    const char* name = EnterpriseName(enterprise);
    if (name != nullptr)
        ItemText(out, "enterprise_name", name, " (%s)");
    if (!newer) {
        ItemText(out, "engine_form", "the older form", ", %s");
        EndLine(out);
        return;
    }
    unsigned format = engine.U8();
    int count = engine.Left();
    const unsigned char* rest = engine.Rest();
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

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    const char* reason = "it is not a BER sequence";
    BerItem message(bytes), version(bytes), header(bytes), id(bytes), size(bytes), flags(bytes), model(bytes),
        security(bytes), usm(bytes), engine(bytes), boots(bytes), time(bytes), user(bytes), scoped(bytes);
    if (!ReadBerItem(bytes, message, reason) || message.tag != 0x30) {
        NotAReply(out, "%s", reason);
        return;
    }
    reason = nullptr;
    long long numbers[5] = {};
    Reader fields = message.value;
    bool ok = ReadBerItem(fields, version, reason) && BerInteger(version, numbers[0]);
    if (ok && numbers[0] != 3) {
        NotAReply(out, "its version is %s, not 3", numbers[0] == 1 ? "2c" : numbers[0] == 0 ? "1" : "another");
        return;
    }
    ok = ok && ReadBerItem(fields, header, reason) && header.tag == 0x30;
    Reader head = header.value;
    ok = ok && ReadBerItem(head, id, reason) && BerInteger(id, numbers[1]) && ReadBerItem(head, size, reason) &&
         BerInteger(size, numbers[2]) && ReadBerItem(head, flags, reason) && flags.tag == 0x04 &&
         flags.value.Size() == 1 && ReadBerItem(head, model, reason) && BerInteger(model, numbers[3]) &&
         ReadBerItem(fields, security, reason) && security.tag == 0x04;
    Reader wrapped = security.value;
    ok = ok && ReadBerItem(wrapped, usm, reason) && usm.tag == 0x30;
    Reader parameters = usm.value;
    ok = ok && ReadBerItem(parameters, engine, reason) && engine.tag == 0x04 &&
         ReadBerItem(parameters, boots, reason) && BerInteger(boots, numbers[4]) &&
         ReadBerItem(parameters, time, reason) && ReadBerItem(parameters, user, reason) && user.tag == 0x04 &&
         ReadBerItem(fields, scoped, reason);
    long long engine_time = 0;
    ok = ok && BerInteger(time, engine_time);
    if (!ok) {
        NotAReply(out, "%s", reason != nullptr ? reason : "its header is not SNMPv3's with the user-based model");
        return;
    }
    unsigned flag = flags.value.At(0).U8();
    // a scoped PDU in the clear: its context and its PDU's header, read before any line
    BerItem context_engine(scoped.value), context_name(scoped.value), pdu(scoped.value);
    SnmpPdu read(scoped.value);
    Reader context = scoped.value;
    bool plain = (flag & 2) == 0 && scoped.tag == 0x30;
    if (plain && !(ReadBerItem(context, context_engine, reason) && ReadBerItem(context, context_name, reason) &&
                   ReadBerItem(context, pdu, reason) && ReadSnmpPdu(pdu, read, reason))) {
        NotAReply(out, "%s", reason != nullptr ? reason : "its PDU's header is malformed");
        return;
    }
    StartReplyLine(out, numbers[1] == static_cast<long long>(RequestState<Snmpv3State>(facts.request).message_id)
                            ? MatchThis
                            : MatchOther);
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
    if (plain) {
        static const char* const Pdus[] = {"GetRequest",     "GetNextRequest", "Response",    "SetRequest", "Trap",
                                           "GetBulkRequest", "InformRequest",  "SNMPv2-Trap", "Report"};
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
        NotAReply(out, "%s", reason);
        return;
    }
    PutEngineId(engine, out);
    Item(out, "engine_boots", numbers[4], "Korrapin: Engine boots %lld");
    unsigned long long seconds = engine_time < 0 ? 0 : static_cast<unsigned long long>(engine_time);
    Item(out, "engine_time", engine_time, ", time %lld s");
    PutDuration(out, seconds);
    EndLine(out);
    if (user.value.Size() > 0) {
        ItemQuoted(out, "user", BerBytes(user), user.value.Size(), "Korrapin: User name ");
        EndLine(out);
    }
}

// The msgID, the header's first item, in the same place in a request and
// in its Report.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {1, 0}; // the message's header, its first item
    return BerIdentifierAt(datagram, length, Path, 2, id, IdentifierSize);
}

} // namespace

extern const Service Snmpv3Service = {"snmpv3",
                                      "SNMPv3",
                                      "an",
                                      161,
                                      nullptr,
                                      nullptr,
                                      "engine discovery: the agent's engine ID, boots and time, without a user",
                                      NoArgument,
                                      Build,
                                      Describe,
                                      Identify,
                                      nullptr,
                                      nullptr,
                                      {{"name", "enterprise_name"}}};
