// IPMI: Get Channel Authentication Capabilities over RMCP as IPMI 1.5
// sends it, outside any session: the first thing a client asks a BMC. The
// answer gives the authentication types and logins it takes, and whether
// it speaks IPMI 2.0. The request's sequence number is the match.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../wire/rmcp_header.h"
#include "services.h"

namespace {

const int SessionSize = 10;                            // authentication type, sequence, session ID, length
const int MessagePlace = RmcpHeaderSize + SessionSize; // where the message starts without an authentication code
const int SequencePlace = MessagePlace + 4;            // the requester's sequence number, shifted past the LUN
const unsigned GetChannelAuthCapabilities = 0x38;

// What an answer is compared with: the request's sequence number.
struct State {
    unsigned sequence; // 1 to 63; 0 in a record that nothing built
};

unsigned char Checksum(const unsigned char* bytes, int count)
{
    unsigned sum = 0;
    for (int index = 0; index < count; ++index)
        sum += bytes[index];
    return static_cast<unsigned char>(-sum);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = MessagePlace + 9;
    if (room < length)
        return -1;
    unsigned random = 0;
    if (!NewIdentifier(random))
        return NoRandomBytes;
    unsigned& sequence = RequestState<State>(request).sequence;
    sequence = random % 63 + 1; // 1 to 63: a sequence of 0 is never this request's
    std::memset(datagram, 0, length);
    WriteRmcpHeader(datagram, RmcpIpmi);
    datagram[RmcpHeaderSize + 9] = 9; // no authentication, no session: the message's length
    unsigned char* message = datagram + MessagePlace;
    message[0] = 0x20;      // the BMC
    message[1] = 0x06 << 2; // the application functions, LUN 0
    message[2] = Checksum(message, 2);
    message[3] = 0x81; // a remote console's software ID
    message[4] = static_cast<unsigned char>(sequence << 2);
    message[5] = GetChannelAuthCapabilities;
    message[6] = 0x80 | 0x0E; // the IPMI 2.0 data asked, for this channel
    message[7] = 0x04;        // the administrator's privilege
    message[8] = Checksum(message + 3, 5);
    std::snprintf(line, RequestLineSize,
                  "Get Channel Authentication Capabilities, IPMI 1.5 without a session, sequence %u, channel 0x0e, "
                  "administrator, IPMI 2.0 data asked",
                  sequence);
    return length;
}

const char* CompletionName(unsigned code)
{
    static const NumberName Names[] = {{0x00, "Normal"},
                                       {0xC0, "Node busy"},
                                       {0xC1, "Invalid command"},
                                       {0xC2, "Invalid for this LUN"},
                                       {0xC3, "Timeout"},
                                       {0xC4, "Out of space"},
                                       {0xC6, "Request data truncated"},
                                       {0xC7, "Request data length invalid"},
                                       {0xC9, "Parameter out of range"},
                                       {0xCC, "Invalid data field in request"},
                                       {0xCE, "Cannot provide a response"},
                                       {0xD4, "Insufficient privilege"},
                                       {0xD5, "Not supported in the present state"},
                                       {0xFF, "Unspecified error"}};
    const char* name = NameOf(Names, code);
    return name != nullptr ? name : "unknown";
}

// The flags of a byte, each an item, listed after the text with commas
// between them.
struct Flag {
    unsigned bit;
    const char* key;
    const char* text;
};

void PutFlags(unsigned byte, const Flag* flags, int count, Description& out)
{
    bool first = true;
    char text[64];
    for (int index = 0; index < count; ++index) {
        bool set = (byte & flags[index].bit) != 0;
        std::snprintf(text, sizeof text, "%s%s", first ? " " : ", ", flags[index].text);
        ItemFlag(out, flags[index].key, set, text);
        first = first && !set;
    }
    if (first)
        Append(out, " none");
}

// The answer's data: the channel, the authentication types, the logins,
// the versions spoken and the OEM's ID.
void PutCapabilities(Reader data, Description& out)
{
    Item(out, "channel", data.U8(), "Korrapin: Channel %lld, authentication types");
    unsigned types = data.U8(), logins = data.U8(), versions = data.U8();
    unsigned long oem = data.Le24();
    static const Flag Types[] = {{0x01, "auth_none", "none"},
                                 {0x02, "auth_md2", "MD2"},
                                 {0x04, "auth_md5", "MD5"},
                                 {0x10, "auth_password", "straight password"},
                                 {0x20, "auth_oem", "OEM"}};
    PutFlags(types, Types, 5, out);
    EndLine(out);
    Append(out, "Korrapin: Logins:");
    static const Flag Logins[] = {{0x01, "anonymous_login", "anonymous login"},
                                  {0x02, "null_user_names", "null user names"},
                                  {0x04, "non_null_user_names", "non-null user names"}};
    PutFlags(logins, Logins, 3, out);
    // The two authentications are given as bits that say they are off.
    ItemFlag(out, "per_message_auth", (logins & 0x10) == 0, ", per-message authentication");
    ItemFlag(out, "user_level_auth", (logins & 0x08) == 0, ", user-level authentication");
    ItemFlag(out, "kg_set", (logins & 0x20) != 0, ", a KG key set");
    EndLine(out);
    bool extended = (types & 0x80) != 0;
    Append(out, "Korrapin: Speaks");
    ItemFlag(out, "ipmi_1_5", !extended || (versions & 0x01) != 0, " IPMI 1.5");
    ItemFlag(out, "ipmi_2_0", extended && (versions & 0x02) != 0, ", IPMI 2.0");
    Item(out, "oem_id", static_cast<long long>(oem), "; OEM ID %lld");
    EndLine(out);
    if ((logins & 0x03) != 0) {
        ItemFlag(out, "open_login", true, "Korrapin: This BMC takes a login without a user's name or password");
        EndLine(out);
    }
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const char* refusal = ReadRmcpHeader(reply, RmcpIpmi);
    // The session header: its authentication type, sequence number and ID,
    // the authentication code where the type is not none, the message's length.
    unsigned authentication = refusal == nullptr && reply.Holds(1) ? reply.Peek(RmcpHeaderSize) : 0;
    if (authentication == 0x06)
        refusal = "it is an IPMI 2.0 (RMCP+) message";
    int session = authentication != 0 ? SessionSize + 16 : SessionSize;
    if (refusal == nullptr && !reply.Holds(session))
        refusal = "its IPMI message runs past the end or is too short";
    int size = 0;
    if (refusal == nullptr) {
        reply.Skip(session - 1);
        size = static_cast<int>(reply.U8());
        if (size < 7 || !reply.Holds(size))
            refusal = "its IPMI message runs past the end or is too short";
    }
    Reader message = reply.Part(refusal == nullptr ? size : 0);
    if (refusal == nullptr && ((message.Peek(1) >> 2) != 0x07 || message.Peek(5) != GetChannelAuthCapabilities))
        refusal = "it answers no Get Channel Authentication Capabilities";
    if (refusal != nullptr) {
        NotAReply(out, "%s", refusal);
        return;
    }
    message.Skip(4); // the requester's address, the function and LUN, the checksum, the responder's address
    unsigned sequence = message.U8() >> 2;
    message.Skip(1);
    unsigned code = message.U8();
    unsigned sent = RequestState<State>(facts.request).sequence;
    StartReplyLine(out, sent != 0 && sequence == sent ? MatchThis : MatchOther);
    Append(out, "Get Channel Authentication Capabilities");
    Item(out, "sequence", sequence, ", sequence %lld");
    Item(out, "completion_code", code, ", completion code 0x%02llx");
    const char* name = CompletionName(code);
    ItemText(out, "completion", name, " (%s)");
    Verdict(out, name, code != 0);
    EndLine(out);
    // The data, where it came: 8 bytes before the message's checksum.
    if (code == 0 && message.Size() >= 7 + 8 + 1)
        PutCapabilities(message.Part(8), out);
}

// The requester's sequence number, in the same place in the request and
// in an answer without an authentication code.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    int place = SequencePlace;
    if (reply && message.Holds(RmcpHeaderSize + 1) && message.Peek(RmcpHeaderSize) != 0)
        place += 16;
    if (!message.Holds(place + 1))
        return 0;
    id[0] = static_cast<unsigned char>(message.Peek(place) >> 2);
    return 1;
}

} // namespace

extern const Service IpmiService = {"ipmi",
                                    "IPMI",
                                    "an",
                                    623,
                                    nullptr,
                                    nullptr,
                                    "authentication capabilities: the logins and types a BMC takes, IPMI 2.0",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    Identify,
                                    nullptr,
                                    nullptr,
                                    {{"ipmi_1_5", "ipmi_2_0", "open_login"}}};
