// STUN: a Binding Request with the magic cookie and a random 96-bit
// transaction ID; the response's class and method and each attribute.
#include <cstdio>

#include "../items/lines.h"
#include "services.h"
#include "../wire/stun_message.h"

namespace {

unsigned char LastTransaction[12];

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    char id[25];
    int length = WriteStunRequest(datagram, room, 0x0001, nullptr, 0, LastTransaction, id); // Binding
    if (length >= 0)
        std::snprintf(line, RequestLineSize, "Binding Request, transaction ID 0x%s", id);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    DescribeStunMessage(reply, length, LastTransaction, 0, out);
}

} // namespace

extern const Service StunService = {"stun", "STUN", "a", 3478, nullptr, nullptr,
                                    "a Binding Request; the address and port the server saw",
                                    NoArgument, Build, Describe, StunTransaction, nullptr, nullptr};
