// Mumble's ping: twelve bytes, a request type of 0 and an ident of the
// client's; the server answers with its version, the ident, its users, its
// maximum of users and the bandwidth it allows each, all big-endian.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/random.h"
#include "services.h"

namespace {

const int PingSize = 12, AnswerSize = 24;

// What an answer is compared with: the ping's ident.
struct State {
    bool sent;
    unsigned char ident[8];
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < PingSize)
        return -1;
    State& state = RequestState<State>(request);
    if (!RandomBytes(state.ident, 8))
        return NoRandomBytes;
    state.sent = true;
    std::memset(datagram, 0, 4);
    std::memcpy(datagram + 4, state.ident, 8);
    WireBytes bytes = WireBytesOf(state.ident, 8);
    std::snprintf(line, RequestLineSize, "ping, ident 0x%016llx", Reader(bytes).U64());
    return PingSize;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (reply.Size() != AnswerSize) {
        NotAReply(out, "it is %d bytes, not the %d of a ping's answer", reply.Size(), AnswerSize);
        return;
    }
    unsigned major = reply.U16(), minor = reply.U8(), patch = reply.U8();
    const unsigned char* ident = reply.Take(8);
    const State& state = RequestState<State>(facts.request);
    StartReplyLine(out, state.sent && std::memcmp(ident, state.ident, 8) == 0 ? MatchThis : MatchOther);
    char version[24];
    std::snprintf(version, sizeof version, "%u.%u.%u", major, minor, patch);
    ItemText(out, "version", version, "version %s");
    WireBytes bytes = WireBytesOf(ident, 8);
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", Reader(bytes).U64()); // as a text: a number of 64 bits
    ItemText(out, "ident", text, ", ident %s");
    Item(out, "users", static_cast<long long>(reply.U32()), ", %lld users");
    Item(out, "max_users", static_cast<long long>(reply.U32()), " of %lld");
    Item(out, "bandwidth_bps", static_cast<long long>(reply.U32()), ", bandwidth %lld bit/s\n");
}

// The ident, in the same place in the ping and its answer.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 4, 8, id);
}

} // namespace

extern const Service MumbleService = {"mumble",
                                      "Mumble",
                                      "a",
                                      64738,
                                      nullptr,
                                      nullptr,
                                      "the ping: the server's version, users, maximum of users and bandwidth",
                                      NoArgument,
                                      Build,
                                      Describe,
                                      Identify,
                                      nullptr,
                                      nullptr,
                                      {{"version", "users", "max_users"}}};
