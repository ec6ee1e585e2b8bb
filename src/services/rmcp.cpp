// RMCP: the ASF Presence Ping, which a management controller answers with a
// Presence Pong: its enterprise, the entities it supports (IPMI, ASF) and
// its interactions. The message tag is the match.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../wire/rmcp_header.h"
#include "services.h"

namespace {

const unsigned long AsfEnterprise = 4542; // the ASF's IANA number, in every ASF message
const int TagPlace = RmcpHeaderSize + 5;
unsigned LastTag = 0;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    const int length = RmcpHeaderSize + 8;
    if (room < length)
        return -1;
    unsigned random = 0;
    if (!NewIdentifier(random))
        return NoRandomBytes;
    LastTag = random % 255; // 255 is kept for messages that need no answer
    unsigned char* at = datagram + WriteRmcpHeader(datagram, RmcpAsf);
    Write32(at, AsfEnterprise);
    at[4] = 0x80; // Presence Ping
    at[5] = static_cast<unsigned char>(LastTag);
    at[6] = at[7] = 0; // reserved, no data
    std::snprintf(line, RequestLineSize, "ASF Presence Ping, message tag %u", LastTag);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    const char* refusal = RmcpRefusal(reply, length, RmcpAsf);
    if (refusal == nullptr && length < RmcpHeaderSize + 8)
        refusal = "the ASF header needs 8 bytes";
    if (refusal == nullptr && reply[RmcpHeaderSize + 4] != 0x40)
        refusal = reply[RmcpHeaderSize + 4] == 0x80 ? "it is a Presence Ping" : "it is no Presence Pong";
    if (refusal == nullptr && length < RmcpHeaderSize + 8 + 16)
        refusal = "the Presence Pong's data needs 16 bytes";
    if (refusal != nullptr) {
        NotAReply(out, "%s", refusal);
        return;
    }
    const unsigned char* data = reply + RmcpHeaderSize + 8;
    StartReplyLine(out, reply[TagPlace] == LastTag ? MatchThis : MatchOther);
    Item(out, "message_tag", reply[TagPlace], "Presence Pong, message tag %lld");
    Item(out, "enterprise", static_cast<long long>(Read32(data)), ", enterprise %lld");
    Item(out, "oem", static_cast<long long>(Read32(data + 4)), ", OEM data 0x%08llx");
    EndLine(out);
    unsigned entities = data[8], interactions = data[9];
    Append(out, "Korrapin: Supports");
    ItemFlag(out, "ipmi", (entities & 0x80) != 0, " IPMI,");
    if ((entities & 0x0F) == 1)
        ItemText(out, "asf_version", "1.0", " ASF %s");
    else
        Item(out, "asf_version_number", entities & 0x0F, " ASF version %lld");
    ItemFlag(out, "security_extensions", (interactions & 0x20) != 0, ", RMCP security extensions");
    ItemFlag(out, "dash", (interactions & 0x01) != 0, ", DASH");
    EndLine(out);
}

// The message tag, in the same place in the ping and its pong.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    if (length <= TagPlace)
        return 0;
    id[0] = datagram[TagPlace];
    return 1;
}

} // namespace

extern const Service RmcpService = {"rmcp", "RMCP", "an", 623, nullptr, nullptr,
                                    "an ASF Presence Ping: the controller's entities (IPMI, ASF) and interactions",
                                    NoArgument, Build, Describe, Identify, nullptr, nullptr};
