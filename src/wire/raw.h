// Unchecked big-endian reads at a place: the caller has checked that they fit.
// Kept only while the describers move to the bounded reader.
#pragma once

inline unsigned Read16(const unsigned char* bytes)
{
    return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
}
inline unsigned long Read32(const unsigned char* bytes)
{
    return static_cast<unsigned long>(bytes[0]) << 24 | static_cast<unsigned long>(bytes[1]) << 16 |
           static_cast<unsigned long>(bytes[2]) << 8 | bytes[3];
}
