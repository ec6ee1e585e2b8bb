#include "interrupts.h"

#include <windows.h>

namespace {

volatile LONG CaughtEvent = 0;
const SOCKET* InterruptedSocket = nullptr;
HANDLE InterruptEvent = nullptr; // set when an interrupt comes, for the wait for work

// Runs on a thread of its own that the system starts for the event. Closing
// the socket ends a receive that blocks on it, or makes the next one fail at
// once; a console read in progress ends by itself. For the console's closing
// the system ends the process once the handler returns, so it waits instead
// and lets the main thread end the run. A second event ends the process at
// once.
BOOL WINAPI RecordEvent(DWORD event)
{
    if (InterlockedExchange(&CaughtEvent, 1) != 0)
        TerminateProcess(GetCurrentProcess(), 1);
    if (*InterruptedSocket != INVALID_SOCKET)
        closesocket(*InterruptedSocket);
    if (InterruptEvent != nullptr)
        SetEvent(InterruptEvent);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

struct Work {
    void (*work)(void*);
    void* data;
};

DWORD WINAPI RunWork(LPVOID job)
{
    Work* work = static_cast<Work*>(job);
    work->work(work->data);
    return 0;
}

} // namespace

// A write to a pipe whose reader is gone already just fails on this
// platform. Ctrl+C stays ignored when the process was started with it
// ignored: the system then calls no handler for it.
void CatchInterrupts(const SOCKET& socket)
{
    InterruptedSocket = &socket;
    InterruptEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(RecordEvent, TRUE);
}

bool Interrupted()
{
    return InterlockedCompareExchange(&CaughtEvent, 0, 0) != 0;
}

bool RunInterruptibly(void (*work)(void*), void* data)
{
    static Work job;
    job = {work, data};
    HANDLE thread = InterruptEvent != nullptr ? CreateThread(nullptr, 0, RunWork, &job, 0, nullptr) : nullptr;
    if (thread == nullptr) { // no way to wait for both: the work runs here
        work(data);
        return !Interrupted();
    }
    HANDLE ends[2] = {thread, InterruptEvent};
    DWORD first = WaitForMultipleObjects(2, ends, FALSE, INFINITE);
    CloseHandle(thread); // an abandoned thread runs on to its end
    return first == WAIT_OBJECT_0 && !Interrupted();
}

// The console's handler runs on a thread of its own and sets the interrupt's
// event, so the wait is for either event: the socket's, for a datagram, and
// the interrupt's. Tying the socket to an event makes it non-blocking, which
// changes nothing here, as a receive follows only a wait that found a
// datagram. The event is cleared before each look at the socket, so a
// datagram that comes after the look sets it again.
int WaitForDatagram(const SOCKET& socket, int milliseconds)
{
    static WSAEVENT readable = WSA_INVALID_EVENT;
    if (readable == WSA_INVALID_EVENT) {
        readable = WSACreateEvent();
        WSAEventSelect(socket, readable, FD_READ);
    }
    DWORD start = GetTickCount();
    for (;;) {
        if (Interrupted())
            return WaitInterrupted;
        WSAResetEvent(readable);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval now = {0, 0};
        if (select(0, &set, nullptr, nullptr, &now) != 0)
            return Interrupted() ? WaitInterrupted : WaitReady;
        DWORD passed = GetTickCount() - start;
        if (passed >= static_cast<DWORD>(milliseconds))
            return WaitTimedOut;
        HANDLE ends[2] = {readable, InterruptEvent};
        WaitForMultipleObjects(InterruptEvent != nullptr ? 2 : 1, ends, FALSE,
                               static_cast<DWORD>(milliseconds) - passed);
    }
}

int WaitForDatagramMicroseconds(const SOCKET& socket, long long microseconds)
{
    return WaitForDatagram(socket, static_cast<int>(microseconds / 1000));
}

// The console's handler sets the interrupt's event, which ends the wait.
bool Pause(int milliseconds)
{
    if (!Interrupted() && InterruptEvent != nullptr)
        WaitForSingleObject(InterruptEvent, static_cast<DWORD>(milliseconds));
    else if (!Interrupted())
        Sleep(static_cast<DWORD>(milliseconds));
    return !Interrupted();
}

int ReceiveWithin(const SOCKET& socket, char* buffer, int length, sockaddr* from, int* from_length, int milliseconds)
{
    int waited = WaitForDatagram(socket, milliseconds);
    if (waited == WaitInterrupted) {
        WSASetLastError(WSAEINTR);
        return SOCKET_ERROR;
    }
    if (waited == WaitTimedOut)
        return ReceiveTimedOut;
    return recvfrom(socket, buffer, length, 0, from, from_length);
}
