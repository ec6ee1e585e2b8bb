// The lines of a description, and the escaping of a datagram's texts.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lines.h"
#include "messages.h"

namespace {

const int FormatFull = 0, FormatDone = 1, FormatUnknown = 2;

// A conversion of a format, as printf reads it: the flags 0, + and -, a
// width, ".*" (the precision comes from the values), l and ll, and the
// conversion's letter.
struct Conversion {
    bool zero = false, plus = false, left = false, star = false;
    int width = 0, longs = 0;
    char letter = 0;
};

// Reads the conversion after a '%'; returns the place of its letter.
const char* ReadConversion(const char* at, Conversion& conversion)
{
    for (;; ++at) {
        if (*at == '0')
            conversion.zero = true;
        else if (*at == '+')
            conversion.plus = true;
        else if (*at == '-')
            conversion.left = true;
        else
            break;
    }
    while (*at >= '0' && *at <= '9')
        conversion.width = conversion.width * 10 + (*at++ - '0');
    if (at[0] == '.' && at[1] == '*')
        conversion.star = true, at += 2;
    while (*at == 'l')
        ++conversion.longs, ++at;
    conversion.letter = *at;
    return at;
}

// Writes the digits of the value, as the conversion's letter asks (x and X
// in hexadecimal, anything else in decimal), ending before digits_end;
// returns where they start.
char* WriteDigits(unsigned long long value, char letter, char* digits_end)
{
    char* digit = digits_end;
    if (letter == 'x' || letter == 'X') {
        const char* hex = letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            *--digit = hex[value & 0xF];
            value >>= 4;
        } while (value != 0);
    } else {
        do {
            *--digit = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    }
    return digit;
}

// Writes the piece (its sign first, if any) padded to the conversion's
// width at text; false when it does not fit before end.
bool WritePiece(char*& text, const char* end, const Conversion& conversion, const char* piece, int length, char sign)
{
    int fill = conversion.width - length - (sign != 0 ? 1 : 0);
    if (end - text < length + (sign != 0 ? 1 : 0) + (fill > 0 ? fill : 0))
        return false;
    char* at = text;
    if (sign != 0 && conversion.zero)
        *at++ = sign;
    for (; fill > 0 && !conversion.left; --fill)
        *at++ = conversion.zero ? '0' : ' ';
    if (sign != 0 && !conversion.zero)
        *at++ = sign;
    for (int index = 0; index < length; ++index)
        *at++ = piece[index];
    for (; fill > 0; --fill)
        *at++ = ' ';
    text = at;
    return true;
}

// Copies the text up to the next '%' or its end; false when the room runs
// out first. Byte by byte: a format's runs are a few bytes each.
bool CopyRun(char*& text, const char* end, const char*& at)
{
    char* to = text;
    const char* from = at;
    for (char byte = *from; byte != '%' && byte != '\0'; byte = *++from) {
        if (to == end)
            return false;
        *to++ = byte;
    }
    text = to;
    at = from;
    return true;
}

// Writes the format with its values at the end of the description, as
// printf would, without the C library's formatting: a description is made
// of many short pieces, and this is what each of them costs. It knows the
// conversions s, c, d, u, x, X and % as Conversion reads them; at any other
// it stops, having written nothing (FormatUnknown). FormatFull: the room
// ran out.
int Format(Description& out, const char* format, va_list values)
{
    char* text = out.text + out.length;
    const char* end = out.text + DescriptionSize - 1; // room for the zero
    for (const char* at = format;; ++at) {
        if (!CopyRun(text, end, at))
            return FormatFull;
        if (*at == '\0')
            break;
        Conversion conversion;
        at = ReadConversion(at + 1, conversion);
        int precision = conversion.star ? va_arg(values, int) : -1;
        char digits[24];
        const char* piece = digits;
        int length = 1;
        char sign = 0;
        switch (conversion.letter) {
        case 's':
            piece = va_arg(values, const char*);
            if (precision < 0) {
                length = static_cast<int>(std::strlen(piece));
            } else {
                const void* zero_byte = std::memchr(piece, 0, static_cast<size_t>(precision));
                length = zero_byte != nullptr ? static_cast<int>(static_cast<const char*>(zero_byte) - piece) : precision;
            }
            break;
        case 'c':
            digits[0] = static_cast<char>(va_arg(values, int));
            break;
        case '%':
            digits[0] = '%';
            break;
        case 'd': {
            long long number = conversion.longs >= 2 ? va_arg(values, long long)
                               : conversion.longs == 1 ? va_arg(values, long) : va_arg(values, int);
            sign = number < 0 ? '-' : conversion.plus ? '+' : 0;
            piece = WriteDigits(number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                           : static_cast<unsigned long long>(number),
                                'd', digits + sizeof digits);
            length = static_cast<int>(digits + sizeof digits - piece);
            break;
        }
        case 'u': case 'x': case 'X':
            piece = WriteDigits(conversion.longs >= 2 ? va_arg(values, unsigned long long)
                                : conversion.longs == 1 ? va_arg(values, unsigned long) : va_arg(values, unsigned),
                                conversion.letter, digits + sizeof digits);
            length = static_cast<int>(digits + sizeof digits - piece);
            break;
        default:
            out.text[out.length] = '\0';
            return FormatUnknown;
        }
        if (!WritePiece(text, end, conversion, piece, length, sign))
            return FormatFull;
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

// Copies count bytes to text; false, having copied nothing, when the room
// (up to end) is too small.
bool CopyBytes(char*& text, const char* end, const char* from, size_t count)
{
    if (count > static_cast<size_t>(end - text))
        return false;
    if (count > 0)
        std::memcpy(text, from, count);
    text += count;
    return true;
}

// Writes a format of one conversion (as Item and ItemText take it, its
// shape found where it is written) with its value, a text for s and the
// number for d, u, x or X, at the end of the description, as Put would;
// false, having written nothing, for a format of any other form. The fixed
// text before and after the conversion is copied as it is: no byte of the
// format is looked at but the conversion's.
bool PutOne(Description& out, const Shape& shape, const char* value, long long number)
{
    if (shape.conversion != shape.last)
        return false; // no conversion, or a second
    char* text = out.text + out.length;
    const char* end = out.text + DescriptionSize - 1;
    const char* at = shape.format + shape.conversion;
    bool fits = CopyBytes(text, end, shape.format, static_cast<size_t>(shape.conversion));
    if (at[1] == 's' && value != nullptr) { // the common text
        fits = fits && CopyBytes(text, end, value, std::strlen(value));
        at += 2;
    } else {
        Conversion conversion;
        at = ReadConversion(at + 1, conversion);
        if (conversion.star)
            return false;
        char digits[24];
        const char* piece = digits;
        char sign = 0;
        int length = 0;
        if (conversion.letter == 's' && value != nullptr) {
            piece = value;
            length = static_cast<int>(std::strlen(value));
        } else if (value == nullptr && (conversion.letter == 'd' || conversion.letter == 'u' ||
                                        conversion.letter == 'x' || conversion.letter == 'X')) {
            unsigned long long magnitude = static_cast<unsigned long long>(number);
            if (conversion.letter == 'd') {
                sign = number < 0 ? '-' : conversion.plus ? '+' : 0;
                magnitude = number < 0 ? 0ULL - magnitude : magnitude;
            }
            piece = WriteDigits(magnitude, conversion.letter, digits + sizeof digits);
            length = static_cast<int>(digits + sizeof digits - piece);
        } else {
            return false;
        }
        fits = fits && WritePiece(text, end, conversion, piece, length, sign);
        ++at;
    }
    fits = fits && CopyBytes(text, end, at, static_cast<size_t>(shape.format + shape.length - at));
    if (!fits) {
        out.overflow = true;
        out.text[out.length] = '\0';
        return true;
    }
    *text = '\0';
    out.length = static_cast<int>(text - out.text);
    return true;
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
    Append(out, "\n");
}

void StartReplyLine(Description& out, Match match)
{
    if (match == MatchThis)
        PutText(out, MsgReplyToThis, out.title);
    else if (match == MatchOther)
        PutText(out, MsgReplyToOther, out.title);
    else
        PutText(out, MsgReply, out.title);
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
    Append(out, MsgLineStart);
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

void ItemShaped(Description& out, const char* key, long long value, const Shape& format)
{
    if (!PutOne(out, format, nullptr, value))
        Put(out, format.format, value);
    if (out.json_asked)
        ItemJson(out, key, value);
}

void ItemJson(Description& out, const char* key, long long value)
{
    if (key != nullptr)
        JsonKey(out.json, key);
    JsonNumber(out.json, value);
}

void ItemJson(Description& out, const char* key, const char* value)
{
    if (key != nullptr)
        JsonKey(out.json, key);
    JsonText0(out.json, value);
}

int WriteDecimal(long long number, char* digits_end)
{
    char* digit = WriteDigits(number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                         : static_cast<unsigned long long>(number),
                              'd', digits_end);
    if (number < 0)
        *--digit = '-';
    return static_cast<int>(digits_end - digit);
}

void ItemDecimalShaped(Description& out, const char* key, long long scaled, int decimals, const Shape& format)
{
    char room[32];
    JsonText number;
    JsonBegin(number, room, sizeof room);
    JsonDecimal(number, scaled, decimals);
    if (!PutOne(out, format, room, 0))
        Put(out, format.format, room);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonRaw(out.json, room);
    }
}

void ItemTextShaped(Description& out, const char* key, const char* value, const Shape& format)
{
    if (!PutOne(out, format, value, 0))
        Put(out, format.format, value);
    if (out.json_asked)
        ItemJson(out, key, value);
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
        Append(out, text);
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

void PutHexBytes(const unsigned char* bytes, int count, Description& out)
{
    static const char Hex[] = "0123456789ABCDEF";
    for (int index = 0; index < count; ++index) {
        char pair[4] = {' ', Hex[bytes[index] >> 4], Hex[bytes[index] & 0xF], '\0'};
        Append(out, index > 0 ? pair : pair + 1);
    }
}

void PutDuration(Description& out, unsigned long long seconds)
{
    Put(out, " (%llu days, %llu:%02llu:%02llu)", seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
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
    Append(out, MsgLineStart);
    va_list values;
    va_start(values, format);
    PutList(out, format, values);
    va_end(values);
    EndLine(out);
}

void ItemQuoted(Description& out, const char* key, const unsigned char* bytes, int count, const char* before)
{
    Append(out, before);
    Append(out, "\"");
    ItemEscaped(out, key, bytes, count);
    Append(out, "\"");
}

const char* NameOf(const NumberName* names, int count, unsigned long number)
{
    for (int index = 0; index < count; ++index)
        if (names[index].number == number)
            return names[index].name;
    return nullptr;
}

void StartDescription(Description& out, const char* title, const char* article)
{
    out.length = 0;
    out.text[0] = '\0';
    out.items = 0;
    out.overflow = false;
    out.title = title;
    out.article = article;
    out.follow_up_length = 0;
    out.follow_up_line = "";
    out.not_reply = false;
    out.reason = "";
    out.match = MatchNone;
    out.fault = out.verdict = nullptr;
    out.offset_known = false;
    if (out.json_asked) {
        JsonBegin(out.json, out.json_room, sizeof out.json_room);
        JsonOpen(out.json, '{');
    }
}

void EndDescription(Description& out)
{
    if (out.json_asked)
        JsonClose(out.json, '}');
}
