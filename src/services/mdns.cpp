// mDNS: the DNS query without recursion and without EDNS, asking for a
// unicast response; from a port other than 5353 a responder answers it by
// unicast to that port (a legacy unicast query).
#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const unsigned UnicastResponse = 0x8000; // the top bit of the question's class

// What a reply is compared with: the query's ID.
struct Query {
    unsigned id;
};

DnsQuestion Question;

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, false, 12, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned id = 0;
    if (!NewIdentifier(id))
        return NoRandomBytes;
    RequestState<Query>(request).id = id;
    FormatQueryLine(line, id, Question, ", unicast response");
    return WriteDnsQuery(datagram, room, id, 0, Question, UnicastResponse | 1, false);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    DescribeDnsReply(bytes, RequestState<Query>(facts.request).id, MulticastDns, out);
}

} // namespace

extern const Service MdnsService = {"mdns",
                                    "mDNS",
                                    "an",
                                    5353,
                                    "NAME[/TYPE]",
                                    "_services._dns-sd._udp.local/PTR",
                                    "a query for NAME (default _services._dns-sd._udp.local/PTR), unicast response",
                                    Prepare,
                                    Build,
                                    Describe,
                                    FirstTwoBytes,
                                    nullptr,
                                    nullptr,
                                    {{"rcode", "answer_count", "data"}}};
