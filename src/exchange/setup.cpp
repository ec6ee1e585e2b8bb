// The endpoint: the socket layer, the destination and the one socket.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/interrupts.h"
#include "exchange.h"
#include "messages.h"

namespace {

const unsigned short WinsockVersion = 0x0202; // 2.2

// A host-name lookup, run where an interrupt can end the wait for it.
struct HostLookup {
    const char* name;
    hostent* host;
    int error; // the socket layer's last error on the lookup's own thread
};

void LookUpHost(void* data)
{
    HostLookup* lookup = static_cast<HostLookup*>(data);
    lookup->host = gethostbyname(lookup->name);
    lookup->error = lookup->host == nullptr ? WSAGetLastError() : 0;
}

// Sets one socket-level option to 1; a failure is reported with its message.
void EnableOption(int option, const char* failure_message)
{
    int OptionValue = 1;
    if (setsockopt(ClientSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&OptionValue),
                   sizeof OptionValue) < 0) {
        int error = WSAGetLastError();
        Say(failure_message, error, SocketErrorText(error));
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
        Say(MsgNoWinsock);
        StopClient(1);
    }

    std::int32_t PortNumber = ConvertPortText(IpPort);
    if (PortNumber < 1) {
        Say(MsgInvalidPort, IpPort);
        StopClient(1);
    }

    std::memset(&ServerAddress, 0, sizeof ServerAddress);
    unsigned long ConvertedAddress = inet_addr(IpAddr);
    if (ConvertedAddress != INADDR_NONE) {
        ServerAddress.sin_addr.s_addr = static_cast<u_long>(ConvertedAddress);
    } else {
        // The lookup may wait long for a name server; an interrupt ends the
        // wait as an interrupted blocking call.
        static HostLookup Lookup;
        Lookup = {IpAddr, nullptr, 0};
        if (!RunInterruptibly(LookUpHost, &Lookup)) {
            Say(MsgHostNotFound, WSAEINTR);
            StopClient(1);
        }
        hostent* Host = Lookup.host;
        if (Host == nullptr) {
            Say(MsgHostNotFound, Lookup.error);
            StopClient(1);
        }
        // An entry that lists no address is a lookup that found nothing.
        if (Host->h_addr_list == nullptr || Host->h_addr_list[0] == nullptr) {
            Say(MsgHostNotFound, WSANO_DATA);
            StopClient(1);
        }
        std::memcpy(&ServerAddress.sin_addr.s_addr, Host->h_addr_list[0], 4);
    }
    ServerAddress.sin_family = AF_INET;
    ServerAddress.sin_port = htons(static_cast<u_short>(PortNumber & 0xFFFF));

    ClientSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (ClientSocket == INVALID_SOCKET) {
        Say(MsgSocketError, WSAGetLastError());
        StopClient(1);
    }
    Say(MsgSocketOpened, static_cast<int>(ClientSocket));

    Say(MsgSetBroadcast);
    EnableOption(SO_BROADCAST, MsgBroadcastError);
    Say(MsgSetDontRoute);
    EnableOption(SO_DONTROUTE, MsgDontRouteError);

    Say(MsgConnecting, IpAddr, IpPort);
    Say(MsgConnectionless);
}
