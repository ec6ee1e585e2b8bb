// The few console facts that differ between platforms.
#pragma once

#include <cstdio>

// Opens the null device on each standard descriptor (0, 1 or 2) that is
// closed at the start, so that no socket, the program's own or the C
// library's resolver's, can take one and carry the transcript away. Where the
// device can't be opened, the run goes on without it. Called first in main.
void HoldStandardDescriptors();

// Whether the stream goes to a terminal (a console) rather than a file or pipe.
bool IsTerminal(std::FILE* stream);

// Whether the terminal shows text as UTF-8: on Linux the character set of the
// locale that the environment names, on Windows the console's output code
// page. The program's own locale stays "C", so case conversion stays ASCII.
bool TerminalIsUtf8();

// Writes the text to standard error at once, past the stream's buffer.
void WriteStraightToStderr(const char* text);
