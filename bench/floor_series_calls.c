/* A quiet series' own calls, and nothing else: the socket options that the
 * program sets, each reply received with its sender, its arrival stamp and
 * a receive timeout, COUNT times; no input, no output. What a pass costs
 * over the bare loop is what the kernel's interface of a bounded, timed
 * receive costs. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>

int main(int argc, char* argv[])
{
    static const char message[] = "REQUEST: Test UDP/IP message";
    static char reply[4096];
    static char control[256];
    if (argc < 4)
        return 1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1, off = 0;
    struct timeval limit = {0, 980000}; /* a wait of 1 s, short of its last ticks */
    setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &off, sizeof off);
    setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &off, sizeof off);
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct sockaddr_in to = {0};
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(argv[2]));
    to.sin_addr.s_addr = inet_addr(argv[1]);
    struct sockaddr_storage from;
    for (int count = atoi(argv[3]); count > 0; --count) {
        if (sendto(fd, message, 28, 0, (struct sockaddr*)&to, sizeof to) != 28)
            return 1;
        struct iovec part = {reply, sizeof reply};
        struct msghdr received = {0};
        received.msg_name = &from;
        received.msg_namelen = sizeof from;
        received.msg_iov = &part;
        received.msg_iovlen = 1;
        received.msg_control = control;
        received.msg_controllen = sizeof control;
        if (recvmsg(fd, &received, MSG_TRUNC) < 0)
            return 1;
    }
    return 0;
}
