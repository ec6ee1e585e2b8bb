#include "console.h"

#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

const int Utf8CodePage = 65001;

} // namespace

// A socket here is a handle of its own, never a standard descriptor.
void HoldStandardDescriptors() {}

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

bool TerminalIsUtf8()
{
    return GetConsoleOutputCP() == Utf8CodePage;
}

// _write on a text-mode descriptor turns each "\n" into CR LF, as the stream would.
void WriteStraightToStderr(const char* text)
{
    unsigned int left = static_cast<unsigned int>(std::strlen(text));
    while (left > 0) {
        int written = _write(2, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<unsigned int>(written);
    }
}
