// TURN: an Allocate request for a UDP relay, without credentials, which a
// server answers with 401 and the REALM and NONCE to log in with; read as
// STUN's responses are. The transaction ID is the match.
#include <cstdio>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/stun_message.h"

namespace {

// What a response is compared with: the request's transaction ID.
struct State {
    bool sent;
    unsigned char transaction[StunTransactionSize];
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    static const unsigned char Transport[] = {0x00, 0x19, 0x00, 0x04, 17, 0, 0, 0}; // REQUESTED-TRANSPORT UDP
    State& state = RequestState<State>(request);
    if (!RandomBytes(state.transaction, StunTransactionSize))
        return NoRandomBytes;
    char id[25];
    int length = WriteStunRequest(datagram, room, 0x0003, Transport, sizeof Transport, state.transaction, id);
    if (length >= 0)
        std::snprintf(line, RequestLineSize, "Allocate request, transaction ID 0x%s, REQUESTED-TRANSPORT UDP", id);
    state.sent = length >= 0;
    return length;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const State& state = RequestState<State>(facts.request);
    DescribeStunMessage(reply, state.sent ? state.transaction : nullptr, 401, out);
}

} // namespace

extern const Service TurnService = {"turn",
                                    "TURN",
                                    "a",
                                    3478,
                                    nullptr,
                                    nullptr,
                                    "an Allocate request without credentials: the server's 401, REALM and NONCE",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    StunTransaction,
                                    nullptr,
                                    nullptr,
                                    {{"value"}}};
