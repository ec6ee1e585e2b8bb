// DNS: a standard query with recursion desired, one question and an EDNS(0)
// record; the reply in dig's presentation form.
#include <cstdio>

#include "../socket/random.h"
#include "dns_message.h"
#include "lines.h"
#include "services.h"

namespace {

DnsQuestion Question;   // from the argument
unsigned LastId = 0;    // the ID of the last query built

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, true, 1, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&)
{
    unsigned char id[2];
    if (!RandomBytes(id, 2))
        return NoRandomBytes;
    LastId = static_cast<unsigned>(id[0] << 8 | id[1]);
    char name[DnsNameTextSize], dns_class[16], type[16];
    FormatDnsName(Question.name, Question.name_length, name);
    FormatDnsClass(Question.dns_class, dns_class);
    FormatDnsType(Question.type, type);
    std::snprintf(line, RequestLineSize, "ID 0x%04x, %s %s%s%s", LastId, name, Question.dns_class == 1 ? "" : dns_class,
                  Question.dns_class == 1 ? "" : " ", type);
    return WriteDnsQuery(datagram, room, LastId, 0x0100, Question, Question.dns_class, true);
}

void Describe(const unsigned char* reply, int length, const ReplyFacts&, Description& out)
{
    DescribeDnsReply(reply, length, LastId, false, out);
}

} // namespace

extern const Service DnsService = {"dns", "DNS", "a", 53, "NAME[/TYPE[/CLASS]]", "./NS/IN",
                                   "a query for NAME (default ./NS/IN), recursion desired, with EDNS(0)",
                                   Prepare, Build, Describe, FirstTwoBytes};
