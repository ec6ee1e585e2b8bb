#include "interrupts.h"

#include <windows.h>

namespace {

volatile LONG CaughtEvent = 0;
const SOCKET* InterruptedSocket = nullptr;

// Runs on a thread of its own that the system starts for the event. Closing
// the socket ends a receive that blocks on it, or makes the next one fail at
// once; a console read in progress ends by itself. For the console's closing
// the system ends the process once the handler returns, so it waits instead
// and lets the main thread end the run.
BOOL WINAPI RecordEvent(DWORD event)
{
    InterlockedExchange(&CaughtEvent, 1);
    if (*InterruptedSocket != INVALID_SOCKET)
        closesocket(*InterruptedSocket);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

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
