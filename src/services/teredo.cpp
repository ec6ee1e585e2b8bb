// Teredo: the client's first question to its server, an IPv6 Router
// Solicitation in UDP from Teredo's link-local address, with an
// authentication indicator that carries a nonce. The server answers with a
// Router Advertisement of its prefix, the nonce echoed, and an origin
// indication: the address and port that our datagram came from as the
// server saw it, which is the NAT's mapping. The nonce is the match.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/address_text.h"
#include "../socket/random.h"
#include "services.h"

namespace {

const int NonceSize = 8;
const int AuthenticationSize = 4 + NonceSize + 1; // no client ID, no authentication value
const int Ipv6HeaderSize = 40;
const unsigned Icmpv6 = 58, RouterSolicitation = 133, RouterAdvertisement = 134;
const unsigned PrefixInformation = 3, MtuOption = 5;

// fe80::5445:5245:444f, "TEREDO" in the address, cone bit clear; and all routers.
const unsigned char ClientLinkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x54, 0x45, 0x52, 0x45, 0x44, 0x4f};
const unsigned char AllRouters[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

// What an advertisement is compared with: the solicitation's nonce.
struct State {
    bool sent;
    unsigned char nonce[NonceSize];
};

// The ICMPv6 checksum of the message between the two addresses.
unsigned Icmpv6Checksum(const unsigned char* source, const unsigned char* destination, const unsigned char* message,
                        int length)
{
    unsigned long sum = Icmpv6 + static_cast<unsigned long>(length);
    for (int index = 0; index < 16; index += 2)
        sum += static_cast<unsigned long>(source[index] << 8 | source[index + 1]) +
               static_cast<unsigned long>(destination[index] << 8 | destination[index + 1]);
    for (int index = 0; index < length; index += 2)
        sum += static_cast<unsigned long>(message[index] << 8 | (index + 1 < length ? message[index + 1] : 0));
    while (sum >> 16 != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned>(~sum & 0xFFFF);
}

void WriteNonceText(const unsigned char* nonce, char* text)
{
    for (int index = 0; index < NonceSize; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", nonce[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = AuthenticationSize + Ipv6HeaderSize + 8;
    if (room < length)
        return -1;
    State& state = RequestState<State>(request);
    if (!RandomBytes(state.nonce, NonceSize))
        return NoRandomBytes;
    state.sent = true;
    std::memset(datagram, 0, static_cast<size_t>(length));
    datagram[1] = 1; // the authentication indicator; a client ID and a value of no length
    std::memcpy(datagram + 4, state.nonce, NonceSize);
    unsigned char* ipv6 = datagram + AuthenticationSize;
    ipv6[0] = 0x60;
    Write16(ipv6 + 4, 8);
    ipv6[6] = static_cast<unsigned char>(Icmpv6);
    ipv6[7] = 255; // the hop limit that neighbour discovery requires
    std::memcpy(ipv6 + 8, ClientLinkLocal, 16);
    std::memcpy(ipv6 + 24, AllRouters, 16);
    unsigned char* icmp = ipv6 + Ipv6HeaderSize;
    icmp[0] = static_cast<unsigned char>(RouterSolicitation);
    Write16(icmp + 2, Icmpv6Checksum(ClientLinkLocal, AllRouters, icmp, 8));
    char nonce[2 * NonceSize + 1];
    WriteNonceText(state.nonce, nonce);
    std::snprintf(line, RequestLineSize, "Router Solicitation from fe80::5445:5245:444f, nonce 0x%s", nonce);
    return length;
}

// Whether every option has a length: one of none would never end the list.
// One that runs past the packet marks the datagram cut.
bool OptionsHaveLengths(Reader options)
{
    while (!options.AtEnd() && !options.Cut()) {
        options.Skip(1);
        unsigned units = options.U8();
        if (units == 0)
            return false;
        options.Skip(static_cast<int>(units) * 8 - 2);
    }
    return true;
}

// The Router Advertisement's options: its prefixes and MTU by name, others by type.
void PutOptions(Reader& options, Description& out)
{
    while (!options.AtEnd() && !options.Cut()) {
        unsigned type = options.U8(), units = options.U8();
        Reader option = options.Part(static_cast<int>(units) * 8 - 2);
        if (!StartItem(out))
            continue;
        if (type == PrefixInformation && units == 4) {
            unsigned prefix_length = option.U8(), flags = option.U8();
            unsigned long valid = option.U32(), preferred = option.U32();
            option.Skip(4);
            unsigned char prefix[16];
            option.Copy(prefix, 16);
            char text[64];
            WriteIpv6Text(prefix, 0, text);
            ItemText(out, "prefix", text, "Prefix %s");
            Item(out, "prefix_length", prefix_length, "/%lld");
            Item(out, "valid_lifetime_s", static_cast<long long>(valid), ", valid lifetime %lld s");
            Item(out, "preferred_lifetime_s", static_cast<long long>(preferred), ", preferred lifetime %lld s");
            ItemFlag(out, "on_link", (flags & 0x80) != 0, ", on-link");
            ItemFlag(out, "autonomous", (flags & 0x40) != 0, ", autonomous");
        } else if (type == MtuOption && units == 1) {
            option.Skip(2);
            Item(out, "mtu", static_cast<long long>(option.U32()), "MTU %lld");
        } else {
            Item(out, "option_type", type, "Option type %lld");
            Item(out, "option_length", units * 8, ", %lld bytes");
        }
        EndLine(out);
    }
    EndItems(out, "options");
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    const State& state = RequestState<State>(facts.request);
    bool authenticated = false, origin = false;
    unsigned char nonce[NonceSize] = {};
    unsigned confirmation = 0, origin_port = 0;
    unsigned char origin_address[4] = {};
    // The indicators before the IPv6 packet: the authentication, then the origin.
    if (reply.Holds(2) && reply.Peek(0) == 0 && reply.Peek(1) == 1) {
        reply.Skip(2);
        unsigned id_length = reply.U8(), value_length = reply.U8();
        reply.Skip(static_cast<int>(id_length + value_length));
        reply.Copy(nonce, NonceSize);
        confirmation = reply.U8();
        authenticated = true;
    }
    int at = reply.Offset();
    if (reply.Holds(2) && reply.Peek(at) == 0 && reply.Peek(at + 1) == 0) {
        reply.Skip(2);
        origin_port = reply.U16() ^ 0xFFFF; // obfuscated, so that a NAT never rewrites it
        reply.Copy(origin_address, 4);
        for (unsigned char& byte : origin_address)
            byte ^= 0xFF;
        origin = true;
    }
    if (reply.Cut())
        return;
    if (!reply.Holds(Ipv6HeaderSize) || reply.Peek(reply.Offset()) >> 4 != 6) {
        NotAReply(out, "%s",
                  !reply.Holds(Ipv6HeaderSize) ? "no IPv6 header of 40 bytes follows its indicators"
                                               : "what follows its indicators is not IPv6");
        return;
    }
    reply.Skip(4);
    unsigned payload = reply.U16(), next = reply.U8();
    reply.Skip(1);
    unsigned char source[16], destination[16];
    reply.Copy(source, 16);
    reply.Copy(destination, 16);
    Reader icmp = reply.Part(static_cast<int>(payload)); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (next != Icmpv6 || !icmp.Holds(16) || icmp.Peek(0) != RouterAdvertisement) {
        NotAReply(out, "%s",
                  next != Icmpv6 ? "its IPv6 packet is not ICMPv6"
                  : icmp.Holds(1) && icmp.Peek(0) == RouterSolicitation
                      ? "it is a Router Solicitation"
                      : "its ICMPv6 message is no Router Advertisement");
        return;
    }
    if (!OptionsHaveLengths(icmp.At(16))) {
        NotAReply(out, "an option of the Router Advertisement has a length of 0");
        return;
    }
    if (reply.Cut())
        return;
    Match match = authenticated && state.sent && std::memcmp(nonce, state.nonce, NonceSize) == 0 ? MatchThis
                                                                                                 : MatchOther;
    StartReplyLine(out, match);
    char text[64];
    WriteIpv6Text(source, 0, text);
    ItemText(out, "router", text, "Router Advertisement from %s");
    WriteIpv6Text(destination, 0, text);
    ItemText(out, "destination", text, " to %s");
    if (authenticated) {
        char nonce_text[2 * NonceSize + 1];
        WriteNonceText(nonce, nonce_text);
        ItemText(out, "nonce", nonce_text, ", nonce 0x%s");
        Item(out, "confirmation", confirmation, ", confirmation %lld");
    }
    EndLine(out);
    if (origin) {
        WriteIpv4Text(origin_address, text);
        ItemText(out, "origin_address", text, "Korrapin: Origin (our address as the server saw it) %s");
        Item(out, "origin_port", origin_port, " - Port %lld");
        EndLine(out);
    }
    icmp.Skip(4); // type, code, checksum
    unsigned hop_limit = icmp.U8(), flags = icmp.U8(), lifetime = icmp.U16();
    unsigned long reachable = icmp.U32(), retransmit = icmp.U32();
    Item(out, "hop_limit", hop_limit, "Korrapin: Hop limit %lld");
    Item(out, "router_lifetime_s", lifetime, ", router lifetime %lld s");
    Item(out, "reachable_ms", static_cast<long long>(reachable), ", reachable time %lld ms");
    Item(out, "retransmit_ms", static_cast<long long>(retransmit), ", retransmit timer %lld ms");
    ItemFlag(out, "managed", (flags & 0x80) != 0, ", managed");
    ItemFlag(out, "other", (flags & 0x40) != 0, ", other configuration");
    EndLine(out);
    PutOptions(icmp, out);
}

// The nonce of the authentication indicator, in the solicitation and the advertisement alike.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    if (!message.Holds(4) || message.Peek(0) != 0 || message.Peek(1) != 1)
        return 0;
    return IdentifierAt(datagram, length, 4 + static_cast<int>(message.Peek(2) + message.Peek(3)), NonceSize, id);
}

} // namespace

extern const Service TeredoService = {
    "teredo",
    "Teredo",
    "a",
    3544,
    nullptr,
    nullptr,
    "a Router Solicitation: the prefix and our address and port as the server saw them",
    NoArgument,
    Build,
    Describe,
    Identify,
    nullptr,
    nullptr,
    {{"origin_address", "prefix"}}};
