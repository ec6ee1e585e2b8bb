// The few console facts that differ between platforms.
#pragma once

#include <cstdio>

// Whether the stream goes to a terminal (a console) rather than a file or pipe.
bool IsTerminal(std::FILE* stream);

// Whether the terminal shows text as UTF-8: on Linux the character set of the
// locale that the environment names, on Windows the console's output code
// page. The program's own locale stays "C", so case conversion stays ASCII.
bool TerminalIsUtf8();

// Writes the text to standard error at once, past the stream's buffer.
void WriteStraightToStderr(const char* text);
