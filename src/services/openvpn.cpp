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
unsigned char LastSession[SessionSize];

void WriteSession(const unsigned char* session, char* text)
{
    for (int index = 0; index < SessionSize; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", session[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    const int length = 1 + SessionSize + 1 + 4;
    if (room < length)
        return -1;
    if (!RandomBytes(LastSession, SessionSize))
        return NoRandomBytes;
    datagram[0] = 7 << 3; // P_CONTROL_HARD_RESET_CLIENT_V2, key ID 0
    std::memcpy(datagram + 1, LastSession, SessionSize);
    datagram[1 + SessionSize] = 0; // no acks
    Write32(datagram + 2 + SessionSize, 0);
    char session[2 * SessionSize + 1];
    WriteSession(LastSession, session);
    std::snprintf(line, RequestLineSize, "P_CONTROL_HARD_RESET_CLIENT_V2, key ID 0, session ID 0x%s, packet ID 0",
                  session);
    return length;
}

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

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    unsigned opcode = length > 0 ? reply[0] >> 3 : 0;
    const char* name = OpcodeName(opcode);
    if (length < 1 + SessionSize + 1 || name == nullptr || opcode == 6 || opcode == 9) {
        NotAReply(out, "%s", length < 1 + SessionSize + 1 ? "the header needs 10 bytes"
                             : name == nullptr            ? "its opcode is none of OpenVPN's"
                                                          : "it is a data packet");
        return;
    }
    int acks = reply[1 + SessionSize];
    int at = 2 + SessionSize;
    int after_acks = at + 4 * acks + (acks > 0 ? SessionSize : 0);
    bool control = opcode != 5; // all but P_ACK_V1 carry a packet ID of their own
    if (after_acks + (control ? 4 : 0) > length) {
        NotAReply(out, "its acks run past the end");
        return;
    }
    const unsigned char* remote = acks > 0 ? reply + at + 4 * acks : nullptr;
    bool ours = remote != nullptr && std::memcmp(remote, LastSession, SessionSize) == 0;
    StartReplyLine(out, remote == nullptr ? MatchNone : ours ? MatchThis : MatchOther);
    ItemText(out, "opcode", name, "%s");
    Item(out, "key_id", reply[0] & 7, ", key ID %lld");
    char session[2 * SessionSize + 1];
    WriteSession(reply + 1, session);
    ItemText(out, "session_id", session, ", session ID 0x%s");
    if (control)
        Item(out, "packet_id", static_cast<long long>(Read32(reply + after_acks)), ", packet ID %lld");
    EndLine(out);
    if (acks > 0) {
        Append(out, "Korrapin: Acks packet");
        OpenList(out, "acks");
        for (int index = 0; index < acks; ++index)
            Item(out, nullptr, static_cast<long long>(Read32(reply + at + 4 * index)), index == 0 ? " %lld" : ", %lld");
        CloseList(out);
        WriteSession(remote, session);
        ItemText(out, "acked_session_id", session, " of session 0x%s");
        ItemFlag(out, "acks_this_request", ours, " (this request's)");
        EndLine(out);
    }
    int payload = length - after_acks - (control ? 4 : 0);
    if (payload > 0) {
        Item(out, "payload_bytes", payload, "Korrapin: Payload of %lld bytes");
        EndLine(out);
    }
}

// The request's session ID, which the answer acknowledges after its acks.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    if (!reply)
        return IdentifierAt(datagram, length, 1, SessionSize, id);
    int acks = length > 1 + SessionSize ? datagram[1 + SessionSize] : 0;
    return acks > 0 ? IdentifierAt(datagram, length, 2 + SessionSize + 4 * acks, SessionSize, id) : 0;
}

} // namespace

extern const Service OpenvpnService = {"openvpn", "OpenVPN", "an", 1194, nullptr, nullptr,
                                       "a client's hard reset: the server's reset and its ack of this session",
                                       NoArgument, Build, Describe, Identify, nullptr, nullptr};
