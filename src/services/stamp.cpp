// STAMP as the Session-Sender: a test packet with the Location, Class of
// Service and Direct Measurement TLVs; the reflector's packet read back into
// the round trip, each direction's delay and hops, and what the path
// changed; after a series, which direction lost what.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/stamp_packet.h"
#include "../wire/timestamps.h"

namespace {

const int LocationValue = 4 + 2 * (4 + 16); // the ports, then the two address requests
const int PacketSize = StampBaseSize + 4 + LocationValue + 4 + 4 + 4 + 12;

// The run's session, drawn at its first request and never 0: every request
// of the run carries it.
unsigned Session = 0;

// What a reply is read against: the request's sequence number, session and
// the timestamp it left with.
struct StampState {
    bool built;
    unsigned ssid;
    unsigned long sequence;
    unsigned long seconds, fraction;
};

// What the series' replies said, from the reply to the highest sequence.
struct Directions {
    bool any;                        // a reply of this session came
    unsigned long sender, reflector; // its sequence numbers
    bool counted;                    // ... it carried the reflector's counts
    unsigned long received;          // ... of test packets received
    bool stateful;                   // some reply's numbers differed: the reflector counts its own
    int delays;                      // replies whose both clocks were synchronised
    // In microseconds, and meaningful only once delays is above 0.
    long long forward_least, forward_most, forward_sum, backward_least, backward_most, backward_sum;
} Seen;

// Writes only the four header bytes: flags 0, the type and the length of the value, which does not
// count the header itself.
void PutTlvHeader(unsigned char* at, int type, int length)
{
    at[0] = 0;
    at[1] = static_cast<unsigned char>(type);
    Write16(at + 2, static_cast<unsigned>(length));
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (room < PacketSize)
        return -1;
    while (Session == 0)
        if (!NewIdentifier(Session))
            return NoRandomBytes;
    StampState& state = RequestState<StampState>(request);
    state.built = true;
    state.ssid = Session;
    state.sequence = target.number > 0 ? static_cast<unsigned long>(target.number - 1) : 0;
    std::memset(datagram, 0, PacketSize);
    Write32(datagram, state.sequence);
    long long error = 0;
    bool synchronised = ClockSynchronised(error);
    UnixToNtp(UnixMicrosecondsNow(), state.seconds, state.fraction);
    Write32(datagram + 4, state.seconds);
    Write32(datagram + 8, state.fraction);
    Write16(datagram + 12, EncodeErrorEstimate(synchronised, error));
    Write16(datagram + 14, state.ssid);
    unsigned char* at = datagram + StampBaseSize;
    PutTlvHeader(at, TlvLocation, LocationValue);
    PutTlvHeader(at + 8, SubDestination, 16);
    PutTlvHeader(at + 28, SubSource, 16);
    at += 4 + LocationValue;
    PutTlvHeader(at, TlvClassOfService, 4);
    at[4] = static_cast<unsigned char>((target.tos >> 2) << 2); // DSCP1, the top six bits
    at += 8;
    PutTlvHeader(at, TlvDirect, 12);
    Write32(at + 4, state.sequence + 1); // the packets sent in the session, this one too
    char asked[8];
    DscpName(target.tos >> 2, asked);
    std::snprintf(line, RequestLineSize,
                  "sequence %lu, session 0x%04x, Location, Class of Service (%s asked), "
                  "Direct Measurement",
                  state.sequence, state.ssid, asked);
    return PacketSize;
}

// A timestamp of the packet, as it was written.
struct Timestamp {
    unsigned long seconds, fraction;
};

Timestamp ReadTime(Reader& packet)
{
    unsigned long seconds = packet.U32();
    return Timestamp{seconds, packet.U32()};
}

// "198.51.100.2 - Port 5000"
void WriteEnd(char* text, bool ipv6, const unsigned char* address, int port)
{
    char written[Ipv6TextSize];
    WriteAddress(ipv6, address, written);
    std::snprintf(text, Ipv6TextSize + 16, "%s - Port %d", written, port);
}

// Each flag says whether the fields it covers were filled; the caller must clear the whole struct
// first.
struct Location {
    bool ports, source, destination;
    int source_port, destination_port;
    bool source6, destination6;
    unsigned char source_address[16], destination_address[16];
};

// Location's value: the ports, then each answered sub-TLV, bounded by the
// value's length; a sub-TLV whose length is not its type's is left unread.
void ReadLocation(Reader value, Location& found, Description& out)
{
    if (!value.Holds(4))
        return;
    found.ports = true;
    found.destination_port = static_cast<int>(value.U16());
    found.source_port = static_cast<int>(value.U16());
    StampTlv sub;
    while (ReadTlv(value, sub)) {
        bool known = sub.type == SubDestination4 || sub.type == SubDestination6 || sub.type == SubSource4 ||
                     sub.type == SubSource6;
        if (!sub.whole || (known && sub.length != 16)) {
            Put(out, "Korrapin: Location sub-TLV type %d of %d bytes does not fit\n", sub.type, sub.length);
            return;
        }
        bool six = sub.type == SubDestination6 || sub.type == SubSource6;
        if (sub.type == SubDestination4 || sub.type == SubDestination6) {
            found.destination = true;
            found.destination6 = six;
            value.At(sub.at, 16).Copy(found.destination_address, 16);
        } else if (sub.type == SubSource4 || sub.type == SubSource6) {
            found.source = true;
            found.source6 = six;
            value.At(sub.at, 16).Copy(found.source_address, 16);
        }
    }
}

// Prints where the packet came from and went to as the reflector saw it, then compares that source
// with the local one. changed is only ever set here, not cleared, so that it gathers the findings
// of several TLVs.
void DescribeLocation(const Location& found, const ReplyFacts& facts, bool& changed, Description& out)
{
    char source[Ipv6TextSize + 16] = "", source_address[Ipv6TextSize] = "", destination_address[Ipv6TextSize] = "";
    if (found.source) {
        WriteEnd(source, found.source6, found.source_address, found.source_port);
        WriteAddress(found.source6, found.source_address, source_address);
    }
    if (found.destination)
        WriteAddress(found.destination6, found.destination_address, destination_address);
    OpenObject(out, "location");
    Put(out, "Korrapin: Location as received: from ");
    if (found.source)
        ItemText(out, "source", source_address, "%s - ");
    Item(out, "source_port", found.source_port, "Port %lld to ");
    if (found.destination)
        ItemText(out, "destination", destination_address, "%s - ");
    Item(out, "destination_port", found.destination_port, "Port %lld\n");
    CloseEntry(out);
    const SentPath& path = facts.Sent();
    // Without both the local source and the reflected one there is nothing to compare, so no
    // change is claimed.
    if (path.source == nullptr || !found.source)
        return;
    char sent[Ipv6TextSize + 16];
    std::snprintf(sent, sizeof sent, "%s - Port %d", path.source, path.source_port);
    if (std::strcmp(sent, source) == 0)
        return;
    changed = true;
    Put(out, "Korrapin: The path changed the source: %s arrived as ", sent);
    ItemText(out, "changed_source", source, "%s\n"); // the address and port as they arrived
}

void DescribeClass(Reader value, const ReplyFacts& facts, bool& changed, Description& out)
{
    unsigned long word = value.U32();
    int asked = static_cast<int>(word >> 26), arrived = static_cast<int>(word >> 20 & 0x3F);
    int ecn = static_cast<int>(word >> 18 & 3), policy = static_cast<int>(word >> 16 & 3);
    char arrived_name[8], asked_name[8];
    DscpName(arrived, arrived_name);
    DscpName(asked, asked_name);
    OpenObject(out, "class_of_service");
    ItemText(out, "dscp_arrived", arrived_name, "Korrapin: Class of service as received: DSCP %s");
    Item(out, "ecn", ecn, ", ECN %lld");
    ItemText(out, "dscp_asked", asked_name, "; %s asked");
    ItemFlag(out, "dscp_used", policy == 0, ", used for the reflection");
    ItemFlag(out, "dscp_refused", policy != 0, ", not used: the reflector's policy");
    Put(out, "\n");
    CloseEntry(out);
    int sent = facts.Sent().tos >> 2;
    if (sent == arrived)
        return;
    changed = true;
    char sent_name[8];
    DscpName(sent, sent_name);
    Put(out, "Korrapin: The path changed the DSCP: %s sent, ", sent_name);
    ItemText(out, "changed_dscp", arrived_name, "%s arrived\n");
}

// Adds one reply of this session to Seen. Replies may come out of order, so the counters follow
// the highest sequence and not the latest arrival.
void Record(unsigned long sender, unsigned long reflector, bool counted, unsigned long received, bool delays,
            long long forward, long long backward)
{
    // A stateless reflector copies the sender's number, so a single difference proves that it
    // counts its own, and the flag then stays set.
    Seen.stateful = Seen.stateful || sender != reflector;
    // A late reply to an older packet must not replace newer counts; an equal sequence, as in a
    // duplicate, may.
    if (!Seen.any || sender >= Seen.sender) {
        Seen.sender = sender;
        Seen.reflector = reflector;
        Seen.counted = counted;
        Seen.received = received;
    }
    Seen.any = true;
    if (!delays)
        return;
    // The first delay sets both least and most; compared with the initial 0, a positive least
    // would never be taken up.
    bool first = Seen.delays++ == 0;
    Seen.forward_least = first || forward < Seen.forward_least ? forward : Seen.forward_least;
    Seen.forward_most = first || forward > Seen.forward_most ? forward : Seen.forward_most;
    Seen.backward_least = first || backward < Seen.backward_least ? backward : Seen.backward_least;
    Seen.backward_most = first || backward > Seen.backward_most ? backward : Seen.backward_most;
    Seen.forward_sum += forward;
    Seen.backward_sum += backward;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (!bytes.Holds(StampBaseSize)) {
        NotAReply(out, "%d bytes, less than the %d of a reflector's packet", bytes.Left(), StampBaseSize);
        return;
    }
    unsigned long reflector = bytes.U32();
    Timestamp reflected = ReadTime(bytes);
    unsigned their_error = bytes.U16(), ssid = bytes.U16();
    Timestamp received_at = ReadTime(bytes);
    unsigned long sender = bytes.U32();
    Timestamp sent = ReadTime(bytes);
    unsigned our_error = bytes.U16();
    bytes.Skip(2);
    int arrived_ttl = static_cast<int>(bytes.U8());
    bytes.Skip(3);
    // A reflector that knows no sessions returns 0 there (it was MBZ): its
    // reflection is matched by the sequence number alone.
    const StampState& state = RequestState<StampState>(facts.request);
    bool ours = state.built && sender == state.sequence && (ssid == 0 || ssid == state.ssid);
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    Item(out, "reflector_seq", static_cast<long long>(reflector), "reflector sequence %lld");
    Item(out, "sender_seq", static_cast<long long>(sender), ", sender sequence %lld");
    Item(out, "ssid", ssid, ", session 0x%04llx\n");
    // The times only of a reflection in this run's session, whose first one
    // is this sender's own; without a session, of one that carries back the
    // very timestamp this request left with.
    bool session = state.built &&
                   (ssid != 0 ? ssid == state.ssid : sent.seconds == state.seconds && sent.fraction == state.fraction);
    long long t1 = NtpToUnix(sent.seconds, sent.fraction, facts.arrival);
    long long t2 = NtpToUnix(received_at.seconds, received_at.fraction, facts.arrival);
    long long t3 = NtpToUnix(reflected.seconds, reflected.fraction, facts.arrival), t4 = facts.arrival;
    if (session) {
        ItemDecimal(out, "rtt_ms", (t4 - t1) - (t3 - t2), 3, "Korrapin: Round trip %s ms");
        ItemDecimal(out, "reflector_ms", t3 - t2, 3, " without the reflector's %s ms\n");
    }
    bool ours_synchronised = ErrorSynchronised(our_error);
    bool theirs_synchronised = ErrorSynchronised(their_error);
    bool delays = session && ours_synchronised && theirs_synchronised;
    if (!session) {
    } else if (delays) {
        ItemDecimal(out, "forward_ms", t2 - t1, 3, "Korrapin: Forward delay %s ms");
        ItemDecimal(out, "backward_ms", t4 - t3, 3, ", backward %s ms\n");
    } else {
        PutLine(out, "One-way delays unknown: %s synchronised",
                !ours_synchronised && !theirs_synchronised ? "neither clock is"
                : !ours_synchronised                       ? "this clock is not"
                                                           : "the reflector's clock is not");
    }
    int ttl_sent = facts.Sent().ttl;
    if (ttl_sent > 0 && arrived_ttl > 0) {
        Item(out, "hops", ttl_sent - arrived_ttl, "Korrapin: Hops on the forward path: %lld");
        Item(out, "ttl_sent", ttl_sent, " (time to live %lld sent");
        Item(out, "ttl_arrived", arrived_ttl, ", %lld arrived)\n");
    }
    bool changed = false, seen = false, counted = false, located = false, classed = false;
    unsigned long received = 0;
    StampTlv tlv;
    while (ReadTlv(bytes, tlv)) {
        if (!tlv.whole || (tlv.flags & (TlvUnrecognised | TlvMalformed)) != 0) {
            if (StartItem(out)) {
                Put(out, "TLV type %d of %d bytes", tlv.type, tlv.length);
                Put(out, "%s%s%s\n", !tlv.whole ? ": past the datagram's end" : "",
                    (tlv.flags & TlvUnrecognised) != 0 ? ": not recognised by the reflector" : "",
                    (tlv.flags & TlvMalformed) != 0 ? ": malformed, the reflector says" : "");
            }
            if (!tlv.whole)
                break;
            continue;
        }
        Reader value = bytes.At(tlv.at, tlv.length);
        if (tlv.type == TlvLocation && !located) {
            located = true;
            Location found = {};
            ReadLocation(value, found, out);
            if (found.ports) {
                DescribeLocation(found, facts, changed, out);
                seen = true;
            }
        } else if (tlv.type == TlvClassOfService && tlv.length >= 4 && !classed) {
            classed = true;
            DescribeClass(value, facts, changed, out);
            seen = true;
        } else if (tlv.type == TlvDirect && tlv.length >= 12 && !counted) {
            counted = true;
            unsigned long sender_sent = value.U32();
            received = value.U32();
            unsigned long reflector_sent = value.U32();
            OpenObject(out, "counts");
            Item(out, "reflector_received", static_cast<long long>(received),
                 "Korrapin: Reflector's counts: %lld received");
            Item(out, "reflector_sent", static_cast<long long>(reflector_sent), ", %lld reflected");
            Item(out, "sender_sent", static_cast<long long>(sender_sent), "; %lld sent here\n");
            CloseEntry(out);
        }
    }
    EndItems(out, "TLVs");
    if (seen && !changed)
        ItemFlag(out, "path_unchanged", true, "Korrapin: The path changed nothing that STAMP can see\n");
    if (session)
        Record(sender, reflector, counted, received, delays, t2 - t1, t4 - t3);
}

// Call only while Seen.delays is above 0, since it divides by it. The average is cut to whole
// microseconds.
void Delays(Description& out, const char* key, long long least, long long sum, long long most)
{
    OpenObject(out, key);
    ItemDecimal(out, "min", least, 3, "%s/");
    ItemDecimal(out, "avg", sum / Seen.delays, 3, "%s/");
    ItemDecimal(out, "max", most, 3, "%s ms");
    CloseEntry(out);
}

// Splits the losses by direction from the reply to the highest sequence. Prints nothing when no
// reply of this session came, as there is then no count to go by.
void Summarize(const SeriesFacts& series, Description& out)
{
    if (!Seen.any)
        return;
    // With 12 sent, 7 answered and 9 as the highest sequence answered, through is 10, lost is 3,
    // and the 2 sent after it stay unknown.
    long long through = static_cast<long long>(Seen.sender) + 1; // the sends up to the last answered
    long long lost = through - series.answered;
    lost = lost < 0 ? 0 : lost;
    long long unknown = series.sent - through;
    long long forward = 0;
    // The reflector's count is preferred. In that example, 9 received of 10 puts 1 loss on the way
    // there and the other 2 on the way back. Failing that, its own sequence tells the same: sender
    // 9 and reflector 8 differ by 1. With neither, all 3 losses join the unknown.
    if (Seen.counted)
        forward = through - static_cast<long long>(Seen.received);
    else if (Seen.stateful)
        forward = static_cast<long long>(Seen.sender) - static_cast<long long>(Seen.reflector);
    else
        unknown += lost;
    // Held between 0 and lost, so that a reflector whose counts do not fit this series cannot make
    // either direction negative.
    forward = forward < 0 ? 0 : forward > lost ? lost : forward;
    long long backward = Seen.counted || Seen.stateful ? lost - forward : 0;
    Item(out, "forward_lost", forward, "Korrapin: Forward %lld lost");
    Item(out, "backward_lost", backward, ", backward %lld lost");
    if (unknown > 0)
        Item(out, "direction_unknown", unknown, ", %lld direction unknown");
    if (Seen.delays > 0) {
        Put(out, "; forward delay min/avg/max = ");
        Delays(out, "forward_delay_ms", Seen.forward_least, Seen.forward_sum, Seen.forward_most);
        Put(out, ", backward = ");
        Delays(out, "backward_delay_ms", Seen.backward_least, Seen.backward_sum, Seen.backward_most);
    }
    Put(out, "\n");
}

// The sender's sequence number and the session, which the reflection
// copies; a reflection that returns no session (0) is of this run's.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader packet(bytes);
    if (!packet.Holds(StampBaseSize))
        return 0;
    packet.At(reply ? StampSenderSequence : 0, 4).Copy(id, 4);
    unsigned ssid = packet.At(14, 2).U16();
    Write16(id + 4, reply && ssid == 0 ? Session : ssid);
    return 6;
}

} // namespace

extern const Service StampService = {"stamp",
                                     "STAMP",
                                     "a",
                                     StampPort,
                                     nullptr,
                                     nullptr,
                                     "a test packet (sequence from 0) with the Location, Class of Service and Direct "
                                     "Measurement TLVs; each direction's delay and what the path changed",
                                     NoArgument,
                                     Build,
                                     Describe,
                                     Identify,
                                     Summarize,
                                     nullptr,
                                     {{"reflector_seq", "rtt_ms", "hops", "path_unchanged"}}};
