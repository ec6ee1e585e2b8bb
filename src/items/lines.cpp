// The lines of a description, and the escaping of a datagram's texts.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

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
                length = zero_byte != nullptr ? static_cast<int>(static_cast<const char*>(zero_byte) - piece)
                                              : precision;
            }
            break;
        case 'c': digits[0] = static_cast<char>(va_arg(values, int)); break;
        case '%': digits[0] = '%'; break;
        case 'd': {
            long long number = conversion.longs >= 2   ? va_arg(values, long long)
                               : conversion.longs == 1 ? va_arg(values, long)
                                                       : va_arg(values, int);
            sign = number < 0 ? '-' : conversion.plus ? '+' : 0;
            piece = WriteDigits(number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                           : static_cast<unsigned long long>(number),
                                'd', digits + sizeof digits);
            length = static_cast<int>(digits + sizeof digits - piece);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
            piece = WriteDigits(conversion.longs >= 2   ? va_arg(values, unsigned long long)
                                : conversion.longs == 1 ? va_arg(values, unsigned long)
                                                        : va_arg(values, unsigned),
                                conversion.letter, digits + sizeof digits);
            length = static_cast<int>(digits + sizeof digits - piece);
            break;
        default: out.text[out.length] = '\0'; return FormatUnknown;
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

// The place of the key in the summary's keys, or -1: not one of them.
int SummaryKeyOf(const Description& out, const char* key)
{
    if (key == nullptr || out.summary_keys == nullptr)
        return -1;
    for (int index = 0; index < MaxSummaryKeys; ++index) {
        const char* named = out.summary_keys->key[index];
        if (named != nullptr && std::strcmp(named, key) == 0)
            return index;
    }
    return -1;
}

bool StartsWith(const char* from, const char* end, const char* text)
{
    size_t length = std::strlen(text);
    return static_cast<size_t>(end - from) >= length && std::memcmp(from, text, length) == 0;
}

// Takes an item's text into the summary as its line shows it: without what
// joins it to the line (a line start, ", ", a space) and only up to its
// line's end, cut at a word past SummaryPieceSize bytes with "...". An
// empty text (a flag that is false) is no item, and leaves its key to come.
void TakePiece(Description& out, int key, const char* from, const char* end)
{
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* joint : {"\n", MsgLineStart, ",", ";", ":", " "})
            if (StartsWith(from, end, joint)) {
                from += std::strlen(joint);
                stripped = true;
            }
    }
    if (const void* line_end = std::memchr(from, '\n', static_cast<size_t>(end - from)))
        end = static_cast<const char*>(line_end);
    while (end > from && (end[-1] == ' ' || end[-1] == ',' || end[-1] == ';' || end[-1] == ':'))
        --end;
    if (end - from > 2 && *from == '(' && end[-1] == ')' &&
        std::memchr(from + 1, ')', static_cast<size_t>(end - from - 2)) == nullptr)
        ++from, --end; // a name in brackets after a number ("(net-snmp)"), standing alone here
    if (end - from >= 2 && *from == '"' && end[-1] == '"' && end[-2] != '\\')
        ++from, --end; // a quoted text (a variable's value): the text alone
    if (end == from || out.taken_count == MaxSummaryKeys)
        return;
    bool cut = end - from > SummaryPieceSize;
    if (cut) {
        const char* word_end = from + SummaryPieceSize;
        while (word_end > from + SummaryPieceSize / 2 && *word_end != ' ')
            --word_end;
        if (*word_end != ' ')
            word_end = from + SummaryPieceSize; // one long word: cut inside it
        // An escape (\xHH, \\) is kept whole or left out, so that the text stays the line's.
        for (const char* back = word_end - 1; back >= from && back >= word_end - 3; --back)
            if (*back == '\\') {
                int run = 0;
                for (const char* before = back; before >= from && *before == '\\'; --before)
                    ++run;
                if (run % 2 == 1)
                    word_end = back;
                break;
            }
        end = word_end;
        while (end > from && (end[-1] == ' ' || end[-1] == ','))
            --end;
    }
    int length = static_cast<int>(end - from);
    std::memcpy(out.taken + out.taken_length, from, static_cast<size_t>(length));
    out.taken_pieces[out.taken_count++] = {out.taken_length, length, cut};
    out.taken_length += length;
    out.keys_seen |= 1u << key;
}

// A list or an object opened: where its key is the summary's, its text is taken when it closes.
void OpenSummaryPart(Description& out, const char* key)
{
    ++out.depth;
    int index = SummaryKeyOf(out, key);
    if (out.capture_key < 0 && index >= 0 && (out.keys_seen & 1u << index) == 0) {
        out.capture_key = index;
        out.capture_depth = out.depth;
        out.capture_start = out.length;
    }
}

void CloseSummaryPart(Description& out)
{
    if (out.capture_key >= 0 && out.depth == out.capture_depth) {
        TakePiece(out, out.capture_key, out.text + out.capture_start, out.text + out.length);
        out.capture_key = -1;
    }
    --out.depth;
}

// Appends text to the summary, whole or not at all; false when it does not fit.
bool AddToSummary(Description& out, const char* text, int length)
{
    if (length > SummarySize - 1 - out.summary_length)
        return false;
    std::memcpy(out.summary + out.summary_length, text, static_cast<size_t>(length));
    out.summary_length += length;
    out.summary[out.summary_length] = '\0';
    return true;
}

// The summary from what the description gave: the Not-a line's text, or the
// title, the verdict and the items taken (an item that says only the verdict
// is not said twice).
void ComposeSummary(Description& out)
{
    out.summary_length = 0;
    out.summary[0] = '\0';
    out.piece_count = 0;
    if (out.not_reply) {
        const char* from = out.text + out.not_reply_line + std::strlen(MsgLineStart);
        const char* end = std::strchr(from, '\n');
        int length = static_cast<int>((end != nullptr ? end : out.text + out.length) - from);
        AddToSummary(out, from, length < SummarySize - 1 ? length : SummarySize - 1);
        return;
    }
    AddToSummary(out, out.title, static_cast<int>(std::strlen(out.title)));
    if (out.verdict != nullptr && AddToSummary(out, " ", 1)) {
        int length = static_cast<int>(std::strlen(out.verdict));
        if (AddToSummary(out, out.verdict, length))
            out.pieces[out.piece_count++] = {out.summary_length - length, length, false};
    }
    for (int index = 0; index < out.taken_count; ++index) {
        const SummaryPiece& taken = out.taken_pieces[index];
        const char* text = out.taken + taken.at;
        if (out.verdict != nullptr && std::strlen(out.verdict) == static_cast<size_t>(taken.length) &&
            std::memcmp(out.verdict, text, static_cast<size_t>(taken.length)) == 0)
            continue;
        int joint = out.piece_count > 0 ? 2 : 1;
        if (joint + taken.length + (taken.cut ? 3 : 0) > SummarySize - 1 - out.summary_length)
            break;
        AddToSummary(out, out.piece_count > 0 ? ", " : " ", joint);
        AddToSummary(out, text, taken.length);
        out.pieces[out.piece_count++] = {out.summary_length - taken.length, taken.length, taken.cut};
        if (taken.cut)
            AddToSummary(out, "...", 3);
    }
}

} // namespace

void SummaryItem(Description& out, const char* key, int start)
{
    int index = SummaryKeyOf(out, key);
    if (index >= 0 && (out.keys_seen & 1u << index) == 0)
        TakePiece(out, index, out.text + start, out.text + out.length);
}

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
                                 byte == '\\'                   ? "\\\\"
                                 : byte >= 0x20 && byte <= 0x7E ? "%c"
                                                                : "\\x%02x",
                                 byte);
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
    StartDescription(out, out.title, out.article); // whatever was written gives way
    out.not_reply_line = out.length;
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
    int start = out.length;
    if (!PutOne(out, format, nullptr, value))
        Put(out, format.format, value);
    if (out.json_asked)
        ItemJson(out, key, value);
    if (out.summary_asked)
        SummaryItem(out, key, start);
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
    int start = out.length;
    if (!PutOne(out, format, room, 0))
        Put(out, format.format, room);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonRaw(out.json, room);
    }
    if (out.summary_asked)
        SummaryItem(out, key, start);
}

void ItemTextShaped(Description& out, const char* key, const char* value, const Shape& format)
{
    int start = out.length;
    if (!PutOne(out, format, value, 0))
        Put(out, format.format, value);
    if (out.json_asked)
        ItemJson(out, key, value);
    if (out.summary_asked)
        SummaryItem(out, key, start);
}

void ItemEscaped(Description& out, const char* key, const unsigned char* bytes, int count)
{
    StartValue(out);
    PutEscaped(out, bytes, count);
    EndValue(out, key);
}

void ItemFlag(Description& out, const char* key, bool value, const char* text)
{
    int start = out.length;
    if (value)
        Append(out, text);
    if (out.summary_asked)
        SummaryItem(out, key, start);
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
    if (out.summary_asked)
        SummaryItem(out, key, out.value_start);
    if (!out.json_asked)
        return;
    if (key != nullptr)
        JsonKey(out.json, key);
    JsonString(out.json, out.text + out.value_start, out.length - out.value_start);
}

void EndTypedValue(Description& out, const char* type_key, const char* value_key)
{
    if (!out.json_asked && !out.summary_asked)
        return;
    const char* start = out.text + out.value_start;
    const char* end = out.text + out.length;
    const char* colon = start;
    while (colon + 1 < end && !(colon[0] == ':' && colon[1] == ' '))
        ++colon;
    bool parted = colon + 1 < end;
    if (out.summary_asked) {
        for (int part = 0; part < (parted ? 2 : 1); ++part) {
            int index = SummaryKeyOf(out, part == 0 ? type_key : value_key);
            if (index >= 0 && (out.keys_seen & 1u << index) == 0)
                TakePiece(out, index, part == 0 ? start : colon + 2, part == 0 && parted ? colon : end);
        }
    }
    if (!out.json_asked)
        return;
    JsonKey(out.json, type_key);
    JsonString(out.json, start, static_cast<int>((parted ? colon : end) - start));
    if (parted) {
        JsonKey(out.json, value_key);
        JsonString(out.json, colon + 2, static_cast<int>(end - colon - 2));
    }
}

void OpenList(Description& out, const char* key)
{
    if (out.summary_asked)
        OpenSummaryPart(out, key);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonOpen(out.json, '[');
    }
}

void CloseList(Description& out)
{
    if (out.summary_asked)
        CloseSummaryPart(out);
    if (out.json_asked)
        JsonClose(out.json, ']');
}

void OpenEntry(Description& out)
{
    if (out.summary_asked)
        OpenSummaryPart(out, nullptr);
    if (out.json_asked)
        JsonOpen(out.json, '{');
}

void OpenObject(Description& out, const char* key)
{
    if (out.summary_asked)
        OpenSummaryPart(out, key);
    if (out.json_asked) {
        JsonKey(out.json, key);
        JsonOpen(out.json, '{');
    }
}

void CloseEntry(Description& out)
{
    if (out.summary_asked)
        CloseSummaryPart(out);
    if (out.json_asked)
        JsonClose(out.json, '}');
}

ItemsMark MarkItems(const Description& out)
{
    return {out.length, out.json.length, out.taken_length, out.taken_count, out.capture_key, out.keys_seen};
}

void ForgetItems(Description& out, const ItemsMark& mark)
{
    out.length = mark.text;
    out.text[out.length] = '\0';
    out.items = 0;
    if (out.summary_asked) {
        out.taken_length = mark.taken_length;
        out.taken_count = mark.taken_count;
        out.keys_seen = mark.keys_seen;
        if (mark.capture_key < 0)
            out.capture_key = -1; // a part opened since is forgotten with its text
        else if (out.capture_start > out.length)
            out.capture_start = out.length;
    }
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
    out.follow_up_port = 0;
    out.follow_up_answered = false;
    out.awaits_more = false;
    out.not_reply = false;
    out.reason = "";
    out.match = MatchNone;
    out.fault = out.verdict = nullptr;
    out.offset_known = false;
    if (out.summary_asked) {
        out.summary_length = 0;
        out.summary[0] = '\0';
        out.piece_count = out.taken_length = out.taken_count = 0;
        out.keys_seen = 0;
        out.depth = 0;
        out.capture_key = -1;
        out.not_reply_line = 0;
    }
    if (out.json_asked) {
        JsonBegin(out.json, out.json_room, sizeof out.json_room);
        JsonOpen(out.json, '{');
    }
}

void EndDescription(Description& out)
{
    if (out.json_asked)
        JsonClose(out.json, '}');
    if (out.summary_asked)
        ComposeSummary(out);
}
