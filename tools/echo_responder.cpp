// A tiny UDP echo service for trying the client out on loopback.
// Usage: echo-responder [port] [address]   (defaults: a free port, 127.0.0.1)
// Prints the port it listens on, then sends every datagram back to its sender.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const Usage = "Usage: korrapin-echo-responder [PORT [ADDRESS]]\n"
                          "Sends every UDP datagram that comes to ADDRESS (default 127.0.0.1) and PORT\n"
                          "(default 0: a free one) back to its sender, after printing the port.\n";

// Whether the text is a port: 0 to 65535 in decimal digits.
bool IsPort(const char* text)
{
    long value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9' || (value = value * 10 + (*at - '0')) > 65535)
            return false;
    }
    return *text != '\0';
}

} // namespace

int main(int argc, char* argv[])
{
    // Asked for its usage, it prints it and starts nothing; a port that is
    // no number is refused rather than read as 0.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc > 3 || (argc > 1 && !IsPort(argv[1]))) {
        std::fputs(Usage, stderr);
        return 2;
    }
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
