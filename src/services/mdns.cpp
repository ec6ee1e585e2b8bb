// mDNS: the DNS query without recursion and without EDNS, asking for a
// unicast response; from a port other than 5353 a responder answers it by
// unicast to that port (a legacy unicast query).
#include <cstdio>

#include "../socket/random.h"
#include "dns_message.h"
#include "lines.h"
#include "services.h"

namespace {

const unsigned UnicastResponse = 0x8000; // the top bit of the question's class

DnsQuestion Question;
unsigned LastId = 0;

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, false, 12, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&)
{
    unsigned char id[2];
    if (!RandomBytes(id, 2))
        return NoRandomBytes;
    LastId = static_cast<unsigned>(id[0] << 8 | id[1]);
    char name[DnsNameTextSize], type[16];
    FormatDnsName(Question.name, Question.name_length, name);
    FormatDnsType(Question.type, type);
    std::snprintf(line, RequestLineSize, "ID 0x%04x, %s %s, unicast response", LastId, name, type);
    return WriteDnsQuery(datagram, room, LastId, 0, Question, UnicastResponse | 1, false);
}

void Describe(const unsigned char* reply, int length, const ReplyFacts&, Description& out)
{
    DescribeDnsReply(reply, length, LastId, true, out);
}

} // namespace

extern const Service MdnsService = {"mdns", "mDNS", "an", 5353, "NAME[/TYPE]", "_services._dns-sd._udp.local/PTR",
                                    "a query for NAME (default _services._dns-sd._udp.local/PTR), unicast response",
                                    Prepare, Build, Describe, FirstTwoBytes};
