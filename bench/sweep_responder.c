/* Answers every datagram to its port, at any local address, from the address
 * it was sent to: with a local route of a whole block (ip route add local
 * 198.18.0.0/16 dev lo), every address of the block answers, as a sweep's
 * hosts would, and one socket does it.
 *   sweep-responder PORT
 * Prints its port once bound, then one line for each burst of datagrams
 * (ended by a quiet half second): how many, and the seconds from the first
 * to the last, so that a sweep's achieved rate is read where it arrives.
 * The sweep's own output would weigh on what it measures.                   */
#define _GNU_SOURCE
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char* argv[])
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1, size = 8 << 20;
    struct sockaddr_in self = {.sin_family = AF_INET, .sin_port = htons(argc > 1 ? atoi(argv[1]) : 0)};
    socklen_t length = sizeof self;
    /* A burst of sends from one CPU outruns the answers for a moment. */
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        bind(fd, (struct sockaddr*)&self, sizeof self) != 0 || getsockname(fd, (struct sockaddr*)&self, &length) != 0)
        return perror("sweep-responder"), 1;
    printf("%d\n", ntohs(self.sin_port));
    fflush(stdout);
    long count = 0;
    double first = 0, last = 0;
    for (;;) {
        struct pollfd wait = {.fd = fd, .events = POLLIN};
        if (poll(&wait, 1, count > 0 ? 500 : -1) == 0) {
            printf("%ld %.6f\n", count, last - first);
            fflush(stdout);
            count = 0;
            continue;
        }
        char buffer[2048], control[256];
        struct sockaddr_in peer;
        struct iovec data = {buffer, sizeof buffer};
        struct msghdr message = {&peer, sizeof peer, &data, 1, control, sizeof control, 0};
        ssize_t got = recvmsg(fd, &message, 0);
        if (got < 0)
            continue;
        last = now();
        if (count++ == 0)
            first = last;
        /* The answer leaves from the address asked: the local address of the
         * arrival, given as the source of the send. */
        struct in_pktinfo from = {0};
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c != NULL; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                memcpy(&from, CMSG_DATA(c), sizeof from);
        union {
            char room[CMSG_SPACE(sizeof(struct in_pktinfo))];
            struct cmsghdr align;
        } reply = {0};
        struct cmsghdr* c = (struct cmsghdr*)reply.room;
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof from);
        struct in_pktinfo source = {.ipi_spec_dst = from.ipi_addr};
        memcpy(CMSG_DATA(c), &source, sizeof source);
        data.iov_len = (size_t)got;
        struct msghdr answer = {&peer, sizeof peer, &data, 1, reply.room, sizeof reply.room, 0};
        sendmsg(fd, &answer, 0);
    }
}
