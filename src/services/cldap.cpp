// CLDAP: LDAP over UDP, as Active Directory's domain controllers answer it.
// With DOMAIN, the LDAP ping: a search of the rootDSE for the Netlogon
// attribute under a filter of the domain and the NETLOGON_NT_VERSION_5EX
// version, whose value (NETLOGON_SAM_LOGON_RESPONSE_EX) tells the DC's
// flags, GUID, names and sites. Without, a search of the rootDSE for the
// attributes that say what the server is. The message ID is the match; the
// search's result code is the verdict.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/random.h"
#include "../wire/ber.h"
#include "services.h"

namespace {

const int MaxDomain = 255;
char Domain[MaxDomain + 1]; // the argument, or empty: the rootDSE's attributes

const char* const RootAttributes[] = {
    "namingContexts",       "dnsHostName",         "ldapServiceName",     "serverName",
    "supportedLDAPVersion", "domainFunctionality", "forestFunctionality", "domainControllerFunctionality",
    "currentTime"};

// What a reply is compared with: the request's message ID.
struct CldapState {
    bool built;
    unsigned long message_id;
};

const char* Prepare(const char* argument)
{
    return TakeArgument(argument, Domain, sizeof Domain, "has a CLDAP domain longer than 255 bytes");
}

// The one line that says the datagram is no reply of the service's, whatever
// lines its earlier messages wrote.
void Refuse(Description& out, const char* reason)
{
    StartDescription(out, out.title, out.article);
    NotAReply(out, "%s", reason);
}

// An OCTET STRING (or another item of the tag) of the bytes at the place; its size.
int WriteString(unsigned char* at, unsigned tag, const void* bytes, int count)
{
    int header = WriteBerHeader(at, tag, count);
    std::memcpy(at + header, bytes, static_cast<size_t>(count));
    return header + count;
}

// The size of an item whose value is count bytes.
int Sized(int count)
{
    return WriteBerHeader(nullptr, 0x04, count) + count;
}

// The filter: (&(DnsDomain=DOMAIN)(NtVer=\06\00\00\00)) with the domain, else (objectClass=*).
int WriteFilter(unsigned char* at)
{
    if (Domain[0] == '\0')
        return WriteString(at, 0x87, "objectClass", 11);  // present [7]
    static const unsigned char Version[4] = {6, 0, 0, 0}; // NETLOGON_NT_VERSION_5 | NETLOGON_NT_VERSION_5EX
    int domain = static_cast<int>(std::strlen(Domain));
    int first = Sized(9) + Sized(domain), second = Sized(5) + Sized(4);
    int size = Sized(first) + Sized(second); // and [0] of two equalityMatch [3]
    unsigned char* start = at;
    at += WriteBerHeader(at, 0xA0, size);
    at += WriteBerHeader(at, 0xA3, first);
    at += WriteString(at, 0x04, "DnsDomain", 9);
    at += WriteString(at, 0x04, Domain, domain);
    at += WriteBerHeader(at, 0xA3, second);
    at += WriteString(at, 0x04, "NtVer", 5);
    at += WriteString(at, 0x04, Version, 4);
    return static_cast<int>(at - start);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < 1024)
        return -1;
    unsigned char random[4];
    if (!RandomBytes(random, 4))
        return NoRandomBytes;
    unsigned long id = (static_cast<unsigned long>(random[0] & 0x7F) << 24 |
                        static_cast<unsigned long>(random[1]) << 16 | static_cast<unsigned long>(random[2]) << 8 |
                        random[3]);
    id = id == 0 ? 1 : id;
    RequestState<CldapState>(request) = CldapState{true, id};
    // The search's body, written after room for the headers, then moved into place.
    unsigned char body[768];
    unsigned char* at = body;
    at += WriteString(at, 0x04, "", 0);   // the base: the rootDSE
    at += WriteString(at, 0x0A, "\0", 1); // scope baseObject
    at += WriteString(at, 0x0A, "\0", 1); // derefAliases neverDerefAliases
    at += WriteBerInteger(at, 0);         // sizeLimit
    at += WriteBerInteger(at, 0);         // timeLimit
    at += WriteString(at, 0x01, "\0", 1); // typesOnly FALSE
    at += WriteFilter(at);
    int attributes = 0;
    if (Domain[0] != '\0') {
        attributes = Sized(8);
    } else {
        for (const char* name : RootAttributes)
            attributes += Sized(static_cast<int>(std::strlen(name)));
    }
    at += WriteBerHeader(at, 0x30, attributes);
    if (Domain[0] != '\0')
        at += WriteString(at, 0x04, "Netlogon", 8);
    else
        for (const char* name : RootAttributes)
            at += WriteString(at, 0x04, name, static_cast<int>(std::strlen(name)));
    int search = static_cast<int>(at - body);
    int message = WriteBerInteger(nullptr, id) + WriteBerHeader(nullptr, 0x63, search) + search;
    unsigned char* out = datagram;
    out += WriteBerHeader(out, 0x30, message);
    out += WriteBerInteger(out, id);
    out += WriteBerHeader(out, 0x63, search); // searchRequest [APPLICATION 3]
    std::memcpy(out, body, static_cast<size_t>(search));
    out += search;
    int length = std::snprintf(line, RequestLineSize, "message ID %lu, ", id);
    if (Domain[0] != '\0') {
        length += std::snprintf(line + length, static_cast<size_t>(RequestLineSize - length),
                                "LDAP ping of the rootDSE, filter (&(DnsDomain=");
        length += WriteEscapedText(line + length, RequestLineSize - length, Domain,
                                   static_cast<int>(std::strlen(Domain)));
        std::snprintf(line + length, static_cast<size_t>(RequestLineSize - length),
                      ")(NtVer=\\06\\00\\00\\00)), attribute Netlogon");
    } else {
        std::snprintf(line + length, static_cast<size_t>(RequestLineSize - length),
                      "search of the rootDSE, filter (objectClass=*), attributes namingContexts, dnsHostName, "
                      "ldapServiceName, serverName, supportedLDAPVersion, domainFunctionality, forestFunctionality, "
                      "domainControllerFunctionality, currentTime");
    }
    return static_cast<int>(out - datagram);
}

const char* ResultName(long long code)
{
    static const NumberName Names[] = {{0, "success"},
                                       {1, "operationsError"},
                                       {2, "protocolError"},
                                       {3, "timeLimitExceeded"},
                                       {4, "sizeLimitExceeded"},
                                       {7, "authMethodNotSupported"},
                                       {8, "strongerAuthRequired"},
                                       {10, "referral"},
                                       {11, "adminLimitExceeded"},
                                       {12, "unavailableCriticalExtension"},
                                       {13, "confidentialityRequired"},
                                       {16, "noSuchAttribute"},
                                       {17, "undefinedAttributeType"},
                                       {18, "inappropriateMatching"},
                                       {32, "noSuchObject"},
                                       {34, "invalidDNSyntax"},
                                       {48, "inappropriateAuthentication"},
                                       {49, "invalidCredentials"},
                                       {50, "insufficientAccessRights"},
                                       {51, "busy"},
                                       {52, "unavailable"},
                                       {53, "unwillingToPerform"},
                                       {54, "loopDetect"},
                                       {80, "other"}};
    return code < 0 ? nullptr : NameOf(Names, static_cast<unsigned long>(code));
}

// A name of the Netlogon response: labels, each its length and bytes, ended
// by a zero or by a pointer (two bytes, the top bits set) to a name earlier
// in the response, as DNS compresses them. Read from at, pointers followed
// within the whole response; its dotted text into text (room for 256
// bytes and more); its length, or -1 for a pointer that does not point
// back, or a name longer than 255 bytes. A name that the response's end
// cuts short marks the datagram cut.
int ReadName(const Reader& response, Reader& at, unsigned char* text)
{
    int length = 0;
    Reader place = at;
    bool jumped = false;
    int before = at.Offset(); // a pointer must point before the label it stands in
    for (;;) {
        int start = place.Offset();
        unsigned size = place.U8();
        if (place.Cut())
            return -1;
        if ((size & 0xC0) == 0xC0) {
            int target = static_cast<int>((size & 0x3F) << 8 | place.U8());
            if (!jumped)
                at = place;
            jumped = true;
            if (target >= before || target >= start)
                return -1;
            before = target;
            place = response.At(target);
            continue;
        }
        if (size == 0) {
            if (!jumped)
                at = place;
            return length;
        }
        if ((size & 0xC0) != 0 || length + static_cast<int>(size) + 1 > MaxDomain)
            return -1;
        const unsigned char* label = place.Take(static_cast<int>(size));
        if (label == nullptr)
            return -1;
        if (length > 0)
            text[length++] = '.';
        std::memcpy(text + length, label, size);
        length += static_cast<int>(size);
    }
}

// The DC's flags (DS_FLAG) by their names.
void PutFlags(unsigned long flags, Description& out)
{
    static const NumberName Names[] = {{0x1, "PDC"},
                                       {0x4, "GC"},
                                       {0x8, "LDAP"},
                                       {0x10, "DS"},
                                       {0x20, "KDC"},
                                       {0x40, "TIMESERV"},
                                       {0x80, "CLOSEST"},
                                       {0x100, "WRITABLE"},
                                       {0x200, "GOOD_TIMESERV"},
                                       {0x400, "NDNC"},
                                       {0x800, "SELECT_SECRET_DOMAIN_6"},
                                       {0x1000, "FULL_SECRET_DOMAIN_6"},
                                       {0x2000, "WS"},
                                       {0x4000, "DS_8"},
                                       {0x8000, "DS_9"},
                                       {0x10000, "DS_10"},
                                       {0x20000000, "DNS_CONTROLLER"},
                                       {0x40000000, "DNS_DOMAIN"},
                                       {0x80000000ul, "DNS_FOREST"}};
    Item(out, "flags", static_cast<long long>(flags), "Korrapin: Flags 0x%08llx");
    OpenList(out, "flag_names");
    const char* between = ": ";
    for (unsigned long bit = 1; bit != 0 && bit <= 0x80000000ul; bit <<= 1) {
        if ((flags & bit) == 0)
            continue;
        Append(out, between);
        between = ", ";
        const char* name = NameOf(Names, bit);
        if (name != nullptr) {
            ItemText(out, nullptr, name);
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "0x%lx", bit);
            ItemText(out, nullptr, text);
        }
    }
    CloseList(out);
    EndLine(out);
}

// The value of the Netlogon attribute: NETLOGON_SAM_LOGON_RESPONSE_EX, its
// numbers little-endian, its names compressed; false with the reason where
// a name is malformed.
bool PutNetlogon(Reader value, Description& out, const char*& reason)
{
    static const NumberName Opcodes[] = {
        {23, "LOGON_SAM_LOGON_RESPONSE_EX"}, {24, "LOGON_SAM_PAUSE_RESPONSE_EX"}, {25, "LOGON_SAM_USER_UNKNOWN_EX"}};
    static const struct {
        const char* key;
        const char* title;
    } Names[] = {{"dns_forest", "Forest"},
                 {"dns_domain", "Domain"},
                 {"dc_host_name", "Domain Controller"},
                 {"netbios_domain", "Pre-Win2k Domain"},
                 {"netbios_name", "Pre-Win2k Hostname"},
                 {"user_name", "User name"},
                 {"dc_site", "Server Site Name"},
                 {"client_site", "Client Site Name"}};
    const Reader whole = value;
    unsigned opcode = value.Le16();
    value.Skip(2);
    unsigned long flags = value.Le32();
    unsigned char guid[16];
    value.Copy(guid, 16);
    if (value.Cut())
        return true;
    const char* name = NameOf(Opcodes, opcode);
    if (name == nullptr) {
        reason = "its Netlogon value is no NETLOGON_SAM_LOGON_RESPONSE_EX (its opcode is another)";
        return false;
    }
    unsigned char texts[8][MaxDomain + 1];
    int lengths[8];
    for (int index = 0; index < 8; ++index) {
        lengths[index] = ReadName(whole, value, texts[index]);
        if (value.Cut())
            return true;
        if (lengths[index] < 0) {
            reason = "a name of its Netlogon value points forward or runs past 255 bytes";
            return false;
        }
    }
    ItemText(out, "netlogon", name, "Korrapin: Netlogon: %s");
    Item(out, "opcode", opcode, " (%lld)\n");
    if (opcode == 25)
        Verdict(out, name, true);
    PutFlags(flags, out);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid[3],
                  guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11],
                  guid[12], guid[13], guid[14], guid[15]);
    ItemText(out, "domain_guid", text, "Korrapin: Domain GUID: %s\n");
    for (int index = 0; index < 8; ++index) {
        if (lengths[index] == 0)
            continue;
        Put(out, "Korrapin: %s: ", Names[index].title);
        ItemEscaped(out, Names[index].key, texts[index], lengths[index]);
        EndLine(out);
    }
    return true;
}

// An entry's attributes, each value a line "type: value" as ldapsearch shows
// it, the Netlogon attribute's read; false with the reason for a malformed one.
bool PutAttributes(const BerItem& attributes, Description& out, const char*& reason)
{
    Reader list = attributes.value;
    BerItem attribute(list);
    OpenList(out, "attributes");
    while (NextBerChild(list, attribute)) {
        Reader parts = attribute.value;
        BerItem type(parts), values(parts);
        if (attribute.tag != 0x30 || !NextBerChild(parts, type) || type.tag != 0x04 || !NextBerChild(parts, values) ||
            values.tag != 0x31) {
            if (!attribute.value.Cut())
                reason = "an attribute is not a type and a set of values";
            CloseList(out);
            return false;
        }
        bool netlogon = type.value.Size() == 8;
        for (int index = 0; netlogon && index < 8; ++index)
            netlogon = (BerBytes(type)[index] | 0x20) == "netlogon"[index];
        OpenEntry(out);
        Reader set = values.value;
        BerItem one(set);
        if (netlogon) {
            while (NextBerChild(set, one))
                if (!PutNetlogon(one.value, out, reason)) {
                    CloseEntry(out);
                    CloseList(out);
                    return false;
                }
            CloseEntry(out);
            continue;
        }
        // The type is an item once, on its first value's line; every value's line shows it.
        bool typed = false;
        while (NextBerChild(set, one)) {
            if (!StartItem(out))
                continue;
            if (!typed) {
                ItemEscaped(out, "type", BerBytes(type), type.value.Size());
                Append(out, ": ");
                OpenList(out, "values");
                typed = true;
            } else {
                PutEscaped(out, BerBytes(type), type.value.Size());
                Append(out, ": ");
            }
            ItemEscaped(out, nullptr, BerBytes(one), one.value.Size());
            EndLine(out);
        }
        if (typed)
            CloseList(out);
        CloseEntry(out);
    }
    CloseList(out);
    EndItems(out, "attribute values");
    return true;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const CldapState& sent = RequestState<CldapState>(facts.request);
    const char* reason = nullptr;
    bool first = true, done = false;
    while (!reply.AtEnd()) {
        BerItem message(reply), id(message.value), operation(message.value);
        if (!ReadBerItem(reply, message, reason) || message.tag != 0x30) {
            Refuse(out, reason != nullptr ? reason : "a message is not an LDAPMessage (a SEQUENCE)");
            return;
        }
        Reader body = message.value;
        long long number = 0;
        if (!ReadBerItem(body, id, reason) || id.tag != 0x02 || !BerInteger(id, number) ||
            !ReadBerItem(body, operation, reason)) {
            Refuse(out, reason != nullptr ? reason : "a message has no message ID");
            return;
        }
        if (operation.tag == 0x63) {
            Refuse(out, "it is a searchRequest");
            return;
        }
        if (first) {
            StartReplyLine(out,
                           sent.built && number == static_cast<long long>(sent.message_id) ? MatchThis : MatchOther);
            Item(out, "message_id", number, "message ID %lld\n");
            OpenList(out, "messages");
            first = false;
        }
        Reader parts = operation.value;
        OpenEntry(out);
        if (operation.tag == 0x64) { // searchResEntry [APPLICATION 4]
            BerItem dn(parts), attributes(parts);
            if (!NextBerChild(parts, dn) || dn.tag != 0x04 || !NextBerChild(parts, attributes) ||
                attributes.tag != 0x30) {
                CloseEntry(out);
                CloseList(out);
                if (!reply.Cut())
                    Refuse(out, "a searchResEntry is not an object's name and its attributes");
                return;
            }
            ItemText(out, "operation", "searchResEntry", "Korrapin: %s");
            ItemQuoted(out, "object", BerBytes(dn), dn.value.Size());
            EndLine(out);
            if (!PutAttributes(attributes, out, reason)) {
                CloseEntry(out);
                CloseList(out);
                if (!reply.Cut())
                    Refuse(out, reason);
                return;
            }
        } else if (operation.tag == 0x65) { // searchResDone [APPLICATION 5]: resultCode, matchedDN, diagnosticMessage
            BerItem code(parts), matched(parts), diagnostic(parts);
            long long result = -1;
            if (!NextBerChild(parts, code) || code.tag != 0x0A || !BerInteger(code, result) ||
                !NextBerChild(parts, matched) || matched.tag != 0x04 || !NextBerChild(parts, diagnostic) ||
                diagnostic.tag != 0x04) {
                CloseEntry(out);
                CloseList(out);
                if (!reply.Cut())
                    Refuse(out, "a searchResDone is not a result code and its two texts");
                return;
            }
            const char* name = ResultName(result);
            ItemText(out, "operation", "searchResDone", "Korrapin: %s");
            ItemText(out, "result", name != nullptr ? name : "a code of no known name", ", result %s");
            Item(out, "result_code", result, " (%lld)");
            if (diagnostic.value.Size() > 0)
                ItemQuoted(out, "diagnostic", BerBytes(diagnostic), diagnostic.value.Size(), ", ");
            EndLine(out);
            Verdict(out, name != nullptr ? name : "result code", result != 0);
            done = true;
        } else {
            Item(out, "operation_tag", operation.tag, "Korrapin: Operation of the tag 0x%02llx\n");
        }
        CloseEntry(out);
    }
    if (first) {
        NotAReply(out, "it is empty");
        return;
    }
    // A search's answer ends with its result: a datagram that stops before it was cut between messages.
    if (!done) {
        Refuse(out, "it ends before its searchResDone");
        return;
    }
    CloseList(out);
}

// The message ID: the first item of the message.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const int Path[] = {0};
    return BerIdentifierAt(datagram, length, Path, 1, id, IdentifierSize);
}

} // namespace

extern const Service CldapService = {"cldap",
                                     "CLDAP",
                                     "a",
                                     389,
                                     "DOMAIN",
                                     nullptr,
                                     "the LDAP ping of DOMAIN: the DC's flags, names and sites; without, the "
                                     "rootDSE's attributes",
                                     Prepare,
                                     Build,
                                     Describe,
                                     Identify,
                                     nullptr,
                                     nullptr,
                                     {{"dns_domain", "dc_host_name"}}};
