/* Preloaded into the Linux program to make one system call fail, so that the
 * program's handling of that failure can be seen: KORRAPIN_FAULT names the
 * call (socket, broadcast or dontroute). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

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
    if (level == SOL_SOCKET && ((option == SO_BROADCAST && Faulty("broadcast")) ||
                                (option == SO_DONTROUTE && Faulty("dontroute")))) {
        errno = EACCES;
        return -1;
    }
    int (*real)(int, int, int, const void*, socklen_t) =
        (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
    return real(fd, level, option, value, length);
}
