#include "stun_message.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned long MagicCookie = 0x2112A442;

} // namespace

void FormatStunTransaction(const unsigned char* transaction, char* text)
{
    for (int index = 0; index < StunTransactionSize; ++index)
        std::sprintf(text + 2 * index, "%02x", transaction[index]);
}

int WriteStunRequest(unsigned char* datagram, int room, unsigned method, const unsigned char* attributes,
                     int attributes_length, const unsigned char* transaction, char* text)
{
    if (room < StunHeaderSize + attributes_length)
        return -1;
    Write16(datagram, method); // the request class: no class bits
    Write16(datagram + 2, static_cast<unsigned>(attributes_length));
    Write32(datagram + 4, MagicCookie);
    std::memcpy(datagram + 8, transaction, StunTransactionSize);
    if (attributes_length > 0)
        std::memcpy(datagram + StunHeaderSize, attributes, static_cast<size_t>(attributes_length));
    FormatStunTransaction(transaction, text);
    return StunHeaderSize + attributes_length;
}

Reader ReadStunHeader(Reader& reply, StunHeader& header)
{
    header.refusal[0] = '\0';
    // A datagram shorter than a header says so with its length, rather than where it is cut.
    if (!reply.Holds(StunHeaderSize)) {
        std::snprintf(header.refusal, sizeof header.refusal, "the header needs %d bytes, %d came", StunHeaderSize,
                      reply.Left());
        return reply.Part(0);
    }
    unsigned type = reply.U16(), size = reply.U16();
    unsigned long cookie = reply.U32();
    reply.Copy(header.transaction, StunTransactionSize);
    header.type_class = (type >> 7 & 2) | (type >> 4 & 1);
    header.method = (type & 0xF) | (type >> 1 & 0x70) | (type >> 2 & 0xF80);
    if ((type & 0xC000) != 0 || cookie != MagicCookie) {
        std::snprintf(header.refusal, sizeof header.refusal, "%s",
                      (type & 0xC000) != 0 ? "the first two bits are not zero" : "it has no magic cookie");
        return reply.Part(0);
    }
    if (!reply.Holds(static_cast<int>(size)) || size % 4 != 0) {
        std::snprintf(header.refusal, sizeof header.refusal, "its length of %u bytes %s", size,
                      size % 4 != 0 ? "is no multiple of 4" : "runs past the end");
        return reply.Part(0);
    }
    return reply.Part(static_cast<int>(size));
}

bool NextStunAttribute(Reader& attributes, unsigned& type, Reader& value, char* refusal, int refusal_size)
{
    refusal[0] = '\0';
    if (attributes.AtEnd())
        return false;
    if (!attributes.Holds(4)) {
        std::snprintf(refusal, static_cast<size_t>(refusal_size), "an attribute's header runs past the end");
        return false;
    }
    type = attributes.U16();
    int length = static_cast<int>(attributes.U16());
    int padded = (length + 3) / 4 * 4;
    if (!attributes.Holds(padded)) {
        std::snprintf(refusal, static_cast<size_t>(refusal_size),
                      "attribute 0x%04x's length of %d bytes runs past the end", type, length);
        return false;
    }
    value = attributes.Part(length);
    attributes.Skip(padded - length);
    return true;
}

bool ReadStunAddress(Reader value, const unsigned char* transaction, bool xored, StunAddress& address)
{
    int family = value.Size() >= 4 ? static_cast<int>(value.Peek(1)) : 0;
    address.size = family == 1 ? 4 : 16;
    if (!((family == 1 && value.Size() == 8) || (family == 2 && value.Size() == 20)))
        return false;
    value.Skip(2);
    unsigned char mask[16];
    Write32(mask, xored ? MagicCookie : 0);
    for (int index = 0; index < 12; ++index)
        mask[4 + index] = xored ? transaction[index] : 0;
    address.port = value.U16() ^ (xored ? MagicCookie >> 16 : 0);
    for (int index = 0; index < address.size; ++index)
        address.bytes[index] = static_cast<unsigned char>(value.U8() ^ mask[index]);
    return true;
}

int StunTransaction(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    if (!message.Holds(8 + StunTransactionSize))
        return 0;
    message.Skip(8);
    message.Copy(id, StunTransactionSize);
    return StunTransactionSize;
}
