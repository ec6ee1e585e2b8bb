// PCP: an ANNOUNCE request, which every PCP server answers with its result
// and the seconds since its state began. The request names the address the
// client sends from (IPv4 as IPv4-mapped): a server behind which a source
// translation stands answers ADDRESS_MISMATCH. The protocol carries no
// identifier that an ANNOUNCE's answer repeats.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../items/lines.h"
#include "../wire/port_control.h"
#include "services.h"

namespace {

const int HeaderSize = 24;

// The 16 bytes of a PCP address as text: an IPv4-mapped one as IPv4.
void WritePcpAddress(const unsigned char* address, char* text)
{
    // The first 12 bytes decide: ten zeros and two 0xff mark the last four as IPv4.
    static const unsigned char Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address, Mapped, 12) == 0)
        WriteIpv4Text(address + 12, text);
    else
        WriteIpv6Text(address, 0, text);
}

// The next 16 bytes, a PCP address, as text.
void ReadPcpAddress(Reader& bytes, char* text)
{
    unsigned char address[16];
    bytes.Copy(address, 16);
    WritePcpAddress(address, text);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    if (room < HeaderSize)
        return -1;
    std::memset(datagram, 0, HeaderSize);
    datagram[0] = 2; // version 2, and opcode 0: ANNOUNCE, lifetime 0
    const SentPath* path = target.Sent != nullptr ? &target.Sent() : nullptr;
    if (path != nullptr && path->source_size == 16) {
        std::memcpy(datagram + 8, path->source_address, 16);
    } else if (path != nullptr && path->source_size == 4) {
        datagram[18] = datagram[19] = 0xff;
        std::memcpy(datagram + 20, path->source_address, 4);
    }
    char text[Ipv6TextSize];
    WritePcpAddress(datagram + 8, text);
    std::snprintf(line, RequestLineSize, "version 2, ANNOUNCE, lifetime 0, client %s", text);
    return HeaderSize;
}

const char* ResultName(unsigned result)
{
    static const char* const Results[] = {
        "SUCCESS",       "UNSUPP_VERSION",          "NOT_AUTHORIZED",   "MALFORMED_REQUEST",     "UNSUPP_OPCODE",
        "UNSUPP_OPTION", "MALFORMED_OPTION",        "NETWORK_FAILURE",  "NO_RESOURCES",          "UNSUPP_PROTOCOL",
        "USER_EX_QUOTA", "CANNOT_PROVIDE_EXTERNAL", "ADDRESS_MISMATCH", "EXCESSIVE_REMOTE_PEERS"};
    return result < sizeof Results / sizeof Results[0] ? Results[result] : "unknown";
}

const char* OptionName(unsigned code)
{
    return code == 1 ? "THIRD_PARTY" : code == 2 ? "PREFER_FAILURE" : code == 3 ? "FILTER" : nullptr;
}

// MAP's and PEER's answers: the mapping that the server made (a nonce,
// the protocol, three reserved bytes, the ports and the address).
void PutMapping(Reader data, Description& out)
{
    data.Skip(12);
    unsigned protocol = data.U8();
    data.Skip(3);
    unsigned internal_port = data.U16(), external_port = data.U16();
    char text[Ipv6TextSize];
    ReadPcpAddress(data, text);
    ItemText(out, "external_address", text, "Korrapin: Assigned external address %s");
    Item(out, "external_port", external_port, " port %lld");
    Item(out, "internal_port", internal_port, ", internal port %lld");
    Item(out, "protocol", protocol, ", protocol %lld");
    EndLine(out);
}

// A server that speaks only NAT-PMP answers with its own header.
void DescribeNatPmpAnswer(Reader& reply, Description& out)
{
    reply.Skip(2);
    StartReplyLine(out, MatchNone);
    ItemText(out, "answer", "NAT-PMP", "a %s answer, version 0");
    PutNatPmpResult(reply.U16(), out);
    if (!reply.AtEnd())
        Item(out, "epoch_s", static_cast<long long>(reply.U32()), ", epoch %lld s");
    EndLine(out);
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (reply.Holds(4) && reply.Peek(0) == 0 && reply.Peek(1) >= 128) {
        DescribeNatPmpAnswer(reply, out);
        return;
    }
    if (!reply.Holds(HeaderSize) || (reply.Peek(1) & 0x80) == 0) {
        NotAReply(out, "%s", !reply.Holds(HeaderSize) ? "the header needs 24 bytes" : "it is a request");
        return;
    }
    unsigned version = reply.U8(), opcode = reply.U8() & 0x7F;
    reply.Skip(1);
    unsigned result = reply.U8();
    unsigned long lifetime = reply.U32(), epoch = reply.U32();
    reply.Skip(12);
    int size = opcode == 1 ? 36 : opcode == 2 ? 56 : 0; // the opcode's own data after the header
    if (!reply.Holds(size)) {
        NotAReply(out, "the data of opcode %u runs past the end", opcode);
        return;
    }
    Reader data = reply.Part(size);
    StartReplyLine(out, MatchNone);
    Item(out, "version", version, "version %lld, ");
    static const char* const Opcodes[] = {"ANNOUNCE", "MAP", "PEER"};
    if (opcode < 3)
        ItemText(out, "opcode", Opcodes[opcode], "%s");
    else
        Item(out, "opcode_number", opcode, "opcode %lld");
    const char* name = ResultName(result);
    ItemText(out, "result", name, ", result %s");
    Item(out, "result_code", result, " (%lld)");
    Verdict(out, name, result != 0);
    Item(out, "lifetime_s", static_cast<long long>(lifetime), ", lifetime %lld s");
    Item(out, "epoch_s", static_cast<long long>(epoch), ", epoch %lld s");
    EndLine(out);
    if (size > 0)
        PutMapping(data, out);
    OpenList(out, "options");
    while (!reply.AtEnd()) { // the options, each within the datagram
        if (!reply.Holds(4)) {
            NotAReply(out, "%s", "an option runs past the end");
            return;
        }
        unsigned code = reply.U8();
        reply.Skip(1);
        int length = static_cast<int>(reply.U16());
        if (!reply.Holds(length)) {
            NotAReply(out, "%s", "an option runs past the end");
            return;
        }
        Reader value = reply.Part(length);
        int padding = (4 - length % 4) % 4;
        reply.Skip(padding < reply.Left() ? padding : reply.Left()); // the last option's padding may be left out
        if (StartItem(out)) {
            OpenEntry(out);
            const char* option = OptionName(code);
            Append(out, "Option ");
            if (option != nullptr)
                ItemText(out, "name", option, "%s ");
            Item(out, "code", code, "(%lld)");
            Item(out, "length", length, ", %lld bytes");
            // THIRD_PARTY's address; FILTER's remote peer
            if ((code == 1 && length >= 16) || (code == 3 && length >= 20)) {
                value.Skip(code == 3 ? 4 : 0);
                char text[Ipv6TextSize];
                ReadPcpAddress(value, text);
                ItemText(out, "address", text, ": %s");
            }
            CloseEntry(out);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "options");
}

} // namespace

extern const Service PcpService = {
    "pcp",      "PCP", "a",      5351,    nullptr, nullptr, "an ANNOUNCE: the server's result and epoch",
    NoArgument, Build, Describe, nullptr, nullptr, nullptr, {{"opcode"}}};
