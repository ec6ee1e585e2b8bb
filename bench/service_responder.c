/* A responder of the benchmark's own for the probes that it times: every
 * datagram is answered as a name server answers a query for an address
 * (dns) or as a time server answers a client (ntp), whatever it holds, so
 * that the floor's 28 bytes get a reply too. Usage: service-responder
 * dns|ntp; prints the loopback port it listens on. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

int main(int argc, char* argv[])
{
    static const unsigned char answer[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0x0e, 0x10, 0, 4, 198, 51, 100, 7};
    static unsigned char datagram[4096], reply[4096 + sizeof answer];
    int dns = argc > 1 && strcmp(argv[1], "dns") == 0;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || bind(fd, (struct sockaddr*)&local, sizeof local) < 0 ||
        getsockname(fd, (struct sockaddr*)&local, &length) < 0)
        return 1;
    printf("%d\n", ntohs(local.sin_port));
    fflush(stdout);
    for (;;) {
        struct sockaddr_in sender;
        socklen_t sender_length = sizeof sender;
        ssize_t size = recvfrom(fd, datagram, sizeof datagram, 0, (struct sockaddr*)&sender, &sender_length);
        if (size < 12)
            continue;
        size_t reply_size = 48;
        if (dns) { /* the query without its EDNS record, as a reply with one answer */
            size_t query = datagram[11] == 1 && size >= 23 ? (size_t)size - 11 : (size_t)size;
            memcpy(reply, datagram, query);
            reply[2] = 0x81, reply[3] = 0x80, reply[7] = 1, reply[11] = 0;
            memcpy(reply + query, answer, sizeof answer);
            reply_size = query + sizeof answer;
        } else { /* server mode, stratum 2, the request's transmit time as the origin */
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            unsigned long seconds = htonl((unsigned long)now.tv_sec + 2208988800UL);
            memset(reply, 0, 48);
            reply[0] = 0x24, reply[1] = 2;
            if (size >= 48)
                memcpy(reply + 24, datagram + 40, 8);
            memcpy(reply + 32, &seconds, 4);
            memcpy(reply + 40, &seconds, 4);
        }
        sendto(fd, reply, reply_size, 0, (struct sockaddr*)&sender, sender_length);
    }
}
