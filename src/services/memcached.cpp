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

// What a reply is read against: the request's ID.
struct MemcachedState {
    unsigned id;
};

const char* Prepare(const char* argument)
{
    Command = argument;
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    int command = static_cast<int>(std::strlen(Command));
    if (FrameSize + command + 2 > room)
        return -1;
    unsigned id = 0;
    if (!NewIdentifier(id))
        return NoRandomBytes;
    RequestState<MemcachedState>(request).id = id;
    std::memset(datagram, 0, FrameSize);
    Write16(datagram, id);
    Write16(datagram + 4, 1); // one datagram
    std::memcpy(datagram + FrameSize, Command, static_cast<size_t>(command));
    std::memcpy(datagram + FrameSize + command, "\r\n", 2);
    int written = std::snprintf(line, RequestLineSize, "request ID 0x%04x, \"", id);
    written += WriteEscapedText(line + written, RequestLineSize - written, Command, command);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\"");
    return FrameSize + command + 2;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (!bytes.Holds(FrameSize)) {
        NotAReply(out, "the frame header needs %d bytes, %d came", FrameSize, bytes.Left());
        return;
    }
    unsigned id = bytes.U16(), sequence = bytes.U16(), datagrams = bytes.U16();
    bytes.Skip(2); // reserved
    StartReplyLine(out, id == RequestState<MemcachedState>(facts.request).id ? MatchThis : MatchOther);
    Item(out, "request_id", id, "request ID 0x%04llx, ");
    Item(out, "sequence", sequence, "sequence %lld");
    Item(out, "datagrams", datagrams, datagrams == 1 ? " of %lld datagram\n" : " of %lld datagrams\n");
    PutTextLines(bytes, out);
}

} // namespace

void PutTextLines(Reader& text, Description& out)
{
    OpenList(out, "lines");
    for (Reader line = text; NextLine(text, line);)
        if (StartItem(out)) {
            TextBytes bytes = BytesOf(line);
            ItemEscaped(out, nullptr, bytes.text, bytes.length);
            EndLine(out);
        }
    CloseList(out);
    EndItems(out, "lines");
}

extern const Service MemcachedService = {"memcached",
                                         "memcached",
                                         "a",
                                         11211,
                                         "COMMAND",
                                         "version",
                                         "the text COMMAND (default version) in a UDP frame",
                                         Prepare,
                                         Build,
                                         Describe,
                                         FirstTwoBytes,
                                         nullptr,
                                         nullptr,
                                         {{"lines"}}};
