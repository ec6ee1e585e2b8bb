// mDNS: the DNS query without recursion and without EDNS, asking for a
// unicast response; from a port other than 5353 a responder answers it by
// unicast to that port (a legacy unicast query).
#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const unsigned UnicastResponse = 0x8000; // the top bit of the question's class

DnsQuestion Question;
unsigned LastId = 0;

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, false, 12, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (!NewIdentifier(LastId))
        return NoRandomBytes;
    FormatQueryLine(line, LastId, Question, ", unicast response");
    return WriteDnsQuery(datagram, room, LastId, 0, Question, UnicastResponse | 1, false);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    DescribeDnsReply(reply, length, LastId, MulticastDns, out);
}

} // namespace

extern const Service MdnsService = {"mdns", "mDNS", "an", 5353, "NAME[/TYPE]", "_services._dns-sd._udp.local/PTR",
                                    "a query for NAME (default _services._dns-sd._udp.local/PTR), unicast response",
                                    Prepare, Build, Describe, FirstTwoBytes, nullptr, nullptr};
