// The readers of option values: each takes the text and gives the value,
// or says that the text is none.
#pragma once

// Seconds as one or more decimal digits with at most three after a point,
// read without the C library, whose reading follows the locale and takes
// hex, exponents and "inf": into milliseconds, from 1 (or 0 where zero is
// allowed) to 2147483647. Whether the text is such a time.
bool ReadSeconds(const char* text, bool zero_allowed, int& milliseconds);

// A whole number in decimal digits alone, from 1 to 2147483647.
bool ReadCount(const char* text, int& count);

// A whole number in decimal digits alone, from lowest to highest (both at
// most 2147483647).
bool ReadNumber(const char* text, int lowest, int highest, int& number);

// A type-of-service byte: a number from 0 to 255 in decimal or as 0x and
// one or two hex digits, or a class by name (without regard to case): ef,
// af11 to af43, cs0 to cs7, lowdelay, throughput, reliability.
bool ReadTypeOfService(const char* text, int& value);

// An address literal: four dotted decimal numbers from 0 to 255 (version
// 4), or an IPv6 text (version 6, with its zone). Fills the bytes (4 or 16)
// in network order.
bool ReadAddressLiteral(const char* text, int& version, unsigned char bytes[16], unsigned long& zone);
