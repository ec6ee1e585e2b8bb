// The few console facts that differ between platforms.
#pragma once

#include <cstdio>

// Whether the stream goes to a terminal (a console) rather than a file or pipe.
bool IsTerminal(std::FILE* stream);

// Writes the text to standard error at once, past the stream's buffer.
void WriteStraightToStderr(const char* text);
