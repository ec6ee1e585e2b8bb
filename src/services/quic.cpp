// QUIC: a long-header packet of the Initial form, 1,200 bytes, of a
// version reserved never to be spoken (0x1a2a3a4a), with random destination
// and source connection IDs: every QUIC server answers it with a Version
// Negotiation that lists the versions it speaks and carries the two IDs
// swapped, the match.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int PacketSize = 1200; // the least a client's first datagram may be
const int IdSize = 8;
const unsigned long ReservedVersion = 0x1a2a3a4a;
unsigned char LastDestination[IdSize], LastSource[IdSize];

void WriteHex(const unsigned char* bytes, int count, char* text)
{
    static const char Hex[] = "0123456789abcdef";
    for (int index = 0; index < count; ++index) {
        text[2 * index] = Hex[bytes[index] >> 4];
        text[2 * index + 1] = Hex[bytes[index] & 0xF];
    }
    text[2 * count] = '\0';
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < PacketSize)
        return -1;
    if (!RandomBytes(LastDestination, IdSize) || !RandomBytes(LastSource, IdSize))
        return NoRandomBytes;
    std::memset(datagram, 0, PacketSize);
    datagram[0] = 0xC0;                   // a long header, the fixed bit, the Initial type
    Write32(datagram + 1, ReservedVersion);
    datagram[5] = IdSize;
    std::memcpy(datagram + 6, LastDestination, IdSize);
    datagram[6 + IdSize] = IdSize;
    std::memcpy(datagram + 7 + IdSize, LastSource, IdSize);
    // An Initial's fields after the IDs, so that the packet is one whole:
    // no token, then the length of the rest (a packet number and padding).
    int at = 7 + 2 * IdSize + 1;
    Write16(datagram + at, 0x4000u | static_cast<unsigned>(PacketSize - at - 2));
    char destination[2 * IdSize + 1], source[2 * IdSize + 1];
    WriteHex(LastDestination, IdSize, destination);
    WriteHex(LastSource, IdSize, source);
    std::snprintf(line, RequestLineSize,
                  "Initial of the reserved version 0x1a2a3a4a, %d bytes, destination ID 0x%s, source ID 0x%s",
                  PacketSize, destination, source);
    return PacketSize;
}

bool IsDigit(unsigned long byte)
{
    return byte >= '0' && byte <= '9';
}

// A version by name: QUIC's own, a draft's, Google's, or one reserved to
// exercise negotiation.
void PutVersion(unsigned long version, bool first, Description& out)
{
    char name[32];
    if (version == 1)
        std::snprintf(name, sizeof name, "QUIC v1");
    else if (version == 0x6b3343cfUL)
        std::snprintf(name, sizeof name, "QUIC v2");
    else if (version == 0x709a50c4UL)
        std::snprintf(name, sizeof name, "QUIC v2 draft");
    else if ((version & 0xFFFFFF00UL) == 0xFF000000UL)
        std::snprintf(name, sizeof name, "draft-%lu", version & 0xFF);
    else if ((version & 0x0F0F0F0FUL) == 0x0A0A0A0AUL)
        std::snprintf(name, sizeof name, "reserved");
    else if ((version >> 24 == 'Q' || version >> 24 == 'T') && IsDigit(version >> 16 & 0xFF) &&
             IsDigit(version >> 8 & 0xFF) && IsDigit(version & 0xFF))
        std::snprintf(name, sizeof name, "Google %c%c%c%c", static_cast<char>(version >> 24),
                      static_cast<char>(version >> 16), static_cast<char>(version >> 8), static_cast<char>(version));
    else
        name[0] = '\0';
    OpenEntry(out);
    Item(out, "version", static_cast<long long>(version), first ? " 0x%08llx" : ", 0x%08llx");
    if (name[0] != '\0')
        ItemText(out, "name", name, " (%s)");
    CloseEntry(out);
}

// The two connection IDs of a long header, within the datagram: their places and lengths.
bool ReadIds(const unsigned char* packet, int length, int& destination, int& destination_size, int& source,
             int& source_size)
{
    if (length < 6)
        return false;
    destination_size = packet[5];
    destination = 6;
    if (destination + destination_size + 1 > length)
        return false;
    source_size = packet[destination + destination_size];
    source = destination + destination_size + 1;
    return source + source_size <= length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < 5 || (reply[0] & 0x80) == 0) {
        NotAReply(out, "%s", length < 5 ? "the header needs 5 bytes" : "it is a short-header packet");
        return;
    }
    unsigned long version = Read32(reply + 1);
    if (version != 0) {
        NotAReply(out, "it is no Version Negotiation (version 0x%08lx)", version);
        return;
    }
    int destination = 0, destination_size = 0, source = 0, source_size = 0;
    if (!ReadIds(reply, length, destination, destination_size, source, source_size)) {
        NotAReply(out, "a connection ID runs past the end");
        return;
    }
    int versions = source + source_size;
    if ((length - versions) % 4 != 0 || length == versions) {
        NotAReply(out, "%s", length == versions ? "it lists no version" : "its versions are not 4 bytes each");
        return;
    }
    bool ours = destination_size == IdSize && source_size == IdSize &&
                std::memcmp(reply + destination, LastSource, IdSize) == 0 &&
                std::memcmp(reply + source, LastDestination, IdSize) == 0;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    Append(out, "Version Negotiation, destination ID 0x");
    StartValue(out);
    for (int index = 0; index < destination_size; ++index)
        Put(out, "%02x", reply[destination + index]);
    EndValue(out, "destination_id");
    Append(out, ", source ID 0x");
    StartValue(out);
    for (int index = 0; index < source_size; ++index)
        Put(out, "%02x", reply[source + index]);
    EndValue(out, "source_id");
    EndLine(out);
    Verdict(out, "Version Negotiation", false);
    Append(out, "Korrapin: Versions");
    OpenList(out, "versions");
    for (int at = versions; at < length; at += 4)
        PutVersion(Read32(reply + at), at == versions, out);
    CloseList(out);
    EndLine(out);
}

// The request's destination ID, which comes back as the answer's source ID.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    int destination = 0, destination_size = 0, source = 0, source_size = 0;
    if (!ReadIds(datagram, length, destination, destination_size, source, source_size))
        return 0;
    int place = reply ? source : destination, size = reply ? source_size : destination_size;
    return size > 0 && size <= IdentifierSize ? IdentifierAt(datagram, length, place, size, id) : 0;
}

} // namespace

extern const Service QuicService = {"quic", "QUIC", "a", 443, nullptr, nullptr,
                                    "an Initial of a reserved version: the versions the server speaks",
                                    NoArgument, Build, Describe, Identify, nullptr, nullptr};
