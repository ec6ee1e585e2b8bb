// Any reply of 0 to 4,096 bytes, to a terminal or not, through the display.
// Never a byte beyond the count, nothing past the first zero byte, and no raw
// control byte on a terminal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/control/control.h"
#include "../src/exchange/exchange.h"

namespace {

bool IsControl(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
}

std::string Model(const char* reply, int count, bool terminal)
{
    std::string shown;
    for (int index = 0; index < count && reply[index] != '\0'; ++index) {
        unsigned char byte = static_cast<unsigned char>(reply[index]);
        if (terminal && IsControl(byte)) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

char Reply[ReceiveBufferSize];
char Text[ReplyTextSize];

} // namespace

// The first byte says terminal or not, the next two the count; the rest are
// the reply's bytes. Bytes past the count are marked, so that reading one shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    bool terminal = (data[0] & 1) != 0;
    int count = (data[1] | data[2] << 8) % (ReceiveBufferSize + 1);
    std::size_t given = size - 3 < static_cast<std::size_t>(count) ? size - 3 : static_cast<std::size_t>(count);
    std::memset(Reply, 'Q', sizeof Reply);
    std::memset(Reply, 0, static_cast<std::size_t>(count));
    std::memcpy(Reply, data + 3, given);

    int length = FormatReply(Text, Reply, count, terminal);
    if (length < 0 || length >= ReplyTextSize || Text[length] != '\0' || strlen(Text) != static_cast<std::size_t>(length))
        std::abort();
    if (Model(Reply, count, terminal) != Text)
        std::abort();
    if (terminal)
        for (int index = 0; index < length; ++index)
            if (IsControl(static_cast<unsigned char>(Text[index])))
                std::abort();
    return 0;
}
