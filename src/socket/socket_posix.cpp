// Winsock's socket operations over POSIX sockets. Each operation keeps the
// platform's contract: its values, its error numbers (never errno) and the
// behaviours below where the host differs from the platform.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/ip_icmp.h>
#include <unistd.h>

#include "address_text.h"
#include "layer_posix.h"
#include "interrupts.h"
#include "way.h"

namespace {

int LastError = 0;

// The local address of the socket once it has one. The socket is never bound
// or connected by anyone but the system at its first send, so the platform's
// answer to the query cannot change from then on; it is given from here
// without asking the host again.
SOCKET KnownSocket = winsock::INVALID_SOCKET;
sockaddr_storage KnownLocal;

// What the ICMP report of the last failed receive said: the sender of a
// report that the time to live ran out, the MTU of a report that the datagram
// was too large (or of the host's own refusal to send it), and the datagram it
// concerns as the report quotes it.
char ExpiryReporterText[64];
int ReportedMtu = 0;
const int QuoteRoom = 576; // the most of a datagram that an IPv4 router's report carries
char QuotedBytes[QuoteRoom];
int QuotedLength = -1;
char ReporterText[64];                // the sender of the last ICMP report, whatever it said ("": none) ...
int ReportType = -1, ReportCode = -1; // ... and its type and code (-1: none)

// An ICMP error that a send picked up on the host belongs, on the platform,
// to a later receive, and each error to a receive of its own: they wait here
// in the order they came, each with the destination of the datagram it
// concerns and what the report said.
struct PendingError {
    int host_errno; // as the receive reports it: ENETRESET for a time to live that ran out
    sockaddr_storage destination;
    char expiry_reporter[sizeof ExpiryReporterText];
    char reporter[sizeof ReporterText];
    int type, code;
    int mtu;
    char quoted[QuoteRoom];
    int quoted_length;
};
const int PendingRoom = 16; // past it, the oldest are forgotten
PendingError Pending[PendingRoom];
int PendingFirst = 0, PendingCount = 0;

// The arrival stamp of the datagram that the last receive took.
timespec ReceiveStamp;
bool ReceiveStamped = false;
layer::ArrivalData LastArrival;

// Reads each item of a receive's ancillary data: the arrival stamp and
// what the arrival carried.
void ReadAncillary(msghdr& message)
{
    ReceiveStamped = false;
    LastArrival = {0, {}, 0, -1, -1};
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        const unsigned char* data = CMSG_DATA(item);
        int number = 0;
        if (item->cmsg_len >= CMSG_LEN(sizeof number))
            std::memcpy(&number, data, sizeof number);
        if (item->cmsg_level == host::SolSocket && item->cmsg_type == SCM_TIMESTAMPNS) {
            std::memcpy(&ReceiveStamp, data, sizeof ReceiveStamp);
            ReceiveStamped = true;
        } else if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, data, sizeof info);
            LastArrival.family = winsock::AF_INET;
            std::memcpy(LastArrival.to, &info.ipi_addr, 4);
            LastArrival.index = static_cast<unsigned>(info.ipi_ifindex);
        } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info;
            std::memcpy(&info, data, sizeof info);
            LastArrival.family = winsock::AF_INET6;
            std::memcpy(LastArrival.to, &info.ipi6_addr, 16);
            LastArrival.index = info.ipi6_ifindex;
        } else if ((item->cmsg_level == IPPROTO_IP && item->cmsg_type == host::Ttl) ||
                   (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_HOPLIMIT)) {
            LastArrival.ttl = number;
        } else if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == host::Tos) {
            LastArrival.tos = data[0]; // one byte
        } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == host::TrafficClass) {
            LastArrival.tos = number & 0xFF;
        }
    }
}

const int WSASYSCALLFAILURE = 10107;

struct ErrnoPair {
    int host;
    int winsock;
};

const ErrnoPair ErrnoTable[] = {
    {EINTR, winsock::WSAEINTR},
    {EBADF, 10009},
    {EACCES, winsock::WSAEACCES},
    {EPERM, winsock::WSAEACCES},
    {EFAULT, winsock::WSAEFAULT},
    {EINVAL, winsock::WSAEINVAL},
    {EMFILE, winsock::WSAEMFILE},
    {ENFILE, winsock::WSAEMFILE},
    {EAGAIN, winsock::WSAEWOULDBLOCK},
    {ENOTSOCK, winsock::WSAENOTSOCK},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, winsock::WSAEMSGSIZE},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, winsock::WSAENOPROTOOPT},
    {EPROTONOSUPPORT, winsock::WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, winsock::WSAEAFNOSUPPORT},
    {EADDRINUSE, winsock::WSAEADDRINUSE},
    {EADDRNOTAVAIL, winsock::WSAEADDRNOTAVAIL},
    {ENETDOWN, winsock::WSAENETDOWN},
    {ENETUNREACH, winsock::WSAENETUNREACH},
    {ENETRESET, winsock::WSAENETRESET},
    {ECONNABORTED, 10053},
    {ECONNRESET, winsock::WSAECONNRESET},
    {ENOBUFS, winsock::WSAENOBUFS},
    {ENOMEM, winsock::WSAENOBUFS},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ETIMEDOUT, winsock::WSAETIMEDOUT},
    {ECONNREFUSED, winsock::WSAECONNREFUSED},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, winsock::WSAEHOSTUNREACH},
};

} // namespace

int layer::WinsockNumber(int host_errno)
{
    for (const ErrnoPair& pair : ErrnoTable)
        if (pair.host == host_errno)
            return pair.winsock;
    return WSASYSCALLFAILURE;
}

bool layer::LastReceiveStamp(timespec& stamp)
{
    stamp = ReceiveStamp;
    return ReceiveStamped;
}

const layer::ArrivalData& layer::LastArrivalData()
{
    return LastArrival;
}

bool layer::ReceiveErrorPending()
{
    return PendingCount > 0;
}

int layer::Fail(int winsock_error)
{
    LastError = winsock_error;
    return winsock::SOCKET_ERROR;
}

namespace {

using layer::Fail;
using layer::FromHost;
using layer::WinsockNumber;

int FailFromErrno()
{
    return Fail(WinsockNumber(errno));
}

// Takes one queued ICMP report off the socket into the error, whose
// host_errno is the report's own (or ENETRESET for a time to live or hop
// limit that ran out: a routing loop, which the platform reports as a reset
// network rather than an unreachable host). Returns whether there was one, and
// local: whether the host made it itself, refusing the send. The read has room
// for the quoted datagram; the host's queue gives the next report's error to
// the socket, or clears it with the last.
bool TakeIcmpReport(int fd, PendingError& error, bool& local)
{
    alignas(cmsghdr) char control[512];
    iovec part = {error.quoted, sizeof error.quoted};
    msghdr message = {};
    message.msg_name = &error.destination;
    message.msg_namelen = sizeof error.destination;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    error.destination = {};
    error.expiry_reporter[0] = '\0';
    error.reporter[0] = '\0';
    error.type = error.code = -1;
    error.mtu = 0;
    ssize_t quoted = recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (quoted < 0)
        return false;
    // Some emulators give no quote, or no destination: the error concerns an unknown datagram.
    error.quoted_length = message.msg_namelen == 0 ? -1 : static_cast<int>(quoted);
    error.host_errno = EIO;
    local = false;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        if (!((item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_RECVERR) ||
              (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_RECVERR)))
            continue;
        // The report and the sender's record that follows it.
        alignas(sock_extended_err) unsigned char copy[sizeof(sock_extended_err) + sizeof(sockaddr_in6)] = {};
        size_t length = item->cmsg_len - CMSG_LEN(0);
        std::memcpy(copy, CMSG_DATA(item), length < sizeof copy ? length : sizeof copy);
        const sock_extended_err& report = *reinterpret_cast<const sock_extended_err*>(copy);
        bool expired = (report.ee_origin == SO_EE_ORIGIN_ICMP && report.ee_type == ICMP_TIME_EXCEEDED) ||
                       (report.ee_origin == SO_EE_ORIGIN_ICMP6 && report.ee_type == ICMP6_TIME_EXCEEDED);
        local = report.ee_origin == SO_EE_ORIGIN_LOCAL;
        error.host_errno = expired ? ENETRESET : static_cast<int>(report.ee_errno);
        error.mtu = report.ee_errno == EMSGSIZE ? static_cast<int>(report.ee_info) : 0;
        const sockaddr* sender = SO_EE_OFFENDER(&report);
        bool icmp = report.ee_origin == SO_EE_ORIGIN_ICMP || report.ee_origin == SO_EE_ORIGIN_ICMP6;
        if (icmp) {
            error.type = report.ee_type;
            error.code = report.ee_code;
        }
        if (icmp && sender->sa_family != AF_UNSPEC) {
            const void* address =
                sender->sa_family == host::Inet6
                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(sender)->sin6_addr)
                    : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(sender)->sin_addr);
            if (inet_ntop(sender->sa_family, address, error.reporter, sizeof error.reporter) == nullptr)
                error.reporter[0] = '\0';
            if (expired)
                std::memcpy(error.expiry_reporter, error.reporter, sizeof error.reporter);
        }
        break;
    }
    return true;
}

// Makes the error what the last failure reports: its details for
// ExpiryReporter, ReportedPathMtu and QuotedDatagram.
void KeepReport(const PendingError& error)
{
    std::memcpy(ExpiryReporterText, error.expiry_reporter, sizeof ExpiryReporterText);
    std::memcpy(ReporterText, error.reporter, sizeof ReporterText);
    ReportType = error.type;
    ReportCode = error.code;
    ReportedMtu = error.mtu;
    QuotedLength = error.quoted_length;
    if (QuotedLength > 0)
        std::memcpy(QuotedBytes, error.quoted, static_cast<size_t>(QuotedLength));
}

// Keeps every report that waits on the socket for the receives to come, at
// most MaxDrainedReports of them read. Returns whether there was one, and
// local: whether the first was the host's own refusal, which is a send's
// failure and kept for no receive.
const int MaxDrainedReports = 256;

bool DrainIcmpErrors(int fd, bool& local)
{
    PendingError error;
    local = false;
    int drained = 0;
    for (; drained < MaxDrainedReports; ++drained) {
        bool own;
        if (!TakeIcmpReport(fd, error, own))
            break;
        if (drained == 0 && own) { // its MTU is the send's to tell
            local = true;
            KeepReport(error);
        }
        if (own)
            continue;
        if (PendingCount == PendingRoom) { // the oldest is forgotten
            PendingFirst = (PendingFirst + 1) % PendingRoom;
            --PendingCount;
        }
        Pending[(PendingFirst + PendingCount++) % PendingRoom] = error;
    }
    return drained > 0;
}

// On the platform a port-unreachable report fails the next receive with a
// connection reset.
int ReceiveErrorNumber(int host_errno)
{
    return host_errno == ECONNREFUSED ? winsock::WSAECONNRESET : WinsockNumber(host_errno);
}

// The size of the platform's record of the family, or 0 for another family.
int RecordSize(int winsock_family)
{
    return winsock_family == winsock::AF_INET    ? static_cast<int>(sizeof(winsock::sockaddr_in))
           : winsock_family == winsock::AF_INET6 ? static_cast<int>(sizeof(winsock::sockaddr_in6))
                                                 : 0;
}

// The platform's record as the host's; the host's length, or 0 when the
// record is not a whole one of a family the layer knows.
socklen_t ToHost(const winsock::sockaddr* from, int length, sockaddr_storage& to)
{
    to = {};
    if (from == nullptr || length < 2)
        return 0;
    short family;
    std::memcpy(&family, from, sizeof family);
    if (RecordSize(family) == 0 || length < RecordSize(family))
        return 0;
    if (family == winsock::AF_INET) {
        winsock::sockaddr_in record;
        std::memcpy(&record, from, sizeof record);
        sockaddr_in& host = reinterpret_cast<sockaddr_in&>(to);
        host.sin_family = host::Inet;
        host.sin_port = record.sin_port;
        host.sin_addr.s_addr = record.sin_addr.s_addr;
        return sizeof host;
    }
    winsock::sockaddr_in6 record;
    std::memcpy(&record, from, sizeof record);
    sockaddr_in6& host = reinterpret_cast<sockaddr_in6&>(to);
    host.sin6_family = host::Inet6;
    host.sin6_port = record.sin6_port;
    host.sin6_flowinfo = record.sin6_flowinfo;
    std::memcpy(&host.sin6_addr, &record.sin6_addr, 16);
    host.sin6_scope_id = record.sin6_scope_id;
    return sizeof host;
}

// Whether the record names no address or no port: the wildcard address (or
// the unspecified IPv6 address) or port 0.
bool NamesNothing(const sockaddr_storage& address)
{
    static const unsigned char unspecified[16] = {};
    if (address.ss_family == host::Inet6) {
        const sockaddr_in6& six = reinterpret_cast<const sockaddr_in6&>(address);
        return six.sin6_port == 0 || std::memcmp(&six.sin6_addr, unspecified, 16) == 0;
    }
    const sockaddr_in& four = reinterpret_cast<const sockaddr_in&>(address);
    return four.sin_port == 0 || four.sin_addr.s_addr == 0;
}

int HostOption(int option)
{
    switch (option) {
    case winsock::SO_BROADCAST: return host::Broadcast;
    case winsock::SO_DONTROUTE: return host::DontRoute;
    default: return -1;
    }
}

// The host's level and option for the platform's IP-level option, and the
// value as the host takes it; false for an option the layer does not know.
bool HostIpOption(int level, int option, std::uint32_t value, int& host_level, int& host_option, ::ip_mreqn& request,
                  int& number, bool& as_request)
{
    std::uint32_t index_in_network_order = ntohl(value);
    as_request = false;
    number = static_cast<int>(value);
    host_level = level == winsock::IPPROTO_IP ? IPPROTO_IP : IPPROTO_IPV6;
    if (level == winsock::IPPROTO_IP) {
        switch (option) {
        case winsock::IP_TOS: host_option = host::Tos; return true;
        case winsock::IP_TTL: host_option = host::Ttl; return true;
        case winsock::IP_MULTICAST_TTL: host_option = host::MulticastTtl; return true;
        case winsock::IP_DONTFRAGMENT:
            host_option = IP_MTU_DISCOVER;
            number = value != 0 ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
            return true;
        case winsock::IP_UNICAST_IF: // network byte order on both
            host_option = host::UnicastInterface;
            return true;
        case winsock::IP_MULTICAST_IF: // an address, or an index as 0.0.0.N
            host_option = host::MulticastInterface;
            as_request = true;
            request = {};
            if (index_in_network_order < 0x01000000u)
                request.imr_ifindex = static_cast<int>(index_in_network_order);
            else
                request.imr_address.s_addr = value;
            return true;
        default: return false;
        }
    }
    if (level != winsock::IPPROTO_IPV6)
        return false;
    switch (option) {
    case winsock::IPV6_UNICAST_HOPS: host_option = host::UnicastHops; return true;
    case winsock::IPV6_MULTICAST_HOPS: host_option = host::MulticastHops; return true;
    case winsock::IPV6_MULTICAST_IF: host_option = host::MulticastInterface6; return true;
    case winsock::IPV6_DONTFRAG:
        host_option = host::DontFragment6;
        number = value != 0;
        return true;
    case winsock::IPV6_TCLASS: host_option = host::TrafficClass; return true;
    case winsock::IPV6_UNICAST_IF: // host byte order on the platform, network order on the host
        host_option = host::UnicastInterface6;
        number = static_cast<int>(htonl(value));
        return true;
    default: return false;
    }
}

} // namespace

const bool TypeOfServiceSettable = true;

const char* ExpiryReporter()
{
    return ExpiryReporterText[0] != '\0' ? ExpiryReporterText : nullptr;
}

int ReportedPathMtu()
{
    return ReportedMtu;
}

bool IcmpReport(int& type, int& code, const char*& reporter)
{
    type = ReportType;
    code = ReportCode;
    reporter = ReporterText[0] != '\0' ? ReporterText : nullptr;
    return ReportType >= 0;
}

int QuotedDatagram(const char** bytes)
{
    *bytes = QuotedBytes;
    return QuotedLength;
}

bool layer::FromHost(const sockaddr_storage& from, winsock::sockaddr* to, int* length)
{
    if (from.ss_family == host::Inet6) {
        if (*length < static_cast<int>(sizeof(winsock::sockaddr_in6)))
            return false;
        const sockaddr_in6& host = reinterpret_cast<const sockaddr_in6&>(from);
        winsock::sockaddr_in6 record = {};
        record.sin6_family = winsock::AF_INET6;
        record.sin6_port = host.sin6_port;
        record.sin6_flowinfo = host.sin6_flowinfo;
        std::memcpy(&record.sin6_addr, &host.sin6_addr, 16);
        record.sin6_scope_id = host.sin6_scope_id;
        std::memcpy(to, &record, sizeof record);
        *length = sizeof record;
        return true;
    }
    const sockaddr_in& host = reinterpret_cast<const sockaddr_in&>(from);
    winsock::sockaddr_in record = {};
    record.sin_family = static_cast<short>(host.sin_family == host::Inet ? winsock::AF_INET : host.sin_family);
    record.sin_port = host.sin_port;
    record.sin_addr.s_addr = host.sin_addr.s_addr;
    std::memcpy(to, &record, sizeof record);
    *length = sizeof record;
    return true;
}

namespace winsock {

int WSAStartup(unsigned short version, WSADATA* data)
{
    if (data == nullptr)
        return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = 0x0202;
    std::snprintf(data->szDescription, sizeof data->szDescription, "POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    return 0;
}

int WSAGetLastError()
{
    return LastError;
}

// The C library's forms of an IPv4 address, read here: one to four parts
// split by dots, each in decimal, octal (a leading 0) or hexadecimal (0x),
// the last filling the bytes that remain; after it the end, or a space and
// anything. In network order, or INADDR_NONE.
unsigned long inet_addr(const char* text)
{
    if (text == nullptr)
        return INADDR_NONE;
    unsigned char bytes[4] = {0, 0, 0, 0};
    int parts = 0; // those before the last
    unsigned long long value = 0;
    auto digit_of = [](char letter) {
        return letter >= '0' && letter <= '9'   ? static_cast<unsigned>(letter - '0')
               : letter >= 'a' && letter <= 'f' ? static_cast<unsigned>(letter - 'a' + 10)
               : letter >= 'A' && letter <= 'F' ? static_cast<unsigned>(letter - 'A' + 10)
                                                : 16u;
    };
    const char* at = text;
    for (;;) {
        if (*at < '0' || *at > '9')
            return INADDR_NONE;
        unsigned base = 10;
        if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && digit_of(at[2]) < 16)
            base = 16, at += 2;
        else if (at[0] == '0')
            base = 8;
        for (value = 0;; ++at) {
            unsigned digit = digit_of(*at);
            if (digit >= base)
                break;
            value = value * base + digit;
            if (value > 0xFFFFFFFF)
                return INADDR_NONE;
        }
        if (*at != '.')
            break;
        if (parts > 2 || value > 0xFF)
            return INADDR_NONE;
        bytes[parts++] = static_cast<unsigned char>(value);
        ++at;
    }
    static const unsigned long long Largest[4] = {0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF};
    bool space = *at == ' ' || (*at >= '\t' && *at <= '\r');
    if ((*at != '\0' && !space) || value > Largest[parts])
        return INADDR_NONE;
    for (int index = 0; index < 4; ++index)
        bytes[index] = static_cast<unsigned char>(bytes[index] | (value >> (8 * (3 - index)) & 0xFF));
    std::uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

char* inet_ntoa(in_addr address)
{
    static char text[16];
    WriteIpv4Text(reinterpret_cast<const unsigned char*>(&address.s_addr), text);
    return text;
}

u_short htons(u_short value)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    u_short network;
    std::memcpy(&network, bytes, 2);
    return network;
}

u_long htonl(u_long value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    u_long network;
    std::memcpy(&network, bytes, 4);
    return network;
}

u_short ntohs(u_short value)
{
    unsigned char bytes[2];
    std::memcpy(bytes, &value, 2);
    return static_cast<u_short>(bytes[0] << 8 | bytes[1]);
}

// The socket asks for ICMP errors, so that a datagram sent to a port where
// nothing listens fails the next receive instead of leaving it waiting forever.
// An IPv6 socket takes IPv6 alone, and an IPv4 socket sends without the
// don't-fragment bit, as the platform makes them by default.
SOCKET socket(int family, int type, int protocol)
{
    if (family != AF_INET && family != AF_INET6) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM) {
        Fail(10044); // WSAESOCKTNOSUPPORT
        return INVALID_SOCKET;
    }
    bool six = family == AF_INET6;
    int fd = ::socket(six ? host::Inet6 : host::Inet, host::Datagram | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    // A standard descriptor that was closed at start-up and could not be
    // held on the null device is free, and the socket would take it: the
    // prompt would then read the socket. Where no descriptor above them is
    // left, the host says the limit is not above them; the platform, that
    // there are too many sockets.
    if (fd <= STDERR_FILENO) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        if (moved < 0) {
            Fail(WSAEMFILE);
            return INVALID_SOCKET;
        }
        fd = moved;
    }
    int on = 1;
    int fragment = IP_PMTUDISC_DONT;
    if ((six && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) < 0) ||
        (!six && ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &fragment, sizeof fragment) < 0) ||
        ::setsockopt(fd, six ? IPPROTO_IPV6 : IPPROTO_IP, six ? IPV6_RECVERR : IP_RECVERR, &on, sizeof on) < 0) {
        FailFromErrno();
        ::close(fd);
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

// The platform takes SO_DONTROUTE and ignores it: it always routes. The host
// would honour it and reach no destination beyond a router, so the host is
// told the option is off, which still fails where the host refuses it. The
// IP-level options take the platform's values (see sockets.h).
int setsockopt(SOCKET s, int level, int option, const char* value, int length)
{
    if (level != SOL_SOCKET && level != IPPROTO_IP && level != IPPROTO_IPV6)
        return Fail(WSAEINVAL);
    if (value == nullptr || length < 4)
        return Fail(WSAEFAULT);
    std::uint32_t given;
    std::memcpy(&given, value, 4);
    int fd = static_cast<int>(s);
    if (level != SOL_SOCKET) {
        int host_level, host_option, number;
        ::ip_mreqn request;
        bool as_request;
        if (!HostIpOption(level, option, given, host_level, host_option, request, number, as_request))
            return Fail(WSAENOPROTOOPT);
        int result = as_request ? ::setsockopt(fd, host_level, host_option, &request, sizeof request)
                                : ::setsockopt(fd, host_level, host_option, &number, sizeof number);
        return result < 0 ? FailFromErrno() : 0;
    }
    int host_option = HostOption(option);
    if (host_option < 0)
        return Fail(WSAENOPROTOOPT);
    int flag = static_cast<int>(given);
    if (option == SO_DONTROUTE)
        flag = 0;
    if (::setsockopt(fd, host::SolSocket, host_option, &flag, sizeof flag) < 0)
        return FailFromErrno();
    return 0;
}

int bind(SOCKET s, const sockaddr* address, int length)
{
    sockaddr_storage local;
    socklen_t host_length = ToHost(address, length, local);
    if (host_length == 0)
        return Fail(WSAEFAULT);
    if (::bind(static_cast<int>(s), reinterpret_cast<const ::sockaddr*>(&local), host_length) < 0)
        return FailFromErrno();
    return 0;
}

// The host reports the wildcard address and port 0 for a socket that has no
// local address yet; the platform refuses the query for such a socket.
int getsockname(SOCKET s, sockaddr* address, int* length)
{
    if (address == nullptr || length == nullptr)
        return Fail(WSAEFAULT);
    if (s == KnownSocket)
        return FromHost(KnownLocal, address, length) ? 0 : Fail(WSAEFAULT);
    sockaddr_storage local = {};
    socklen_t local_length = sizeof local;
    if (::getsockname(static_cast<int>(s), reinterpret_cast<::sockaddr*>(&local), &local_length) < 0)
        return FailFromErrno();
    if (!FromHost(local, address, length))
        return Fail(WSAEFAULT);
    if (reinterpret_cast<const sockaddr_in&>(local).sin_port == 0) // at the same place in both families' records
        return Fail(WSAEINVAL);
    KnownSocket = s;
    KnownLocal = local;
    return 0;
}

// The host may fail a send with the ICMP error of an earlier datagram; the
// platform keeps that error for the receive, so the send is made again, a
// bounded number of times, after each drain of the reports. The platform
// refuses a send to port 0 or to the wildcard address itself, before any
// datagram could leave; the host would deliver the latter to this machine.
const int MaxSendAttempts = 4;

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int to_length)
{
    sockaddr_storage destination;
    socklen_t host_length = ToHost(to, to_length, destination);
    if (buffer == nullptr || length < 0 || host_length == 0)
        return Fail(WSAEFAULT);
    if (NamesNothing(destination))
        return Fail(WSAEADDRNOTAVAIL);
    int fd = static_cast<int>(s);
    const ::sockaddr* host_to = reinterpret_cast<const ::sockaddr*>(&destination);
    for (int attempt = 1;; ++attempt) {
        ssize_t sent = ::sendto(fd, buffer, static_cast<size_t>(length), flags, host_to, host_length);
        if (sent >= 0)
            return static_cast<int>(sent);
        int error = errno;
        bool local;
        ExpiryReporterText[0] = '\0';
        ReportedMtu = 0;
        if (attempt == MaxSendAttempts || !DrainIcmpErrors(fd, local) || local)
            return Fail(WinsockNumber(error)); // the host's own refusal is this send's failure
    }
}

// Fails the receive with the oldest error that waits, and tells the sender's
// record the destination of the datagram it concerns.
int FailWithPending(sockaddr* from, int* from_length)
{
    PendingError& error = Pending[PendingFirst];
    PendingFirst = (PendingFirst + 1) % PendingRoom;
    --PendingCount;
    KeepReport(error);
    if (from != nullptr && error.destination.ss_family != AF_UNSPEC)
        FromHost(error.destination, from, from_length);
    return Fail(ReceiveErrorNumber(error.host_errno));
}

// A datagram longer than the buffer fails the receive with WSAEMSGSIZE, after
// its first bytes are stored, where the host would cut it silently. An
// interrupt fails the receive with WSAEINTR, as the platform fails a blocking
// call that is cut short: whenever it comes, its handler has shut the
// socket's receive side, so the host's receive returns at once.
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* from_length)
{
    if (buffer == nullptr || length < 0 || (from != nullptr && (from_length == nullptr || *from_length < 16)))
        return Fail(WSAEFAULT);
    int fd = static_cast<int>(s);
    if (PendingCount > 0) // a report that a send drained fails this receive
        return FailWithPending(from, from_length);
    sockaddr_storage sender = {};
    iovec part = {buffer, static_cast<size_t>(length)};
    msghdr message = {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[256];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // A signal that the program does not catch never cuts a call short, but
    // a CPU emulator may let one do so; the receive then goes on.
    ssize_t received;
    do
        received = recvmsg(fd, &message, flags | MSG_TRUNC);
    while (received < 0 && errno == EINTR && !Interrupted());
    if (Interrupted())
        return Fail(WSAEINTR);
    if (received < 0) {
        int error = errno;
        bool local;
        ExpiryReporterText[0] = ReporterText[0] = '\0';
        ReportType = ReportCode = -1;
        ReportedMtu = 0;
        QuotedLength = -1;
        if (DrainIcmpErrors(fd, local) && PendingCount > 0)
            return FailWithPending(from, from_length);
        return Fail(ReceiveErrorNumber(error));
    }
    ReadAncillary(message);
    if (from != nullptr && !FromHost(sender, from, from_length))
        return Fail(WSAEFAULT);
    if (received > length)
        return Fail(WSAEMSGSIZE);
    return static_cast<int>(received);
}

int shutdown(SOCKET s, int how)
{
    int host_how = how == SD_BOTH ? SHUT_RDWR : how == 0 ? SHUT_RD : SHUT_WR;
    if (::shutdown(static_cast<int>(s), host_how) < 0)
        return FailFromErrno();
    return 0;
}

int closesocket(SOCKET s)
{
    if (s == KnownSocket)
        KnownSocket = INVALID_SOCKET;
    if (::close(static_cast<int>(s)) < 0)
        return FailFromErrno();
    return 0;
}

} // namespace winsock
