// A probe of a service: its request built anew for each send, the line that
// says what was asked, and after each reply the lines that say what it means.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../services/services.h"
#include "../socket/address_text.h"
#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../report/report.h"
#include "exchange.h"
#include "messages.h"

namespace {

char RequestLine[RequestLineSize]; // what the last request asked
Description ReplyDescription;      // what the last reply means
AddressRecord Destination;         // where the requests go

// How the requests leave: the source that the routes choose (or --source)
// with the socket's port, once it has one; the time to live and type of
// service they are sent with.
const SentPath& Sent()
{
    static SentPath path;
    static bool found = false;
    static char source[Ipv6TextSize];
    if (found)
        return path;
    found = true;
    AddressRecord local;
    int length = RecordSize(Destination);
    if (SourceTowards(ClientSocket, reinterpret_cast<const sockaddr*>(&Destination), length,
                      reinterpret_cast<sockaddr*>(&local), &length)) {
        std::strcpy(source, AddressText(local));
        path.source = source;
        path.source_port = RecordPort(local);
        bool ipv6 = local.ipv4.sin_family == AF_INET6;
        path.source_size = ipv6 ? 16 : 4;
        std::memcpy(path.source_address,
                    ipv6 ? static_cast<const void*>(&local.ipv6.sin6_addr)
                         : static_cast<const void*>(&local.ipv4.sin_addr),
                    static_cast<size_t>(path.source_size));
    }
    path.ttl = Given.TimeToLive > 0 ? Given.TimeToLive : SendingTimeToLive(ClientSocket, Destination.ipv4.sin_family);
    path.tos = Given.TypeOfService >= 0 ? Given.TypeOfService : 0;
    return path;
}

} // namespace

int BuildProbeRequest(const AddressRecord& ServerAddress, int number, Request& request)
{
    static char address[Ipv6TextSize + 2];
    if (address[0] == '\0' || std::memcmp(&Destination, &ServerAddress, sizeof Destination) != 0) {
        Destination = ServerAddress;
        bool ipv6 = ServerAddress.ipv4.sin_family == AF_INET6;
        const char* text = AddressText(ServerAddress);
        size_t size = std::strlen(text); // an IPv6 address in brackets, as a URI or a HOST header takes it
        address[0] = '[';
        std::memcpy(address + (ipv6 ? 1 : 0), text, size);
        std::strcpy(address + size + (ipv6 ? 1 : 0), ipv6 ? "]" : "");
    }
    bool ipv6 = ServerAddress.ipv4.sin_family == AF_INET6;
    const void* bytes = ipv6 ? static_cast<const void*>(&ServerAddress.ipv6.sin6_addr)
                             : static_cast<const void*>(&ServerAddress.ipv4.sin_addr);
    const ProbeTarget target = {address,
                                RecordPort(ServerAddress),
                                Multicast(ServerAddress),
                                number,
                                Given.TypeOfService >= 0 ? Given.TypeOfService : 0,
                                Sent,
                                static_cast<const unsigned char*>(bytes),
                                ipv6 ? 16 : 4};
    int length = ProbeInUse->Build(reinterpret_cast<unsigned char*>(SendBuffer), SendBufferSize, RequestLine, target,
                                   request);
    if (length == NeedsArgument) {
        SayFailure(MsgProbeNeedsArgument, ProbeInUse->name, ProbeInUse->argument);
        Fail("probe", 0);
    }
    if (length < 0) { // the length was tried at the start, so only the random source can fail here
        SayFailure(MsgNoRandomBytes);
        Fail("random", 0);
    }
    return length;
}

void ShowProbeRequest()
{
    if (!Speaking())
        return;
    // The line is said at every send: its start is written once, the request copied after it.
    static char line[64 + RequestLineSize];
    static int start = -1;
    if (start < 0) {
        start = std::snprintf(line, 64, MsgRequestLineStart, ProbeInUse->title);
        start = start < 0 ? 0 : start > 63 ? 63 : start;
    }
    size_t length = std::strlen(RequestLine);
    std::memcpy(line + start, RequestLine, length);
    line[start + static_cast<int>(length)] = '\n';
    SayText(line, start + static_cast<int>(length) + 1);
}

const char* ProbeRequestLine()
{
    return RequestLine;
}

const Description* DescribeProbeReply(const char* reply, int count, int send)
{
    ReplyFacts facts = {ArrivalUnixMicroseconds(), Sent, SendRecordOf(send).request};
    ReplyDescription.json_asked = Given.JsonLines;
    DescribeDatagram(*ProbeInUse, reinterpret_cast<const unsigned char*>(reply), count, facts, ReplyDescription);
    SayText(ReplyDescription.text, ReplyDescription.length);
    return &ReplyDescription;
}

bool SendFollowUp(const AddressRecord& FromAddress)
{
    if (ReplyDescription.follow_up_length == 0)
        return false;
    AddressRecord to = FromAddress;
    if (ReplyDescription.follow_up_port != 0) { // the same host, another port of its (RPC's program after GETPORT)
        u_short port = htons(static_cast<u_short>(ReplyDescription.follow_up_port));
        if (to.ipv4.sin_family == AF_INET6)
            to.ipv6.sin6_port = port;
        else
            to.ipv4.sin_port = port;
    }
    int sent = sendto(ClientSocket, reinterpret_cast<const char*>(ReplyDescription.follow_up),
                      ReplyDescription.follow_up_length, 0, reinterpret_cast<const sockaddr*>(&to), RecordSize(to));
    int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (sent == SOCKET_ERROR)
        Say(MsgFollowUpFailed, ProbeInUse->title, ReplyDescription.follow_up_line, error);
    else
        Say(ReplyDescription.follow_up_answered ? MsgFollowUpAsked : MsgFollowUpSent, ProbeInUse->title,
            ReplyDescription.follow_up_line, AddressText(to), RecordPort(to));
    ReportFollowUp(ReplyDescription.follow_up_line, to, error);
    return sent != SOCKET_ERROR && ReplyDescription.follow_up_answered;
}

const Description* DescribeProbeSeries(int sent, int answered)
{
    ReplyDescription.json_asked = Given.JsonLines;
    DescribeSeries(*ProbeInUse, SeriesFacts{sent, answered}, ReplyDescription);
    return &ReplyDescription;
}
