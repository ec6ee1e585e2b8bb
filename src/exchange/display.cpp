// The reply as shown: on a terminal, escaped so that no datagram can drive,
// hide or reorder what the screen shows.
#include <cstring>

#include "../items/json.h"
#include "exchange.h"
#include "shown_code_points.h"

namespace {

// Whether a UTF-8 terminal shows the code point as it is: a binary search of
// the table's ranges, the same on every build.
bool IsShown(std::uint32_t point)
{
    int low = 0, high = static_cast<int>(sizeof ShownCodePoints / sizeof ShownCodePoints[0]) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        if (point < ShownCodePoints[middle].first)
            high = middle - 1;
        else if (point > ShownCodePoints[middle].last)
            low = middle + 1;
        else
            return true;
    }
    return false;
}

// The length of the well-formed UTF-8 sequence of a shown character that
// starts the bytes (left of them may be read), or 0: what is no
// well-formed sequence, and every code point that the table does not show.
int ShownSequenceLength(const unsigned char* bytes, int left)
{
    unsigned long point = 0;
    int length = Utf8Sequence(bytes, left, point);
    return length > 0 && IsShown(static_cast<std::uint32_t>(point)) ? length : 0;
}

} // namespace

int FormatReply(char* text, const char* reply, int count, bool terminal, bool utf8)
{
    static const char Hex[] = "0123456789ABCDEF";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(reply);
    int shown = 0;
    while (shown < count && bytes[shown] != 0)
        ++shown;
    if (!terminal) { // to a file or a pipe the bytes themselves
        std::memcpy(text, bytes, static_cast<size_t>(shown));
        text[shown] = '\0';
        return shown;
    }
    int length = 0;
    for (int index = 0; index < shown;) {
        unsigned char byte = bytes[index];
        // On a terminal a datagram from any sender must not drive the screen,
        // and every escape must read one way.
        int sequence = 1;
        if (byte >= 0x80)
            sequence = utf8 ? ShownSequenceLength(bytes + index, shown - index) : 0;
        else if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
            sequence = 0;
        if (sequence == 0) {
            text[length++] = '\\';
            text[length++] = 'x';
            text[length++] = Hex[byte >> 4];
            text[length++] = Hex[byte & 0xF];
            ++index;
            continue;
        }
        if (byte == '\\')
            text[length++] = '\\';
        std::memcpy(text + length, bytes + index, static_cast<size_t>(sequence));
        length += sequence;
        index += sequence;
    }
    text[length] = '\0';
    return length;
}

int FormatDump(char* text, const char* bytes, int count)
{
    static const char Hex[] = "0123456789abcdef";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    int length = 0;
    for (int line = 0; line < count; line += 16) {
        for (int shift = 12; shift >= 0; shift -= 4)
            text[length++] = Hex[(line >> shift) & 0xF];
        text[length++] = ' ';
        for (int index = line; index < line + 16; ++index) {
            text[length++] = ' ';
            if (index == line + 8)
                text[length++] = ' ';
            text[length++] = index < count ? Hex[data[index] >> 4] : ' ';
            text[length++] = index < count ? Hex[data[index] & 0xF] : ' ';
        }
        text[length++] = ' ';
        text[length++] = ' ';
        text[length++] = '|';
        for (int index = line; index < line + 16 && index < count; ++index)
            text[length++] = data[index] >= 0x20 && data[index] <= 0x7E ? static_cast<char>(data[index]) : '.';
        text[length++] = '|';
        text[length++] = '\n';
    }
    if (count > 0)
        text[length++] = '\n';
    text[length] = '\0';
    return length;
}
