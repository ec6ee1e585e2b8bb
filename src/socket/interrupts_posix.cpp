#include "interrupts.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <poll.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;

// Only records: a blocking call that the signal interrupts fails with EINTR,
// since the handler is set without SA_RESTART.
void RecordSignal(int signal)
{
    CaughtSignal = signal;
}

sigset_t InterruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

// The signal itself interrupts a receive, so the socket is not needed here.
void CatchInterrupts(const SOCKET&)
{
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    action.sa_mask = InterruptSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted()
{
    return CaughtSignal != 0;
}

// The signals are held back from the look at the record until the wait, which
// lets them in as it begins: one that comes in between ends the wait at once
// instead of being missed.
bool WaitUnlessInterrupted(int fd)
{
    sigset_t signals = InterruptSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &signals, &before);
    pollfd item = {fd, POLLIN, 0};
    int ready = Interrupted() ? -1 : ppoll(&item, 1, nullptr, &before);
    int error = Interrupted() ? EINTR : errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return ready > 0;
}
