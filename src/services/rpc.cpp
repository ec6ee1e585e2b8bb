// The portmapper: a version 2 DUMP call with AUTH_NULL; the reply's status
// and each registration, as rpcinfo lists them.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int CallSize = 40;
unsigned long LastXid = 0;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < CallSize)
        return -1;
    unsigned char xid[4];
    if (!RandomBytes(xid, 4))
        return NoRandomBytes;
    LastXid = Read32(xid);
    std::memset(datagram, 0, CallSize);
    Write32(datagram, LastXid);
    // a call (0), RPC version 2, program 100000 version 2, procedure 4; AUTH_NULL twice
    Write32(datagram + 8, 2);
    Write32(datagram + 12, 100000);
    Write32(datagram + 16, 2);
    Write32(datagram + 20, 4);
    std::snprintf(line, RequestLineSize, "XID 0x%08lx, portmapper version 2 DUMP", LastXid);
    return CallSize;
}

const char* ProgramName(unsigned long program)
{
    static const struct {
        unsigned long number;
        const char* name;
    } Programs[] = {{100000, "portmapper"}, {100003, "nfs"},     {100005, "mountd"}, {100021, "nlockmgr"},
                    {100024, "status"},     {100011, "rquotad"}, {100004, "ypserv"}, {100007, "ypbind"}};
    for (const auto& known : Programs)
        if (known.number == program)
            return known.name;
    return nullptr;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    static const char* const Accepted[] = {"SUCCESS",     "PROG_UNAVAIL", "PROG_MISMATCH",
                                           "PROC_UNAVAIL", "GARBAGE_ARGS", "SYSTEM_ERR"};
    static const char* const Denied[] = {"RPC_MISMATCH", "AUTH_ERROR"};
    if (length < 12) {
        NotAReply(out, "the header needs 12 bytes, %d came", length);
        return;
    }
    unsigned long xid = Read32(reply), type = Read32(reply + 4), status = Read32(reply + 8);
    if (type != 1) {
        NotAReply(out, "%s", type == 0 ? "it is a call" : "its message type is no reply's");
        return;
    }
    Match match = xid == LastXid ? MatchThis : MatchOther;
    if (status == 1) { // denied
        unsigned long why = length >= 16 ? Read32(reply + 12) : 99;
        StartReplyLine(out, match);
        Item(out, "xid", static_cast<long long>(xid), "XID 0x%08llx, ");
        ItemText(out, "reply", "denied");
        const char* reason = why < 2 ? Denied[why] : "(its reason cut short)";
        ItemText(out, "denied", reason, ", %s\n");
        Verdict(out, reason, true);
        return;
    }
    // Accepted: the verifier (a flavor and a body padded to four bytes), then the status.
    if (status != 0) {
        NotAReply(out, "its reply status is neither accepted nor denied");
        return;
    }
    long long verifier = length >= 20 ? static_cast<long long>(Read32(reply + 16)) : 0;
    long long end = 20 + (verifier + 3) / 4 * 4; // where the accepted status stands
    if (length < 20 || end + 4 > length) {
        NotAReply(out, "its verifier runs past the end");
        return;
    }
    int at = static_cast<int>(end);
    unsigned long accepted = Read32(reply + at);
    at += 4;
    StartReplyLine(out, match);
    Item(out, "xid", static_cast<long long>(xid), "XID 0x%08llx, ");
    ItemText(out, "reply", "accepted", "%s, ");
    static char status_text[32];
    if (accepted < sizeof Accepted / sizeof Accepted[0])
        std::snprintf(status_text, sizeof status_text, "%s", Accepted[accepted]);
    else
        std::snprintf(status_text, sizeof status_text, "status %lu", accepted);
    ItemText(out, "accept_status", status_text, "%s\n");
    Verdict(out, status_text, accepted != 0);
    if (accepted != 0)
        return;
    OpenList(out, "registrations");
    ItemsMark start = MarkItems(out);
    while (at + 4 <= length && Read32(reply + at) == 1) {
        if (at + 20 > length) {
            ForgetItems(out, start);
            CloseList(out);
            ItemFlag(out, "cut_short", true, "Korrapin: The registrations run past the end\n");
            return;
        }
        unsigned long program = Read32(reply + at + 4), version = Read32(reply + at + 8);
        unsigned long protocol = Read32(reply + at + 12), port = Read32(reply + at + 16);
        if (StartItem(out)) {
            OpenEntry(out);
            Item(out, "program", static_cast<long long>(program), "program %lld");
            Item(out, "version", static_cast<long long>(version), " version %lld ");
            if (protocol == 6 || protocol == 17)
                ItemText(out, "protocol", protocol == 6 ? "tcp" : "udp");
            else
                Item(out, "protocol_number", static_cast<long long>(protocol), "protocol %lld");
            Item(out, "port", static_cast<long long>(port), " port %lld");
            if (ProgramName(program) != nullptr)
                ItemText(out, "name", ProgramName(program), " (%s)");
            CloseEntry(out);
            EndLine(out);
        }
        at += 20;
    }
    CloseList(out);
    EndItems(out, "registrations");
}

int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    if (length < 4)
        return 0;
    std::memcpy(id, datagram, 4);
    return 4;
}

} // namespace

extern const Service RpcService = {"rpc", "RPC", "an", 111, nullptr, nullptr,
                                   "a portmapper DUMP call; every program registered, as rpcinfo -p lists them",
                                   NoArgument, Build, Describe, Identify, nullptr, nullptr};
