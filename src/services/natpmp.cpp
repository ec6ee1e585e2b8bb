// NAT-PMP: the request for the gateway's external address, two bytes; its
// answer gives the result, the seconds since the mapping table began, and
// the address. The protocol carries no identifier.
#include <cstdio>

#include "../socket/address_text.h"
#include "../items/lines.h"
#include "../wire/port_control.h"
#include "services.h"

namespace {

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < 2)
        return -1;
    datagram[0] = 0; // version 0
    datagram[1] = 0; // opcode 0: the external address
    std::snprintf(line, RequestLineSize, "version 0, external address");
    return 2;
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (reply.Holds(1) && reply.Peek(0) == 2) {
        NotAReply(out, "it is PCP's (version 2)");
        return;
    }
    if (!reply.Holds(8) || reply.Peek(0) != 0 || reply.Peek(1) < 128) {
        NotAReply(out, "%s",
                  !reply.Holds(8)      ? "the header needs 8 bytes"
                  : reply.Peek(0) != 0 ? "its version is not 0"
                                       : "it is a request");
        return;
    }
    reply.Skip(1);
    unsigned opcode = reply.U8() - 128u, result = reply.U16();
    StartReplyLine(out, MatchNone);
    Item(out, "version", 0, "version %lld, ");
    static const char* const Opcodes[] = {"external address", "UDP mapping", "TCP mapping"};
    if (opcode < 3)
        ItemText(out, "opcode", Opcodes[opcode], "%s");
    else
        Item(out, "opcode_number", opcode, "opcode %lld");
    PutNatPmpResult(result, out);
    Item(out, "epoch_s", static_cast<long long>(reply.U32()), ", epoch %lld s");
    EndLine(out);
    // An error may come as the header alone; a success carries its opcode's fields whole.
    if (reply.AtEnd() && result != 0)
        return;
    if (opcode == 0) {
        unsigned char address[4];
        reply.Copy(address, 4);
        char text[20];
        WriteIpv4Text(address, text);
        ItemText(out, "external_address", text, "Korrapin: External address %s");
        EndLine(out);
    } else if (opcode == 1 || opcode == 2) {
        Item(out, "internal_port", reply.U16(), "Korrapin: Internal port %lld");
        Item(out, "external_port", reply.U16(), ", external port %lld");
        Item(out, "lifetime_s", static_cast<long long>(reply.U32()), ", lifetime %lld s");
        EndLine(out);
    }
}

} // namespace

void PutNatPmpResult(unsigned result, Description& out)
{
    const char* name = NatPmpResultName(result);
    ItemText(out, "result", name, ", result %s");
    Item(out, "result_code", result, " (%lld)");
    Verdict(out, name, result != 0);
}

extern const Service NatpmpService = {
    "natpmp",   "NAT-PMP", "a",      5351,    nullptr, nullptr, "the gateway's external address and the result",
    NoArgument, Build,     Describe, nullptr, nullptr, nullptr, {{"external_address"}}};
