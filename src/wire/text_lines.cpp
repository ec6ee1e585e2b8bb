// The text lines of a datagram.
#include <cstring>

#include "text_lines.h"

namespace {

bool SameLetter(unsigned char a, unsigned char b)
{
    return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == (b >= 'A' && b <= 'Z' ? b | 0x20 : b);
}

// Whether the line is "NAME:" and blanks, the value after them.
bool IsHeader(const TextLine& line, const char* name, TextLine& value)
{
    int size = static_cast<int>(std::strlen(name));
    if (line.length <= size || !StartsWith(line, name))
        return false;
    int at = size;
    while (at < line.length && (line.text[at] == ' ' || line.text[at] == '\t'))
        ++at;
    if (at == line.length || line.text[at] != ':')
        return false;
    for (++at; at < line.length && (line.text[at] == ' ' || line.text[at] == '\t'); ++at) {
    }
    value = {line.text + at, line.length - at};
    while (value.length > 0 && (value.text[value.length - 1] == ' ' || value.text[value.length - 1] == '\t'))
        --value.length;
    return true;
}

} // namespace

bool NextLine(const unsigned char* bytes, int length, int& at, TextLine& line)
{
    if (at >= length)
        return false;
    int end = at;
    while (end < length && bytes[end] != '\n')
        ++end;
    line = {bytes + at, end - at};
    if (end < length && line.length > 0 && line.text[line.length - 1] == '\r')
        --line.length;
    at = end + 1;
    return true;
}

bool StartsWith(const TextLine& line, const char* text)
{
    int size = static_cast<int>(std::strlen(text));
    if (line.length < size)
        return false;
    for (int index = 0; index < size; ++index)
        if (!SameLetter(line.text[index], static_cast<unsigned char>(text[index])))
            return false;
    return true;
}

bool HeaderValue(const unsigned char* bytes, int length, const char* name, const char* short_name, TextLine& value)
{
    TextLine line;
    int at = 0;
    if (!NextLine(bytes, length, at, line))
        return false;
    while (NextLine(bytes, length, at, line) && line.length > 0)
        if (IsHeader(line, name, value) || (short_name != nullptr && IsHeader(line, short_name, value)))
            return true;
    return false;
}

bool HasStatusCode(const TextLine& line)
{
    int at = 0;
    while (at < line.length && line.text[at] != ' ')
        ++at;
    if (at + 4 > line.length)
        return false;
    for (int digit = at + 1; digit <= at + 3; ++digit)
        if (line.text[digit] < '0' || line.text[digit] > '9')
            return false;
    return at + 4 == line.length || line.text[at + 4] == ' ';
}
