#include "console.h"

#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

const int Utf8CodePage = 65001;

volatile LONG CaughtEvent = 0;
const SOCKET* InterruptedSocket = nullptr;

// Runs on a thread of its own that the system starts for the event. Closing
// the socket fails a receive that blocks on it with WSAEINTR; a console read
// in progress ends by itself. For the console's closing the system ends the
// process once the handler returns, so it waits instead and lets the main
// thread end the run.
BOOL WINAPI RecordEvent(DWORD event)
{
    InterlockedExchange(&CaughtEvent, 1);
    if (InterruptedSocket != nullptr && *InterruptedSocket != INVALID_SOCKET)
        closesocket(*InterruptedSocket);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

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

// A write to a pipe whose reader is gone already just fails on this platform.
void CatchInterrupts(const SOCKET& socket)
{
    InterruptedSocket = &socket;
    SetConsoleCtrlHandler(RecordEvent, TRUE);
}

bool Interrupted()
{
    return InterlockedCompareExchange(&CaughtEvent, 0, 0) != 0;
}
