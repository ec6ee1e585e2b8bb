// The endpoint: the socket layer, the destination and the one socket.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "exchange.h"
#include "messages.h"

namespace {

const unsigned short WinsockVersion = 0x0202; // 2.2

// Sets one socket-level option to 1; a failure is reported with its message.
void EnableOption(int option, const char* failure_message)
{
    int OptionValue = 1;
    if (setsockopt(ClientSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&OptionValue),
                   sizeof OptionValue) < 0) {
        int error = WSAGetLastError();
        std::printf(failure_message, error, SocketErrorText(error));
        StopClient(1);
    }
}

} // namespace

std::int32_t ConvertPortText(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    std::uint32_t total = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        total = total * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        total = 0u - total;
    return static_cast<std::int32_t>(total);
}

void SetUpEndpoint(sockaddr_in& ServerAddress)
{
    WSADATA StartupInfo;
    if (WSAStartup(WinsockVersion, &StartupInfo) != 0) {
        std::printf(MsgNoWinsock);
        StopClient(1);
    }

    std::int32_t PortNumber = ConvertPortText(IpPort);
    if (PortNumber < 1) {
        std::printf(MsgInvalidPort, IpPort);
        StopClient(1);
    }

    std::memset(&ServerAddress, 0, sizeof ServerAddress);
    unsigned long ConvertedAddress = inet_addr(IpAddr);
    if (ConvertedAddress != INADDR_NONE) {
        ServerAddress.sin_addr.s_addr = static_cast<u_long>(ConvertedAddress);
    } else {
        hostent* Host = gethostbyname(IpAddr);
        if (Host == nullptr) {
            std::printf(MsgHostNotFound, WSAGetLastError());
            StopClient(1);
        }
        // An entry that lists no address is a lookup that found nothing.
        if (Host->h_addr_list == nullptr || Host->h_addr_list[0] == nullptr) {
            std::printf(MsgHostNotFound, WSANO_DATA);
            StopClient(1);
        }
        std::memcpy(&ServerAddress.sin_addr.s_addr, Host->h_addr_list[0], 4);
    }
    ServerAddress.sin_family = AF_INET;
    ServerAddress.sin_port = htons(static_cast<u_short>(PortNumber & 0xFFFF));

    ClientSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (ClientSocket == INVALID_SOCKET) {
        std::printf(MsgSocketError, WSAGetLastError());
        StopClient(1);
    }
    std::printf(MsgSocketOpened, static_cast<int>(ClientSocket));

    std::printf(MsgSetBroadcast);
    EnableOption(SO_BROADCAST, MsgBroadcastError);
    std::printf(MsgSetDontRoute);
    EnableOption(SO_DONTROUTE, MsgDontRouteError);

    std::printf(MsgConnecting, IpAddr, IpPort);
    std::printf(MsgConnectionless);
}
