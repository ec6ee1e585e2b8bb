// The portmapper and the programs it knows: a version 2 DUMP call with
// AUTH_NULL, the reply's status and each registration, as rpcinfo lists
// them; or with PROGRAM a NULL call (procedure 0) to the program, whose port
// is first asked of the portmapper (GETPORT) where it has no port of its own,
// the NULL call then sent to that port as a follow-up, as rpcinfo -u does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int CallSize = 40; // a call's header and two AUTH_NULLs
const int GetPortSize = CallSize + 16;
const unsigned long Portmapper = 100000, Nfs = 100003;
const int PortmapperPort = 111, NfsPort = 2049;

// The programs known by name, with the version a NULL call asks of each by default.
const struct KnownProgram {
    unsigned long number;
    const char* name;  // as rpcinfo lists it
    const char* alias; // as the argument may name it too, or nullptr
    unsigned long version;
} Programs[] = {{Portmapper, "portmapper", "rpcbind", 2}, {Nfs, "nfs", nullptr, 3},
                {100005, "mountd", "mount", 3},           {100021, "nlockmgr", nullptr, 4},
                {100024, "status", nullptr, 1},           {100011, "rquotad", nullptr, 1},
                {100004, "ypserv", nullptr, 1},           {100007, "ypbind", nullptr, 1}};

// What the argument asked: nothing (the DUMP), or a NULL call to the program and version.
struct Asked {
    bool null_call;
    unsigned long program, version;
};
Asked Wanted = {false, 0, 0};

// What a request's record keeps: what was sent and the XIDs that the replies
// carry: the DUMP's, GETPORT's, or the NULL call's, sent at once or as the
// GETPORT's follow-up.
struct RpcState {
    bool built;
    bool null_call;         // a NULL call was asked, at once or after GETPORT
    bool getport;           // the request is GETPORT, the NULL call its follow-up
    unsigned long xid;      // the request's
    unsigned long null_xid; // the NULL call's (the request's own where it is one)
    unsigned long program, version;
};

const char* Prepare(const char* argument)
{
    Wanted = Asked{false, 0, 0};
    ArgumentPort = 0;
    if (argument == nullptr || *argument == '\0')
        return nullptr;
    const char* slash = std::strchr(argument, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - argument) : std::strlen(argument);
    unsigned long program = 0, version = 1;
    bool found = false;
    for (const KnownProgram& known : Programs)
        if ((std::strlen(known.name) == length && std::strncmp(argument, known.name, length) == 0) ||
            (known.alias != nullptr && std::strlen(known.alias) == length &&
             std::strncmp(argument, known.alias, length) == 0)) {
            program = known.number, version = known.version, found = true;
            break;
        }
    if (!found) {
        char* end = nullptr;
        if (length == 0 || length > 10 || argument[0] < '0' || argument[0] > '9')
            return "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, "
                   "portmapper, rquotad, ypserv, ypbind)";
        // Read wider than 32 bits, so that a number past them is refused on
        // every build (Windows's long has 32).
        unsigned long long number = std::strtoull(argument, &end, 10);
        program = static_cast<unsigned long>(number);
        if (end != argument + length || number > 0xFFFFFFFFull)
            return "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, "
                   "portmapper, rquotad, ypserv, ypbind)";
    }
    if (slash != nullptr) {
        char* end = nullptr;
        if (slash[1] < '0' || slash[1] > '9' || std::strlen(slash + 1) > 10)
            return "has an RPC version that is no number";
        unsigned long long number = std::strtoull(slash + 1, &end, 10);
        version = static_cast<unsigned long>(number);
        if (*end != '\0' || number > 0xFFFFFFFFull)
            return "has an RPC version that is no number";
    }
    Wanted = Asked{true, program, version};
    ArgumentPort = program == Nfs ? NfsPort : 0;
    return nullptr;
}

// A call's header with AUTH_NULL as credential and verifier: 40 bytes.
void WriteCall(unsigned char* datagram, unsigned long xid, unsigned long program, unsigned long version,
               unsigned long procedure)
{
    std::memset(datagram, 0, CallSize);
    Write32(datagram, xid); // a call (0), RPC version 2
    Write32(datagram + 8, 2);
    Write32(datagram + 12, program);
    Write32(datagram + 16, version);
    Write32(datagram + 20, procedure);
}

const char* ProgramName(unsigned long program);

// The program's number and, where it is known, its name: "100024 (status)".
void PutProgramLine(char* line, unsigned long program, unsigned long version)
{
    const char* name = ProgramName(program);
    int length = static_cast<int>(std::strlen(line));
    std::snprintf(line + length, static_cast<size_t>(RequestLineSize - length), "program %lu%s%s%s version %lu",
                  program, name != nullptr ? " (" : "", name != nullptr ? name : "", name != nullptr ? ")" : "",
                  version);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (room < GetPortSize)
        return -1;
    unsigned char random[8];
    if (!RandomBytes(random, 8))
        return NoRandomBytes;
    WireBytes bytes = WireBytesOf(random, 8);
    Reader numbers(bytes);
    unsigned long xid = numbers.U32();
    unsigned long null_xid = numbers.U32();
    if (!Wanted.null_call) {
        RequestState<RpcState>(request) = RpcState{true, false, false, xid, 0, Portmapper, 2};
        WriteCall(datagram, xid, Portmapper, 2, 4);
        std::snprintf(line, RequestLineSize, "XID 0x%08lx, portmapper version 2 DUMP", xid);
        return CallSize;
    }
    // The portmapper is asked for the program's port unless the program has a
    // port of its own (NFS, the portmapper) or -p chose one.
    bool getport = Wanted.program != Portmapper && Wanted.program != Nfs && target.port == PortmapperPort;
    if (!getport) {
        RequestState<RpcState>(request) = RpcState{true, true, false, xid, xid, Wanted.program, Wanted.version};
        WriteCall(datagram, xid, Wanted.program, Wanted.version, 0);
        std::snprintf(line, RequestLineSize, "XID 0x%08lx, NULL call to ", xid);
        PutProgramLine(line, Wanted.program, Wanted.version);
        return CallSize;
    }
    RequestState<RpcState>(request) = RpcState{true, true, true, xid, null_xid, Wanted.program, Wanted.version};
    WriteCall(datagram, xid, Portmapper, 2, 3);
    Write32(datagram + CallSize, Wanted.program);
    Write32(datagram + CallSize + 4, Wanted.version);
    Write32(datagram + CallSize + 8, 17); // UDP; the port's word is 0
    Write32(datagram + CallSize + 12, 0);
    std::snprintf(line, RequestLineSize, "XID 0x%08lx, portmapper version 2 GETPORT of ", xid);
    PutProgramLine(line, Wanted.program, Wanted.version);
    std::strncat(line, " udp", static_cast<size_t>(RequestLineSize) - std::strlen(line) - 1);
    return GetPortSize;
}

const char* ProgramName(unsigned long program)
{
    for (const KnownProgram& known : Programs)
        if (known.number == program)
            return known.name;
    return nullptr;
}

// "program 100024 (status) version 1" as items.
void PutProgram(unsigned long program, unsigned long version, Description& out)
{
    Item(out, "program", static_cast<long long>(program), "program %lld");
    if (ProgramName(program) != nullptr)
        ItemText(out, "name", ProgramName(program), " (%s)");
    Item(out, "version", static_cast<long long>(version), " version %lld");
}

// The result of GETPORT: the program's port, and the NULL call to it as the
// follow-up; or that it is not registered, the service's failure.
void DescribePort(Reader& bytes, const RpcState& sent, Description& out)
{
    unsigned long port = bytes.U32();
    if (bytes.Cut())
        return;
    Append(out, "Korrapin: GETPORT: ");
    PutProgram(sent.program, sent.version, out);
    if (port == 0 || port > 65535) {
        ItemFlag(out, "registered", false, "");
        Append(out, " udp is not registered\n");
        Verdict(out, "not registered", true);
        return;
    }
    Item(out, "port", static_cast<long long>(port), " udp port %lld\n");
    WriteCall(out.follow_up, sent.null_xid, sent.program, sent.version, 0);
    out.follow_up_length = CallSize;
    out.follow_up_port = static_cast<int>(port);
    out.follow_up_answered = true;
    static char what[96];
    std::snprintf(what, sizeof what, "NULL call (XID 0x%08lx) to program %lu version %lu", sent.null_xid, sent.program,
                  sent.version);
    out.follow_up_line = what;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    static const char* const Accepted[] = {"SUCCESS",      "PROG_UNAVAIL", "PROG_MISMATCH",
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
    if (sent.built && sent.getport && xid == sent.null_xid)
        match = MatchThis;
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
    // A PROG_MISMATCH carries the versions that the program speaks.
    unsigned long low = 0, high = 0;
    if (accepted == 2) {
        low = bytes.U32();
        high = bytes.U32();
        if (bytes.Cut())
            return;
    }
    bool null_reply = sent.built && sent.null_call && xid == sent.null_xid;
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
    if (accepted == 2) {
        Item(out, "low_version", static_cast<long long>(low), "Korrapin: Program/version mismatch; low version = %lld");
        Item(out, "high_version", static_cast<long long>(high), ", high version = %lld\n");
    }
    if (sent.null_call) {
        // What the body holds follows from the request that the XID names:
        // another request's is shown by its status alone.
        if (match != MatchThis || accepted != 0)
            return;
        if (null_reply) {
            Append(out, "Korrapin: ");
            PutProgram(sent.program, sent.version, out);
            ItemFlag(out, "ready", true, " ready and waiting");
            EndLine(out);
        } else {
            DescribePort(bytes, sent, out);
        }
        return;
    }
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

extern const Service RpcService = {"rpc",
                                   "RPC",
                                   "an",
                                   111,
                                   "PROGRAM[/VERSION]",
                                   nullptr,
                                   "a NULL call to PROGRAM, its port asked of the portmapper; without, a DUMP of "
                                   "every program registered, as rpcinfo -p lists them",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"reply", "registrations"}}};
