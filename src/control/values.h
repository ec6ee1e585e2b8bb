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
