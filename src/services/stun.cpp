// STUN: a Binding Request with the magic cookie and a random 96-bit
// transaction ID; the response's class and method and each attribute. The
// description of a STUN message is lent to TURN.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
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

void PutAddress(Description& out, const StunAddress& address)
{
    char text[Ipv6TextSize];
    if (address.size == 4)
        WriteIpv4Text(address.bytes, text);
    else
        WriteIpv6Text(address.bytes, 0, text);
    Put(out, "%s port %u", text, address.port);
}

// One attribute's line; false when it is malformed.
bool PutAttribute(Description& out, unsigned type, Reader value, const unsigned char* transaction, int& error_code)
{
    static const struct {
        unsigned type;
        const char* name;
    } Addresses[] = {{StunMappedAddress, "MAPPED-ADDRESS"},
                     {StunXorMappedAddress, "XOR-MAPPED-ADDRESS"},
                     {StunSourceAddress, "SOURCE-ADDRESS"},
                     {StunChangedAddress, "CHANGED-ADDRESS"},
                     {StunOtherAddress, "OTHER-ADDRESS"},
                     {StunResponseOrigin, "RESPONSE-ORIGIN"},
                     {StunXorRelayedAddress, "XOR-RELAYED-ADDRESS"},
                     {StunXorPeerAddress, "XOR-PEER-ADDRESS"}};
    static const struct {
        unsigned type;
        const char* name;
    } Texts[] = {{StunSoftware, "SOFTWARE"}, {StunRealm, "REALM"}, {StunNonce, "NONCE"}, {StunUsername, "USERNAME"}};
    int length = value.Size();
    for (const auto& known : Addresses)
        if (known.type == type) {
            ItemText(out, "attribute", known.name, "%s ");
            StartValue(out);
            StunAddress address;
            bool xored = type == StunXorMappedAddress || type == StunXorRelayedAddress || type == StunXorPeerAddress;
            bool ok = ReadStunAddress(value, transaction, xored, address);
            if (ok)
                PutAddress(out, address);
            EndValue(out, "value");
            return ok;
        }
    for (const auto& known : Texts)
        if (known.type == type) {
            ItemText(out, "attribute", known.name, "%s \"");
            ItemEscaped(out, "value", value.Rest(), length);
            Put(out, "\"");
            return true;
        }
    if (type == StunErrorCode) {
        if (length < 4)
            return false;
        value.Skip(2);
        unsigned error_class = value.U8() & 7, number = value.U8();
        error_code = static_cast<int>(error_class * 100 + number % 100);
        ItemText(out, "attribute", "ERROR-CODE", "%s ");
        Item(out, "code", error_code, "%lld \"");
        ItemEscaped(out, "value", value.Rest(), length - 4);
        Put(out, "\"");
    } else if (type == StunLifetime && length == 4) {
        ItemText(out, "attribute", "LIFETIME", "%s ");
        Item(out, "seconds", static_cast<long long>(value.U32()), "%lld s");
    } else if (type == StunRequestedTransport && length == 4) { // its protocol
        ItemText(out, "attribute", "REQUESTED-TRANSPORT", "%s ");
        Item(out, "protocol", value.U8(), "protocol %lld");
    } else if (type == StunMessageIntegrity && length == 20) {
        ItemText(out, "attribute", "MESSAGE-INTEGRITY", "%s (20 bytes)");
    } else if (type == StunFingerprint && length == 4) {
        ItemText(out, "attribute", "FINGERPRINT", "%s ");
        Item(out, "fingerprint", static_cast<long long>(value.U32()), "0x%08llx");
    } else {
        Item(out, "type", type, "attribute 0x%04llx");
        Item(out, "bytes", length, ", %lld bytes");
    }
    return true;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    State& state = RequestState<State>(request);
    if (!RandomBytes(state.transaction, StunTransactionSize))
        return NoRandomBytes;
    char id[25];
    int length = WriteStunRequest(datagram, room, 0x0001, nullptr, 0, state.transaction, id); // Binding
    if (length >= 0)
        std::snprintf(line, RequestLineSize, "Binding Request, transaction ID 0x%s", id);
    state.sent = length >= 0;
    return length;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const State& state = RequestState<State>(facts.request);
    DescribeStunMessage(reply, state.sent ? state.transaction : nullptr, 0, out);
}

} // namespace

void DescribeStunMessage(Reader& reply, const unsigned char* transaction, int expected_error, Description& out)
{
    static const char* const Classes[] = {"request", "indication", "success response", "error response"};
    StunHeader header;
    Reader attributes = ReadStunHeader(reply, header);
    if (header.refusal[0] != '\0') {
        NotAReply(out, "%s", header.refusal);
        return;
    }
    char id[25];
    FormatStunTransaction(header.transaction, id);
    bool ours = transaction != nullptr && std::memcmp(header.transaction, transaction, StunTransactionSize) == 0;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    static const char* const Methods[] = {nullptr, "Binding", nullptr, "Allocate",         "Refresh",
                                          nullptr, "Send",    "Data",  "CreatePermission", "ChannelBind"};
    if (header.method < 10 && Methods[header.method] != nullptr)
        ItemText(out, "method", Methods[header.method], "%s ");
    else
        Item(out, "method", header.method, "method 0x%03llx ");
    ItemText(out, "class", Classes[header.type_class]);
    Verdict(out, Classes[header.type_class], header.type_class == 3 && expected_error == 0);
    ItemText(out, "transaction_id", id, ", transaction ID 0x%s");
    EndLine(out);
    int error_code = 0;
    OpenList(out, "attributes");
    unsigned type = 0;
    Reader value = attributes;
    char refusal[80];
    while (NextStunAttribute(attributes, type, value, refusal, sizeof refusal)) {
        if (StartItem(out)) {
            OpenEntry(out);
            bool ok = PutAttribute(out, type, value, header.transaction, error_code);
            CloseEntry(out);
            if (!ok) {
                std::snprintf(refusal, sizeof refusal, "attribute 0x%04x is malformed", type);
                break;
            }
            EndLine(out);
        }
    }
    if (refusal[0] != '\0') {
        NotAReply(out, "%s", refusal);
        return;
    }
    CloseList(out);
    EndItems(out, "attributes");
    if (header.type_class == 3 && expected_error != 0) { // the expected error asks again; any other is the failure
        char verdict[24];
        std::snprintf(verdict, sizeof verdict, "error %d", error_code);
        Verdict(out, verdict, error_code != expected_error);
    }
}

extern const Service StunService = {"stun",
                                    "STUN",
                                    "a",
                                    3478,
                                    nullptr,
                                    nullptr,
                                    "a Binding Request; the address and port the server saw",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    StunTransaction,
                                    nullptr,
                                    nullptr,
                                    {{"value"}}};
