#include "interrupts.h"

#include <csignal>
#include <poll.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;

// Only records: a blocking call that the signal interrupts fails with EINTR,
// since the handler is set without SA_RESTART.
void RecordSignal(int signal)
{
    CaughtSignal = signal;
}

const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : InterruptSignals)
        sigaddset(&signals, signal);
    return signals;
}

} // namespace

// The signal itself interrupts a receive, so the socket is not needed here.
void CatchInterrupts(const SOCKET&)
{
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    action.sa_mask = InterruptSet();
    for (int signal : InterruptSignals)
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
bool InterruptedWhileWaiting(int fd)
{
    sigset_t signals = InterruptSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &signals, &before);
    pollfd item = {fd, POLLIN, 0};
    if (!Interrupted())
        ppoll(&item, 1, nullptr, &before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return Interrupted();
}
