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

// What a request keeps for its reply: the two connection IDs it carries.
struct QuicState {
    unsigned char destination[IdSize], source[IdSize];
    bool built; // false in a record that nothing built, which no reply answers
};

void WriteHex(const unsigned char* bytes, int count, char* text)
{
    static const char Hex[] = "0123456789abcdef";
    for (int index = 0; index < count; ++index) {
        text[2 * index] = Hex[bytes[index] >> 4];
        text[2 * index + 1] = Hex[bytes[index] & 0xF];
    }
    text[2 * count] = '\0';
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < PacketSize)
        return -1;
    QuicState& state = RequestState<QuicState>(request);
    state.built = false;
    if (!RandomBytes(state.destination, IdSize) || !RandomBytes(state.source, IdSize))
        return NoRandomBytes;
    state.built = true;
    std::memset(datagram, 0, PacketSize);
    datagram[0] = 0xC0; // a long header, the fixed bit, the Initial type
    Write32(datagram + 1, ReservedVersion);
    datagram[5] = IdSize;
    std::memcpy(datagram + 6, state.destination, IdSize);
    datagram[6 + IdSize] = IdSize;
    std::memcpy(datagram + 7 + IdSize, state.source, IdSize);
    // An Initial's fields after the IDs, so that the packet is one whole:
    // no token, then the length of the rest (a packet number and padding).
    int at = 7 + 2 * IdSize + 1;
    Write16(datagram + at, 0x4000u | static_cast<unsigned>(PacketSize - at - 2));
    char destination[2 * IdSize + 1], source[2 * IdSize + 1];
    WriteHex(state.destination, IdSize, destination);
    WriteHex(state.source, IdSize, source);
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

// The two connection IDs of a long header, read from after its version,
// each as a part; false, with the packet read no further than it holds,
// where one runs past its end.
bool ReadIds(Reader& packet, Reader& destination, Reader& source)
{
    if (!packet.Holds(1))
        return false;
    int size = static_cast<int>(packet.U8());
    if (!packet.Holds(size + 1))
        return false;
    destination = packet.Part(size);
    size = static_cast<int>(packet.U8());
    if (!packet.Holds(size))
        return false;
    source = packet.Part(size);
    return true;
}

// Whether the ID is the one of the size kept.
bool SameId(Reader id, const unsigned char* kept)
{
    return id.Size() == IdSize && std::memcmp(id.Take(IdSize), kept, IdSize) == 0;
}

void PutId(Reader id, const char* key, Description& out)
{
    StartValue(out);
    while (!id.AtEnd())
        Put(out, "%02x", id.U8());
    EndValue(out, key);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (!bytes.Holds(5) || (bytes.Peek(0) & 0x80) == 0) {
        NotAReply(out, "%s", !bytes.Holds(5) ? "the header needs 5 bytes" : "it is a short-header packet");
        return;
    }
    bytes.Skip(1);
    unsigned long version = bytes.U32();
    if (version != 0) {
        NotAReply(out, "it is no Version Negotiation (version 0x%08lx)", version);
        return;
    }
    Reader destination = bytes, source = bytes;
    if (!ReadIds(bytes, destination, source)) {
        NotAReply(out, "a connection ID runs past the end");
        return;
    }
    Reader versions = bytes.Part(bytes.Left());
    if (versions.Size() % 4 != 0 || versions.Size() == 0) {
        NotAReply(out, "%s", versions.Size() == 0 ? "it lists no version" : "its versions are not 4 bytes each");
        return;
    }
    const QuicState& sent = RequestState<QuicState>(facts.request);
    bool ours = sent.built && SameId(destination, sent.source) && SameId(source, sent.destination);
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    Append(out, "Version Negotiation, destination ID 0x");
    PutId(destination, "destination_id", out);
    Append(out, ", source ID 0x");
    PutId(source, "source_id", out);
    EndLine(out);
    Verdict(out, "Version Negotiation", false);
    Append(out, "Korrapin: Versions");
    OpenList(out, "versions");
    for (bool first = true; !versions.AtEnd(); first = false)
        PutVersion(versions.U32(), first, out);
    CloseList(out);
    EndLine(out);
}

// The request's destination ID, which comes back as the answer's source ID.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes whole = WireBytesOf(datagram, length);
    Reader packet(whole);
    if (!packet.Holds(5))
        return 0;
    packet.Skip(5);
    Reader destination = packet, source = packet;
    if (!ReadIds(packet, destination, source))
        return 0;
    Reader& chosen = reply ? source : destination;
    int size = chosen.Size();
    if (size == 0 || size > IdentifierSize)
        return 0;
    chosen.Copy(id, size);
    return size;
}

} // namespace

extern const Service QuicService = {"quic",
                                    "QUIC",
                                    "a",
                                    443,
                                    nullptr,
                                    nullptr,
                                    "an Initial of a reserved version: the versions the server speaks",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    Identify,
                                    nullptr,
                                    nullptr,
                                    {{"versions"}}};
