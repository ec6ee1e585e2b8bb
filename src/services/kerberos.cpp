// Kerberos: an AS-REQ for a principal's ticket-granting ticket, without
// pre-authentication, which a KDC answers with a KRB-ERROR (the principal
// unknown, or pre-authentication required with the enctypes and salts it
// takes) or, for a principal that needs none, an AS-REP. Neither echoes
// anything of the request in the clear, so the first line says "reply".
// Both are read with the BER reader, each item within the one that holds it.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "../wire/ber.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/timestamps.h"

namespace {

const int NameSize = 128;
char Realm[NameSize + 1], Principal[NameSize + 1];

const char* Prepare(const char* argument)
{
    static const char* const Refusal = "has a Kerberos realm or principal that is empty or longer than 128 bytes";
    const char* slash = std::strchr(argument, '/');
    size_t realm = slash != nullptr ? static_cast<size_t>(slash - argument) : std::strlen(argument);
    const char* principal = slash != nullptr ? slash + 1 : "korrapin";
    if (realm == 0 || realm > NameSize || *principal == '\0' || std::strlen(principal) > NameSize ||
        principal[std::strlen(principal) - 1] == '/')
        return Refusal;
    std::memcpy(Realm, argument, realm);
    Realm[realm] = '\0';
    std::strcpy(Principal, principal);
    return nullptr;
}

// A DER message written from its end back: each item's content first,
// then its header before it.
struct Der {
    unsigned char* start; // the room's start
    int at;               // where the written part begins
};

void Prepend(Der& der, const void* bytes, int count)
{
    der.at -= count;
    std::memcpy(der.start + der.at, bytes, static_cast<size_t>(count));
}

// Wraps what was written since the mark (its end) in an item of the tag.
void Wrap(Der& der, unsigned tag, int end)
{
    int length = end - der.at;
    unsigned char header[8];
    int size = WriteBerHeader(header, tag, length);
    Prepend(der, header, size);
}

void PutInteger(Der& der, unsigned long value)
{
    unsigned char bytes[8];
    int size = WriteBerInteger(bytes, value);
    Prepend(der, bytes, size);
}

void PutString(Der& der, unsigned tag, const char* text, int length)
{
    int end = der.at;
    Prepend(der, text, length);
    Wrap(der, tag, end);
}

// A PrincipalName: its type and its components, split at '/'.
void PutPrincipal(Der& der, int type, const char* name)
{
    int end = der.at;
    int strings = der.at;
    const char* stop = name + std::strlen(name);
    while (stop > name) { // the components from the last
        const char* begin = stop;
        while (begin > name && begin[-1] != '/')
            --begin;
        PutString(der, 0x1B, begin, static_cast<int>(stop - begin)); // GeneralString
        stop = begin > name ? begin - 1 : begin;
    }
    Wrap(der, 0x30, strings);
    Wrap(der, 0xA1, strings);
    int type_end = der.at;
    PutInteger(der, static_cast<unsigned long>(type));
    Wrap(der, 0xA0, type_end);
    Wrap(der, 0x30, end);
}

// The request's own: its nonce, which only the encrypted part of an AS-REP
// repeats.
struct KerberosState {
    unsigned long nonce;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    static unsigned char scratch[2048];
    unsigned long& nonce = RequestState<KerberosState>(request).nonce;
    unsigned high = 0, low = 0;
    if (!NewIdentifier(high) || !NewIdentifier(low))
        return NoRandomBytes;
    nonce = ((static_cast<unsigned long>(high) << 16 | low) & 0x7FFFFFFF) |
            0x00800000; // four bytes, as every request of the run
    Der der = {scratch, static_cast<int>(sizeof scratch)};
    int body = der.at;
    // etype [8]: the enctypes asked, in order of preference
    int field = der.at, list = der.at;
    for (unsigned long etype : {23UL, 17UL, 18UL}) // written back to front: 18, 17, 23
        PutInteger(der, etype);
    Wrap(der, 0x30, list);
    Wrap(der, 0xA8, field);
    field = der.at;
    PutInteger(der, nonce);
    Wrap(der, 0xA7, field);
    field = der.at;
    PutString(der, 0x18, "20370913024805Z", 15); // till: the latest time, as clients ask
    Wrap(der, 0xA5, field);
    char service[NameSize + 8];
    std::snprintf(service, sizeof service, "krbtgt/%s", Realm);
    field = der.at;
    PutPrincipal(der, 2, service); // NT-SRV-INST
    Wrap(der, 0xA3, field);
    field = der.at;
    PutString(der, 0x1B, Realm, static_cast<int>(std::strlen(Realm)));
    Wrap(der, 0xA2, field);
    field = der.at;
    PutPrincipal(der, 1, Principal); // NT-PRINCIPAL
    Wrap(der, 0xA1, field);
    field = der.at;
    static const unsigned char Options[] = {0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10}; // renewable-ok
    Prepend(der, Options, sizeof Options);
    Wrap(der, 0xA0, field);
    Wrap(der, 0x30, body);
    Wrap(der, 0xA4, body);
    field = der.at;
    PutInteger(der, 10); // msg-type: AS-REQ
    Wrap(der, 0xA2, field);
    field = der.at;
    PutInteger(der, 5); // pvno
    Wrap(der, 0xA1, field);
    Wrap(der, 0x30, static_cast<int>(sizeof scratch));
    Wrap(der, 0x6A, static_cast<int>(sizeof scratch)); // [APPLICATION 10]
    int length = static_cast<int>(sizeof scratch) - der.at;
    if (length > room)
        return -1;
    std::memcpy(datagram, scratch + der.at, static_cast<size_t>(length));
    char principal[4 * NameSize + 8], realm[4 * NameSize + 8];
    WriteEscapedText(principal, sizeof principal, Principal, static_cast<int>(std::strlen(Principal)));
    WriteEscapedText(realm, sizeof realm, Realm, static_cast<int>(std::strlen(Realm)));
    std::snprintf(line, RequestLineSize,
                  "AS-REQ for %s@%s, service krbtgt/%s, nonce %lu, enctypes 18, 17, 23, no pre-authentication",
                  principal, realm, realm, nonce);
    return length;
}

// A SEQUENCE of context-tagged fields ([0] to [15]), read once: each
// field's item, its explicit wrapping taken off (the first of a number).
struct Fields {
    std::optional<BerItem> field[16];
    // The field [number], or nullptr: the sequence has none.
    const BerItem* operator[](unsigned number) const { return field[number] ? &*field[number] : nullptr; }
};

// Reads the sequence's fields into the table. Where reason is given, a
// field that runs past the sequence (or is of a form not taken) is false
// with the reason; where it is not, such a field marks the datagram cut.
// An item that runs past its field's wrapping marks it cut either way.
bool ReadFields(const BerItem& sequence, Fields& fields, const char** reason = nullptr)
{
    Reader children = sequence.value.At(0);
    while (!children.AtEnd()) {
        BerItem wrapper(children);
        if (reason != nullptr ? !ReadBerItem(children, wrapper, *reason) : !ReadBerItem(children, wrapper))
            return false;
        unsigned number = wrapper.tag ^ 0xA0;
        BerItem item(wrapper.value);
        Reader wrapped = wrapper.value;
        if (number < 16 && !fields.field[number] && NextBerChild(wrapped, item))
            fields.field[number] = item;
    }
    return true;
}

// An INTEGER field's value; false where the field is not there, or is no
// INTEGER of one to eight bytes.
bool FieldInteger(const Fields& fields, unsigned number, long long& value)
{
    const BerItem* item = fields[number];
    return item != nullptr && item->tag == 0x02 && BerInteger(*item, value);
}

// ... of a sequence, its fields read within it.
bool FieldInteger(const BerItem& sequence, unsigned number, long long& value)
{
    Fields fields;
    ReadFields(sequence, fields);
    return FieldInteger(fields, number, value);
}

// A PrincipalName's text, its components joined by '/', escaped.
void PutPrincipalName(const BerItem& name, const char* key, const char* format, Description& out)
{
    Fields fields;
    ReadFields(name, fields);
    const BerItem* strings = fields[1];
    if (strings == nullptr || strings->tag != 0x30)
        return;
    Append(out, format);
    StartValue(out);
    Reader parts = strings->value.At(0);
    BerItem part(parts);
    for (bool first = true; NextBerChild(parts, part); first = false) {
        if (!first)
            Append(out, "/");
        PutEscaped(out, BerBytes(part), part.value.Size());
    }
    EndValue(out, key);
}

const char* ErrorName(long long code)
{
    static const NumberName Names[] = {{1, "KDC_ERR_NAME_EXP"},
                                       {3, "KDC_ERR_BAD_PVNO"},
                                       {6, "KDC_ERR_C_PRINCIPAL_UNKNOWN"},
                                       {7, "KDC_ERR_S_PRINCIPAL_UNKNOWN"},
                                       {12, "KDC_ERR_POLICY"},
                                       {13, "KDC_ERR_BADOPTION"},
                                       {14, "KDC_ERR_ETYPE_NOSUPP"},
                                       {18, "KDC_ERR_CLIENT_REVOKED"},
                                       {24, "KDC_ERR_PREAUTH_FAILED"},
                                       {25, "KDC_ERR_PREAUTH_REQUIRED"},
                                       {37, "KRB_AP_ERR_SKEW"},
                                       {52, "KRB_ERR_RESPONSE_TOO_BIG"},
                                       {60, "KRB_ERR_GENERIC"},
                                       {68, "KDC_ERR_WRONG_REALM"}};
    return code < 0 ? nullptr : NameOf(Names, static_cast<unsigned long>(code));
}

const char* EnctypeName(long long etype)
{
    static const NumberName Names[] = {{3, "des-cbc-md5"},
                                       {16, "des3-cbc-sha1"},
                                       {17, "aes128-cts-hmac-sha1-96"},
                                       {18, "aes256-cts-hmac-sha1-96"},
                                       {19, "aes128-cts-hmac-sha256-128"},
                                       {20, "aes256-cts-hmac-sha384-192"},
                                       {23, "rc4-hmac"},
                                       {25, "camellia128-cts-cmac"},
                                       {26, "camellia256-cts-cmac"}};
    return etype < 0 ? nullptr : NameOf(Names, static_cast<unsigned long>(etype));
}

void PutEnctype(long long etype, Description& out)
{
    const char* name = EnctypeName(etype);
    if (name != nullptr)
        ItemText(out, "enctype_name", name, " %s");
    Item(out, "enctype", etype, name != nullptr ? " (%lld)" : " enctype %lld");
}

// PA-ETYPE-INFO2's entries: each enctype and its salt.
void PutEtypeInfo(const BerItem& value, Description& out)
{
    Reader wrapped = value.value.At(0);
    BerItem list(wrapped);
    if (!NextBerChild(wrapped, list) || list.tag != 0x30)
        return;
    OpenList(out, "etypes");
    Reader entries = list.value;
    for (BerItem entry(entries); NextBerChild(entries, entry);) {
        Fields fields;
        ReadFields(entry, fields);
        long long etype = 0;
        if (entry.tag != 0x30 || !FieldInteger(fields, 0, etype) || !StartItem(out))
            continue;
        OpenEntry(out);
        Append(out, "Enctype");
        PutEnctype(etype, out);
        if (const BerItem* salt = fields[1])
            ItemQuoted(out, "salt", BerBytes(*salt), salt->value.Size(), ", salt ");
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
}

// The e-data of a KRB-ERROR: a METHOD-DATA's pre-authentication types.
void PutMethods(const BerItem& data, Description& out)
{
    Reader wrapped = data.value.At(0);
    BerItem methods(wrapped);
    if (!NextBerChild(wrapped, methods) || methods.tag != 0x30)
        return;
    static const NumberName Names[] = {
        {2, "PA-ENC-TIMESTAMP"},    {11, "PA-ETYPE-INFO"},   {16, "PA-PK-AS-REQ"}, {19, "PA-ETYPE-INFO2"},
        {128, "PA-PAC-REQUEST"},    {133, "PA-FX-COOKIE"},   {136, "PA-FX-FAST"},  {138, "PA-ENCRYPTED-CHALLENGE"},
        {149, "PA-REQ-ENC-PA-REP"}, {150, "PA-AS-FRESHNESS"}};
    OpenList(out, "preauth");
    Reader list = methods.value;
    for (BerItem method(list); NextBerChild(list, method);) {
        Fields fields;
        ReadFields(method, fields);
        long long type = 0;
        if (method.tag != 0x30 || !FieldInteger(fields, 1, type) || !StartItem(out))
            continue;
        OpenEntry(out);
        const char* name = type < 0 ? nullptr : NameOf(Names, static_cast<unsigned long>(type));
        Append(out, "Pre-authentication");
        if (name != nullptr)
            ItemText(out, "name", name, " %s");
        Item(out, "type", type, name != nullptr ? " (%lld)" : " type %lld");
        EndLine(out);
        const BerItem* value = fields[2];
        if (type == 19 && value != nullptr && value->tag == 0x04)
            PutEtypeInfo(*value, out);
        CloseEntry(out);
    }
    CloseList(out);
}

void DescribeError(const Fields& error, const ReplyFacts& facts, Description& out)
{
    long long code = 0;
    if (!FieldInteger(error, 6, code)) {
        NotAReply(out, "its KRB-ERROR has no error code");
        return;
    }
    StartReplyLine(out, MatchNone);
    const char* name = ErrorName(code);
    Append(out, "KRB-ERROR ");
    ItemText(out, "error", name != nullptr ? name : "unknown", "%s");
    Item(out, "error_code", code, " (%lld)");
    Verdict(out, name != nullptr ? name : "unknown", code != 25 && code != 6);
    if (const BerItem* realm = error[9]) {
        Append(out, ", realm ");
        ItemEscaped(out, "realm", BerBytes(*realm), realm->value.Size());
    }
    const BerItem* server = error[10];
    if (server != nullptr && server->tag == 0x30)
        PutPrincipalName(*server, "server", ", server ", out);
    EndLine(out);
    const BerItem* time = error[4];
    long long seconds = 0;
    if (time != nullptr && ReadGeneralizedTime(BerBytes(*time), time->value.Size(), seconds)) {
        long long susec = 0;
        FieldInteger(error, 5, susec);
        char text[UtcTextSize];
        long long stamp = seconds * 1000000 + (susec >= 0 && susec < 1000000 ? susec : 0);
        FormatUtc(stamp, false, text);
        ItemText(out, "server_time", text, "Korrapin: Server time %s");
        long long difference = (stamp - facts.arrival) / 1000; // milliseconds
        ItemDecimal(out, "difference_s", difference, 3, ", %s s from the local clock");
        long long magnitude = difference < 0 ? -difference : difference;
        EndLine(out);
        if (magnitude > 300000) {
            ItemFlag(out, "skew_too_large", true,
                     "Korrapin: More than five minutes from the local clock: Kerberos refuses it");
            EndLine(out);
        }
    }
    if (const BerItem* text = error[11]) {
        ItemQuoted(out, "text", BerBytes(*text), text->value.Size(), "Korrapin: Error text ");
        EndLine(out);
    }
    const BerItem* data = error[12];
    if (data != nullptr && data->tag == 0x04)
        PutMethods(*data, out);
}

void DescribeReply(const Fields& reply, Description& out)
{
    StartReplyLine(out, MatchNone);
    Append(out, "AS-REP");
    Verdict(out, "AS-REP", false);
    if (const BerItem* realm = reply[3]) {
        Append(out, ", realm ");
        ItemEscaped(out, "realm", BerBytes(*realm), realm->value.Size());
    }
    const BerItem* client = reply[4];
    if (client != nullptr && client->tag == 0x30)
        PutPrincipalName(*client, "client", ", client ", out);
    const BerItem* part = reply[6];
    long long etype = 0;
    if (part != nullptr && part->tag == 0x30 && FieldInteger(*part, 0, etype)) {
        Append(out, ", encrypted with");
        PutEnctype(etype, out);
    }
    EndLine(out);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    const char* reason = nullptr;
    BerItem message(bytes), body(bytes);
    if (!ReadBerItem(bytes, message, reason)) {
        NotAReply(out, "%s", reason);
        return;
    }
    if (message.tag != 0x7E && message.tag != 0x6B) {
        NotAReply(out, "%s", message.tag == 0x6A ? "it is an AS-REQ" : "it is neither a KRB-ERROR nor an AS-REP");
        return;
    }
    Reader inner = message.value;
    if (!ReadBerItem(inner, body, reason)) {
        NotAReply(out, "%s", reason);
        return;
    }
    if (body.tag != 0x30) {
        NotAReply(out, "its body is no SEQUENCE");
        return;
    }
    // the body's fields, each within the body, before any line: a length past it is named
    Fields fields;
    if (!ReadFields(body, fields, &reason)) {
        NotAReply(out, "%s", reason);
        return;
    }
    if (message.tag == 0x7E)
        DescribeError(fields, facts, out);
    else
        DescribeReply(fields, out);
}

} // namespace

extern const Service KerberosService = {"kerberos",
                                        "Kerberos",
                                        "a",
                                        88,
                                        "REALM[/PRINCIPAL]",
                                        "KORRAPIN.INVALID/korrapin",
                                        "an AS-REQ without pre-authentication: the KDC's error, its time and enctypes",
                                        Prepare,
                                        Build,
                                        Describe,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        {{"error", "difference_s"}}};
