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
unsigned LastTunnel = 0;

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

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    const int length = HeaderSize + 8 + 8 + 10 + 14 + 8;
    if (room < length)
        return -1;
    do {
        if (!NewIdentifier(LastTunnel))
            return NoRandomBytes;
    } while (LastTunnel == 0);
    unsigned char* at = datagram + HeaderSize;
    at += WriteNumberAvp(at, 0, 1);      // Message Type: SCCRQ
    at += WriteNumberAvp(at, 2, 0x0100); // Protocol Version 1.0
    static const unsigned char Framing[4] = {0, 0, 0, 3}; // synchronous and asynchronous
    at += WriteAvp(at, 3, Framing, 4);
    at += WriteAvp(at, 7, reinterpret_cast<const unsigned char*>("korrapin"), 8);
    at += WriteNumberAvp(at, 9, LastTunnel);
    WriteHeader(datagram, length, 0, 0, 0);
    std::snprintf(line, RequestLineSize,
                  "SCCRQ, protocol version 1.0, host name \"korrapin\", assigned tunnel ID %u", LastTunnel);
    return length;
}

const char* MessageName(unsigned type)
{
    static const char* const Names[] = {nullptr, "SCCRQ", "SCCRP", "SCCCN", "StopCCN", nullptr, "HELLO", "OCRQ",
                                        "OCRP",  "OCCN",  "ICRQ",  "ICRP",  "ICCN",    nullptr, "CDN",   "WEN",
                                        "SLI"};
    return type < sizeof Names / sizeof Names[0] ? Names[type] : nullptr;
}

// The follow-up to a Reply: a StopCCN to the tunnel that the server
// assigned, as the next message of the connection.
void BuildStop(unsigned peer_tunnel, unsigned peer_ns, Description& out)
{
    unsigned char* datagram = out.follow_up;
    unsigned char* at = datagram + HeaderSize;
    at += WriteNumberAvp(at, 0, 4); // Message Type: StopCCN
    at += WriteNumberAvp(at, 9, LastTunnel);
    at += WriteNumberAvp(at, 1, 1); // Result Code 1: general request to clear the control connection
    int length = static_cast<int>(at - datagram);
    WriteHeader(datagram, length, peer_tunnel, 1, (peer_ns + 1) & 0xFFFF);
    out.follow_up_length = length;
    out.follow_up_line = "StopCCN";
}

void PutAvp(unsigned flags, unsigned vendor, unsigned type, const unsigned char* value, int size, Description& out)
{
    static const struct {
        unsigned type;
        const char* name;
        int kind; // 0: bytes, 1: a 16-bit number, 2: text, 3: a 32-bit number, 4: never shown
    } Avps[] = {{0, "Message Type", 1},       {1, "Result Code", 1},        {2, "Protocol Version", 1},
                {3, "Framing Capabilities", 3}, {4, "Bearer Capabilities", 3}, {5, "Tie Breaker", 0},
                {6, "Firmware Revision", 1},  {7, "Host Name", 2},          {8, "Vendor Name", 2},
                {9, "Assigned Tunnel ID", 1}, {10, "Receive Window Size", 1}, {11, "Challenge", 4},
                {13, "Challenge Response", 4}};
    const char* name = nullptr;
    int kind = 0;
    for (const auto& known : Avps)
        if (vendor == 0 && known.type == type)
            name = known.name, kind = known.kind;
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
        char version[8];
        std::snprintf(version, sizeof version, "%u.%u", value[0], value[1]);
        ItemText(out, "version", version, " %s");
    } else if (type == 1 && vendor == 0 && size >= 2) {
        Item(out, "result_code", Read16(value), " %lld");
        if (size >= 4)
            Item(out, "error_code", Read16(value + 2), ", error %lld");
        if (size > 4) {
            ItemQuoted(out, "message", value + 4, size - 4);
        }
    } else if (kind == 1 && size == 2) {
        Item(out, "value", Read16(value), " %lld");
    } else if (kind == 3 && size == 4) {
        Item(out, "value", static_cast<long long>(Read32(value)), " 0x%08llx");
    } else if (kind == 2) {
        ItemQuoted(out, "text", value, size);
    } else {
        Item(out, "length", size, ", %lld bytes");
    }
    CloseEntry(out);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    unsigned flags = length >= 2 ? Read16(reply) : 0;
    if (length < HeaderSize || (flags & 0x8000) == 0 || (flags & 0xF) != 2 || (flags & 0x4800) != 0x4800) {
        NotAReply(out, "%s", length < HeaderSize          ? "the header needs 12 bytes"
                             : (flags & 0xF) != 2          ? "its version is not 2"
                             : (flags & 0x8000) == 0       ? "it is a data message"
                                                           : "its control header lacks the length or sequence numbers");
        return;
    }
    int size = static_cast<int>(Read16(reply + 2));
    if (size < HeaderSize || size > length) {
        NotAReply(out, "its length of %d bytes %s", size, size < HeaderSize ? "is shorter than its header" : "runs past the end");
        return;
    }
    int start = HeaderSize + ((flags & 0x0200) != 0 ? 2 + (size >= HeaderSize + 2 ? static_cast<int>(Read16(reply + 12)) : 0) : 0);
    unsigned message = 0;
    bool first = true;
    for (int at = start; at < size;) {
        int avp = at + 6 <= size ? static_cast<int>(Read16(reply + at) & 0x3FF) : 0;
        if (avp < 6 || at + avp > size) {
            NotAReply(out, "%s", avp < 6 && at + 6 <= size ? "an AVP's length is less than 6" : "an AVP runs past the end");
            return;
        }
        if (first && Read16(reply + at + 4) == 0 && avp == 8)
            message = Read16(reply + at + 6);
        first = false;
        at += avp;
    }
    unsigned tunnel = Read16(reply + 4);
    StartReplyLine(out, tunnel == LastTunnel ? MatchThis : MatchOther);
    const char* name = MessageName(message);
    if (start == size)
        ItemText(out, "message", "ZLB", "%s (an empty acknowledgement)");
    else if (name != nullptr)
        ItemText(out, "message", name, "%s");
    else
        Item(out, "message_type", message, "message type %lld");
    Verdict(out, start == size ? "ZLB" : name != nullptr ? name : "unknown", message == 4);
    Item(out, "tunnel_id", tunnel, ", tunnel ID %lld");
    Item(out, "session_id", Read16(reply + 6), ", session ID %lld");
    Item(out, "ns", Read16(reply + 8), ", Ns %lld");
    Item(out, "nr", Read16(reply + 10), ", Nr %lld");
    EndLine(out);
    unsigned peer_tunnel = 0;
    OpenList(out, "avps");
    for (int at = start; at < size;) {
        int avp = static_cast<int>(Read16(reply + at) & 0x3FF);
        unsigned vendor = Read16(reply + at + 2), type = Read16(reply + at + 4);
        if (vendor == 0 && type == 9 && avp == 8)
            peer_tunnel = Read16(reply + at + 6);
        if (StartItem(out)) {
            PutAvp(Read16(reply + at), vendor, type, reply + at + 6, avp - 6, out);
            EndLine(out);
        }
        at += avp;
    }
    CloseList(out);
    EndItems(out, "AVPs");
    if (message == 2 && tunnel == LastTunnel && peer_tunnel != 0)
        BuildStop(peer_tunnel, Read16(reply + 8), out);
}

int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    if (reply)
        return IdentifierAt(datagram, length, 4, 2, id); // the header's tunnel ID: the one this request assigned
    // the request's Assigned Tunnel ID, its last AVP's value
    return IdentifierAt(datagram, length, length - 2, 2, id);
}

} // namespace

extern const Service L2tpService = {"l2tp", "L2TP", "an", 1701, nullptr, nullptr,
                                    "an SCCRQ: the LNS's host name, vendor and tunnel; then a StopCCN to end it",
                                    NoArgument, Build, Describe, Identify, nullptr, nullptr};
