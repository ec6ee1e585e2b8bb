// Address texts of our own, the same on every build: the IPv6 forms are read
// and written here rather than by the C library or the platform, whose forms
// differ.
#pragma once


// Room for the longest IPv6 text: eight groups of four, the zone and the zero.
const int Ipv6TextSize = 8 * 5 + 1 + 10 + 1;

// Reads an IPv6 address text in one of its standard forms: eight groups of
// one to four hex digits, one "::" for a run of zero groups, and a dotted
// IPv4 tail for the last two groups (no leading zeros in its numbers). A
// link-local address (fe80::/10) may end in "%" and an interface number in
// decimal. Returns whether the whole text is such an address; if so, fills
// the 16 bytes (network order) and the zone (0 when none).
bool ReadIpv6Text(const char* text, unsigned char address[16], unsigned long& zone);

// Writes the address in its canonical form: lower-case hex without leading
// zeros, the longest run of two or more zero groups (the first of equals) as
// "::", a dotted tail only for an IPv4-mapped address (::ffff:0:0/96), and
// "%" and the zone when it is not 0. Text has Ipv6TextSize bytes.
void WriteIpv6Text(const unsigned char address[16], unsigned long zone, char* text);
// Writes the four bytes (network order) as a dotted-decimal text of at most
// 16 bytes with its zero; returns its length.
int WriteIpv4Text(const unsigned char address[4], char* text);
