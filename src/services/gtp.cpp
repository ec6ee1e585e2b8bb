// GTP: an Echo Request, which every GTP node answers with its restart
// counter. By default GTPv2-C to the control port (a Recovery IE of our own
// in it), with `u` GTPv1-U to the user plane's port 2152, whose Recovery
// carries 0 by rule. The sequence number is the match; a node that speaks
// neither answers Version Not Supported.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/random.h"
#include "services.h"

namespace {

const int UserPlanePort = 2152;
const unsigned EchoRequest = 1, EchoResponse = 2, VersionNotSupported = 3;
const unsigned RecoveryV2 = 3, NodeFeaturesV2 = 152; // GTPv2 IE types
const unsigned RecoveryV1 = 14;                      // a GTPv1 TV IE of one byte

bool UserPlane = false; // the argument was `u`

// What a response is compared with: the request's version and sequence number.
struct State {
    bool sent;
    unsigned version;       // 1 (GTPv1-U) or 2 (GTPv2-C)
    unsigned long sequence; // 16 bits in GTPv1, 24 in GTPv2
};

const char* Prepare(const char* argument)
{
    UserPlane = argument != nullptr && std::strcmp(argument, "u") == 0;
    if (argument != nullptr && *argument != '\0' && !UserPlane)
        return "has a GTP argument other than u (GTPv1-U)";
    ArgumentPort = UserPlane ? UserPlanePort : 0;
    return nullptr;
}

// GTPv1-U's echo where `u` asks for it, or where the destination is the
// user plane's port (as --probe auto or -p sends it there).
int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    bool user_plane = UserPlane || target.port == UserPlanePort;
    const int length = user_plane ? 12 : 13;
    if (room < length)
        return -1;
    unsigned char random[3];
    if (!RandomBytes(random, 3))
        return NoRandomBytes;
    State& state = RequestState<State>(request);
    state.sent = true;
    std::memset(datagram, 0, static_cast<size_t>(length));
    if (user_plane) {
        state.version = 1;
        state.sequence = static_cast<unsigned long>(random[0] << 8 | random[1]);
        datagram[0] = 0x32; // version 1, GTP (not GTP'), the sequence number present
        datagram[1] = static_cast<unsigned char>(EchoRequest);
        Write16(datagram + 2, 4); // the sequence, N-PDU number and next extension's type
        Write16(datagram + 8, static_cast<unsigned>(state.sequence)); // the TEID before it is 0 for an echo
        std::snprintf(line, RequestLineSize, "GTPv1-U Echo Request, sequence %lu", state.sequence);
        return length;
    }
    state.version = 2;
    state.sequence = static_cast<unsigned long>(random[0]) << 16 |
                     static_cast<unsigned long>(random[1] << 8 | random[2]);
    datagram[0] = 0x40; // version 2, no piggybacking, no TEID
    datagram[1] = static_cast<unsigned char>(EchoRequest);
    Write16(datagram + 2, 9); // the sequence and spare byte, and the Recovery IE
    datagram[4] = random[0];
    datagram[5] = random[1];
    datagram[6] = random[2];
    datagram[8] = static_cast<unsigned char>(RecoveryV2);
    Write16(datagram + 9, 1); // its length; instance 0 and a restart counter of 0 follow
    std::snprintf(line, RequestLineSize, "GTPv2-C Echo Request, sequence %lu, Recovery restart counter 0",
                  state.sequence);
    return length;
}

const char* MessageName(unsigned type)
{
    static const NumberName Names[] = {
        {EchoRequest, "Echo Request"}, {EchoResponse, "Echo Response"}, {VersionNotSupported, "Version Not Supported"}};
    return NameOf(Names, type);
}

// The start of the reply's line: the version and message, by name where it is known.
void PutMessage(Description& out, Match match, unsigned version, const char* plane, unsigned type)
{
    StartReplyLine(out, match);
    Item(out, "gtp_version", version, "GTPv%lld");
    Append(out, plane);
    const char* name = MessageName(type);
    if (name != nullptr)
        ItemText(out, "message", name, " %s");
    else
        Item(out, "message_type", type, " message type %lld");
    if (type == VersionNotSupported)
        Verdict(out, name, true);
}

// A GTPv2 message's IEs, each a line: the Recovery's restart counter, the
// node's features, others by their type and length.
void PutIesV2(Reader& ies, Description& out)
{
    while (!ies.AtEnd() && !ies.Cut()) {
        unsigned type = ies.U8(), length = ies.U16(), instance = ies.U8() & 0x0F;
        Reader value = ies.Part(static_cast<int>(length));
        if (!StartItem(out))
            continue;
        if (type == RecoveryV2 && length == 1) {
            Item(out, "restart_counter", value.U8(), "Recovery: restart counter %lld");
        } else if (type == NodeFeaturesV2 && length == 1) {
            Item(out, "node_features", value.U8(), "Sending Node Features 0x%02llx");
        } else {
            Item(out, "ie_type", type, "IE type %lld");
            Item(out, "ie_length", length, ", %lld bytes");
        }
        if (instance != 0)
            Item(out, "instance", instance, ", instance %lld");
        EndLine(out);
    }
    EndItems(out, "IEs");
}

// A GTPv1 message's IEs: the Recovery (a TV IE of one byte), and the TLV
// ones (type 128 and over) by their type and length. Another TV IE's length
// is the type's own, which an echo never carries: the rest is not read.
void PutIesV1(Reader& ies, Description& out)
{
    while (!ies.AtEnd() && !ies.Cut()) {
        unsigned type = ies.U8();
        if (type == RecoveryV1) {
            unsigned counter = ies.U8();
            if (StartItem(out)) {
                Item(out, "restart_counter", counter, "Recovery: restart counter %lld");
                EndLine(out);
            }
        } else if (type >= 128) {
            unsigned length = ies.U16();
            ies.Skip(static_cast<int>(length));
            if (StartItem(out)) {
                Item(out, "ie_type", type, "IE type %lld");
                Item(out, "ie_length", length, ", %lld bytes");
                EndLine(out);
            }
        } else {
            if (StartItem(out)) {
                Item(out, "ie_type", type, "IE type %lld");
                Append(out, " of a fixed length that an echo never carries: the rest not read");
                EndLine(out);
            }
            return;
        }
    }
    EndItems(out, "IEs");
}

void DescribeV2(Reader& reply, const State& state, Description& out)
{
    unsigned flags = reply.U8(), type = reply.U8();
    Reader message = reply.Part(static_cast<int>(reply.U16())); // cut where it runs past the datagram
    if ((flags & 0x08) != 0)
        message.Skip(4); // a TEID, which no echo carries
    unsigned long sequence = message.U24();
    message.Skip(1);
    if (reply.Cut())
        return;
    Match match = state.sent && state.version == 2 && sequence == state.sequence ? MatchThis : MatchOther;
    PutMessage(out, match, 2, "-C", type);
    Item(out, "sequence", static_cast<long long>(sequence), ", sequence %lld");
    EndLine(out);
    PutIesV2(message, out);
}

void DescribeV1(Reader& reply, const State& state, Description& out)
{
    unsigned flags = reply.U8(), type = reply.U8();
    unsigned length = reply.U16();
    unsigned long teid = reply.U32();
    Reader message = reply.Part(static_cast<int>(length)); // what follows the TEID
    bool optional = (flags & 0x07) != 0; // the sequence, N-PDU number and next extension come together
    unsigned long sequence = 0;
    unsigned next = 0;
    if (optional) {
        sequence = message.U16();
        message.Skip(1);
        next = message.U8();
    }
    // Extension headers: each a length in units of 4 bytes, its content and the next one's type.
    while ((flags & 0x04) != 0 && next != 0 && !message.Cut()) {
        unsigned units = message.U8();
        if (units == 0) {
            NotAReply(out, "an extension header has a length of 0");
            return;
        }
        message.Skip(static_cast<int>(units) * 4 - 2);
        next = message.U8();
    }
    if (reply.Cut())
        return;
    bool gtp_prime = (flags & 0x10) == 0;
    Match match = state.sent && state.version == 1 && (flags & 0x02) != 0 && sequence == state.sequence ? MatchThis
                                                                                                        : MatchOther;
    PutMessage(out, match, 1, gtp_prime ? "' (GTP prime)" : "", type);
    if ((flags & 0x02) != 0)
        Item(out, "sequence", static_cast<long long>(sequence), ", sequence %lld");
    if (teid != 0)
        Item(out, "teid", static_cast<long long>(teid), ", TEID 0x%08llx");
    EndLine(out);
    PutIesV1(message, out);
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (!reply.Holds(4)) {
        NotAReply(out, "the header needs at least 4 bytes, %d came", reply.Size());
        return;
    }
    unsigned version = reply.Peek(0) >> 5, type = reply.Peek(1);
    if (type == EchoRequest) {
        NotAReply(out, "it is an Echo Request");
        return;
    }
    const State& state = RequestState<State>(facts.request);
    if (version == 2) {
        if (!reply.Holds(8)) {
            NotAReply(out, "a GTPv2 header needs 8 bytes, %d came", reply.Size());
            return;
        }
        DescribeV2(reply, state, out);
    } else if (version == 1) {
        bool optional = (reply.Peek(0) & 0x07) != 0;
        if (!reply.Holds(optional ? 12 : 8)) {
            NotAReply(out, "a GTPv1 header needs %d bytes, %d came", optional ? 12 : 8, reply.Size());
            return;
        }
        DescribeV1(reply, state, out);
    } else {
        NotAReply(out, "its version is %u, not 1 or 2", version);
    }
}

// The sequence number: in GTPv2 after the TEID where there is one, in GTPv1
// after the TEID where the flags say that it is there.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    if (!message.Holds(8))
        return 0;
    unsigned flags = message.Peek(0);
    if (flags >> 5 == 2)
        return IdentifierAt(datagram, length, (flags & 0x08) != 0 ? 8 : 4, 3, id);
    if (flags >> 5 == 1 && (flags & 0x02) != 0)
        return IdentifierAt(datagram, length, 8, 2, id);
    return 0;
}

} // namespace

extern const Service GtpService = {"gtp",
                                   "GTP",
                                   "a",
                                   2123,
                                   "u",
                                   nullptr,
                                   "an Echo Request, GTPv2-C or GTPv1-U (to port 2152): the restart counter",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"message", "restart_counter", "gtp_version"}}};
