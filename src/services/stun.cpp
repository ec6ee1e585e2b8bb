// STUN: a Binding Request with the magic cookie and a random 96-bit
// transaction ID; the response's class and method and each attribute.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/random.h"
#include "lines.h"
#include "services.h"

namespace {

const int HeaderSize = 20;
const unsigned long MagicCookie = 0x2112A442;

unsigned char LastTransaction[12];

void FormatTransaction(const unsigned char* id, char* text)
{
    for (int index = 0; index < 12; ++index)
        std::sprintf(text + 2 * index, "%02x", id[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&)
{
    if (room < HeaderSize)
        return -1;
    if (!RandomBytes(LastTransaction, 12))
        return NoRandomBytes;
    Write16(datagram, 0x0001); // Binding Request
    Write16(datagram + 2, 0);
    Write32(datagram + 4, MagicCookie);
    std::memcpy(datagram + 8, LastTransaction, 12);
    char id[25];
    FormatTransaction(LastTransaction, id);
    std::snprintf(line, RequestLineSize, "Binding Request, transaction ID 0x%s", id);
    return HeaderSize;
}

// A mapped address, XORed with the cookie and the transaction ID where asked.
bool PutAddress(Description& out, const unsigned char* value, int length, const unsigned char* header, bool xored)
{
    int family = length >= 4 ? value[1] : 0;
    if (!((family == 1 && length == 8) || (family == 2 && length == 20)))
        return false;
    unsigned char address[16];
    unsigned port = Read16(value + 2) ^ (xored ? MagicCookie >> 16 : 0);
    for (int index = 0; index < (family == 1 ? 4 : 16); ++index)
        address[index] = static_cast<unsigned char>(value[4 + index] ^ (xored ? header[4 + index] : 0));
    char text[Ipv6TextSize];
    if (family == 1)
        WriteIpv4Text(address, text);
    else
        WriteIpv6Text(address, 0, text);
    Put(out, "%s port %u", text, port);
    return true;
}

// One attribute's line; false when it is malformed.
bool PutAttribute(Description& out, unsigned type, const unsigned char* value, int length, const unsigned char* header)
{
    static const struct {
        unsigned type;
        const char* name;
    } Addresses[] = {{0x0001, "MAPPED-ADDRESS"},  {0x0020, "XOR-MAPPED-ADDRESS"}, {0x0004, "SOURCE-ADDRESS"},
                     {0x0005, "CHANGED-ADDRESS"}, {0x802B, "OTHER-ADDRESS"},      {0x802C, "RESPONSE-ORIGIN"}};
    for (const auto& known : Addresses)
        if (known.type == type) {
            ItemText(out, "attribute", known.name, "%s ");
            StartValue(out);
            bool ok = PutAddress(out, value, length, header, type == 0x0020);
            EndValue(out, "value");
            return ok;
        }
    if (type == 0x8022) {
        ItemText(out, "attribute", "SOFTWARE", "%s \"");
        ItemEscaped(out, "value", value, length);
        Put(out, "\"");
    } else if (type == 0x0009) {
        if (length < 4)
            return false;
        ItemText(out, "attribute", "ERROR-CODE", "%s ");
        Item(out, "code", (value[2] & 7) * 100 + value[3] % 100, "%lld \"");
        ItemEscaped(out, "value", value + 4, length - 4);
        Put(out, "\"");
    } else if (type == 0x8028 && length == 4) {
        ItemText(out, "attribute", "FINGERPRINT", "%s ");
        Item(out, "fingerprint", static_cast<long long>(Read32(value)), "0x%08llx");
    } else {
        Item(out, "type", type, "attribute 0x%04llx");
        Item(out, "bytes", length, ", %lld bytes");
    }
    return true;
}

void Describe(const unsigned char* reply, int length, const ReplyFacts&, Description& out)
{
    static const char* const Classes[] = {"request", "indication", "success response", "error response"};
    if (length < HeaderSize) {
        NotAReply(out, "the header needs %d bytes, %d came", HeaderSize, length);
        return;
    }
    unsigned type = Read16(reply), size = Read16(reply + 2);
    if ((type & 0xC000) != 0 || Read32(reply + 4) != MagicCookie) {
        NotAReply(out, "%s", (type & 0xC000) != 0 ? "the first two bits are not zero" : "it has no magic cookie");
        return;
    }
    if (static_cast<int>(size) > length - HeaderSize || size % 4 != 0) {
        NotAReply(out, "its length of %u bytes %s", size, size % 4 != 0 ? "is no multiple of 4" : "runs past the end");
        return;
    }
    unsigned type_class = (type >> 7 & 2) | (type >> 4 & 1);
    unsigned method = (type & 0xF) | (type >> 1 & 0x70) | (type >> 2 & 0xF80);
    char id[25];
    FormatTransaction(reply + 8, id);
    int start = out.length;
    StartReplyLine(out, std::memcmp(reply + 8, LastTransaction, 12) == 0 ? MatchThis : MatchOther);
    if (method == 1)
        ItemText(out, "method", "Binding", "%s ");
    else
        Item(out, "method", method, "method 0x%03llx ");
    ItemText(out, "class", Classes[type_class]);
    Verdict(out, Classes[type_class], type_class == 3);
    ItemText(out, "transaction_id", id, ", transaction ID 0x%s");
    EndLine(out);
    OpenList(out, "attributes");
    for (int at = HeaderSize; at < HeaderSize + static_cast<int>(size);) {
        if (HeaderSize + static_cast<int>(size) - at < 4) {
            out.length = start;
            NotAReply(out, "an attribute's header runs past the end");
            return;
        }
        unsigned attribute = Read16(reply + at);
        int attribute_length = static_cast<int>(Read16(reply + at + 2));
        int padded = (attribute_length + 3) / 4 * 4;
        if (padded > HeaderSize + static_cast<int>(size) - at - 4) {
            out.length = start;
            out.items = 0;
            NotAReply(out, "attribute 0x%04x's length of %d bytes runs past the end", attribute, attribute_length);
            return;
        }
        if (StartItem(out)) {
            OpenEntry(out);
            bool ok = PutAttribute(out, attribute, reply + at + 4, attribute_length, reply);
            CloseEntry(out);
            if (!ok) {
                out.length = start;
                out.items = 0;
                NotAReply(out, "attribute 0x%04x is malformed", attribute);
                return;
            }
            EndLine(out);
        }
        at += 4 + padded;
    }
    CloseList(out);
    EndItems(out, "attributes");
}

int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 8, 12, id);
}

} // namespace

extern const Service StunService = {"stun", "STUN", "a", 3478, nullptr, nullptr,
                                    "a Binding Request; the address and port the server saw",
                                    NoArgument, Build, Describe, Identify, nullptr, nullptr};
