#include "console.h"

#include <cstring>
#include <io.h>

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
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
