/* Preloaded into the Linux program to make one system call fail, so that the
 * program's handling of that failure can be seen: KORRAPIN_FAULT names the
 * call (socket, broadcast or dontroute); KORRAPIN_CLOCK sets the clock's
 * state that the kernel reports. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/timex.h>

static int Faulty(const char* name)
{
    const char* fault = getenv("KORRAPIN_FAULT");
    return fault != NULL && strcmp(fault, name) == 0;
}

int socket(int domain, int type, int protocol)
{
    if (Faulty("socket")) {
        errno = EMFILE;
        return -1;
    }
    int (*real)(int, int, int) = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
    return real(domain, type, protocol);
}

int setsockopt(int fd, int level, int option, const void* value, socklen_t length)
{
    if (level == SOL_SOCKET &&
        ((option == SO_BROADCAST && Faulty("broadcast")) || (option == SO_DONTROUTE && Faulty("dontroute")))) {
        errno = EACCES;
        return -1;
    }
    int (*real)(int, int, int, const void*,
                socklen_t) = (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
    return real(fd, level, option, value, length);
}

/* KORRAPIN_CLOCK=synchronised or unsynchronised: the state of the clock that
 * the kernel reports, whatever this machine's is, so that a case sees both. */
int adjtimex(struct timex* clock)
{
    int (*real)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "adjtimex");
    int state = real(clock);
    const char* chosen = getenv("KORRAPIN_CLOCK");
    if (chosen == NULL || state < 0)
        return state;
    if (strcmp(chosen, "synchronised") == 0) {
        clock->status &= ~STA_UNSYNC;
        clock->maxerror = 2000;
        return TIME_OK;
    }
    clock->status |= STA_UNSYNC;
    return TIME_ERROR;
}
