// memcached over UDP: the frame header (request ID, sequence 0, one
// datagram) and a text command; the reply's header and its text lines.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"
#include "../wire/text_lines.h"

namespace {

const int FrameSize = 8;

const char* Command = "version";
unsigned LastId = 0;

const char* Prepare(const char* argument)
{
    Command = argument;
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    int command = static_cast<int>(std::strlen(Command));
    if (FrameSize + command + 2 > room)
        return -1;
    if (!NewIdentifier(LastId))
        return NoRandomBytes;
    std::memset(datagram, 0, FrameSize);
    Write16(datagram, LastId);
    Write16(datagram + 4, 1); // one datagram
    std::memcpy(datagram + FrameSize, Command, static_cast<size_t>(command));
    std::memcpy(datagram + FrameSize + command, "\r\n", 2);
    int written = std::snprintf(line, RequestLineSize, "request ID 0x%04x, \"", LastId);
    written += WriteEscapedText(line + written, RequestLineSize - written, Command, command);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\"");
    return FrameSize + command + 2;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < FrameSize) {
        NotAReply(out, "the frame header needs %d bytes, %d came", FrameSize, length);
        return;
    }
    unsigned id = Read16(reply);
    StartReplyLine(out, id == LastId ? MatchThis : MatchOther);
    Item(out, "request_id", id, "request ID 0x%04llx, ");
    Item(out, "sequence", Read16(reply + 2), "sequence %lld");
    Item(out, "datagrams", Read16(reply + 4), Read16(reply + 4) == 1 ? " of %lld datagram\n" : " of %lld datagrams\n");
    TextLine line;
    OpenList(out, "lines");
    for (int at = FrameSize; NextLine(reply, length, at, line);)
        if (StartItem(out)) {
            ItemEscaped(out, nullptr, line.text, line.length);
            EndLine(out);
        }
    CloseList(out);
    EndItems(out, "lines");
}

} // namespace

extern const Service MemcachedService = {"memcached", "memcached", "a", 11211, "COMMAND", "version",
                                         "the text COMMAND (default version) in a UDP frame", Prepare, Build, Describe, FirstTwoBytes, nullptr, nullptr};
