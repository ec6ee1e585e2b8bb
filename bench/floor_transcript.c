/* The floor of one scripted exchange with its transcript: read the two
 * answer characters, and send, receive and print what korrapin prints, with
 * the same formats and the same 4,096-byte block of standard output. */
#include <arpa/inet.h>
#include <ctype.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

int main(int argc, char* argv[])
{
    static const char message[] = "REQUEST: Test UDP/IP message";
    static char reply[4096], out_block[4096], in_block[4096];
    if (argc < 3)
        return 1;
    setvbuf(stdout, out_block, _IOFBF, sizeof out_block);
    setvbuf(stdin, in_block, _IOFBF, sizeof in_block);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to = {0}, local, from;
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(argv[2]));
    to.sin_addr.s_addr = inet_addr(argv[1]);
    for (int pass = 0;; ++pass) {
        printf(pass == 0 ? "\nWould you like to send a test message ? (Y or N) "
                         : "\nWould you like to send another test message ? (Y or N) ");
        int answer = getchar();
        getchar();
        printf("\n");
        if (toupper(answer) != 'Y')
            break;
        printf("Before send: Server socket info: family=%d port=%d addr=%s\n", to.sin_family, ntohs(to.sin_port),
               inet_ntoa(to.sin_addr));
        socklen_t length = sizeof local;
        if (getsockname(fd, (struct sockaddr*)&local, &length) == 0 && pass > 0)
            printf("Before send: My socket info: family=%d port=%d addr=\n", local.sin_family, ntohs(local.sin_port));
        int sent = (int)sendto(fd, message, 28, 0, (struct sockaddr*)&to, sizeof to);
        length = sizeof local;
        getsockname(fd, (struct sockaddr*)&local, &length);
        printf("After send : My socket info: family=%d port=%d addr=%s\n", local.sin_family, ntohs(local.sin_port),
               inet_ntoa(local.sin_addr));
        printf("\nKorrapin: Sent %d bytes to %s - Port %d...\n", sent, inet_ntoa(to.sin_addr), ntohs(to.sin_port));
        printf("Korrapin: Message Sent: %s\n\n", message);
        memset(reply, 0, sizeof reply);
        length = sizeof from;
        int count = (int)recvfrom(fd, reply, sizeof reply, 0, (struct sockaddr*)&from, &length);
        if (count < 0)
            return 1;
        printf("Korrapin: Received %d bytes from %s - Port %d...\n", count, inet_ntoa(from.sin_addr),
               ntohs(from.sin_port));
        printf("Korrapin: Message Received: %s\n\n", reply);
    }
    printf("\nSTOPPING - Korrapin\n\n");
    return 0;
}
