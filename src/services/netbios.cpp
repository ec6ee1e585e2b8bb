// NetBIOS: a node status request (NBSTAT) for a name; the reply's table of
// names, as nbtstat shows it, and the unit ID.
#include <cstdio>
#include <cctype>
#include <cstring>

#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "messages.h"
#include "services.h"

namespace {

const int HeaderSize = DnsHeaderSize;
const int NameSize = 16;    // 15 characters and the suffix
const int EncodedSize = 34; // the label of 32 halves, its length and the root
const unsigned TypeNbstat = 0x21;

// What a reply is compared with: the request's transaction ID.
struct Query {
    unsigned id;
};

unsigned char Name[NameSize]; // from the argument

const char* Prepare(const char* argument)
{
    // Blanks pad a short name and the suffix defaults to 00: "abc" becomes ABC, twelve blanks and
    // a zero byte.
    std::memset(Name, ' ', NameSize);
    Name[15] = 0;
    // The wildcard is padded with zero bytes, not blanks, and takes no suffix: "*<20>" fails this
    // test and goes on as an ordinary name.
    if (std::strcmp(argument, "*") == 0) {
        std::memset(Name, 0, NameSize);
        Name[0] = '*';
        return nullptr;
    }
    size_t length = std::strlen(argument);
    // In "ab<1C>" the length is 6, so '>' is at 5, '<' at 2 and the digits start at 3. The length
    // is tested first so that neither index falls below zero.
    const char* suffix = length >= 4 && argument[length - 1] == '>' && argument[length - 4] == '<'
                             ? argument + length - 3
                             : nullptr;
    if (suffix != nullptr) {
        unsigned value = 0;
        // sscanf alone would take a sign or leading blanks, or stop after one digit, so both
        // characters are also tested as hex digits.
        if (std::sscanf(suffix, "%2x", &value) != 1 || !std::isxdigit(static_cast<unsigned char>(suffix[0])) ||
            !std::isxdigit(static_cast<unsigned char>(suffix[1])))
            return MsgBadNetbiosName;
        Name[15] = static_cast<unsigned char>(value);
        length -= 4;
    }
    // Tested after the suffix is cut off, so "<20>" alone is refused as empty, while 15 characters
    // plus a suffix still pass.
    if (length == 0 || length > 15)
        return MsgBadNetbiosName;
    for (size_t index = 0; index < length; ++index)
        Name[index] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(argument[index])));
    return nullptr;
}

// The name's text as nbtstat shows it: trailing blanks left out, the
// suffix in hex; bytes outside printable ASCII escaped.
void PutName(Description& out, const unsigned char* name)
{
    int length = 15;
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == 0))
        --length;
    PutEscaped(out, name, length);
    Put(out, "<%02X>", name[15]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = HeaderSize + EncodedSize + 4;
    if (room < length)
        return -1;
    unsigned id = 0;
    if (!NewIdentifier(id))
        return NoRandomBytes;
    RequestState<Query>(request).id = id;
    std::memset(datagram, 0, length);
    Write16(datagram, id);
    Write16(datagram + 4, 1); // one question
    unsigned char* at = datagram + HeaderSize;
    *at++ = 32;
    for (unsigned char byte : Name) { // each half of a byte as a letter from A
        *at++ = static_cast<unsigned char>('A' + (byte >> 4));
        *at++ = static_cast<unsigned char>('A' + (byte & 0xF));
    }
    *at++ = 0;
    Write16(at, TypeNbstat);
    Write16(at + 2, 1);
    int trimmed = 15;
    while (trimmed > 0 && (Name[trimmed - 1] == ' ' || Name[trimmed - 1] == 0))
        --trimmed;
    int written = std::snprintf(line, RequestLineSize, "transaction ID 0x%04x, node status of ", id);
    written += WriteEscapedText(line + written, RequestLineSize - written, reinterpret_cast<const char*>(Name),
                                trimmed);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "<%02X>", Name[15]);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    const Reader message = bytes;
    if (!bytes.Holds(HeaderSize)) {
        NotAReply(out, "the header needs %d bytes, %d came", HeaderSize, bytes.Left());
        return;
    }
    DnsHeader header = ReadDnsHeader(bytes);
    unsigned id = header.id, flags = header.flags;
    if ((flags & 0x8000) == 0 || header.counts[1] == 0) {
        NotAReply(out, "%s", (flags & 0x8000) == 0 ? "it is a request" : "it has no answer");
        return;
    }
    DnsName name;
    DnsFault fault = ReadDnsName(message, bytes, name);
    // The answer's fields and its count of names.
    if (fault != DnsRead || !bytes.Holds(11)) {
        NotAReply(out, "%s", fault != DnsRead ? DnsFaultText(fault) : "the answer runs past the end");
        return;
    }
    unsigned type = bytes.U16();
    bytes.Skip(6); // the class and the TTL
    int size = static_cast<int>(bytes.U16());
    bool holds = type == TypeNbstat && size >= 1 && bytes.Holds(size);
    if (!holds || 1 + static_cast<int>(bytes.Peek(bytes.Offset())) * 18 > size) {
        NotAReply(out, "%s", type != TypeNbstat ? "its answer is no node status" : "its names run past the end");
        return;
    }
    Reader data = bytes.Part(size);
    int names = static_cast<int>(data.U8());
    StartReplyLine(out, id == RequestState<Query>(facts.request).id ? MatchThis : MatchOther);
    Item(out, "transaction_id", id, "transaction ID 0x%04llx, ");
    Item(out, "name_count", names, names == 1 ? "%lld name\n" : "%lld names\n");
    OpenList(out, "names");
    for (int index = 0; index < names; ++index) {
        Reader entry = data.Part(18);
        if (!StartItem(out))
            continue;
        const unsigned char* entry_name = entry.Take(NameSize);
        unsigned name_flags = entry.U16();
        OpenEntry(out);
        StartValue(out);
        PutName(out, entry_name);
        EndValue(out, "name");
        ItemText(out, "kind", (name_flags & 0x8000) != 0 ? "GROUP" : "UNIQUE", " %s");
        OpenList(out, "flags");
        static const struct {
            unsigned bit;
            const char* name;
        } Flags[] = {{0x0400, "active"}, {0x0200, "permanent"}, {0x0800, "conflict"}, {0x1000, "deregistering"}};
        for (const auto& flag : Flags)
            if ((name_flags & flag.bit) != 0)
                ItemText(out, nullptr, flag.name, " %s");
        CloseList(out);
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
    EndItems(out, "names");
    // The statistics after the names, where the data holds them, begin with the unit ID.
    if (data.Holds(6)) {
        const unsigned char* unit_id = data.Take(6);
        char unit[24];
        std::snprintf(unit, sizeof unit, "%02x:%02x:%02x:%02x:%02x:%02x", unit_id[0], unit_id[1], unit_id[2],
                      unit_id[3], unit_id[4], unit_id[5]);
        ItemText(out, "unit_id", unit, "Korrapin: Unit ID %s\n");
    }
}

} // namespace

extern const Service NetbiosService = {"netbios",
                                       "NetBIOS",
                                       "a",
                                       137,
                                       "NAME",
                                       "*",
                                       "a node status request for NAME or NAME<XX> (default *, any)",
                                       Prepare,
                                       Build,
                                       Describe,
                                       FirstTwoBytes,
                                       nullptr,
                                       nullptr,
                                       {{"name_count", "name"}}};
