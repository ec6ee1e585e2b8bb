// OpenVPN: a client's hard reset (P_CONTROL_HARD_RESET_CLIENT_V2) with a
// random session ID, no acks and packet ID 0, which a server without
// tls-auth or tls-crypt answers with its own reset, acknowledging this
// request's packet under this session's ID: the match. A server with
// either answers nothing to a packet without their signature, by design.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int SessionSize = 8;

// What a request keeps for its reply: the session ID that the answer acknowledges.
struct OpenvpnState {
    unsigned char session[SessionSize];
    bool built; // false in a record that nothing built, which no reply answers
};

void WriteSession(const unsigned char* session, char* text)
{
    // Each round writes two digits and a zero that the next round overwrites, so text needs 17
    // bytes.
    for (int index = 0; index < SessionSize; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", session[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = 1 + SessionSize + 1 + 4;
    if (room < length)
        return -1;
    OpenvpnState& state = RequestState<OpenvpnState>(request);
    state.built = false;
    if (!RandomBytes(state.session, SessionSize))
        return NoRandomBytes;
    state.built = true;
    datagram[0] = 7 << 3; // P_CONTROL_HARD_RESET_CLIENT_V2, key ID 0
    std::memcpy(datagram + 1, state.session, SessionSize);
    datagram[1 + SessionSize] = 0; // no acks
    Write32(datagram + 2 + SessionSize, 0);
    char session[2 * SessionSize + 1];
    WriteSession(state.session, session);
    std::snprintf(line, RequestLineSize, "P_CONTROL_HARD_RESET_CLIENT_V2, key ID 0, session ID 0x%s, packet ID 0",
                  session);
    return length;
}

// Null for opcode 0 and for anything above 11, which Describe turns away as not OpenVPN's.
const char* OpcodeName(unsigned opcode)
{
    static const char* const Names[] = {nullptr,
                                        "P_CONTROL_HARD_RESET_CLIENT_V1",
                                        "P_CONTROL_HARD_RESET_SERVER_V1",
                                        "P_CONTROL_SOFT_RESET_V1",
                                        "P_CONTROL_V1",
                                        "P_ACK_V1",
                                        "P_DATA_V1",
                                        "P_CONTROL_HARD_RESET_CLIENT_V2",
                                        "P_CONTROL_HARD_RESET_SERVER_V2",
                                        "P_DATA_V2",
                                        "P_CONTROL_HARD_RESET_CLIENT_V3",
                                        "P_CONTROL_WKC_V1"};
    return opcode < sizeof Names / sizeof Names[0] ? Names[opcode] : nullptr;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    unsigned opcode = bytes.Holds(1) ? bytes.Peek(0) >> 3 : 0;
    const char* name = OpcodeName(opcode);
    if (!bytes.Holds(1 + SessionSize + 1) || name == nullptr || opcode == 6 || opcode == 9) {
        NotAReply(out, "%s",
                  !bytes.Holds(1 + SessionSize + 1) ? "the header needs 10 bytes"
                  : name == nullptr                 ? "its opcode is none of OpenVPN's"
                                                    : "it is a data packet");
        return;
    }
    unsigned key_id = bytes.U8() & 7;
    const unsigned char* session_id = bytes.Take(SessionSize);
    int acks = static_cast<int>(bytes.U8());
    bool control = opcode != 5; // all but P_ACK_V1 carry a packet ID of their own
    if (!bytes.Holds(4 * acks + (acks > 0 ? SessionSize : 0) + (control ? 4 : 0))) {
        NotAReply(out, "its acks run past the end");
        return;
    }
    Reader acked = bytes.Part(4 * acks);
    const unsigned char* remote = acks > 0 ? bytes.Take(SessionSize) : nullptr;
    unsigned long packet_id = control ? bytes.U32() : 0;
    const OpenvpnState& sent = RequestState<OpenvpnState>(facts.request);
    bool ours = remote != nullptr && sent.built && std::memcmp(remote, sent.session, SessionSize) == 0;
    StartReplyLine(out, remote == nullptr ? MatchNone : ours ? MatchThis : MatchOther);
    ItemText(out, "opcode", name, "%s");
    Item(out, "key_id", key_id, ", key ID %lld");
    char session[2 * SessionSize + 1];
    WriteSession(session_id, session);
    ItemText(out, "session_id", session, ", session ID 0x%s");
    if (control)
        Item(out, "packet_id", static_cast<long long>(packet_id), ", packet ID %lld");
    EndLine(out);
    if (acks > 0) {
        Append(out, "Korrapin: Acks packet");
        OpenList(out, "acks");
        for (bool first = true; !acked.AtEnd(); first = false)
            Item(out, nullptr, static_cast<long long>(acked.U32()), first ? " %lld" : ", %lld");
        CloseList(out);
        WriteSession(remote, session);
        ItemText(out, "acked_session_id", session, " of session 0x%s");
        ItemFlag(out, "acks_this_request", ours, " (this request's)");
        EndLine(out);
    }
    if (bytes.Left() > 0) {
        Item(out, "payload_bytes", bytes.Left(), "Korrapin: Payload of %lld bytes");
        EndLine(out);
    }
}

// The request's session ID, which the answer acknowledges after its acks.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes whole = WireBytesOf(datagram, length);
    Reader packet(whole);
    packet.Skip(1);
    if (reply) {
        packet.Skip(SessionSize);
        int acks = static_cast<int>(packet.U8());
        if (acks == 0)
            return 0;
        packet.Skip(4 * acks);
    }
    packet.Copy(id, SessionSize);
    return packet.Cut() ? 0 : SessionSize;
}

} // namespace

extern const Service OpenvpnService = {"openvpn",
                                       "OpenVPN",
                                       "an",
                                       1194,
                                       nullptr,
                                       nullptr,
                                       "a client's hard reset: the server's reset and its ack of this session",
                                       NoArgument,
                                       Build,
                                       Describe,
                                       Identify,
                                       nullptr,
                                       nullptr,
                                       {{"opcode"}}};
