// The text lines of a datagram.
#include <cstring>

#include "text_lines.h"

namespace {

bool SameLetter(unsigned a, unsigned char b)
{
    return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == static_cast<unsigned>(b >= 'A' && b <= 'Z' ? b | 0x20 : b);
}

bool Blank(unsigned byte)
{
    return byte == ' ' || byte == '\t';
}

// Whether the line is "NAME:" and blanks, the value after them.
bool IsHeader(const Reader& line, const char* name, Reader& value)
{
    int size = static_cast<int>(std::strlen(name));
    if (line.Size() <= size || !StartsWith(line, name))
        return false;
    int at = size;
    while (at < line.Size() && Blank(line.Peek(at)))
        ++at;
    if (at == line.Size() || line.Peek(at) != ':')
        return false;
    for (++at; at < line.Size() && Blank(line.Peek(at)); ++at) {
    }
    int end = line.Size();
    while (end > at && Blank(line.Peek(end - 1)))
        --end;
    value = line.At(at, end - at);
    return true;
}

} // namespace

TextBytes BytesOf(const Reader& part)
{
    Reader whole = part.At(0);
    int length = whole.Size();
    return TextBytes{whole.Rest(), length};
}

bool NextLine(Reader& text, Reader& line)
{
    if (text.AtEnd())
        return false;
    int start = text.Offset(), length = 0;
    while (length < text.Left() && text.Peek(start + length) != '\n')
        ++length;
    bool fed = length < text.Left();
    line = text.Part(length);
    if (fed) {
        text.Skip(1);
        if (length > 0 && line.Peek(length - 1) == '\r')
            line = line.At(0, length - 1);
    }
    return true;
}

bool StartsWith(const Reader& line, const char* text)
{
    int size = static_cast<int>(std::strlen(text));
    if (line.Size() < size)
        return false;
    for (int index = 0; index < size; ++index)
        if (!SameLetter(line.Peek(index), static_cast<unsigned char>(text[index])))
            return false;
    return true;
}

bool SameText(const Reader& part, const char* text)
{
    int size = static_cast<int>(std::strlen(text));
    if (part.Size() != size)
        return false;
    for (int index = 0; index < size; ++index)
        if (part.Peek(index) != static_cast<unsigned char>(text[index]))
            return false;
    return true;
}

bool HeaderValue(const Reader& message, const char* name, const char* short_name, Reader& value)
{
    Reader text = message.At(0);
    Reader line = text;
    if (!NextLine(text, line))
        return false;
    while (NextLine(text, line) && line.Size() > 0)
        if (IsHeader(line, name, value) || (short_name != nullptr && IsHeader(line, short_name, value)))
            return true;
    return false;
}

bool HasStatusCode(const Reader& line)
{
    int at = 0;
    while (at < line.Size() && line.Peek(at) != ' ')
        ++at;
    if (at + 4 > line.Size())
        return false;
    for (int digit = at + 1; digit <= at + 3; ++digit)
        if (line.Peek(digit) < '0' || line.Peek(digit) > '9')
            return false;
    return at + 4 == line.Size() || line.Peek(at + 4) == ' ';
}
