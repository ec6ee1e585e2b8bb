// XDMCP: a Query with no authentication names, which a display manager open
// to the network answers with Willing (its authentication name, host name
// and status) and one closed to this host with Unwilling (its host name and
// status). The protocol carries no identifier.
#include <cstdio>

#include "../items/lines.h"
#include "services.h"

namespace {

const unsigned Version = 1, Query = 2, Willing = 5, Unwilling = 6;
const int HeaderSize = 6;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < HeaderSize + 1)
        return -1;
    Write16(datagram, Version);
    Write16(datagram + 2, Query);
    Write16(datagram + 4, 1); // the message's length: the count of authentication names ...
    datagram[6] = 0;          // ... which is none
    std::snprintf(line, RequestLineSize, "version 1, Query, no authentication names");
    return HeaderSize + 1;
}

const char* OpcodeName(unsigned opcode)
{
    static const NumberName Names[] = {
        {1, "BroadcastQuery"}, {2, "Query"},   {3, "IndirectQuery"}, {4, "ForwardQuery"}, {5, "Willing"},
        {6, "Unwilling"},      {7, "Request"}, {8, "Accept"},        {9, "Decline"},      {10, "Manage"},
        {11, "Refuse"},        {12, "Failed"}, {13, "KeepAlive"},    {14, "Alive"}};
    return NameOf(Names, opcode);
}

// An ARRAY8 (a 16-bit length and its bytes) as a quoted item.
void PutArray(Reader& message, const char* key, const char* before, Description& out)
{
    int length = static_cast<int>(message.U16());
    const unsigned char* bytes = message.Take(length);
    if (bytes != nullptr)
        ItemQuoted(out, key, bytes, length, before);
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (!reply.Holds(HeaderSize)) {
        NotAReply(out, "the header needs 6 bytes, %d came", reply.Size());
        return;
    }
    unsigned version = reply.U16(), opcode = reply.U16(), length = reply.U16();
    Reader message = reply.Part(static_cast<int>(length)); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (version != Version) {
        NotAReply(out, "its version is %u, not 1", version);
        return;
    }
    if (opcode != Willing && opcode != Unwilling) {
        const char* name = OpcodeName(opcode);
        if (name != nullptr)
            NotAReply(out, "it is a%s %s", name[0] == 'A' || name[0] == 'I' ? "n" : "", name);
        else
            NotAReply(out, "its opcode %u is neither Willing nor Unwilling", opcode);
        return;
    }
    if (!reply.AtEnd()) {
        NotAReply(out, "its length is %u, but %d bytes follow its header", length, reply.Size() - HeaderSize);
        return;
    }
    // The ARRAY8s, read once to see that they fill the length: one past it is cut short.
    Reader check = message;
    for (int field = opcode == Willing ? 3 : 2; field > 0; --field)
        check.Skip(static_cast<int>(check.U16()));
    if (reply.Cut())
        return;
    if (!check.AtEnd()) {
        NotAReply(out, "its length is %u, its fields fill %d", length, check.Offset());
        return;
    }
    StartReplyLine(out, MatchNone);
    const char* name = opcode == Willing ? "Willing" : "Unwilling";
    ItemText(out, "opcode", name, "%s");
    Verdict(out, name, opcode == Unwilling);
    if (opcode == Willing)
        PutArray(message, "authentication_name", ", authentication name ", out);
    PutArray(message, "host_name", ", host name ", out);
    PutArray(message, "status", ", status ", out);
    EndLine(out);
}

} // namespace

extern const Service XdmcpService = {"xdmcp",
                                     "XDMCP",
                                     "an",
                                     177,
                                     nullptr,
                                     nullptr,
                                     "a Query: whether the display manager is willing, its host name and status",
                                     NoArgument,
                                     Build,
                                     Describe,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     {{"host_name", "status"}}};
