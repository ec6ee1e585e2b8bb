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
    static const unsigned char Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address, Mapped, 12) == 0)
        WriteIpv4Text(address + 12, text);
    else
        WriteIpv6Text(address, 0, text);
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
    static const char* const Results[] = {"SUCCESS",           "UNSUPP_VERSION",  "NOT_AUTHORIZED",
                                          "MALFORMED_REQUEST", "UNSUPP_OPCODE",   "UNSUPP_OPTION",
                                          "MALFORMED_OPTION",  "NETWORK_FAILURE", "NO_RESOURCES",
                                          "UNSUPP_PROTOCOL",   "USER_EX_QUOTA",   "CANNOT_PROVIDE_EXTERNAL",
                                          "ADDRESS_MISMATCH",  "EXCESSIVE_REMOTE_PEERS"};
    return result < sizeof Results / sizeof Results[0] ? Results[result] : "unknown";
}

const char* OptionName(unsigned code)
{
    return code == 1 ? "THIRD_PARTY" : code == 2 ? "PREFER_FAILURE" : code == 3 ? "FILTER" : nullptr;
}

// MAP's and PEER's answers: the mapping that the server made.
void PutMapping(const unsigned char* data, Description& out)
{
    char text[Ipv6TextSize];
    WritePcpAddress(data + 20, text);
    ItemText(out, "external_address", text, "Korrapin: Assigned external address %s");
    Item(out, "external_port", Read16(data + 18), " port %lld");
    Item(out, "internal_port", Read16(data + 16), ", internal port %lld");
    Item(out, "protocol", data[12], ", protocol %lld");
    EndLine(out);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length >= 4 && reply[0] == 0 && reply[1] >= 128) { // a server that speaks only NAT-PMP
        StartReplyLine(out, MatchNone);
        ItemText(out, "answer", "NAT-PMP", "a %s answer, version 0");
        PutNatPmpResult(Read16(reply + 2), out);
        if (length >= 8)
            Item(out, "epoch_s", static_cast<long long>(Read32(reply + 4)), ", epoch %lld s");
        EndLine(out);
        return;
    }
    if (length < HeaderSize || (reply[1] & 0x80) == 0) {
        NotAReply(out, "%s", length < HeaderSize ? "the header needs 24 bytes" : "it is a request");
        return;
    }
    unsigned opcode = reply[1] & 0x7F, result = reply[3];
    int data = opcode == 1 ? 36 : opcode == 2 ? 56 : 0; // the opcode's own data after the header
    if (HeaderSize + data > length) {
        NotAReply(out, "the data of opcode %u runs past the end", opcode);
        return;
    }
    for (int at = HeaderSize + data; at < length;) { // the options, each within the datagram
        if (at + 4 > length || at + 4 + static_cast<int>(Read16(reply + at + 2)) > length) {
            NotAReply(out, "an option runs past the end");
            return;
        }
        at += 4 + static_cast<int>((Read16(reply + at + 2) + 3) & ~3u);
    }
    StartReplyLine(out, MatchNone);
    Item(out, "version", reply[0], "version %lld, ");
    static const char* const Opcodes[] = {"ANNOUNCE", "MAP", "PEER"};
    if (opcode < 3)
        ItemText(out, "opcode", Opcodes[opcode], "%s");
    else
        Item(out, "opcode_number", opcode, "opcode %lld");
    const char* name = ResultName(result);
    ItemText(out, "result", name, ", result %s");
    Item(out, "result_code", result, " (%lld)");
    Verdict(out, name, result != 0);
    Item(out, "lifetime_s", static_cast<long long>(Read32(reply + 4)), ", lifetime %lld s");
    Item(out, "epoch_s", static_cast<long long>(Read32(reply + 8)), ", epoch %lld s");
    EndLine(out);
    if (data > 0)
        PutMapping(reply + HeaderSize, out);
    OpenList(out, "options");
    for (int at = HeaderSize + data; at < length;) {
        unsigned code = reply[at], size = Read16(reply + at + 2);
        if (StartItem(out)) {
            OpenEntry(out);
            const char* option = OptionName(code);
            Append(out, "Option ");
            if (option != nullptr)
                ItemText(out, "name", option, "%s ");
            Item(out, "code", code, "(%lld)");
            Item(out, "length", size, ", %lld bytes");
            if ((code == 1 && size >= 16) || (code == 3 && size >= 20)) { // THIRD_PARTY's address; FILTER's remote peer
                char text[Ipv6TextSize];
                WritePcpAddress(reply + at + 4 + (code == 3 ? 4 : 0), text);
                ItemText(out, "address", text, ": %s");
            }
            CloseEntry(out);
            EndLine(out);
        }
        at += 4 + static_cast<int>((size + 3) & ~3u);
    }
    CloseList(out);
    EndItems(out, "options");
}

} // namespace

extern const Service PcpService = {"pcp", "PCP", "a", 5351, nullptr, nullptr,
                                   "an ANNOUNCE: the server's result and epoch", NoArgument, Build, Describe, nullptr,
                                   nullptr, nullptr};
