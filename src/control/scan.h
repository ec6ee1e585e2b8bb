// The record of the options that the scan of the command line fills: for
// the scan's own files alone; everyone else reads it through Given.
#pragma once

#include <cstdint>

#include "control.h"

extern Options Scan;

// The port text's value: blanks skipped, an optional sign, decimal digits up
// to the first other byte, wrapping modulo 2^32 as a signed 32-bit number.
std::int32_t ConvertPortText(const char* text);
