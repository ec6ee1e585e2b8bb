// DNS: a standard query with recursion desired, one question and an EDNS(0)
// record; the reply in dig's presentation form.
#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

DnsQuestion Question;   // from the argument
unsigned LastId = 0;    // the ID of the last query built

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, true, 1, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (!NewIdentifier(LastId))
        return NoRandomBytes;
    FormatQueryLine(line, LastId, Question, "");
    return WriteDnsQuery(datagram, room, LastId, 0x0100, Question, Question.dns_class, true);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    DescribeDnsReply(reply, length, LastId, UnicastDns, out);
}

} // namespace

extern const Service DnsService = {"dns", "DNS", "a", 53, "NAME[/TYPE[/CLASS]]", "./NS/IN",
                                   "a query for NAME (default ./NS/IN), recursion desired, with EDNS(0)",
                                   Prepare, Build, Describe, FirstTwoBytes, nullptr, nullptr};
