/* The floor of a quiet series: COUNT times send the 28 bytes and receive
 * the reply; no input, no output. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

int main(int argc, char* argv[])
{
    static const char message[] = "REQUEST: Test UDP/IP message";
    static char reply[4096];
    if (argc < 4)
        return 1;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to = {0};
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(argv[2]));
    to.sin_addr.s_addr = inet_addr(argv[1]);
    for (int count = atoi(argv[3]); count > 0; --count) {
        if (sendto(fd, message, 28, 0, (struct sockaddr*)&to, sizeof to) != 28)
            return 1;
        if (recv(fd, reply, sizeof reply, 0) < 0)
            return 1;
    }
    return 0;
}
