// The portmapper: a version 2 DUMP call with AUTH_NULL; the reply's status
// and each registration, as rpcinfo lists them.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int CallSize = 40;

// What a request's record keeps: the XID that its reply carries.
struct RpcState {
    bool built;
    unsigned long xid;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < CallSize)
        return -1;
    unsigned char random[4];
    if (!RandomBytes(random, 4))
        return NoRandomBytes;
    WireBytes bytes = WireBytesOf(random, 4);
    unsigned long xid = Reader(bytes).U32();
    RequestState<RpcState>(request) = RpcState{true, xid};
    std::memset(datagram, 0, CallSize);
    Write32(datagram, xid);
    // a call (0), RPC version 2, program 100000 version 2, procedure 4; AUTH_NULL twice
    Write32(datagram + 8, 2);
    Write32(datagram + 12, 100000);
    Write32(datagram + 16, 2);
    Write32(datagram + 20, 4);
    std::snprintf(line, RequestLineSize, "XID 0x%08lx, portmapper version 2 DUMP", xid);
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

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    static const char* const Accepted[] = {"SUCCESS",     "PROG_UNAVAIL", "PROG_MISMATCH",
                                           "PROC_UNAVAIL", "GARBAGE_ARGS", "SYSTEM_ERR"};
    static const char* const Denied[] = {"RPC_MISMATCH", "AUTH_ERROR"};
    if (bytes.Size() < 12) {
        NotAReply(out, "the header needs 12 bytes, %d came", bytes.Size());
        return;
    }
    unsigned long xid = bytes.U32();
    unsigned long type = bytes.U32();
    unsigned long status = bytes.U32();
    if (type != 1) {
        NotAReply(out, "%s", type == 0 ? "it is a call" : "its message type is no reply's");
        return;
    }
    const RpcState& sent = RequestState<RpcState>(facts.request);
    Match match = sent.built && xid == sent.xid ? MatchThis : MatchOther;
    if (status == 1) { // denied; a reply that stops before its reason still says it is denied
        unsigned long why = bytes.Holds(4) ? bytes.U32() : 99;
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
    long long padded = -1; // the verifier's body and its padding
    if (bytes.Holds(8)) {
        bytes.Skip(4); // the flavor
        padded = (static_cast<long long>(bytes.U32()) + 3) / 4 * 4;
    }
    if (padded < 0 || padded + 4 > bytes.Left()) {
        NotAReply(out, "its verifier runs past the end");
        return;
    }
    bytes.Skip(static_cast<int>(padded));
    unsigned long accepted = bytes.U32();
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
    // The list of registrations: each after a word 1, the list's end a word 0.
    // A list that the datagram stops inside is cut short: none of it is
    // shown as if it were whole.
    OpenList(out, "registrations");
    for (;;) {
        unsigned long more = bytes.U32();
        if (more != 1 || bytes.Cut())
            break;
        unsigned long program = bytes.U32();
        unsigned long version = bytes.U32();
        unsigned long protocol = bytes.U32();
        unsigned long port = bytes.U32();
        if (bytes.Cut())
            break;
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
    }
    CloseList(out);
    EndItems(out, "registrations");
}

int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 0, 4, id);
}

} // namespace

extern const Service RpcService = {"rpc", "RPC", "an", 111, nullptr, nullptr,
                                   "a portmapper DUMP call; every program registered, as rpcinfo -p lists them",
                                   NoArgument, Build, Describe, Identify, nullptr, nullptr,
                                   {{"reply", "registrations"}}};
