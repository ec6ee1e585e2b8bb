// The time service: an empty datagram, answered with the seconds since
// 1900 in four bytes.
#include <cstdio>

#include "../socket/clock.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/timestamps.h"

namespace {

int Build(unsigned char*, int, char* line, const ProbeTarget&, Request&)
{
    std::snprintf(line, RequestLineSize, "an empty datagram");
    return 0;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (bytes.Size() != 4) {
        NotAReply(out, "it needs 4 bytes, %d came", bytes.Size());
        return;
    }
    long long time = NtpToUnix(bytes.U32(), 0, facts.arrival);
    char text[UtcTextSize];
    FormatUtc(time, false, text);
    long long difference = time / 1000000 - facts.arrival / 1000000;
    StartReplyLine(out, MatchNone);
    ItemText(out, "time", text);
    Item(out, "difference_s", difference, ", %+lld s from the local clock\n");
}

} // namespace

extern const Service TimeService = {"time",
                                    "Time",
                                    "a",
                                    37,
                                    nullptr,
                                    nullptr,
                                    "an empty datagram; the server's time and its difference from ours",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    {{"time", "difference_s"}}};
