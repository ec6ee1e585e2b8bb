// Any text through the reading of IPv6 address texts, and any address through
// their writing. A text without a zone is read exactly as the C library's own
// reading takes it; a zone stands only after a link-local address; what is
// written reads back to the same address and zone, and is the C library's
// own text except for the dotted tail it gives addresses of ::/96, which the
// canonical form keeps for ::ffff:0:0/96 alone.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/socket/address_text.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

bool LinkLocal(const unsigned char address[16])
{
    return address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first zero byte, as a command line has it
    unsigned char address[16];
    unsigned long zone = 0;
    bool read = ReadIpv6Text(text.c_str(), address, zone);
    if (text.find('%') == std::string::npos) {
        unsigned char host[16];
        bool host_read = inet_pton(AF_INET6, text.c_str(), host) == 1;
        Check(read == host_read);
        Check(!read || std::memcmp(address, host, 16) == 0);
    } else if (read) {
        Check(LinkLocal(address));
    }
    if (!read) {
        if (size < 16)
            return 0;
        std::memcpy(address, data, 16);
        zone = size > 16 && LinkLocal(address) ? data[16] : 0;
    }

    char written[Ipv6TextSize];
    WriteIpv6Text(address, zone, written);
    Check(std::strlen(written) < sizeof written);
    unsigned char again[16];
    unsigned long zone_again = 0;
    Check(ReadIpv6Text(written, again, zone_again));
    Check(std::memcmp(again, address, 16) == 0 && zone_again == zone);

    static const unsigned char zeros[12] = {};
    bool compatible = std::memcmp(address, zeros, 12) == 0 && (address[12] | address[13]) != 0;
    if (!compatible) {
        char host_text[INET6_ADDRSTRLEN];
        Check(inet_ntop(AF_INET6, address, host_text, sizeof host_text) != nullptr);
        std::string canonical(written);
        Check(canonical.substr(0, canonical.find('%')) == host_text);
    }
    return 0;
}
