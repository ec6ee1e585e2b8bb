// L2TP: a Start-Control-Connection-Request with a random non-zero
// Assigned Tunnel ID, which an LNS answers with its Reply carrying that ID
// in its header (the match); after the Reply, a StopCCN goes back to the
// sender, so that the server drops the tunnel at once.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"

namespace {

const unsigned ControlFlags = 0xC802; // a control message, with its length and sequence numbers, version 2
const int HeaderSize = 12;
const unsigned Mandatory = 0x8000, Hidden = 0x4000;

// What a request keeps for its reply: the tunnel ID it assigned, never 0
// (0 in a record that nothing built, which no reply answers).
struct L2tpState {
    unsigned tunnel;
};

// Writes an AVP of IETF's (vendor 0), mandatory, with the value; its length.
int WriteAvp(unsigned char* at, unsigned type, const unsigned char* value, int size)
{
    Write16(at, Mandatory | static_cast<unsigned>(6 + size));
    Write16(at + 2, 0);
    Write16(at + 4, type);
    std::memcpy(at + 6, value, static_cast<size_t>(size));
    return 6 + size;
}

int WriteNumberAvp(unsigned char* at, unsigned type, unsigned value)
{
    unsigned char bytes[2];
    Write16(bytes, value);
    return WriteAvp(at, type, bytes, 2);
}

void WriteHeader(unsigned char* datagram, int length, unsigned tunnel, unsigned ns, unsigned nr)
{
    Write16(datagram, ControlFlags);
    Write16(datagram + 2, static_cast<unsigned>(length));
    Write16(datagram + 4, tunnel);
    Write16(datagram + 6, 0); // the session: none
    Write16(datagram + 8, ns);
    Write16(datagram + 10, nr);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = HeaderSize + 8 + 8 + 10 + 14 + 8;
    if (room < length)
        return -1;
    unsigned& tunnel = RequestState<L2tpState>(request).tunnel;
    do {
        if (!NewIdentifier(tunnel))
            return NoRandomBytes;
    } while (tunnel == 0);
    unsigned char* at = datagram + HeaderSize;
    at += WriteNumberAvp(at, 0, 1);                       // Message Type: SCCRQ
    at += WriteNumberAvp(at, 2, 0x0100);                  // Protocol Version 1.0
    static const unsigned char Framing[4] = {0, 0, 0, 3}; // synchronous and asynchronous
    at += WriteAvp(at, 3, Framing, 4);
    at += WriteAvp(at, 7, reinterpret_cast<const unsigned char*>("korrapin"), 8);
    at += WriteNumberAvp(at, 9, tunnel);
    WriteHeader(datagram, length, 0, 0, 0);
    std::snprintf(line, RequestLineSize, "SCCRQ, protocol version 1.0, host name \"korrapin\", assigned tunnel ID %u",
                  tunnel);
    return length;
}

const char* MessageName(unsigned type)
{
    static const char* const Names[] = {nullptr, "SCCRQ", "SCCRP", "SCCCN", "StopCCN", nullptr, "HELLO", "OCRQ", "OCRP",
                                        "OCCN",  "ICRQ",  "ICRP",  "ICCN",  nullptr,   "CDN",   "WEN",   "SLI"};
    return type < sizeof Names / sizeof Names[0] ? Names[type] : nullptr;
}

// The follow-up to a Reply: a StopCCN from the tunnel that the request
// assigned to the one that the server assigned, as the next message of the
// connection.
void BuildStop(unsigned tunnel, unsigned peer_tunnel, unsigned peer_ns, Description& out)
{
    unsigned char* datagram = out.follow_up;
    unsigned char* at = datagram + HeaderSize;
    at += WriteNumberAvp(at, 0, 4); // Message Type: StopCCN
    at += WriteNumberAvp(at, 9, tunnel);
    at += WriteNumberAvp(at, 1, 1); // Result Code 1: general request to clear the control connection
    int length = static_cast<int>(at - datagram);
    WriteHeader(datagram, length, peer_tunnel, 1, (peer_ns + 1) & 0xFFFF);
    out.follow_up_length = length;
    out.follow_up_line = "StopCCN";
}

// An AVP's line, of its value as a part.
void PutAvp(unsigned flags, unsigned vendor, unsigned type, Reader& value, Description& out)
{
    static const struct {
        unsigned type;
        const char* name;
        int kind; // 0: bytes, 1: a 16-bit number, 2: text, 3: a 32-bit number, 4: never shown
    } Avps[] = {{0, "Message Type", 1},         {1, "Result Code", 1},
                {2, "Protocol Version", 1},     {3, "Framing Capabilities", 3},
                {4, "Bearer Capabilities", 3},  {5, "Tie Breaker", 0},
                {6, "Firmware Revision", 1},    {7, "Host Name", 2},
                {8, "Vendor Name", 2},          {9, "Assigned Tunnel ID", 1},
                {10, "Receive Window Size", 1}, {11, "Challenge", 4},
                {13, "Challenge Response", 4}};
    const char* name = nullptr;
    int kind = 0;
    for (const auto& known : Avps)
        if (vendor == 0 && known.type == type)
            name = known.name, kind = known.kind;
    int size = value.Size();
    OpenEntry(out);
    if (name != nullptr)
        ItemText(out, "avp", name, "AVP %s");
    else
        Item(out, "type", type, "AVP type %lld");
    if (vendor != 0)
        Item(out, "vendor", vendor, " of vendor %lld");
    if ((flags & Hidden) != 0 || kind == 4) {
        ItemFlag(out, "hidden", (flags & Hidden) != 0, " (hidden)");
        Item(out, "length", size, kind == 4 ? ", %lld bytes, not shown" : ", %lld bytes");
    } else if (type == 2 && vendor == 0 && size == 2) {
        unsigned major = value.U8();
        char version[8];
        std::snprintf(version, sizeof version, "%u.%u", major, value.U8());
        ItemText(out, "version", version, " %s");
    } else if (type == 1 && vendor == 0 && size >= 2) {
        Item(out, "result_code", value.U16(), " %lld");
        if (size >= 4)
            Item(out, "error_code", value.U16(), ", error %lld");
        if (size > 4) {
            int count = value.Left();
            ItemQuoted(out, "message", value.Take(count), count);
        }
    } else if (kind == 1 && size == 2) {
        Item(out, "value", value.U16(), " %lld");
    } else if (kind == 3 && size == 4) {
        Item(out, "value", static_cast<long long>(value.U32()), " 0x%08llx");
    } else if (kind == 2) {
        ItemQuoted(out, "text", value.Take(size), size);
    } else {
        Item(out, "length", size, ", %lld bytes");
    }
    CloseEntry(out);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    unsigned flags = bytes.Holds(2) ? bytes.At(0, 2).U16() : 0;
    if (!bytes.Holds(HeaderSize) || (flags & 0x8000) == 0 || (flags & 0xF) != 2 || (flags & 0x4800) != 0x4800) {
        NotAReply(out, "%s",
                  !bytes.Holds(HeaderSize) ? "the header needs 12 bytes"
                  : (flags & 0xF) != 2     ? "its version is not 2"
                  : (flags & 0x8000) == 0  ? "it is a data message"
                                           : "its control header lacks the length or sequence numbers");
        return;
    }
    int length = bytes.Left();
    bytes.Skip(2);
    int size = static_cast<int>(bytes.U16());
    if (size < HeaderSize || size > length) {
        NotAReply(out, "its length of %d bytes %s", size,
                  size < HeaderSize ? "is shorter than its header" : "runs past the end");
        return;
    }
    unsigned tunnel = bytes.U16(), session = bytes.U16(), ns = bytes.U16(), nr = bytes.U16();
    Reader avps = bytes.Part(size - HeaderSize);
    if ((flags & 0x0200) != 0) // an offset: its size, and its padding
        avps.Skip(static_cast<int>(avps.U16()));
    bool zlb = avps.AtEnd();
    // The message's type: its first AVP's value, where that is a Message Type of its size.
    unsigned message = 0;
    if (avps.Holds(8)) {
        Reader first = avps.At(avps.Offset(), 8);
        unsigned avp = first.U16() & 0x3FF;
        first.Skip(2);
        if (first.U16() == 0 && avp == 8)
            message = first.U16();
    }
    unsigned assigned = RequestState<L2tpState>(facts.request).tunnel;
    bool ours = assigned != 0 && tunnel == assigned;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    const char* name = MessageName(message);
    if (zlb)
        ItemText(out, "message", "ZLB", "%s (an empty acknowledgement)");
    else if (name != nullptr)
        ItemText(out, "message", name, "%s");
    else
        Item(out, "message_type", message, "message type %lld");
    Verdict(out, zlb ? "ZLB" : name != nullptr ? name : "unknown", message == 4);
    Item(out, "tunnel_id", tunnel, ", tunnel ID %lld");
    Item(out, "session_id", session, ", session ID %lld");
    Item(out, "ns", ns, ", Ns %lld");
    Item(out, "nr", nr, ", Nr %lld");
    EndLine(out);
    unsigned peer_tunnel = 0;
    OpenList(out, "avps");
    while (!avps.AtEnd()) {
        int avp = avps.Holds(6) ? static_cast<int>(avps.At(avps.Offset(), 2).U16() & 0x3FF) : 0;
        if (avp < 6 || !avps.Holds(avp)) {
            NotAReply(out, "%s",
                      avp < 6 && avps.Holds(6) ? "an AVP's length is less than 6" : "an AVP runs past the end");
            return;
        }
        Reader part = avps.Part(avp);
        unsigned bits = part.U16(), vendor = part.U16(), type = part.U16();
        Reader value = part.Part(part.Left());
        if (vendor == 0 && type == 9 && avp == 8)
            peer_tunnel = Reader(value).U16();
        if (StartItem(out)) {
            PutAvp(bits, vendor, type, value, out);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "AVPs");
    if (message == 2 && ours && peer_tunnel != 0)
        BuildStop(assigned, peer_tunnel, ns, out);
}

int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    if (reply)
        return IdentifierAt(datagram, length, 4, 2, id); // the header's tunnel ID: the one this request assigned
    // the request's Assigned Tunnel ID, its last AVP's value
    return IdentifierAt(datagram, length, length - 2, 2, id);
}

} // namespace

extern const Service L2tpService = {"l2tp",
                                    "L2TP",
                                    "an",
                                    1701,
                                    nullptr,
                                    nullptr,
                                    "an SCCRQ: the LNS's host name, vendor and tunnel; then a StopCCN to end it",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    Identify,
                                    nullptr,
                                    nullptr,
                                    {{"message", "result_code", "text"}}};
