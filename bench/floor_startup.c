/* The floor of a run that ends at the first prompt: open the same socket, set
 * the same two options and print the same bytes. */
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 1;
    printf("\nSTARTING - Korrapin\n\n");
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    printf("Korrapin: Socket # %d opened ... \n", fd);
    printf("Execute SETSOCKOPT to allow broadcasting\n");
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    printf("Execute SETSOCKOPT to disallow packet routing\n");
    setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on);
    printf("Korrapin: Attempting to connect to %s - Port %s...\n", argv[1], argv[2]);
    printf("\nUsing Connectionless UDP socket version...\n");
    printf("\nWould you like to send a test message ? (Y or N) ");
    getchar();
    getchar();
    printf("\n");
    close(fd);
    printf("\nSTOPPING - Korrapin\n\n");
    return 0;
}
