// WS-Discovery: a Probe for the types asked (SOAP 1.2 over UDP, the
// 2005/04 namespace), which every device of those types on the link
// answers with a ProbeMatches: its endpoint, types, scopes and addresses.
// The Probe's MessageID, a new UUID for each send, comes back in the
// answer's RelatesTo: the match. The answer is read by a bounded scan for
// its elements; nothing in it is expanded or followed.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/text_lines.h"
#include "../wire/xml_scan.h"

namespace {

const int UuidSize = 16;
const int TypesSize = 200;
char Types[TypesSize + 1];

// What a reply is read against: the Probe's MessageID.
struct WsdState {
    unsigned char uuid[UuidSize];
};

// The prefixes that the Probe declares, and so the types that it may ask.
const char* const Prefixes[] = {"wsdp", "dn", "tds", "pub"};

// The lengths are compared first because strncmp alone would take "d" for "dn". A prefix outside
// the list would stand undeclared in the Probe's envelope.
bool KnownPrefix(const char* start, int length)
{
    for (const char* prefix : Prefixes)
        if (static_cast<int>(std::strlen(prefix)) == length && std::strncmp(start, prefix, length) == 0)
            return true;
    return false;
}

// TYPES: names PREFIX:NAME separated by spaces, each NAME of letters,
// digits, '_', '-' and '.'.
const char* Prepare(const char* argument)
{
    static const char* const Refusal =
        "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces";
    int length = static_cast<int>(std::strlen(argument));
    // This bound is what lets the copy at the end fit Types with its zero.
    if (length == 0 || length > TypesSize)
        return Refusal;
    // Each turn takes one name and the space after it. For "dn:A tds:B" the first turn has start 0
    // and colon 2, stops at 4 and steps to 5; the second has start 5 and colon 8 and stops at 10.
    for (int at = 0; at < length;) {
        int start = at, colon = -1;
        while (at < length && argument[at] != ' ') {
            char c = argument[at];
            // None of these characters has a meaning in XML, so Build can put the text between
            // tags without escaping. Widening the set would need escaping there.
            bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
            // Only the first colon is taken; a second one is no name character and is refused
            // below.
            if (c == ':' && colon < 0)
                colon = at;
            else if (!name)
                return Refusal;
            ++at;
        }
        // The missing colon is tested first, so that KnownPrefix never gets a negative length. The
        // last test refuses an empty name, as in "dn:"; a leading space leaves colon at -1 and is
        // refused too.
        if (colon < 0 || !KnownPrefix(argument + start, colon - start) || colon + 1 == at)
            return Refusal;
        if (at < length && (++at == length || argument[at] == ' '))
            return Refusal; // a space at the end, or two together
    }
    // Copied only once the whole text has passed, so a refused argument leaves the earlier Types
    // as they were.
    std::memcpy(Types, argument, static_cast<size_t>(length) + 1);
    return nullptr;
}

// The text needs 48 bytes: 9 characters of "urn:uuid:", 36 of the UUID and the zero make 46.
// ReadUuid is the inverse.
void WriteUuid(const unsigned char* uuid, char* text)
{
    std::snprintf(text, 48, "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid[0],
                  uuid[1], uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9], uuid[10], uuid[11],
                  uuid[12], uuid[13], uuid[14], uuid[15]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned char* id = RequestState<WsdState>(request).uuid;
    if (!RandomBytes(id, UuidSize))
        return NoRandomBytes;
    id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40); // version 4: random
    id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);
    char uuid[48];
    WriteUuid(id, uuid);
    int length = std::snprintf(reinterpret_cast<char*>(datagram), static_cast<size_t>(room),
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                               "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                               "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                               "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                               "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
                               "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
                               "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
                               "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
                               "<soap:Header>"
                               "<wsa:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
                               "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
                               "<wsa:MessageID>%s</wsa:MessageID>"
                               "</soap:Header>"
                               "<soap:Body><wsd:Probe><wsd:Types>%s</wsd:Types></wsd:Probe></soap:Body>"
                               "</soap:Envelope>",
                               uuid, Types);
    if (length < 0 || length >= room)
        return -1;
    std::snprintf(line, RequestLineSize, "Probe for %s, MessageID %s", Types, uuid);
    return length;
}

// Reads the UUID of a "urn:uuid:" text; false when it is none.
bool ReadUuid(const Reader& text, unsigned char* uuid)
{
    if (text.Size() != 45 || !SameText(text.At(0, 9), "urn:uuid:"))
        return false;
    int count = 0;
    for (int at = 9; at < text.Size(); ++at) {
        unsigned c = text.Peek(at);
        int value = c >= '0' && c <= '9'                     ? c - '0'
                    : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                             : -1;
        if (c == '-' && (at == 17 || at == 22 || at == 27 || at == 32))
            continue;
        if (value < 0 || count >= 2 * UuidSize)
            return false;
        uuid[count / 2] = static_cast<unsigned char>(count % 2 == 0 ? value << 4 : uuid[count / 2] | value);
        ++count;
    }
    return count == 2 * UuidSize;
}

// What the first pass finds: the header's elements and the matches.
struct Found {
    Reader action, relates_to, message_id;           // each as found ...
    bool has_action, has_relates_to, has_message_id; // ... where it is
    int matches;
};

void Find(const XmlElement& element, void* context)
{
    Found& found = *static_cast<Found*>(context);
    if (element.closing)
        return;
    if (XmlNameIs(element, "Action") && !found.has_action)
        found.action = element.text, found.has_action = true;
    else if (XmlNameIs(element, "RelatesTo") && !found.has_relates_to)
        found.relates_to = element.text, found.has_relates_to = true;
    else if (XmlNameIs(element, "MessageID") && !found.has_message_id)
        found.message_id = element.text, found.has_message_id = true;
    else if (XmlNameIs(element, "ProbeMatch"))
        ++found.matches;
}

bool EndsWith(const Reader& text, const char* end)
{
    int size = static_cast<int>(std::strlen(end));
    return text.Size() >= size && SameText(text.At(text.Size() - size), end);
}

// The second pass: each ProbeMatch's elements, a line each.
struct Printing {
    Description* out;
    int match_depth; // the depth of the ProbeMatch open, or 0: none
};

void Print(const XmlElement& element, void* context)
{
    Printing& printing = *static_cast<Printing*>(context);
    Description& out = *printing.out;
    if (element.closing) { // the end of the open ProbeMatch, whatever its end tag's name
        if (element.depth == printing.match_depth) {
            CloseEntry(out);
            printing.match_depth = 0;
        }
        return;
    }
    if (XmlNameIs(element, "ProbeMatch") && printing.match_depth == 0) {
        OpenEntry(out);
        printing.match_depth = element.depth;
        return;
    }
    if (printing.match_depth == 0)
        return;
    static const struct {
        const char* name;
        const char* key;
        const char* line;
    } Fields[] = {{"Address", "endpoint", "Endpoint "},
                  {"Types", "types", "Types "},
                  {"Scopes", "scopes", "Scopes "},
                  {"XAddrs", "xaddrs", "XAddrs "},
                  {"MetadataVersion", "metadata_version", "Metadata version "}};
    for (const auto& field : Fields)
        if (XmlNameIs(element, field.name) && StartItem(out)) {
            Append(out, field.line);
            TextBytes text = BytesOf(element.text);
            ItemEscaped(out, field.key, text.text, text.length);
            EndLine(out);
        }
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    Reader none = bytes.At(0, 0);
    Found found = {none, none, none, false, false, false, 0};
    const char* reason = ScanXml(bytes, Find, &found);
    if (reason == nullptr && !found.has_action)
        reason = "it has no WS-Addressing Action";
    else if (reason == nullptr && EndsWith(found.action, "/Probe"))
        reason = "it is a Probe";
    else if (reason == nullptr && !EndsWith(found.action, "/ProbeMatches"))
        reason = EndsWith(found.action, "/Hello") ? "it is a Hello"
                 : EndsWith(found.action, "/Bye") ? "it is a Bye"
                                                  : "its Action is no ProbeMatches";
    if (reason != nullptr) {
        NotAReply(out, "%s", reason);
        return;
    }
    unsigned char uuid[UuidSize];
    const unsigned char* asked = RequestState<WsdState>(facts.request).uuid;
    Match match = !found.has_relates_to                                                         ? MatchNone
                  : ReadUuid(found.relates_to, uuid) && std::memcmp(uuid, asked, UuidSize) == 0 ? MatchThis
                                                                                                : MatchOther;
    StartReplyLine(out, match);
    Append(out, "ProbeMatches");
    if (found.has_message_id) {
        Append(out, ", MessageID ");
        TextBytes id = BytesOf(found.message_id);
        ItemEscaped(out, "message_id", id.text, id.length);
    }
    Item(out, "match_count", found.matches, found.matches == 1 ? ", %lld match" : ", %lld matches");
    EndLine(out);
    OpenList(out, "matches");
    Printing printing = {&out, 0};
    ScanXml(bytes, Print, &printing);
    if (printing.match_depth != 0)
        CloseEntry(out);
    CloseList(out);
    EndItems(out, "elements");
}

// The request's MessageID, or the reply's RelatesTo, as its UUID's bytes.
struct Wanted {
    const char* name;
    unsigned char* uuid;
    bool found;
};

void FindUuid(const XmlElement& element, void* context)
{
    Wanted& wanted = *static_cast<Wanted*>(context);
    if (!element.closing && !wanted.found && XmlNameIs(element, wanted.name))
        wanted.found = ReadUuid(element.text, wanted.uuid);
}

int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Wanted wanted = {reply ? "RelatesTo" : "MessageID", id, false};
    return ScanXml(Reader(bytes), FindUuid, &wanted) == nullptr && wanted.found ? UuidSize : 0;
}

} // namespace

extern const Service WsdService = {"wsd",
                                   "WS-Discovery",
                                   "a",
                                   3702,
                                   "TYPES",
                                   "wsdp:Device",
                                   "a Probe for TYPES (default wsdp:Device): each device's endpoint, types, addresses",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"match_count", "types"}}};
