// Any reply of 0 to 4,096 bytes, to a terminal or not, in either character
// set, through the display. Never a byte beyond the count, nothing past the
// first zero byte, to a file or pipe the bytes themselves, and on a terminal
// nothing that could drive the screen and escapes that read one way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/control/control.h"
#include "../src/exchange/exchange.h"

namespace {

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
        Check(at + 3 < text.size() && text[at + 1] == 'x' && HexDigit(text[at + 2]) >= 0 && HexDigit(text[at + 3]) >= 0);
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

char Reply[ReceiveBufferSize];
char Text[ReplyTextSize];

} // namespace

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
    return 0;
}
