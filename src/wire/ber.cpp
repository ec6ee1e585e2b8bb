// BER items: read within their parts, written in the shortest form.
#include <cstring>

#include "ber.h"

namespace {

enum BerFault { BerWhole, BerPastTheEnd, BerForm };

// Reads the item at the part's place, moving past it only when it is
// whole; the fault and its reason where it is not.
BerFault ReadItem(Reader& within, BerItem& item, const char*& reason)
{
    int start = within.Offset();
    if (!within.Holds(2)) {
        reason = "an item runs past the end";
        return BerPastTheEnd;
    }
    unsigned tag = within.U8();
    unsigned long length = within.U8();
    BerFault fault = BerWhole;
    if ((tag & 0x1F) == 0x1F) {
        reason = "an item has a tag of more than one byte";
        fault = BerForm;
    } else if (length == 0x80 || length > 0x84) {
        reason = length == 0x80 ? "an item has an indefinite length" : "a length takes more than four bytes";
        fault = BerForm;
    } else if (length > 0x80) {
        int size = static_cast<int>(length - 0x80);
        if (!within.Holds(size)) {
            reason = "a length runs past the end";
            fault = BerPastTheEnd;
        }
        length = 0;
        for (int index = 0; fault == BerWhole && index < size; ++index)
            length = length << 8 | within.U8();
    }
    if (fault == BerWhole && length > static_cast<unsigned long>(within.Left())) {
        reason = "an item's length runs past the end";
        fault = BerPastTheEnd;
    }
    if (fault != BerWhole) {
        within.Seek(start);
        return fault;
    }
    item.tag = tag;
    item.value = within.Part(static_cast<int>(length));
    return BerWhole;
}

} // namespace

bool ReadBerItem(Reader& within, BerItem& item, const char*& reason)
{
    return ReadItem(within, item, reason) == BerWhole;
}

bool ReadBerItem(Reader& within, BerItem& item)
{
    const char* reason = nullptr;
    int place = within.Place();
    BerFault fault = ReadItem(within, item, reason);
    if (fault == BerWhole)
        return true;
    within.MarkCut(fault == BerPastTheEnd ? place + within.Left() : place);
    within.Skip(within.Left());
    item.tag = 0;
    item.value = within.At(within.Size(), 0);
    return false;
}

bool NextBerChild(Reader& children, BerItem& child)
{
    return !children.AtEnd() && ReadBerItem(children, child);
}

const unsigned char* BerBytes(const BerItem& item)
{
    return item.value.At(0).Rest();
}

bool BerSame(const BerItem& item, const unsigned char* bytes, int count)
{
    return item.value.Size() == count && std::memcmp(BerBytes(item), bytes, static_cast<size_t>(count)) == 0;
}

bool BerInteger(const BerItem& item, long long& value)
{
    Reader bytes = item.value.At(0);
    if (bytes.Size() < 1 || bytes.Size() > 8)
        return false;
    unsigned long long bits = (bytes.Peek(0) & 0x80) != 0 ? ~0ULL : 0;
    while (!bytes.AtEnd())
        bits = bits << 8 | bytes.U8();
    value = static_cast<long long>(bits);
    return true;
}

unsigned long long BerUnsigned(const BerItem& item)
{
    Reader bytes = item.value.At(0);
    unsigned long long value = 0;
    while (!bytes.AtEnd())
        value = value << 8 | bytes.U8();
    return value;
}

bool ReadOidArc(Reader& value, unsigned long long& arc)
{
    arc = 0;
    for (int size = 1;; ++size) {
        if (size > 9)
            return false;           // more than 63 bits
        unsigned byte = value.U8(); // past the end: cut, and 0 ends the arc
        arc = arc << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return true;
    }
}

int WriteBerHeader(unsigned char* at, unsigned tag, int length)
{
    int size = length < 0x80 ? 0 : length < 0x100 ? 1 : length < 0x10000 ? 2 : 3;
    if (at != nullptr) {
        at[0] = static_cast<unsigned char>(tag);
        at[1] = static_cast<unsigned char>(size == 0 ? length : 0x80 + size);
        for (int index = 0; index < size; ++index)
            at[2 + index] = static_cast<unsigned char>(length >> (8 * (size - 1 - index)));
    }
    return 2 + size;
}

int BerIdentifierAt(const unsigned char* message, int length, const int* path, int steps, unsigned char* id, int room)
{
    WireBytes datagram = WireBytesOf(message, length);
    Reader whole(datagram);
    const char* reason = nullptr;
    BerItem item(whole);
    if (!ReadBerItem(whole, item, reason))
        return 0;
    for (int step = 0; step < steps; ++step) {
        Reader children = item.value;
        for (int index = 0; index <= path[step]; ++index)
            if (!ReadBerItem(children, item, reason))
                return 0;
    }
    int size = item.value.Size();
    if (size > room)
        return 0;
    std::memcpy(id, BerBytes(item), static_cast<size_t>(size));
    return size;
}

int WriteBerInteger(unsigned char* at, unsigned long value)
{
    int size = 1;
    while (size < 5 && (value >> (8 * size - 1)) != 0) // a top bit set needs a zero byte before it
        ++size;
    if (at != nullptr) {
        WriteBerHeader(at, 0x02, size);
        for (int index = 0; index < size; ++index)
            at[2 + index] = static_cast<unsigned char>(index < size - 4 ? 0 : value >> (8 * (size - 1 - index)));
    }
    return 2 + size;
}

bool ReadOidText(const char* text, unsigned long arcs[MaxOidArcs], int& count)
{
    count = 0;
    if (*text == '.')
        ++text;
    for (;;) {
        if (*text < '0' || *text > '9' || count == MaxOidArcs)
            return false;
        unsigned long long arc = 0;
        while (*text >= '0' && *text <= '9') {
            arc = arc * 10 + static_cast<unsigned>(*text++ - '0');
            if (arc > 0xFFFFFFFFULL)
                return false;
        }
        arcs[count++] = static_cast<unsigned long>(arc);
        if (*text == '\0')
            break;
        if (*text++ != '.')
            return false;
    }
    return count >= 2 && arcs[0] <= 2 && (arcs[0] == 2 || arcs[1] <= 39);
}

int WriteOidValue(unsigned char* at, const unsigned long* arcs, int count)
{
    int length = 0;
    for (int index = 1; index < count; ++index) {
        unsigned long long arc = index == 1 ? arcs[0] * 40ULL + arcs[1] : arcs[index];
        int size = 1;
        while (size < 10 && (arc >> (7 * size)) != 0)
            ++size;
        for (int part = size - 1; part >= 0; --part, ++length)
            if (at != nullptr)
                at[length] = static_cast<unsigned char>((arc >> (7 * part) & 0x7F) | (part > 0 ? 0x80 : 0));
    }
    return length;
}
