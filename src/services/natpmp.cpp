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

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length >= 1 && reply[0] == 2) {
        NotAReply(out, "it is PCP's (version 2)");
        return;
    }
    if (length < 8 || reply[0] != 0 || reply[1] < 128) {
        NotAReply(out, "%s", length < 8 ? "the header needs 8 bytes" : reply[0] != 0 ? "its version is not 0"
                                                                                     : "it is a request");
        return;
    }
    unsigned opcode = reply[1] - 128u, result = Read16(reply + 2);
    StartReplyLine(out, MatchNone);
    Item(out, "version", 0, "version %lld, ");
    static const char* const Opcodes[] = {"external address", "UDP mapping", "TCP mapping"};
    if (opcode < 3)
        ItemText(out, "opcode", Opcodes[opcode], "%s");
    else
        Item(out, "opcode_number", opcode, "opcode %lld");
    PutNatPmpResult(result, out);
    Item(out, "epoch_s", static_cast<long long>(Read32(reply + 4)), ", epoch %lld s");
    EndLine(out);
    char text[20];
    if (opcode == 0 && length >= 12) {
        WriteIpv4Text(reply + 8, text);
        ItemText(out, "external_address", text, "Korrapin: External address %s");
        EndLine(out);
    } else if ((opcode == 1 || opcode == 2) && length >= 16) {
        Item(out, "internal_port", Read16(reply + 8), "Korrapin: Internal port %lld");
        Item(out, "external_port", Read16(reply + 10), ", external port %lld");
        Item(out, "lifetime_s", static_cast<long long>(Read32(reply + 12)), ", lifetime %lld s");
        EndLine(out);
    }
}

} // namespace

extern const Service NatpmpService = {"natpmp", "NAT-PMP", "a", 5351, nullptr, nullptr,
                                      "the gateway's external address and the result", NoArgument, Build, Describe,
                                      nullptr, nullptr, nullptr};
