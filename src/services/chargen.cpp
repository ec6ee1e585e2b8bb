// The character generator: an empty datagram, answered with characters of
// no meaning. Its usual text is the rotating pattern: lines of 72 printable
// characters, each taken from the ring of them one place later than the
// line before.
#include <cstdio>

#include "../items/lines.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

const int PatternLine = 72;

int Build(unsigned char*, int, char* line, const ProbeTarget&, Request&)
{
    std::snprintf(line, RequestLineSize, "an empty datagram");
    return 0;
}

// Whether the character follows this one in a ring of printable
// characters. The ring's ends differ between servers: RFC 864's holds the
// 95 from the blank to the tilde, xinetd's the ones from '!' to '}'.
bool Follows(unsigned before, unsigned after)
{
    if (after == before + 1)
        return after > ' ' && after <= '~';
    return (before == '}' || before == '~') && (after == ' ' || after == '!');
}

// Where the text first leaves the pattern (its offset), or -1 where it keeps to it:
// whole lines of 72 characters, each starting one place after the one before,
// and the last one perhaps cut short.
int LeavesPattern(const Reader& reply)
{
    Reader text = reply.At(0), line = text;
    unsigned previous = 0;
    for (bool first = true;; first = false) {
        int start = text.Offset();
        if (!NextLine(text, line))
            return -1;
        bool last = text.AtEnd();
        if (line.Size() == 0 || line.Size() > PatternLine || (!last && line.Size() != PatternLine))
            return start + (line.Size() < PatternLine ? line.Size() : PatternLine);
        if (!first && !Follows(previous, line.Peek(0)))
            return start;
        for (int at = 1; at < line.Size(); ++at)
            if (!Follows(line.Peek(at - 1), line.Peek(at)))
                return start + at;
        previous = line.Peek(0);
    }
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (reply.Size() == 0) {
        NotAReply(out, "it holds no characters");
        return;
    }
    int lines = 0;
    Reader text = reply.At(0), line = text;
    while (NextLine(text, line))
        ++lines;
    int leaves = LeavesPattern(reply);
    StartReplyLine(out, MatchNone);
    Item(out, "bytes", reply.Size(), reply.Size() == 1 ? "%lld byte" : "%lld bytes");
    Item(out, "lines", lines, lines == 1 ? ", %lld line" : ", %lld lines");
    ItemFlag(out, "rotating_pattern", leaves < 0, ", the character generator's rotating pattern");
    if (leaves >= 0)
        Item(out, "leaves_pattern_at", leaves, ", not the rotating pattern from byte %lld");
    EndLine(out);
}

} // namespace

extern const Service ChargenService = {"chargen",
                                       "Chargen",
                                       "a",
                                       19,
                                       nullptr,
                                       nullptr,
                                       "an empty datagram; the characters' count and whether they are the pattern",
                                       NoArgument,
                                       Build,
                                       Describe,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       {{"bytes", "rotating_pattern"}}};
