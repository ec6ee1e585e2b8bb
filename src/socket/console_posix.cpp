#include "console.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

void HoldStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int null = open("/dev/null", O_RDWR); // the lowest free descriptor: this one
        if (null >= 0 && null != fd)
            close(null);
    }
}

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

// The environment's locale is looked at in a locale object of its own, so the
// program's locale (the C locale) is never changed.
bool TerminalIsUtf8()
{
    locale_t named = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (named == nullptr)
        return false; // a locale that is not installed: the C library falls back to "C"
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, named), "UTF-8") == 0;
    freelocale(named);
    return utf8;
}

void WriteStraightToStderr(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}
