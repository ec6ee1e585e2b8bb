#define WINSOCK_LAYER_ITSELF
#include "interrupts.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;
const SOCKET* InterruptedSocket = nullptr;
volatile int WakeDescriptor = -1; // written to when an interrupt ends a wait for work

const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Handlers are set with SA_RESTART, so no write or read is ever cut short
// with its data lost. Instead the handler makes every wait that is in
// progress or to come end by itself: the socket's receive side is shut, so a
// receive returns at once, and standard input becomes the null device, so a
// read meets its end. Only async-signal-safe calls.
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
    if (WakeDescriptor >= 0)
        (void)!write(WakeDescriptor, "", 1);
    errno = saved;
}

sigset_t InterruptSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : InterruptSignals)
        sigaddset(&signals, signal);
    return signals;
}

struct Work {
    void (*work)(void*);
    void* data;
    int done; // written to when the work is done
};

void* RunWork(void* job)
{
    Work* work = static_cast<Work*>(job);
    work->work(work->data);
    (void)!write(work->done, "", 1);
    return nullptr;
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

// The wait reads a pipe that the work's thread writes to when it is done and
// the handler writes to when an interrupt comes. The thread starts with the
// interrupts held back, so that they always reach the waiting thread. An
// interrupt before the pipe was known to the handler is seen by the look at
// the record after it.
bool RunInterruptibly(void (*work)(void*), void* data)
{
    static Work job;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) < 0) {
        work(data);
        return !Interrupted();
    }
    job = {work, data, ends[1]};
    sigset_t signals = InterruptSet(), before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, RunWork, &job) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        close(ends[0]);
        close(ends[1]);
        work(data);
        return !Interrupted();
    }
    pthread_detach(thread);
    WakeDescriptor = ends[1];
    char byte;
    if (!Interrupted())
        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
    WakeDescriptor = -1;
    if (Interrupted())
        return false; // the thread still writes to its end when it is done
    close(ends[0]);
    close(ends[1]);
    return true;
}
