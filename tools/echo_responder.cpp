// A tiny UDP echo service for trying the client out on loopback.
// Usage: echo-responder [port] [address]   (defaults: a free port, 127.0.0.1)
// Prints the port it listens on, then sends every datagram back to its sender.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    const char* address = argc > 2 ? argv[2] : "127.0.0.1";
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<unsigned short>(port));
    if (fd < 0 || inet_pton(AF_INET, address, &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        std::perror("echo-responder");
        return 1;
    }
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    std::printf("%d\n", ntohs(local.sin_port));
    std::fflush(stdout);

    static char datagram[65536];
    for (;;) {
        sockaddr_in sender = {};
        socklen_t sender_length = sizeof sender;
        ssize_t size = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &sender_length);
        if (size < 0)
            continue;
        sendto(fd, datagram, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&sender), sender_length);
    }
}
