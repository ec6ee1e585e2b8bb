// BER items: read within bounds, written in the shortest form.
#include <cstring>

#include "ber.h"
#include "../items/lines.h"

bool ReadBerItem(const unsigned char* bytes, int& at, int end, BerItem& item, const char*& reason)
{
    if (end - at < 2) {
        reason = "an item runs past the end";
        return false;
    }
    item.tag = bytes[at];
    if ((item.tag & 0x1F) == 0x1F) {
        reason = "an item has a tag of more than one byte";
        return false;
    }
    int place = at + 1;
    unsigned long length = bytes[place++];
    if (length == 0x80 || length > 0x84) {
        reason = length == 0x80 ? "an item has an indefinite length" : "a length takes more than four bytes";
        return false;
    }
    if (length > 0x80) {
        int size = static_cast<int>(length - 0x80);
        if (end - place < size) {
            reason = "a length runs past the end";
            return false;
        }
        length = 0;
        for (int index = 0; index < size; ++index)
            length = length << 8 | bytes[place++];
    }
    if (length > static_cast<unsigned long>(end - place)) {
        reason = "an item's length runs past the end";
        return false;
    }
    item.value = bytes + place;
    item.length = static_cast<int>(length);
    at = place + item.length;
    return true;
}

bool ReadBerInner(const BerItem& outer, BerItem& inner)
{
    int at = 0;
    const char* reason = nullptr;
    return ReadBerItem(outer.value, at, outer.length, inner, reason);
}

bool BerInteger(const BerItem& item, long long& value)
{
    if (item.length < 1 || item.length > 8)
        return false;
    unsigned long long bits = (item.value[0] & 0x80) != 0 ? ~0ULL : 0;
    for (int index = 0; index < item.length; ++index)
        bits = bits << 8 | item.value[index];
    value = static_cast<long long>(bits);
    return true;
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

int BerIdentifierAt(const unsigned char* message, int length, const int* path, int steps, unsigned char* id)
{
    const char* reason = nullptr;
    BerItem item;
    int at = 0;
    if (!ReadBerItem(message, at, length, item, reason))
        return 0;
    for (int step = 0; step < steps; ++step) {
        BerItem parent = item;
        int place = 0;
        for (int index = 0; index <= path[step]; ++index)
            if (!ReadBerItem(parent.value, place, parent.length, item, reason))
                return 0;
    }
    if (item.length > IdentifierSize)
        return 0;
    std::memcpy(id, item.value, static_cast<size_t>(item.length));
    return item.length;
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

bool PutOid(Description& out, const BerItem& item)
{
    bool first = true;
    for (int at = 0; at < item.length;) {
        unsigned long long arc = 0;
        int size = 0;
        do {
            if (at == item.length || ++size > 9)
                return false; // cut short, or more than 63 bits
            arc = arc << 7 | (item.value[at] & 0x7F);
        } while ((item.value[at++] & 0x80) != 0);
        if (first)
            Put(out, "%u.%llu", arc < 80 ? static_cast<unsigned>(arc / 40) : 2u, arc < 80 ? arc % 40 : arc - 80);
        else
            Put(out, ".%llu", arc);
        first = false;
    }
    return !first;
}
