// The datagram's way: the socket bound to a source of the user's, the
// options of every datagram it sends, and what an ICMP report of a failure
// said about the way.
#include <cstring>

#include "../control/control.h"
#include "../socket/way.h"
#include "../report/report.h"
#include "exchange.h"
#include "messages.h"

namespace {

bool OverIpv6 = false; // the destination's family, for the data that a path's MTU leaves

// The port to send from: --source-port's, else the probed service's own
// (DHCP's client port), else 0: the system's choice.
int OwnPort()
{
    if (Given.SourcePort != 0 || ProbeInUse == nullptr || ProbeInUse->SourcePort == nullptr)
        return Given.SourcePort;
    return ProbeInUse->SourcePort();
}

// The source as a record of its family, the port of --source-port (or 0);
// the wildcard address when no address is given. Returns the family.
int SourceRecord(int family, AddressRecord& source)
{
    std::memset(&source, 0, sizeof source);
    int version = family == AF_INET6 ? 6 : 4;
    unsigned char bytes[16] = {};
    unsigned long zone = 0;
    if (Given.SourceAddress != nullptr) {
        version = Given.Source.version;
        std::memcpy(bytes, Given.Source.bytes, sizeof bytes);
        zone = Given.Source.zone;
    }
    if (version == 6) {
        source.ipv6.sin6_family = AF_INET6;
        std::memcpy(source.ipv6.sin6_addr.s6_addr, bytes, 16);
        source.ipv6.sin6_scope_id = static_cast<u_long>(zone);
    } else {
        source.ipv4.sin_family = AF_INET;
        std::memcpy(&source.ipv4.sin_addr, bytes, 4);
    }
    source.ipv4.sin_port = htons(static_cast<u_short>(OwnPort())); // at the same place in both records
    return version == 6 ? AF_INET6 : AF_INET;
}

void BindSource(int family)
{
    AddressRecord source;
    SourceRecord(family, source);
    BindSocket(source);
}

} // namespace

void BindSocket(const AddressRecord& source)
{
    if (bind(ClientSocket, reinterpret_cast<const sockaddr*>(&source), RecordSize(source)) < 0) {
        int error = WSAGetLastError();
        const char* refusal = error == WSAEACCES ? BindRefusalText(RecordPort(source)) : nullptr;
        if (refusal != nullptr)
            Say(refusal, RecordPort(source));
        SayFailure(MsgBindError, error);
        Fail("bind", error);
    }
    AddressRecord bound = {};
    int length = RecordSize(source);
    if (getsockname(ClientSocket, reinterpret_cast<sockaddr*>(&bound), &length) < 0)
        bound = source;
    Say(MsgBound, AddressText(bound), RecordPort(bound));
    ReportBound(bound);
}

namespace {

// Sets one IP-level option to the 32-bit value; a failure is reported with its message.
void SetOption(int level, int option, u_long value, const char* call, const char* failure_message)
{
    if (setsockopt(ClientSocket, level, option, reinterpret_cast<const char*>(&value), sizeof value) < 0) {
        int error = WSAGetLastError();
        SayFailure(failure_message, error, SocketErrorText(error));
        Fail(call, error);
    }
}

} // namespace

void CheckTheWay(const AddressRecord& ServerAddress)
{
    AddressRecord source;
    if (Given.SourceAddress != nullptr &&
        SourceRecord(ServerAddress.ipv4.sin_family, source) != ServerAddress.ipv4.sin_family) {
        SayFailure(MsgSourceFamily, Given.SourceAddress);
        Fail("option", 0);
    }
}

void SetUpTheWay(const AddressRecord& ServerAddress, unsigned leaving_by)
{
    OverIpv6 = ServerAddress.ipv4.sin_family == AF_INET6;
    int level = OverIpv6 ? IPPROTO_IPV6 : IPPROTO_IP;
    bool multicast = Multicast(ServerAddress);
    if (Given.SourceAddress != nullptr || OwnPort() != 0)
        BindSource(ServerAddress.ipv4.sin_family);
    if (Given.TimeToLive > 0) {
        Say(MsgSetTtl, Given.TimeToLive);
        SetOption(level, OverIpv6 ? IPV6_UNICAST_HOPS : IP_TTL, static_cast<u_long>(Given.TimeToLive),
                  "setsockopt(TTL)", MsgTtlError);
        if (multicast)
            SetOption(level, OverIpv6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL, static_cast<u_long>(Given.TimeToLive),
                      "setsockopt(TTL)", MsgTtlError);
    }
    if (Given.TypeOfService >= 0) {
        Say(MsgSetTos, Given.TypeOfService);
        SetOption(level, OverIpv6 ? IPV6_TCLASS : IP_TOS, static_cast<u_long>(Given.TypeOfService), "setsockopt(TOS)",
                  MsgTosError);
    }
    if (Given.DontFragment) {
        Say(MsgSetDontFragment);
        SetOption(level, OverIpv6 ? IPV6_DONTFRAG : IP_DONTFRAGMENT, 1, "setsockopt(DONTFRAGMENT)",
                  MsgDontFragmentError);
    }
    if (leaving_by != 0) {
        // IPv4 takes the index in network byte order, IPv6 in host order;
        // IPv4's multicast option takes the interface's address where it has
        // one (every platform does), else the index as the address 0.0.0.N.
        Say(MsgSetInterface, Given.SendInterfaceName, leaving_by);
        u_long index = OverIpv6 ? static_cast<u_long>(leaving_by) : htonl(static_cast<u_long>(leaving_by));
        u_long address;
        std::memcpy(&address, Given.SendInterfaceIpv4, 4);
        if (!OverIpv6 && multicast && address != 0)
            index = address;
        int option = OverIpv6 ? (multicast ? IPV6_MULTICAST_IF : IPV6_UNICAST_IF)
                              : (multicast ? IP_MULTICAST_IF : IP_UNICAST_IF);
        SetOption(level, option, index, "setsockopt(INTERFACE)", MsgInterfaceError);
    }
}

void ShowPathReport(int error)
{
    const char* expired_at = error == WSAENETRESET && Given.TimeToLive > 0 ? ExpiryReporter() : nullptr;
    if (expired_at != nullptr)
        Say(MsgExpiredAt, expired_at);
    int mtu = error == WSAEMSGSIZE && Given.DontFragment ? ReportedPathMtu() : 0;
    int data = mtu - (OverIpv6 ? 48 : 28);
    if (mtu > 0)
        Say(MsgPathMtu, mtu, data, OverIpv6 ? "IPv6" : "IPv4");
    ReportPathDetails(expired_at, mtu, data);
}
