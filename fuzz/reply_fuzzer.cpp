// Any reply of 0 to 4,096 bytes, to a terminal or not, in either character
// set, through the display. Never a byte beyond the count, nothing past the
// first zero byte, to a file or pipe the bytes themselves, and on a terminal
// nothing that could drive the screen, escapes that read one way, and
// exactly the text of a model of its own: its own decoder, and which code
// points show from its own reading of the Unicode Character Database
// (UCD_FOLDER), not from the program's table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/control/control.h"
#include "../src/exchange/exchange.h"
#include "../src/exchange/shown_code_points.h" // for its version alone

namespace {

std::vector<bool> Shown; // by code point; empty when the database is another version than the table's

std::vector<std::string> Fields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, separator);)
        fields.push_back(field);
    return fields;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Letters, marks, numbers, punctuation, symbols and space separators show,
// unless they are default-ignorable.
void ReadDatabase()
{
    std::ifstream properties(UCD_FOLDER "/DerivedCoreProperties.txt"), data(UCD_FOLDER "/UnicodeData.txt");
    if (!properties || !data) {
        std::fprintf(stderr, "reply_fuzzer: no Unicode Character Database in " UCD_FOLDER "\n");
        std::abort();
    }
    std::string line;
    std::getline(properties, line);
    if (line != std::string("# DerivedCoreProperties-") + ShownCodePointsVersion + ".txt") {
        std::fprintf(stderr, "reply_fuzzer: the database is not the table's %s; its rule goes unchecked\n",
                     ShownCodePointsVersion);
        return;
    }
    Shown.assign(0x110000, false);
    long first = -1;
    while (std::getline(data, line)) {
        std::vector<std::string> fields = Fields(line, ';');
        long value = std::strtol(fields[0].c_str(), nullptr, 16);
        const std::string& name = fields[1];
        const std::string& category = fields[2];
        if (name.find(", First>") != std::string::npos) {
            first = value;
            continue;
        }
        bool shows = std::string("LMNPS").find(category[0]) != std::string::npos || category == "Zs";
        for (long point = name.find(", Last>") != std::string::npos ? first : value; point <= value; ++point)
            Shown[static_cast<size_t>(point)] = shows;
    }
    while (std::getline(properties, line)) {
        std::vector<std::string> fields = Fields(line.substr(0, line.find('#')), ';');
        if (fields.size() != 2 || Trimmed(fields[1]) != "Default_Ignorable_Code_Point")
            continue;
        std::string range = Trimmed(fields[0]);
        size_t dots = range.find("..");
        long low = std::strtol(range.c_str(), nullptr, 16);
        long high = dots == std::string::npos ? low : std::strtol(range.c_str() + dots + 2, nullptr, 16);
        for (long point = low; point <= high; ++point)
            Shown[static_cast<size_t>(point)] = false;
    }
}

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The code point of the UTF-8 sequence at the start of text, decoded by the
// arithmetic rather than by tables, with its length; -1 if it is not valid.
long Decode(const std::string& text, size_t at, size_t& length)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8 || at + length > text.size())
        return -1;
    long value = lead & (0x7F >> length);
    for (size_t index = 1; index < length; ++index) {
        unsigned char next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xC0) != 0x80)
            return -1;
        value = value << 6 | (next & 0x3F);
    }
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Undoes the escapes of a terminal's text; aborts on a backslash that starts none.
std::string Unescape(const std::string& text)
{
    std::string bytes;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        Check(at + 1 < text.size());
        if (text[at + 1] == '\\') {
            bytes += '\\';
            at += 1;
            continue;
        }
        Check(at + 3 < text.size() && text[at + 1] == 'x' && HexDigit(text[at + 2]) >= 0 &&
              HexDigit(text[at + 3]) >= 0);
        bytes += static_cast<char>(HexDigit(text[at + 2]) << 4 | HexDigit(text[at + 3]));
        at += 3;
    }
    return bytes;
}

void CheckTerminalText(const std::string& text, bool utf8)
{
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        Check((byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\n');
        if (byte < 0x80) {
            ++at;
            continue;
        }
        Check(utf8);
        size_t length = 0;
        long value = Decode(text, at, length);
        Check(value >= 0xA0);
        at += length;
    }
}

// The text a terminal must get, worked out by the model into the buffer
// (ReplyTextSize bytes); returns its length.
size_t ModelTerminalText(const std::string& reply, bool utf8, char* text)
{
    static const char Hex[] = "0123456789ABCDEF";
    size_t length = 0;
    for (size_t at = 0; at < reply.size();) {
        unsigned char byte = static_cast<unsigned char>(reply[at]);
        size_t sequence = 1;
        long value = byte >= 0x80 && utf8 ? Decode(reply, at, sequence) : -1;
        if (value >= 0 && Shown[static_cast<size_t>(value)]) {
            std::memcpy(text + length, reply.data() + at, sequence);
            length += sequence;
            at += sequence;
            continue;
        }
        if (byte < 0x80 && ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\n')) {
            if (byte == '\\')
                text[length++] = '\\';
            text[length++] = static_cast<char>(byte);
        } else {
            text[length++] = '\\';
            text[length++] = 'x';
            text[length++] = Hex[byte >> 4];
            text[length++] = Hex[byte & 0xF];
        }
        ++at;
    }
    return length;
}

char Reply[ReceiveBufferSize];
char Text[ReplyTextSize];
char Model[ReplyTextSize];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ReadDatabase();
    return 0;
}

// The first byte says terminal or not and the character set, the next two the
// count; the rest are the reply's bytes. Bytes past the count are marked, so
// that reading one shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    bool terminal = (data[0] & 1) != 0;
    bool utf8 = (data[0] & 2) != 0;
    int count = (data[1] | data[2] << 8) % (ReceiveBufferSize + 1);
    std::size_t given = size - 3 < static_cast<std::size_t>(count) ? size - 3 : static_cast<std::size_t>(count);
    std::memset(Reply, 'Q', sizeof Reply);
    std::memset(Reply, 0, static_cast<std::size_t>(count));
    std::memcpy(Reply, data + 3, given);

    int length = FormatReply(Text, Reply, count, terminal, utf8);
    Check(length >= 0 && length < ReplyTextSize && Text[length] == '\0' &&
          std::strlen(Text) == static_cast<std::size_t>(length));
    std::string reply(Reply, strnlen(Reply, static_cast<std::size_t>(count)));
    std::string text(Text, static_cast<std::size_t>(length));
    if (!terminal) {
        Check(text == reply);
        return 0;
    }
    CheckTerminalText(text, utf8);
    Check(Unescape(text) == reply);
    Check(Shown.empty() ||
          (ModelTerminalText(reply, utf8, Model) == text.size() && std::memcmp(Model, text.data(), text.size()) == 0));
    return 0;
}
