// The lines of a description, and the escaping of a datagram's texts.
#include <cstdarg>
#include <cstdio>

#include "../socket/random.h"
#include "lines.h"
#include "messages.h"

namespace {

void PutList(Description& out, const char* format, va_list values)
{
    int room = DescriptionSize - out.length;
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
    std::snprintf(out.verdict_text, sizeof out.verdict_text, "%s", name);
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
