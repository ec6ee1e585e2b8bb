// The endpoint: the socket layer, the destination and the one socket.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/clock.h"
#include "../socket/interrupts.h"
#include "../socket/address_text.h"
#include "../report/report.h"
#include "exchange.h"
#include "messages.h"

namespace {

const unsigned short WinsockVersion = 0x0202; // 2.2

// The lookups of a destination's name, run where an interrupt can end the
// wait for them. What they find is copied into the record where they run,
// which may be a thread of their own, where the platform keeps the entry and
// the error number.
struct NameLookup {
    const char* name;
    int family;      // AF_INET or AF_INET6: that family alone is looked up, or 0: both as below
    int error;       // the IPv4 lookup's error number (with --ipv6 the IPv6 one's), 0 when it found an address
    in_addr ipv4;    // its first address
    bool found_ipv6; // only when the IPv4 lookup failed: the first IPv6 address
    sockaddr_in6 ipv6;
};

// The IPv6 lookup; when asked for alone, its failure's number is the error.
void LookUpIpv6(NameLookup* lookup)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int failure = getaddrinfo(lookup->name, nullptr, &hints, &found);
    if (lookup->family == AF_INET6)
        lookup->error = failure != 0 ? failure : found == nullptr ? WSANO_DATA : 0;
    if (failure != 0 || found == nullptr)
        return;
    if (found->ai_family == AF_INET6 && found->ai_addrlen >= sizeof lookup->ipv6) {
        std::memcpy(&lookup->ipv6, found->ai_addr, sizeof lookup->ipv6);
        lookup->found_ipv6 = true;
    }
    freeaddrinfo(found);
}

// The IPv4 lookup first, as ever. Only when it finds nothing is the name
// looked up for IPv6 addresses: never a text with a colon, which is no name,
// and never after a name server that did not answer, so that a failure never
// waits twice. With --ipv4 or --ipv6, that family's lookup alone.
void LookUpName(void* data)
{
    NameLookup* lookup = static_cast<NameLookup*>(data);
    if (lookup->family == AF_INET6) {
        LookUpIpv6(lookup);
        return;
    }
    hostent* host = gethostbyname(lookup->name);
    if (host != nullptr && host->h_addr_list != nullptr && host->h_addr_list[0] != nullptr) {
        std::memcpy(&lookup->ipv4, host->h_addr_list[0], 4);
        return;
    }
    // An entry that lists no address is a lookup that found nothing.
    lookup->error = host == nullptr ? WSAGetLastError() : WSANO_DATA;
    if (lookup->error == WSATRY_AGAIN || std::strchr(lookup->name, ':') != nullptr || lookup->family == AF_INET)
        return;
    LookUpIpv6(lookup);
}

void SetIpv4(AddressRecord& destination, const void* address)
{
    destination.ipv4.sin_family = AF_INET;
    std::memcpy(&destination.ipv4.sin_addr, address, 4);
}

// Whether the 16 bytes are an IPv4-mapped IPv6 address.
bool Mapped(const unsigned char* bytes)
{
    static const unsigned char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(bytes, MappedPrefix, sizeof MappedPrefix) == 0;
}

// An IPv6 address, or the IPv4 address that an IPv4-mapped one holds, so
// that the datagram goes as the reports say.
void SetIpv6(AddressRecord& destination, const unsigned char* bytes, u_long zone)
{
    if (Mapped(bytes)) {
        SetIpv4(destination, bytes + 12);
        return;
    }
    destination.ipv6.sin6_family = AF_INET6;
    std::memcpy(destination.ipv6.sin6_addr.s6_addr, bytes, 16);
    destination.ipv6.sin6_scope_id = zone;
}

// A literal of the other family than --ipv4 or --ipv6 asks for is refused.
void RefuseOtherFamily(bool ipv4_literal)
{
    if (Given.FamilyAsked == 0 || (Given.FamilyAsked == AF_INET) == ipv4_literal)
        return;
    SayFailure(MsgNotOfFamily, Given.IpAddr, Given.FamilyAsked == AF_INET ? "IPv4" : "IPv6",
               Given.FamilyAsked == AF_INET ? "--ipv4" : "--ipv6");
    Fail("option", 0);
}

// Fills the destination's family and address from IpAddr: a dotted IPv4
// address, a name with an IPv4 address, an IPv6 literal, or a name with an
// IPv6 address (an IPv4-mapped one, literal or looked up, is the IPv4
// address it holds). Each failure is reported with the
// IPv4 lookup's error number and ends through StopClient(1). With --ipv4
// or --ipv6, only that family is taken, and a name is looked up for it alone
// (a failure with that lookup's error number).
void ResolveDestination(AddressRecord& destination)
{
    unsigned long ConvertedAddress = inet_addr(Given.IpAddr);
    if (ConvertedAddress != INADDR_NONE) {
        RefuseOtherFamily(true);
        u_long address = static_cast<u_long>(ConvertedAddress);
        SetIpv4(destination, &address);
        return;
    }
    unsigned char bytes[16];
    unsigned long zone = 0;
    bool literal = ReadIpv6Text(Given.IpAddr, bytes, zone);
    if (literal && Given.FamilyAsked != 0) {
        RefuseOtherFamily(Mapped(bytes));
        SetIpv6(destination, bytes, static_cast<u_long>(zone));
        return;
    }
    // The lookup may wait long for a name server; an interrupt ends the
    // wait as an interrupted blocking call.
    AddressRecord found;
    int error = 0;
    if (!LookUpHostName(Given.IpAddr, Given.FamilyAsked, found, error)) {
        SayFailure(MsgHostNotFound, WSAEINTR);
        Fail("gethostbyname", WSAEINTR);
    }
    if (error == 0 && Given.FamilyAsked != AF_INET6) { // the IPv4 lookup's address
        destination = found;
        return;
    }
    if (literal) {
        SetIpv6(destination, bytes, static_cast<u_long>(zone));
        return;
    }
    if (found.ipv4.sin_family != 0) {
        destination = found;
        return;
    }
    SayFailure(MsgHostNotFound, error != 0 ? error : WSANO_DATA);
    Fail("gethostbyname", error != 0 ? error : WSANO_DATA);
}

} // namespace

bool LookUpHostName(const char* name, int family, AddressRecord& found, int& error)
{
    static NameLookup lookup;
    lookup = {};
    lookup.name = name;
    lookup.family = family;
    std::memset(&found, 0, sizeof found);
    if (!RunInterruptibly(LookUpName, &lookup))
        return false;
    error = lookup.error;
    if (lookup.error == 0 && family != AF_INET6)
        SetIpv4(found, &lookup.ipv4);
    else if (lookup.found_ipv6 && !(family == AF_INET6 && Mapped(lookup.ipv6.sin6_addr.s6_addr)))
        SetIpv6(found, lookup.ipv6.sin6_addr.s6_addr, lookup.ipv6.sin6_scope_id);
    return true;
}

// Sets one socket-level option to 1; a failure is reported with its message.
void EnableOption(int option, const char* call, const char* failure_message)
{
    int OptionValue = 1;
    if (setsockopt(ClientSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&OptionValue), sizeof OptionValue) <
        0) {
        int error = WSAGetLastError();
        SayFailure(failure_message, error, SocketErrorText(error));
        Fail(call, error);
    }
}

void Fail(const char* call, int code)
{
    ReportError(call, code, true, 0);
    StopClient(1);
}

void StartSocketLayer()
{
    WSADATA StartupInfo;
    if (WSAStartup(WinsockVersion, &StartupInfo) != 0) {
        SayFailure(MsgNoWinsock);
        Fail("WSAStartup", 0);
    }
}

void OpenSocket(const AddressRecord& ServerAddress)
{
    ClientSocket = socket(ServerAddress.ipv4.sin_family, SOCK_DGRAM, 0);
    if (ClientSocket == INVALID_SOCKET) {
        int error = WSAGetLastError();
        SayFailure(MsgSocketError, error);
        Fail("socket", error);
    }
    Say(MsgSocketOpened, static_cast<int>(ClientSocket));

    Say(MsgSetBroadcast);
    EnableOption(SO_BROADCAST, "setsockopt(BROADCAST)", MsgBroadcastError);
    Say(MsgSetDontRoute);
    EnableOption(SO_DONTROUTE, "setsockopt(DONTROUTE)", MsgDontRouteError);
    SetUpTheWay(ServerAddress, Given.SendInterface);
}

void SetUpEndpoint(AddressRecord& ServerAddress)
{
    StartSocketLayer();

    if (Given.PortNumber < 1) {
        SayFailure(MsgInvalidPort, Given.IpPort);
        Fail("option", 0);
    }

    std::memset(&ServerAddress, 0, sizeof ServerAddress);
    ResolveDestination(ServerAddress);
    // The port stands at the same place in both families' records.
    ServerAddress.ipv4.sin_port = htons(static_cast<u_short>(Given.PortNumber & 0xFFFF));
    ReportStart(&ServerAddress);
    CheckTheWay(ServerAddress);
    if (Given.DatagramSize >= 0) // a datagram longer than --size is refused before the socket exists
        MakeDatagram(ServerAddress, 1);

    OpenSocket(ServerAddress);

    if (Given.WaitMilliseconds > 0)
        Say(Given.ShowEveryReply ? MsgShowingEvery : MsgWaiting, Given.WaitText);
    // A probe (NTP), a series and the reports for machines time replies.
    if (Given.ShowRoundTrip || ProbeInUse != nullptr || Given.SendsToMake > 0 || Given.MachineOutput)
        AskForReceiveStamps(ClientSocket);

    Say(MsgConnecting, Given.IpAddr, Given.IpPort);
    Say(MsgConnectionless);
    ReportSocket();
}
