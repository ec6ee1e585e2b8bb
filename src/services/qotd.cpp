// Quote of the day: an empty datagram, answered with a short text, shown
// line by line as it came.
#include <cstdio>

#include "../items/lines.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

int Build(unsigned char*, int, char* line, const ProbeTarget&, Request&)
{
    std::snprintf(line, RequestLineSize, "an empty datagram");
    return 0;
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (reply.Size() == 0) {
        NotAReply(out, "it holds no quote");
        return;
    }
    StartReplyLine(out, MatchNone);
    Item(out, "bytes", reply.Size(), reply.Size() == 1 ? "%lld byte\n" : "%lld bytes\n");
    PutTextLines(reply, out);
}

} // namespace

extern const Service QotdService = {
    "qotd",     "QOTD", "a",      17,      nullptr, nullptr, "an empty datagram; the quote of the day, line by line",
    NoArgument, Build,  Describe, nullptr, nullptr, nullptr, {{"lines"}}};
