// The lines of a description, and the escaping of a datagram's texts.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "lines.h"
#include "messages.h"

namespace {

const int FormatFull = 0, FormatDone = 1, FormatUnknown = 2;

// Writes the format with its values at the end of the description, as
// printf would, without the C library's formatting: a description is made
// of many short pieces, and this is what each of them costs. It knows the
// flags 0, + and -, a width, ".*" before s, l and ll, and the conversions
// s, c, d, u, x, X and %; at any other it stops, having written nothing
// (FormatUnknown). FormatFull: the room ran out.
int Format(Description& out, const char* format, va_list values)
{
    char* text = out.text + out.length;
    char* end = out.text + DescriptionSize - 1; // room for the zero
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') { // the run of plain text up to the next conversion
            const char* next = std::strchr(at, '%');
            size_t run = next != nullptr ? static_cast<size_t>(next - at) : std::strlen(at);
            if (static_cast<size_t>(end - text) < run)
                return FormatFull;
            std::memcpy(text, at, run);
            text += run;
            at += run - 1;
            continue;
        }
        ++at;
        bool zero = false, plus = false, left = false;
        for (;; ++at) {
            if (*at == '0')
                zero = true;
            else if (*at == '+')
                plus = true;
            else if (*at == '-')
                left = true;
            else
                break;
        }
        int width = 0, longs = 0, precision = -1;
        while (*at >= '0' && *at <= '9')
            width = width * 10 + (*at++ - '0');
        if (at[0] == '.' && at[1] == '*')
            precision = va_arg(values, int), at += 2;
        while (*at == 'l')
            ++longs, ++at;
        char digits[24];
        const char* piece = digits;
        int length = 0;
        char sign = 0;
        switch (*at) {
        case 's': case 'c': case 'd': case 'u': case 'x': case 'X': case '%':
            break;
        default:
            out.text[out.length] = '\0';
            return FormatUnknown;
        }
        if (*at == 's') {
            piece = va_arg(values, const char*);
            const void* zero_byte = precision >= 0 ? std::memchr(piece, 0, static_cast<size_t>(precision)) : nullptr;
            length = precision < 0 ? static_cast<int>(std::strlen(piece))
                     : zero_byte != nullptr ? static_cast<int>(static_cast<const char*>(zero_byte) - piece) : precision;
        } else if (*at == 'c' || *at == '%') {
            digits[0] = *at == '%' ? '%' : static_cast<char>(va_arg(values, int));
            length = 1;
        } else {
            unsigned long long value;
            bool is_signed = *at == 'd';
            if (is_signed) {
                long long number = longs >= 2 ? va_arg(values, long long)
                                   : longs == 1 ? va_arg(values, long) : va_arg(values, int);
                sign = number < 0 ? '-' : plus ? '+' : 0;
                value = number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
            } else {
                value = longs >= 2 ? va_arg(values, unsigned long long)
                        : longs == 1 ? va_arg(values, unsigned long) : va_arg(values, unsigned);
            }
            const char* hex = *at == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            unsigned base = *at == 'x' || *at == 'X' ? 16 : 10;
            char* digit = digits + sizeof digits;
            do {
                *--digit = hex[value % base];
                value /= base;
            } while (value != 0);
            piece = digit;
            length = static_cast<int>(digits + sizeof digits - digit);
        }
        int fill = width - length - (sign != 0 ? 1 : 0);
        if (end - text < length + 1 + (fill > 0 ? fill : 0))
            return FormatFull;
        if (sign != 0 && zero)
            *text++ = sign;
        for (; fill > 0 && !left; --fill)
            *text++ = zero ? '0' : ' ';
        if (sign != 0 && !zero)
            *text++ = sign;
        std::memcpy(text, piece, static_cast<size_t>(length));
        text += length;
        for (; fill > 0; --fill)
            *text++ = ' ';
    }
    *text = '\0';
    out.length = static_cast<int>(text - out.text);
    return FormatDone;
}

void PutList(Description& out, const char* format, va_list values)
{
    int room = DescriptionSize - out.length;
    va_list again;
    va_copy(again, values);
    int done = Format(out, format, again);
    va_end(again);
    if (done == FormatFull) {
        out.overflow = true;
        out.text[out.length] = '\0';
    }
    if (done != FormatUnknown)
        return;
    int length = std::vsnprintf(out.text + out.length, static_cast<size_t>(room), format, values);
    if (length < 0 || length >= room) {
        out.overflow = true;
        out.text[out.length] = '\0';
        return;
    }
    out.length += length;
}

} // namespace

void Put(Description& out, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PutList(out, format, values);
    va_end(values);
}

void PutEscaped(Description& out, const unsigned char* bytes, int count)
{
    static const char Hex[] = "0123456789abcdef";
    if (DescriptionSize - out.length <= 4 * count) {
        out.overflow = true;
        return;
    }
    char* text = out.text + out.length;
    for (int index = 0; index < count; ++index) {
        unsigned char byte = bytes[index];
        if (byte == '\\') {
            *text++ = '\\';
            *text++ = '\\';
        } else if (byte >= 0x20 && byte <= 0x7E) {
            *text++ = static_cast<char>(byte);
        } else {
            *text++ = '\\';
            *text++ = 'x';
            *text++ = Hex[byte >> 4];
            *text++ = Hex[byte & 0xF];
        }
    }
    *text = '\0';
    out.length = static_cast<int>(text - out.text);
}

int WriteEscapedText(char* line, int room, const char* bytes, int count)
{
    const int Shown = 200;
    int written = 0;
    for (int index = 0; index < count && index < Shown; ++index) {
        unsigned char byte = static_cast<unsigned char>(bytes[index]);
        written += std::snprintf(line + written, static_cast<size_t>(room - written),
                                 byte == '\\' ? "\\\\" : byte >= 0x20 && byte <= 0x7E ? "%c" : "\\x%02x", byte);
    }
    if (count > Shown)
        written += std::snprintf(line + written, static_cast<size_t>(room - written), "...");
    return written;
}

void EndLine(Description& out)
{
    Put(out, "\n");
}

void StartReplyLine(Description& out, Match match)
{
    Put(out, match == MatchThis ? MsgReplyToThis : match == MatchOther ? MsgReplyToOther : MsgReply, out.title);
    out.match = match;
    if (out.json_asked && match != MatchNone) {
        JsonKey(out.json, "request");
        JsonText0(out.json, match == MatchThis ? "this" : "another");
    }
}

// The items written so far give way to the reason: a datagram that is no
// reply has no items.
void NotAReply(Description& out, const char* reason, ...)
{
    Put(out, MsgNotAReply, out.article, out.title);
    int start = out.length;
    va_list values;
    va_start(values, reason);
    PutList(out, reason, values);
    va_end(values);
    out.not_reply = true;
    out.reason = out.text + start;
    out.match = MatchNone;
    out.fault = out.verdict = nullptr;
    if (out.json_asked) {
        JsonBegin(out.json, out.json_room, sizeof out.json_room);
        JsonOpen(out.json, '{');
    }
    EndLine(out);
}

bool StartItem(Description& out)
{
    if (out.items++ >= MaxListedItems)
        return false;
    Put(out, MsgLineStart);
    return true;
}

void EndItems(Description& out, const char* what)
{
    if (out.items > MaxListedItems) {
        PutLine(out, MsgMoreItems, out.items - MaxListedItems, what);
        if (out.json_asked) {
            JsonKey(out.json, "more");
            JsonNumber(out.json, out.items - MaxListedItems);
        }
    }
    out.items = 0;
}

void Item(Description& out, const char* key, long long value, const char* format)
{
    Put(out, format, value);
    if (out.json_asked) {
        if (key != nullptr)
            JsonKey(out.json, key);
        JsonNumber(out.json, value);
    }
}

void ItemDecimal(Description& out, const char* key, long long scaled, int decimals, const char* format)
{
    char room[32];
    JsonText number;
    JsonBegin(number, room, sizeof room);
    JsonDecimal(number, scaled, decimals);
    Put(out, format, room);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonRaw(out.json, room);
    }
}

void ItemText(Description& out, const char* key, const char* value, const char* format)
{
    Put(out, format, value);
    if (out.json_asked) {
        if (key != nullptr)
            JsonKey(out.json, key);
        JsonText0(out.json, value);
    }
}

void ItemEscaped(Description& out, const char* key, const unsigned char* bytes, int count)
{
    StartValue(out);
    PutEscaped(out, bytes, count);
    EndValue(out, key);
}

void ItemFlag(Description& out, const char* key, bool value, const char* text)
{
    if (value)
        Put(out, "%s", text);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonBool(out.json, value);
    }
}

void StartValue(Description& out)
{
    out.value_start = out.length;
}

void EndValue(Description& out, const char* key)
{
    if (!out.json_asked)
        return;
    if (key != nullptr)
        JsonKey(out.json, key);
    JsonString(out.json, out.text + out.value_start, out.length - out.value_start);
}

void EndTypedValue(Description& out, const char* type_key, const char* value_key)
{
    if (!out.json_asked)
        return;
    const char* start = out.text + out.value_start;
    const char* end = out.text + out.length;
    const char* colon = start;
    while (colon + 1 < end && !(colon[0] == ':' && colon[1] == ' '))
        ++colon;
    bool parted = colon + 1 < end;
    JsonKey(out.json, type_key);
    JsonString(out.json, start, static_cast<int>((parted ? colon : end) - start));
    if (parted) {
        JsonKey(out.json, value_key);
        JsonString(out.json, colon + 2, static_cast<int>(end - colon - 2));
    }
}

void OpenList(Description& out, const char* key)
{
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonOpen(out.json, '[');
    }
}

void CloseList(Description& out)
{
    if (out.json_asked)
        JsonClose(out.json, ']');
}

void OpenEntry(Description& out)
{
    if (out.json_asked)
        JsonOpen(out.json, '{');
}

void OpenObject(Description& out, const char* key)
{
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonOpen(out.json, '{');
    }
}

void CloseEntry(Description& out)
{
    if (out.json_asked)
        JsonClose(out.json, '}');
}

ItemsMark MarkItems(const Description& out)
{
    return {out.length, out.json.length};
}

void ForgetItems(Description& out, const ItemsMark& mark)
{
    out.length = mark.text;
    out.text[out.length] = '\0';
    out.items = 0;
    if (out.json_asked) {
        out.json.length = mark.json;
        out.json.text[mark.json] = '\0';
    }
}

void Verdict(Description& out, const char* name, bool fault)
{
    size_t length = std::strlen(name);
    length = length < sizeof out.verdict_text ? length : sizeof out.verdict_text - 1;
    std::memcpy(out.verdict_text, name, length);
    out.verdict_text[length] = '\0';
    out.verdict = out.verdict_text;
    out.fault = fault ? out.verdict_text : nullptr;
}

void PutLine(Description& out, const char* format, ...)
{
    Put(out, MsgLineStart);
    va_list values;
    va_start(values, format);
    PutList(out, format, values);
    va_end(values);
    EndLine(out);
}

unsigned Read16(const unsigned char* bytes)
{
    return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
}

unsigned long Read32(const unsigned char* bytes)
{
    return static_cast<unsigned long>(bytes[0]) << 24 | static_cast<unsigned long>(bytes[1]) << 16 |
           static_cast<unsigned long>(bytes[2]) << 8 | bytes[3];
}

void Write16(unsigned char* bytes, unsigned value)
{
    bytes[0] = static_cast<unsigned char>(value >> 8);
    bytes[1] = static_cast<unsigned char>(value);
}

void Write32(unsigned char* bytes, unsigned long value)
{
    Write16(bytes, static_cast<unsigned>(value >> 16 & 0xFFFF));
    Write16(bytes + 2, static_cast<unsigned>(value & 0xFFFF));
}

int FirstTwoBytes(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    if (length < 2)
        return 0;
    id[0] = datagram[0], id[1] = datagram[1];
    return 2;
}

const char* NoArgument(const char*)
{
    return nullptr;
}

bool NewIdentifier(unsigned& id)
{
    unsigned char bytes[2];
    if (!RandomBytes(bytes, 2))
        return false;
    id = Read16(bytes);
    return true;
}
