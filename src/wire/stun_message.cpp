#include "raw.h"
#include "stun_message.h"

#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/random.h"
#include "../items/lines.h"

namespace {

const unsigned long MagicCookie = 0x2112A442;

void FormatTransaction(const unsigned char* id, char* text)
{
    for (int index = 0; index < 12; ++index)
        std::sprintf(text + 2 * index, "%02x", id[index]);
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
bool PutAttribute(Description& out, unsigned type, const unsigned char* value, int length, const unsigned char* header,
                  int& error_code)
{
    static const struct {
        unsigned type;
        const char* name;
    } Addresses[] = {{0x0001, "MAPPED-ADDRESS"},  {0x0020, "XOR-MAPPED-ADDRESS"}, {0x0004, "SOURCE-ADDRESS"},
                     {0x0005, "CHANGED-ADDRESS"}, {0x802B, "OTHER-ADDRESS"},      {0x802C, "RESPONSE-ORIGIN"},
                     {0x0016, "XOR-RELAYED-ADDRESS"}, {0x0012, "XOR-PEER-ADDRESS"}};
    static const struct {
        unsigned type;
        const char* name;
    } Texts[] = {{0x8022, "SOFTWARE"}, {0x0014, "REALM"}, {0x0015, "NONCE"}, {0x0006, "USERNAME"}};
    for (const auto& known : Addresses)
        if (known.type == type) {
            ItemText(out, "attribute", known.name, "%s ");
            StartValue(out);
            bool ok = PutAddress(out, value, length, header, type == 0x0020 || type == 0x0016 || type == 0x0012);
            EndValue(out, "value");
            return ok;
        }
    for (const auto& known : Texts)
        if (known.type == type) {
            ItemText(out, "attribute", known.name, "%s \"");
            ItemEscaped(out, "value", value, length);
            Put(out, "\"");
            return true;
        }
    if (type == 0x0009) {
        if (length < 4)
            return false;
        error_code = (value[2] & 7) * 100 + value[3] % 100;
        ItemText(out, "attribute", "ERROR-CODE", "%s ");
        Item(out, "code", error_code, "%lld \"");
        ItemEscaped(out, "value", value + 4, length - 4);
        Put(out, "\"");
    } else if ((type == 0x000D || type == 0x0019) && length == 4) { // LIFETIME; REQUESTED-TRANSPORT's protocol
        ItemText(out, "attribute", type == 0x000D ? "LIFETIME" : "REQUESTED-TRANSPORT", "%s ");
        if (type == 0x000D)
            Item(out, "seconds", static_cast<long long>(Read32(value)), "%lld s");
        else
            Item(out, "protocol", value[0], "protocol %lld");
    } else if (type == 0x0008 && length == 20) {
        ItemText(out, "attribute", "MESSAGE-INTEGRITY", "%s (20 bytes)");
    } else if (type == 0x8028 && length == 4) {
        ItemText(out, "attribute", "FINGERPRINT", "%s ");
        Item(out, "fingerprint", static_cast<long long>(Read32(value)), "0x%08llx");
    } else {
        Item(out, "type", type, "attribute 0x%04llx");
        Item(out, "bytes", length, ", %lld bytes");
    }
    return true;
}

void DescribeMessage(const unsigned char* reply, int length, const unsigned char* transaction, int expected_error,
                     Description& out)
{
    static const char* const Classes[] = {"request", "indication", "success response", "error response"};
    if (length < StunHeaderSize) {
        NotAReply(out, "the header needs %d bytes, %d came", StunHeaderSize, length);
        return;
    }
    unsigned type = Read16(reply), size = Read16(reply + 2);
    if ((type & 0xC000) != 0 || Read32(reply + 4) != MagicCookie) {
        NotAReply(out, "%s", (type & 0xC000) != 0 ? "the first two bits are not zero" : "it has no magic cookie");
        return;
    }
    if (static_cast<int>(size) > length - StunHeaderSize || size % 4 != 0) {
        NotAReply(out, "its length of %u bytes %s", size, size % 4 != 0 ? "is no multiple of 4" : "runs past the end");
        return;
    }
    unsigned type_class = (type >> 7 & 2) | (type >> 4 & 1);
    unsigned method = (type & 0xF) | (type >> 1 & 0x70) | (type >> 2 & 0xF80);
    char id[25];
    FormatTransaction(reply + 8, id);
    int start = out.length;
    StartReplyLine(out, std::memcmp(reply + 8, transaction, 12) == 0 ? MatchThis : MatchOther);
    static const char* const Methods[] = {nullptr,    "Binding", nullptr,      "Allocate",        "Refresh",
                                          nullptr,    "Send",    "Data",       "CreatePermission", "ChannelBind"};
    if (method < 10 && Methods[method] != nullptr)
        ItemText(out, "method", Methods[method], "%s ");
    else
        Item(out, "method", method, "method 0x%03llx ");
    ItemText(out, "class", Classes[type_class]);
    Verdict(out, Classes[type_class], type_class == 3 && expected_error == 0);
    ItemText(out, "transaction_id", id, ", transaction ID 0x%s");
    EndLine(out);
    int error_code = 0;
    OpenList(out, "attributes");
    for (int at = StunHeaderSize; at < StunHeaderSize + static_cast<int>(size);) {
        if (StunHeaderSize + static_cast<int>(size) - at < 4) {
            out.length = start;
            NotAReply(out, "an attribute's header runs past the end");
            return;
        }
        unsigned attribute = Read16(reply + at);
        int attribute_length = static_cast<int>(Read16(reply + at + 2));
        int padded = (attribute_length + 3) / 4 * 4;
        if (padded > StunHeaderSize + static_cast<int>(size) - at - 4) {
            out.length = start;
            out.items = 0;
            NotAReply(out, "attribute 0x%04x's length of %d bytes runs past the end", attribute, attribute_length);
            return;
        }
        if (StartItem(out)) {
            OpenEntry(out);
            bool ok = PutAttribute(out, attribute, reply + at + 4, attribute_length, reply, error_code);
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
    if (type_class == 3 && expected_error != 0) { // the expected error asks again; any other is the failure
        char verdict[24];
        std::snprintf(verdict, sizeof verdict, "error %d", error_code);
        Verdict(out, verdict, error_code != expected_error);
    }
}

} // namespace

int WriteStunRequest(unsigned char* datagram, int room, unsigned method, const unsigned char* attributes,
                     int attributes_length, unsigned char* transaction, char* text)
{
    if (room < StunHeaderSize + attributes_length)
        return -1;
    if (!RandomBytes(transaction, 12))
        return NoRandomBytes;
    Write16(datagram, method); // the request class: no class bits
    Write16(datagram + 2, static_cast<unsigned>(attributes_length));
    Write32(datagram + 4, MagicCookie);
    std::memcpy(datagram + 8, transaction, 12);
    if (attributes_length > 0)
        std::memcpy(datagram + StunHeaderSize, attributes, static_cast<size_t>(attributes_length));
    FormatTransaction(transaction, text);
    return StunHeaderSize + attributes_length;
}

void DescribeStunMessage(const unsigned char* reply, int length, const unsigned char* transaction,
                         int expected_error, Description& out)
{
    DescribeMessage(reply, length, transaction, expected_error, out);
}

int StunTransaction(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 8, 12, id);
}
