// The readers of option values.
#include <cstring>

#include "../socket/address_text.h"
#include "values.h"

namespace {

// Turns option text into checked values without the C library's number parsing. The readers scan
// digits by hand, accept a text only when it is used up to its zero byte, and answer false
// otherwise. Type-of-service texts are tried as a name, then as hex, and last through ReadNumber,
// which also serves ReadCount.
const long long Most = 2147483647;

struct NamedClass {
    const char* name;
    int value; // the whole byte: the class's code point shifted past the two congestion bits
};

const NamedClass NamedClasses[] = {
    {"ef", 0xb8},   {"af11", 0x28}, {"af12", 0x30}, {"af13", 0x38},     {"af21", 0x48},       {"af22", 0x50},
    {"af23", 0x58}, {"af31", 0x68}, {"af32", 0x70}, {"af33", 0x78},     {"af41", 0x88},       {"af42", 0x90},
    {"af43", 0x98}, {"cs0", 0x00},  {"cs1", 0x20},  {"cs2", 0x40},      {"cs3", 0x60},        {"cs4", 0x80},
    {"cs5", 0xa0},  {"cs6", 0xc0},  {"cs7", 0xe0},  {"lowdelay", 0x10}, {"throughput", 0x08}, {"reliability", 0x04},
};

int HexValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// Whether the two texts are the same without regard to the case of ASCII letters.
bool SameName(const char* text, const char* name)
{
    // Only the text is folded to lower case, so the names in the table must stay lower case.
    for (; *text != '\0' && *name != '\0'; ++text, ++name)
        if ((*text >= 'A' && *text <= 'Z' ? *text | 0x20 : *text) != *name)
            return false;
    // Both must end together: "af1" stops at its zero while "af11" still has a digit, so they
    // differ.
    return *text == *name;
}

} // namespace

bool ReadSeconds(const char* text, bool zero_allowed, int& milliseconds)
{
    long long total = 0;
    int at = 0, fraction = -1;
    // Stopping once the total passes Most keeps long digit strings from overflowing; the check at
    // the end then refuses them.
    for (; text[at] >= '0' && text[at] <= '9' && total <= Most; ++at)
        total = total * 10 + (text[at] - '0');
    bool whole = at > 0;
    if (whole && text[at] == '.') {
        for (fraction = 0, ++at; fraction < 3 && text[at] >= '0' && text[at] <= '9'; ++fraction, ++at)
            total = total * 10 + (text[at] - '0');
    }
    // Pads to thousandths: "1.5" gives 15 with one fraction digit, then two zeros make 1500.
    for (int place = fraction < 0 ? 0 : fraction; place < 3; ++place)
        total *= 10;
    // A fraction of 0 means a point without digits, as in "2."; a fourth decimal stays unread and
    // fails the zero-byte test.
    if (!whole || fraction == 0 || text[at] != '\0' || total < (zero_allowed ? 0 : 1) || total > Most)
        return false;
    milliseconds = static_cast<int>(total);
    return true;
}

bool ReadCount(const char* text, int& count)
{
    return ReadNumber(text, 1, static_cast<int>(Most), count);
}

bool ReadNumber(const char* text, int lowest, int highest, int& number)
{
    long long total = 0;
    int at = 0;
    for (; text[at] >= '0' && text[at] <= '9' && total <= Most; ++at)
        total = total * 10 + (text[at] - '0');
    if (at == 0 || text[at] != '\0' || total < lowest || total > highest)
        return false;
    number = static_cast<int>(total);
    return true;
}

bool ReadTypeOfService(const char* text, int& value)
{
    for (const NamedClass& named : NamedClasses)
        if (SameName(text, named.name)) {
            value = named.value;
            return true;
        }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int high = HexValue(text[2]);
        // The order keeps reads inside the text: "0x" fails on its zero byte before text[3] is
        // touched.
        if (high < 0 || (text[3] != '\0' && (HexValue(text[3]) < 0 || text[4] != '\0')))
            return false;
        // "0xb8" gives 11 * 16 + 8 = 184, the same as "ef".
        value = text[3] == '\0' ? high : high * 16 + HexValue(text[3]);
        return true;
    }
    return ReadNumber(text, 0, 255, value);
}

bool ReadAddressLiteral(const char* text, int& version, unsigned char bytes[16], unsigned long& zone)
{
    zone = 0;
    if (std::strchr(text, ':') != nullptr) {
        version = 6;
        return ReadIpv6Text(text, bytes, zone);
    }
    version = 4;
    const char* at = text;
    for (int part = 0; part < 4; ++part) {
        int value = 0, digits = 0;
        for (; *at >= '0' && *at <= '9' && digits < 3; ++at, ++digits)
            value = value * 10 + (*at - '0');
        // A fourth digit fails here because it is not the separator; the last part must meet the
        // end. Earlier bytes are already written when a later part fails.
        if (digits == 0 || value > 255 || *at != (part < 3 ? '.' : '\0'))
            return false;
        bytes[part] = static_cast<unsigned char>(value);
        if (part < 3)
            ++at;
    }
    return true;
}
