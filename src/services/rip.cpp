// RIP: a version 2 request for the whole table; each route of the response.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int HeaderSize = 4;
const int EntrySize = 20;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    const int length = HeaderSize + EntrySize;
    if (room < length)
        return -1;
    std::memset(datagram, 0, length);
    datagram[0] = 1;                         // a request
    datagram[1] = 2;                         // version 2
    Write32(datagram + HeaderSize + 16, 16); // one entry of family 0, metric 16: the whole table
    std::snprintf(line, RequestLineSize, "version 2, the whole table");
    return length;
}

// Counts the leading ones, then requires the rest to be zero. 0xFFFFF000 gives 20; 0xFF00FF00
// stops at 8 with ones left over and gives -1, so that Describe shows the mask itself.
int PrefixLength(unsigned long mask)
{
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000UL >> bits)) != 0)
        ++bits;
    // The test for 32 comes first, because shifting a 32-bit value by 32 is undefined.
    return (bits == 32 || (mask & (0xFFFFFFFFUL >> bits)) == 0) ? bits : -1;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Size();
    if (length < HeaderSize || (length - HeaderSize) % EntrySize != 0 || bytes.Peek(0) != 2) {
        NotAReply(out, "%s",
                  length < HeaderSize                 ? "the header needs 4 bytes"
                  : (length - HeaderSize) % EntrySize ? "its entries are not 20 bytes each"
                  : bytes.Peek(0) == 1                ? "it is a request"
                                                      : "its command is no response");
        return;
    }
    bytes.Skip(1); // the command
    unsigned version = bytes.U8();
    bytes.Skip(2);
    int entries = bytes.Left() / EntrySize;
    StartReplyLine(out, MatchNone);
    Put(out, "response, ");
    Item(out, "version", version, "version %lld, ");
    Item(out, "entries", entries, entries == 1 ? "%lld entry\n" : "%lld entries\n");
    OpenList(out, "routes");
    while (!bytes.AtEnd()) {
        Reader entry = bytes.Part(EntrySize);
        if (!StartItem(out))
            continue;
        unsigned family = entry.U16();
        unsigned tag = entry.U16();
        OpenEntry(out);
        if (family == 0xFFFF) {
            ItemFlag(out, "authentication", true, "an authentication entry (not shown)\n");
            CloseEntry(out);
            continue;
        }
        const unsigned char* address = entry.Take(4);
        Reader mask_bytes = entry.At(entry.Offset(), 4);
        unsigned long mask = entry.U32();
        const unsigned char* next_hop = entry.Take(4);
        unsigned long metric = entry.U32();
        char text[20];
        WriteIpv4Text(address, text);
        ItemText(out, "address", text);
        if (version >= 2 && mask != 0) {
            int prefix = PrefixLength(mask);
            if (prefix >= 0) {
                Item(out, "prefix_length", prefix, "/%lld");
            } else {
                WriteIpv4Text(mask_bytes.Take(4), text);
                ItemText(out, "mask", text, " mask %s");
            }
        }
        if (version >= 2) {
            WriteIpv4Text(next_hop, text);
            ItemText(out, "next_hop", text, " via %s");
        }
        Item(out, "metric", static_cast<long long>(metric), " metric %lld");
        if (version >= 2)
            Item(out, "tag", tag, " tag %lld");
        if (family != 2)
            Item(out, "family", family, " (family %lld)");
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
    EndItems(out, "routes");
}

} // namespace

extern const Service RipService = {
    "rip",      "RIP", "a",      520,     nullptr, nullptr, "a version 2 request for the whole table; every route",
    NoArgument, Build, Describe, nullptr, nullptr, nullptr, {{"entries", "routes"}}};
