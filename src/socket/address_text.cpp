#include "address_text.h"

#include <cstdio>
#include <cstring>

#include "sockets.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a dotted IPv4 address of four decimal numbers (0 to 255, no leading
// zeros) that fills the text to its end; returns whether it is one.
bool ReadDottedTail(const char* text, const char* end, unsigned char bytes[4])
{
    for (int part = 0; part < 4; ++part) {
        // The end is tested before the character is read, because a text with a zone does not stop
        // at a zero byte here.
        if (part > 0 && (text == end || *text++ != '.'))
            return false;
        const char* start = text;
        unsigned value = 0;
        // Three digits at most keep the value small; a fourth is then met where a dot or the end
        // must be, and fails.
        while (text < end && *text >= '0' && *text <= '9' && text - start < 3)
            value = value * 10 + static_cast<unsigned>(*text++ - '0');
        // "0" passes, while "01", "256" and an empty number do not.
        if (text == start || value > 255 || (*start == '0' && text - start > 1))
            return false;
        bytes[part] = static_cast<unsigned char>(value);
    }
    return text == end;
}

} // namespace

bool ReadIpv6Text(const char* text, unsigned char address[16], unsigned long& zone)
{
    const char* end = text + std::strlen(text);
    const char* percent = std::strchr(text, '%');
    zone = 0;
    if (percent != nullptr) {
        if (percent[1] == '\0')
            return false;
        unsigned long long value = 0;
        for (const char* digit = percent + 1; *digit != '\0'; ++digit) {
            if (*digit < '0' || *digit > '9')
                return false;
            value = value * 10 + static_cast<unsigned>(*digit - '0');
            if (value > 0xFFFFFFFFULL)
                return false;
        }
        zone = static_cast<unsigned long>(value);
        end = percent;
    }
    unsigned char bytes[16] = {};
    int groups = 0; // groups written so far
    int gap = -1;   // where "::" stands, in groups
    const char* at = text;
    if (end - at >= 2 && at[0] == ':' && at[1] == ':') {
        gap = 0;
        at += 2;
    } else if (at < end && *at == ':') {
        return false;
    }
    while (at < end) {
        if (groups == 8)
            return false;
        const char* start = at;
        unsigned value = 0;
        while (at < end && HexValue(*at) >= 0 && at - start < 4)
            value = value << 4 | static_cast<unsigned>(HexValue(*at++));
        if (at < end && *at == '.') {
            // The dotted tail takes the last two groups and ends the text.
            if (groups > 6 || !ReadDottedTail(start, end, bytes + 2 * groups))
                return false;
            groups += 2;
            at = end;
            break;
        }
        if (at == start)
            return false;
        bytes[2 * groups] = static_cast<unsigned char>(value >> 8);
        bytes[2 * groups + 1] = static_cast<unsigned char>(value);
        ++groups;
        if (at == end)
            break;
        if (*at != ':')
            return false;
        ++at;
        if (at < end && *at == ':') {
            if (gap >= 0)
                return false;
            gap = groups;
            ++at;
        } else if (at == end) {
            return false; // a single colon at the end
        }
    }
    if (gap < 0 ? groups != 8 : groups > 7)
        return false;
    std::memset(address, 0, 16);
    int before = gap < 0 ? groups : gap;
    std::memcpy(address, bytes, static_cast<size_t>(2 * before));
    std::memcpy(address + 16 - 2 * (groups - before), bytes + 2 * before, static_cast<size_t>(2 * (groups - before)));
    bool link_local = address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
    return percent == nullptr || link_local;
}

int WriteIpv4Text(const unsigned char address[4], char* text)
{
    char* end = text;
    for (int index = 0; index < 4; ++index) {
        unsigned value = address[index];
        if (value >= 100)
            *end++ = static_cast<char>('0' + value / 100);
        // Tests the whole value, not the digit, so that 105 keeps its inner zero.
        if (value >= 10)
            *end++ = static_cast<char>('0' + value / 10 % 10);
        *end++ = static_cast<char>('0' + value % 10);
        if (index < 3)
            *end++ = '.';
    }
    *end = '\0';
    return static_cast<int>(end - text);
}

void WriteIpv6Text(const unsigned char address[16], unsigned long zone, char* text)
{
    unsigned groups[8];
    for (int index = 0; index < 8; ++index)
        groups[index] = static_cast<unsigned>(address[2 * index] << 8 | address[2 * index + 1]);
    // Starting at 1 with a strict comparison leaves a single zero group alone and keeps the first
    // of equal runs.
    int best = -1, best_length = 1; // only a run of two or more is shortened
    for (int index = 0; index < 8;) {
        int length = 0;
        while (index + length < 8 && groups[index + length] == 0)
            ++length;
        if (length > best_length)
            best = index, best_length = length;
        index += length > 0 ? length : 1;
    }
    // Five zero groups and then ffff: the last two groups are written as a dotted tail instead of
    // hex.
    bool mapped = best == 0 && best_length == 5 && groups[5] == 0xFFFF;
    int last = mapped ? 6 : 8; // groups written in hex
    char* out = text;
    for (int index = 0; index < last; ++index) {
        if (index == best) {
            *out++ = ':';
            *out++ = ':';
            index += best_length - 1;
            continue;
        }
        // The "::" already separates the group after it. With no run, best + best_length is 0, so
        // no colon is lost.
        if (index > 0 && index != best + best_length)
            *out++ = ':';
        out += std::sprintf(out, "%x", groups[index]);
    }
    if (mapped) {
        in_addr tail;
        std::memcpy(&tail, address + 12, 4);
        // inet_ntoa returns a buffer of its own that a later call overwrites, so its text is used
        // at once.
        out += std::sprintf(out, ":%s", inet_ntoa(tail));
    }
    // Ipv6TextSize leaves ten digits for the zone, enough for 32 bits.
    if (zone != 0)
        out += std::sprintf(out, "%%%lu", zone);
    *out = '\0';
}
