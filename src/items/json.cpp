// JSON text written into a room, never past it.
#include <cstring>

#include "json.h"

namespace {

void Append(JsonText& json, const char* bytes, int count)
{
    if (json.overflow || json.room - json.length <= count) {
        json.overflow = true;
        return;
    }
    std::memcpy(json.text + json.length, bytes, static_cast<size_t>(count));
    json.length += count;
    json.text[json.length] = '\0';
}

// A member or an element after another is parted from it by a comma.
void Separate(JsonText& json)
{
    if (json.length == 0)
        return;
    char last = json.text[json.length - 1];
    if (last != '{' && last != '[' && last != ':')
        Append(json, ",", 1);
}

// Writes the unsigned number's digits into the end of digits (24 bytes);
// returns where they start.
char* Digits(unsigned long long value, char* digits, int minimum)
{
    char* at = digits + 24;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || digits + 24 - at < minimum);
    return at;
}

} // namespace

void JsonBegin(JsonText& json, char* room, int size)
{
    json.text = room;
    json.room = size;
    json.length = 0;
    json.overflow = false;
    room[0] = '\0';
}

void JsonOpen(JsonText& json, char bracket)
{
    Separate(json);
    Append(json, &bracket, 1);
}

void JsonClose(JsonText& json, char bracket)
{
    Append(json, &bracket, 1);
}

void JsonKey(JsonText& json, const char* key)
{
    Separate(json);
    Append(json, "\"", 1);
    Append(json, key, static_cast<int>(std::strlen(key)));
    Append(json, "\":", 2);
}

void JsonString(JsonText& json, const char* bytes, int count)
{
    static const char Hex[] = "0123456789abcdef";
    Separate(json);
    if (json.overflow || json.room - json.length <= 6 * count + 2) {
        json.overflow = true;
        return;
    }
    char* text = json.text + json.length;
    *text++ = '"';
    for (int index = 0; index < count; ++index) {
        unsigned char byte = static_cast<unsigned char>(bytes[index]);
        if (byte == '"' || byte == '\\') {
            *text++ = '\\';
            *text++ = static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            std::memcpy(text, "\\u00", 4);
            text[4] = Hex[byte >> 4];
            text[5] = Hex[byte & 0xF];
            text += 6;
        } else {
            *text++ = static_cast<char>(byte);
        }
    }
    *text++ = '"';
    *text = '\0';
    json.length = static_cast<int>(text - json.text);
}

void JsonText0(JsonText& json, const char* text)
{
    JsonString(json, text, static_cast<int>(std::strlen(text)));
}

void JsonNumber(JsonText& json, long long value)
{
    char digits[24];
    char* at = Digits(
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value), digits, 1);
    if (value < 0)
        *--at = '-';
    Separate(json);
    Append(json, at, static_cast<int>(digits + 24 - at));
}

void JsonDecimal(JsonText& json, long long scaled, int decimals)
{
    unsigned long long size = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled)
                                         : static_cast<unsigned long long>(scaled);
    char digits[24];
    char* at = Digits(size, digits, decimals + 1);
    char number[26];
    int whole = static_cast<int>(digits + 24 - at) - decimals, length = 0;
    if (scaled < 0)
        number[length++] = '-';
    std::memcpy(number + length, at, static_cast<size_t>(whole));
    length += whole;
    if (decimals > 0) {
        number[length++] = '.';
        std::memcpy(number + length, at + whole, static_cast<size_t>(decimals));
        length += decimals;
    }
    Separate(json);
    Append(json, number, length);
}

void JsonBool(JsonText& json, bool value)
{
    Separate(json);
    Append(json, value ? "true" : "false", value ? 4 : 5);
}

void JsonRaw(JsonText& json, const char* text)
{
    Separate(json);
    Append(json, text, static_cast<int>(std::strlen(text)));
}

void JsonHex(JsonText& json, const unsigned char* bytes, int count)
{
    static const char Hex[] = "0123456789abcdef";
    Separate(json);
    if (json.overflow || json.room - json.length <= 2 * count + 2) {
        json.overflow = true;
        return;
    }
    char* text = json.text + json.length;
    *text++ = '"';
    for (int index = 0; index < count; ++index) {
        *text++ = Hex[bytes[index] >> 4];
        *text++ = Hex[bytes[index] & 0xF];
    }
    *text++ = '"';
    *text = '\0';
    json.length = static_cast<int>(text - json.text);
}

int Utf8Sequence(const unsigned char* bytes, int left, unsigned long& point)
{
    unsigned char lead = bytes[0];
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    int length = 0;
    if (lead < 0x80)
        return point = lead, 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead == 0xE0)
        length = 3, low = 0xA0;
    else if (lead == 0xED)
        length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        length = 3;
    else if (lead == 0xF0)
        length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3)
        length = 4;
    else if (lead == 0xF4)
        length = 4, high = 0x8F;
    if (length == 0 || length > left || bytes[1] < low || bytes[1] > high)
        return 0;
    point = lead & (0x7F >> length);
    for (int index = 1; index < length; ++index) {
        if (bytes[index] < 0x80 || bytes[index] > 0xBF)
            return 0;
        point = point << 6 | (bytes[index] & 0x3F);
    }
    return length;
}

bool ValidUtf8(const unsigned char* bytes, int count)
{
    unsigned long point;
    for (int at = 0, length; at < count; at += length)
        if ((length = Utf8Sequence(bytes + at, count - at, point)) == 0)
            return false;
    return true;
}
