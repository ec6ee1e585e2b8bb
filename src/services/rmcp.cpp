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
const int PongDataSize = 16;

// What a pong is compared with: the ping's message tag.
struct State {
    bool sent;
    unsigned tag;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = RmcpHeaderSize + 8;
    if (room < length)
        return -1;
    unsigned random = 0;
    if (!NewIdentifier(random))
        return NoRandomBytes;
    State& state = RequestState<State>(request);
    state.tag = random % 255; // 255 is kept for messages that need no answer
    state.sent = true;
    unsigned char* at = datagram + WriteRmcpHeader(datagram, RmcpAsf);
    Write32(at, AsfEnterprise);
    at[4] = 0x80; // Presence Ping
    at[5] = static_cast<unsigned char>(state.tag);
    at[6] = at[7] = 0; // reserved, no data
    std::snprintf(line, RequestLineSize, "ASF Presence Ping, message tag %u", state.tag);
    return length;
}

// The interactions that the controller supports: each bit that is set, by
// its name where it has one, else by its number; "none" when none is.
void PutInteractions(unsigned interactions, Description& out)
{
    static const struct {
        unsigned bit;
        const char* key;
        const char* name;
    } Named[] = {{7, "security_extensions", "RMCP security extensions"}, {5, "dash", "DASH"}};
    Append(out, ", interactions");
    bool first = true;
    char text[64];
    for (const auto& named : Named) {
        bool set = (interactions >> named.bit & 1) != 0;
        std::snprintf(text, sizeof text, "%s%s", first ? " " : ", ", named.name);
        ItemFlag(out, named.key, set, text);
        first = first && !set;
    }
    OpenList(out, "other_interactions");
    for (int bit = 7; bit >= 0; --bit)
        if (bit != 7 && bit != 5 && (interactions >> bit & 1) != 0) {
            Item(out, nullptr, bit, first ? " bit %lld" : ", bit %lld");
            first = false;
        }
    CloseList(out);
    if (first)
        Append(out, " none");
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const char* refusal = ReadRmcpHeader(reply, RmcpAsf);
    const int TypePlace = RmcpHeaderSize + 4, LengthPlace = RmcpHeaderSize + 7;
    if (refusal == nullptr && !reply.Holds(8))
        refusal = "the ASF header needs 8 bytes";
    if (refusal == nullptr && reply.Peek(TypePlace) != 0x40)
        refusal = reply.Peek(TypePlace) == 0x80 ? "it is a Presence Ping" : "it is no Presence Pong";
    if (refusal == nullptr && (!reply.Holds(8 + PongDataSize) || reply.Peek(LengthPlace) < PongDataSize))
        refusal = "the Presence Pong's data needs 16 bytes";
    if (refusal != nullptr) {
        NotAReply(out, "%s", refusal);
        return;
    }
    reply.Skip(5); // the ASF's enterprise number, the message type
    unsigned tag = reply.U8();
    reply.Skip(1);
    Reader data = reply.Part(static_cast<int>(reply.U8())); // cut where its length runs past the datagram
    const State& state = RequestState<State>(facts.request);
    StartReplyLine(out, state.sent && tag == state.tag ? MatchThis : MatchOther);
    Item(out, "message_tag", tag, "Presence Pong, message tag %lld");
    Item(out, "enterprise", static_cast<long long>(data.U32()), ", enterprise %lld");
    Item(out, "oem", static_cast<long long>(data.U32()), ", OEM data 0x%08llx");
    EndLine(out);
    unsigned entities = data.U8(), interactions = data.U8();
    Append(out, "Korrapin: Supports");
    ItemFlag(out, "ipmi", (entities & 0x80) != 0, " IPMI,");
    if ((entities & 0x0F) == 1)
        ItemText(out, "asf_version", "1.0", " ASF %s");
    else
        Item(out, "asf_version_number", entities & 0x0F, " ASF version %lld");
    PutInteractions(interactions, out);
    EndLine(out);
}

// The message tag, in the same place in the ping and its pong.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    if (!message.Holds(TagPlace + 1))
        return 0;
    id[0] = static_cast<unsigned char>(message.Peek(TagPlace));
    return 1;
}

} // namespace

extern const Service RmcpService = {"rmcp",
                                    "RMCP",
                                    "an",
                                    623,
                                    nullptr,
                                    nullptr,
                                    "an ASF Presence Ping: the controller's entities (IPMI, ASF) and interactions",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    Identify,
                                    nullptr,
                                    nullptr,
                                    {{"ipmi", "asf_version"}}};
