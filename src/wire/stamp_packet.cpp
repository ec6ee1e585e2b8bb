// What both ends of STAMP share.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "stamp_packet.h"

bool ReadTlv(Reader& packet, StampTlv& tlv)
{
    if (packet.AtEnd())
        return false;
    if (!packet.Holds(4)) {
        packet.Skip(4);
        return false;
    }
    tlv.flags = static_cast<int>(packet.U8());
    tlv.type = static_cast<int>(packet.U8());
    tlv.length = static_cast<int>(packet.U16());
    tlv.at = packet.Offset();
    tlv.whole = packet.Holds(tlv.length);
    packet.Seek(tlv.whole ? tlv.at + tlv.length : packet.Size());
    return true;
}

unsigned EncodeErrorEstimate(bool synchronised, long long error_microseconds)
{
    // error = multiplier * 2^(scale - 32) s; microseconds are about 2^-20 s.
    double seconds = (error_microseconds < 1 ? 1 : error_microseconds) / 1e6;
    int scale = 0;
    double multiplier = seconds * 4294967296.0; // at scale 0
    while (multiplier > 255 && scale < 63) {
        multiplier /= 2;
        ++scale;
    }
    unsigned whole = static_cast<unsigned>(multiplier + 0.999);
    whole = whole < 1 ? 1 : whole > 255 ? 255 : whole;
    return (synchronised ? 0x8000u : 0u) | static_cast<unsigned>(scale) << 8 | whole;
}

bool ErrorSynchronised(unsigned estimate)
{
    return (estimate & 0x8000) != 0;
}

long long ErrorMicroseconds(unsigned estimate)
{
    int scale = estimate >> 8 & 0x3F;
    double seconds = (estimate & 0xFF);
    for (int step = scale; step < 32; ++step)
        seconds /= 2;
    for (int step = 32; step < scale; ++step)
        seconds *= 2;
    return static_cast<long long>(seconds * 1e6 + 0.5);
}

void DscpName(int dscp, char* text)
{
    if (dscp == 46)
        std::strcpy(text, "ef");
    else if ((dscp & 7) == 0)
        std::snprintf(text, 8, "cs%d", dscp >> 3 & 7);
    else if (dscp >= 10 && dscp <= 38 && (dscp & 1) == 0 && (dscp & 7) <= 6)
        std::snprintf(text, 8, "af%d%d", dscp >> 3 & 7, (dscp & 7) / 2);
    else
        std::snprintf(text, 8, "%d", dscp & 63);
}

void WriteAddress(bool ipv6, const unsigned char* bytes, char* text)
{
    if (ipv6)
        WriteIpv6Text(bytes, 0, text);
    else
        WriteIpv4Text(bytes, text);
}
