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

const int HeaderSize = 12;
const int NameSize = 16;        // 15 characters and the suffix
const int EncodedSize = 34;     // the label of 32 halves, its length and the root
const unsigned TypeNbstat = 0x21;

unsigned char Name[NameSize];   // from the argument
unsigned LastId = 0;

const char* Prepare(const char* argument)
{
    std::memset(Name, ' ', NameSize);
    Name[15] = 0;
    if (std::strcmp(argument, "*") == 0) {
        std::memset(Name, 0, NameSize);
        Name[0] = '*';
        return nullptr;
    }
    size_t length = std::strlen(argument);
    const char* suffix = length >= 4 && argument[length - 1] == '>' && argument[length - 4] == '<'
                             ? argument + length - 3
                             : nullptr;
    if (suffix != nullptr) {
        unsigned value = 0;
        if (std::sscanf(suffix, "%2x", &value) != 1 || !std::isxdigit(static_cast<unsigned char>(suffix[0])) ||
            !std::isxdigit(static_cast<unsigned char>(suffix[1])))
            return MsgBadNetbiosName;
        Name[15] = static_cast<unsigned char>(value);
        length -= 4;
    }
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

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    const int length = HeaderSize + EncodedSize + 4;
    if (room < length)
        return -1;
    if (!NewIdentifier(LastId))
        return NoRandomBytes;
    std::memset(datagram, 0, length);
    Write16(datagram, LastId);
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
    int written = std::snprintf(line, RequestLineSize, "transaction ID 0x%04x, node status of ", LastId);
    written += WriteEscapedText(line + written, RequestLineSize - written, reinterpret_cast<const char*>(Name), trimmed);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "<%02X>", Name[15]);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < HeaderSize) {
        NotAReply(out, "the header needs %d bytes, %d came", HeaderSize, length);
        return;
    }
    unsigned id = Read16(reply), flags = Read16(reply + 2);
    if ((flags & 0x8000) == 0 || Read16(reply + 6) == 0) {
        NotAReply(out, "%s", (flags & 0x8000) == 0 ? "it is a request" : "it has no answer");
        return;
    }
    unsigned char name[DnsNameSize];
    int name_length = 0;
    const char* reason = nullptr;
    int at = ReadDnsName(reply, length, HeaderSize, name, name_length, reason);
    if (at < 0 || at + 11 > length) {
        NotAReply(out, "%s", at < 0 ? reason : "the answer runs past the end");
        return;
    }
    unsigned type = Read16(reply + at);
    int size = static_cast<int>(Read16(reply + at + 8));
    at += 10;
    if (type != TypeNbstat || at + size > length || size < 1 || 1 + reply[at] * 18 > size) {
        NotAReply(out, "%s", type != TypeNbstat ? "its answer is no node status" : "its names run past the end");
        return;
    }
    int names = reply[at++];
    StartReplyLine(out, id == LastId ? MatchThis : MatchOther);
    Item(out, "transaction_id", id, "transaction ID 0x%04llx, ");
    Item(out, "name_count", names, names == 1 ? "%lld name\n" : "%lld names\n");
    OpenList(out, "names");
    for (int index = 0; index < names; ++index, at += 18) {
        if (!StartItem(out))
            continue;
        unsigned name_flags = Read16(reply + at + 16);
        OpenEntry(out);
        StartValue(out);
        PutName(out, reply + at);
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
    if (at + 6 <= length) {
        char unit[24];
        std::snprintf(unit, sizeof unit, "%02x:%02x:%02x:%02x:%02x:%02x", reply[at], reply[at + 1], reply[at + 2],
                      reply[at + 3], reply[at + 4], reply[at + 5]);
        ItemText(out, "unit_id", unit, "Korrapin: Unit ID %s\n");
    }
}

} // namespace

extern const Service NetbiosService = {"netbios", "NetBIOS", "a", 137, "NAME", "*",
                                       "a node status request for NAME or NAME<XX> (default *, any)", Prepare, Build,
                                       Describe, FirstTwoBytes, nullptr, nullptr};
