#include "layer_posix.h"
#include "interrupts.h"

#include <csetjmp>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;
const SOCKET* InterruptedSocket = nullptr;
sigjmp_buf WorkJump;                          // where an interrupt breaks off the work
volatile std::sig_atomic_t WorkJumpReady = 0; // ... while the work runs

const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Handlers are set with SA_RESTART, so no write or read is ever cut short
// with its data lost. Instead the handler makes every wait that is in
// progress or to come end by itself: the socket's receive side is shut, so a
// receive returns at once, and standard input becomes the null device, so a
// read meets its end. Only async-signal-safe calls, but for the jump out of
// a lookup (see RunInterruptibly).
void RecordSignal(int signal)
{
    if (CaughtSignal != 0)
        _exit(1);
    CaughtSignal = signal;
    int saved = errno;
    if (*InterruptedSocket != winsock::INVALID_SOCKET)
        ::shutdown(static_cast<int>(*InterruptedSocket), SHUT_RD);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null > STDIN_FILENO) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    errno = saved;
    if (WorkJumpReady != 0) {
        WorkJumpReady = 0;
        siglongjmp(WorkJump, 1);
    }
}

sigset_t InterruptSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : InterruptSignals)
        sigaddset(&signals, signal);
    return signals;
}

} // namespace

void CatchInterrupts(const SOCKET& socket)
{
    InterruptedSocket = &socket;
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    action.sa_mask = InterruptSet();
    action.sa_flags = SA_RESTART;
    for (int signal : InterruptSignals) {
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted()
{
    return CaughtSignal != 0;
}

// The work runs on the program's own thread, and the handler breaks it off by
// jumping back here: the C library's resolver, which the work is, goes on
// after a signal, and under some CPU emulators no thread or process of its
// own can be started. The work is a lookup, which spends its time waiting for
// a name server; once broken off, nothing of it is used or freed, and the run
// only reports and ends. An interrupt that comes before the jump is ready is
// seen by the look at the record after it.
bool RunInterruptibly(void (*work)(void*), void* data)
{
    if (sigsetjmp(WorkJump, 1) != 0)
        return false;
    WorkJumpReady = 1;
    if (!Interrupted())
        work(data);
    WorkJumpReady = 0;
    return !Interrupted();
}

// The interrupt's handler shuts the socket's receive side, which makes it
// readable, so a wait in progress ends at once; a signal that cuts the poll
// short (the host does not restart a poll) leaves it the time that remains.
int WaitForDatagram(const SOCKET& socket, int milliseconds)
{
    return WaitForDatagramMicroseconds(socket, milliseconds * 1000LL);
}

int WaitForDatagramMicroseconds(const SOCKET& socket, long long microseconds)
{
    if (layer::ReceiveErrorPending())
        return WaitReady;
    auto now = [] {
        timespec time;
        clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<long long>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    long long deadline = now() + microseconds * 1000;
    for (;;) {
        if (Interrupted())
            return WaitInterrupted;
        long long left = deadline - now();
        long long rest = left > 0 ? left : 0;
        timespec wait = {static_cast<time_t>(rest / 1000000000), static_cast<long>(rest % 1000000000)};
        pollfd item = {static_cast<int>(socket), POLLIN, 0};
        int ready = ppoll(&item, 1, &wait, nullptr);
        if (ready > 0)
            return Interrupted() ? WaitInterrupted : WaitReady;
        if (ready == 0 && left <= 0)
            return WaitTimedOut;
        if (ready < 0 && errno != EINTR)
            return WaitReady; // the receive reports what is wrong
    }
}

// The receive's own timeout (SO_RCVTIMEO) counts in the kernel's ticks,
// rounded up, and may run up to two of them over: it is set short of the
// wait by more than that, and the wait's last milliseconds are a poll's,
// which keeps to the limit.
int ReceiveWithin(const SOCKET& socket, char* buffer, int length, winsock::sockaddr* from, int* from_length,
                  int milliseconds)
{
    const int Coarse = 20;      // milliseconds: more than two ticks at 100 Hz
    static int timeout_set = 0; // the receive's timeout now, in milliseconds (0: none)
    auto now = [] {
        timespec time;
        clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    };
    long long deadline = 0;
    if (milliseconds > Coarse && !layer::ReceiveErrorPending() && !Interrupted()) {
        deadline = now() + milliseconds;
        int first = milliseconds - Coarse;
        int fd = static_cast<int>(socket);
        timeval limit = {first / 1000, first % 1000 * 1000};
        if (first != timeout_set && setsockopt(fd, host::SolSocket, SO_RCVTIMEO, &limit, sizeof limit) == 0)
            timeout_set = first;
        if (timeout_set == first) {
            int received = winsock::recvfrom(socket, buffer, length, 0, from, from_length);
            if (received != winsock::SOCKET_ERROR || winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK)
                return received;
            long long left = deadline - now();
            milliseconds = left <= 0 ? 0 : static_cast<int>(left);
        }
    }
    int waited = WaitForDatagram(socket, milliseconds);
    if (waited == WaitInterrupted)
        return layer::Fail(winsock::WSAEINTR);
    if (waited == WaitTimedOut)
        return ReceiveTimedOut;
    return winsock::recvfrom(socket, buffer, length, 0, from, from_length);
}

// The interrupts are held back from the look at the record until ppoll lets
// them in, so that one that comes in between still cuts the pause short.
bool Pause(int milliseconds)
{
    sigset_t held = InterruptSet(), before;
    sigprocmask(SIG_BLOCK, &held, &before);
    timespec now, deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
        deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000L;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (Interrupted() || now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            break;
        timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0)
            left.tv_sec -= 1, left.tv_nsec += 1000000000L;
        ppoll(nullptr, 0, &left, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return !Interrupted();
}
