#include "console.h"

#include <clocale>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;

// Only records: a blocking call that the signal interrupts fails with EINTR,
// since the handler is set without SA_RESTART.
void RecordSignal(int signal)
{
    CaughtSignal = signal;
}

} // namespace

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

// The environment's locale is looked at in a locale object of its own, so the
// program's locale, and with it toupper, is never changed.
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

// A receive is interrupted by the signal itself, so the socket is not needed here.
void CatchInterrupts(const SOCKET&)
{
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted()
{
    return CaughtSignal != 0;
}
