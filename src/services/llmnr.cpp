// LLMNR: a DNS query as a link asks without a name server, neither
// recursive nor with EDNS. To a host without a name it asks the name of the
// host's own address (its PTR); a group is asked for a name only. The reply
// is read as DNS's, with LLMNR's own flags.
#include <cstdio>
#include <cstring>

#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

// What a reply is compared with: the query's ID.
struct Query {
    unsigned id;
};

DnsQuestion Question;
bool Reverse = false;    // no name given: the PTR of the destination's address
unsigned char Asked[16]; // ... the address whose name the question holds
int AskedSize = 0;

const char* Prepare(const char* argument)
{
    Reverse = argument == nullptr;
    AskedSize = 0;
    return ReadQuestionText(Reverse ? "." : argument, false, 1, Question);
}

// The question for the address's name: "4.3.2.1.in-addr.arpa." or the
// nibbles of ip6.arpa.
void AskNameOf(const unsigned char* bytes, int size)
{
    char text[80];
    int at = 0;
    static const char Hex[] = "0123456789abcdef";
    for (int index = size - 1; index >= 0; --index) {
        if (size == 4) {
            at += std::snprintf(text + at, sizeof text - at, "%u.", bytes[index]);
        } else {
            text[at++] = Hex[bytes[index] & 0xF], text[at++] = '.';
            text[at++] = Hex[bytes[index] >> 4], text[at++] = '.';
        }
    }
    std::snprintf(text + at, sizeof text - at, "%s/PTR", size == 4 ? "in-addr.arpa" : "ip6.arpa");
    ReadQuestionText(text, false, 12, Question);
    std::memcpy(Asked, bytes, static_cast<size_t>(size));
    AskedSize = size;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (Reverse && target.multicast)
        return NeedsArgument;
    if (Reverse && target.size > 0 && (AskedSize != target.size || std::memcmp(Asked, target.bytes, target.size) != 0))
        AskNameOf(target.bytes, target.size);
    unsigned id = 0;
    if (!NewIdentifier(id))
        return NoRandomBytes;
    RequestState<Query>(request).id = id;
    FormatQueryLine(line, id, Question, "");
    // A trial at the start asks for the longest name it may come to.
    if (Reverse && target.size == 0) {
        static const unsigned char Longest[16] = {};
        AskNameOf(Longest, 16);
        AskedSize = 0;
    }
    return WriteDnsQuery(datagram, room, id, 0, Question, 1, false);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    DescribeDnsReply(bytes, RequestState<Query>(facts.request).id, LinkLocalDns, out);
}

} // namespace

extern const Service LlmnrService = {"llmnr",
                                     "LLMNR",
                                     "an",
                                     5355,
                                     "NAME[/TYPE]",
                                     nullptr,
                                     "a query for NAME (default: a host's own name, by its address's PTR)",
                                     Prepare,
                                     Build,
                                     Describe,
                                     FirstTwoBytes,
                                     nullptr,
                                     nullptr,
                                     {{"rcode", "answer_count", "data"}}};
