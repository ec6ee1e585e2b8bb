// STAMP as the Session-Sender: a test packet with the Location, Class of
// Service and Direct Measurement TLVs; the reflector's packet read back into
// the round trip, each direction's delay and hops, and what the path
// changed; after a series, which direction lost what.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/stamp_packet.h"
#include "../wire/timestamps.h"

namespace {

const int LocationValue = 4 + 2 * (4 + 16);      // the ports, then the two address requests
const int PacketSize = StampBaseSize + 4 + LocationValue + 4 + 4 + 4 + 12;

unsigned Ssid = 0;            // the run's session, never 0
unsigned long LastSequence = 0;

// What the series' replies said, from the reply to the highest sequence.
struct Directions {
    bool any;                 // a reply of this session came
    unsigned long sender, reflector; // its sequence numbers
    bool counted;             // ... it carried the reflector's counts
    unsigned long received;   // ... of test packets received
    bool stateful;            // some reply's numbers differed: the reflector counts its own
    int delays;               // replies whose both clocks were synchronised
    long long forward_least, forward_most, forward_sum, backward_least, backward_most, backward_sum;
} Seen;

void PutTlvHeader(unsigned char* at, int type, int length)
{
    at[0] = 0;
    at[1] = static_cast<unsigned char>(type);
    Write16(at + 2, static_cast<unsigned>(length));
}

void WriteTime(unsigned char* at, long long unix_microseconds)
{
    unsigned long seconds, fraction;
    UnixToNtp(unix_microseconds, seconds, fraction);
    Write32(at, seconds);
    Write32(at + 4, fraction);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    if (room < PacketSize)
        return -1;
    while (Ssid == 0) {
        unsigned char bytes[2];
        if (!RandomBytes(bytes, 2))
            return NoRandomBytes;
        Ssid = Read16(bytes);
    }
    std::memset(datagram, 0, PacketSize);
    LastSequence = target.number > 0 ? static_cast<unsigned long>(target.number - 1) : 0;
    Write32(datagram, LastSequence);
    long long error = 0;
    bool synchronised = ClockSynchronised(error);
    WriteTime(datagram + 4, UnixMicrosecondsNow());
    Write16(datagram + 12, EncodeErrorEstimate(synchronised, error));
    Write16(datagram + 14, Ssid);
    unsigned char* at = datagram + StampBaseSize;
    PutTlvHeader(at, TlvLocation, LocationValue);
    PutTlvHeader(at + 8, SubDestination, 16);
    PutTlvHeader(at + 28, SubSource, 16);
    at += 4 + LocationValue;
    PutTlvHeader(at, TlvClassOfService, 4);
    at[4] = static_cast<unsigned char>((target.tos >> 2) << 2); // DSCP1, the top six bits
    at += 8;
    PutTlvHeader(at, TlvDirect, 12);
    Write32(at + 4, LastSequence + 1); // the packets sent in the session, this one too
    char asked[8];
    DscpName(target.tos >> 2, asked);
    std::snprintf(line, RequestLineSize, "sequence %lu, session 0x%04x, Location, Class of Service (%s asked), "
                  "Direct Measurement", LastSequence, Ssid, asked);
    return PacketSize;
}

long long TimeAt(const unsigned char* bytes, long long nearby)
{
    return NtpToUnix(Read32(bytes), Read32(bytes + 4), nearby);
}

// "198.51.100.2 - Port 5000"
void WriteEnd(char* text, bool ipv6, const unsigned char* address, int port)
{
    char written[Ipv6TextSize];
    WriteAddress(ipv6, address, written);
    std::snprintf(text, Ipv6TextSize + 16, "%s - Port %d", written, port);
}

struct Location {
    bool ports, source, destination;
    int source_port, destination_port;
    bool source6, destination6;
    unsigned char source_address[16], destination_address[16];
};

// Location's value: the ports, then each answered sub-TLV, bounded by the
// value's length; a sub-TLV whose length is not its type's is left unread.
void ReadLocation(const unsigned char* value, int length, Location& found, Description& out)
{
    if (length < 4)
        return;
    found.ports = true;
    found.destination_port = static_cast<int>(Read16(value));
    found.source_port = static_cast<int>(Read16(value + 2));
    StampTlv sub;
    for (int at = 4; ReadTlv(value, length, at, sub); at = sub.at + sub.length) {
        bool known = sub.type == SubDestination4 || sub.type == SubDestination6 || sub.type == SubSource4 ||
                     sub.type == SubSource6;
        if (sub.at + sub.length > length || (known && sub.length != 16)) {
            Put(out, "Korrapin: Location sub-TLV type %d of %d bytes does not fit\n", sub.type, sub.length);
            return;
        }
        bool six = sub.type == SubDestination6 || sub.type == SubSource6;
        if (sub.type == SubDestination4 || sub.type == SubDestination6) {
            found.destination = true;
            found.destination6 = six;
            std::memcpy(found.destination_address, value + sub.at, 16);
        } else if (sub.type == SubSource4 || sub.type == SubSource6) {
            found.source = true;
            found.source6 = six;
            std::memcpy(found.source_address, value + sub.at, 16);
        }
    }
}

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

void DescribeClass(const unsigned char* value, const ReplyFacts& facts, bool& changed, Description& out)
{
    unsigned long word = Read32(value);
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

void Record(unsigned long sender, unsigned long reflector, bool counted, unsigned long received, bool delays,
            long long forward, long long backward)
{
    Seen.stateful = Seen.stateful || sender != reflector;
    if (!Seen.any || sender >= Seen.sender) {
        Seen.sender = sender;
        Seen.reflector = reflector;
        Seen.counted = counted;
        Seen.received = received;
    }
    Seen.any = true;
    if (!delays)
        return;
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
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < StampBaseSize) {
        NotAReply(out, "%d bytes, less than the %d of a reflector's packet", length, StampBaseSize);
        return;
    }
    unsigned long reflector = Read32(reply), sender = Read32(reply + StampSenderSequence);
    unsigned ssid = Read16(reply + 14);
    bool ours = ssid == Ssid && sender == LastSequence;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    Item(out, "reflector_seq", static_cast<long long>(reflector), "reflector sequence %lld");
    Item(out, "sender_seq", static_cast<long long>(sender), ", sender sequence %lld");
    Item(out, "ssid", ssid, ", session 0x%04llx\n");
    // The times only of a reflection in this run's session, whose first one
    // is this sender's own.
    bool session = ssid == Ssid;
    long long t1 = TimeAt(reply + StampSenderTime, facts.arrival), t2 = TimeAt(reply + StampReceiveTime, facts.arrival);
    long long t3 = TimeAt(reply + 4, facts.arrival), t4 = facts.arrival;
    if (session) {
        ItemDecimal(out, "rtt_ms", (t4 - t1) - (t3 - t2), 3, "Korrapin: Round trip %s ms");
        ItemDecimal(out, "reflector_ms", t3 - t2, 3, " without the reflector's %s ms\n");
    }
    bool ours_synchronised = ErrorSynchronised(Read16(reply + StampSenderError));
    bool theirs_synchronised = ErrorSynchronised(Read16(reply + 12));
    bool delays = session && ours_synchronised && theirs_synchronised;
    if (!session) {
    } else if (delays) {
        ItemDecimal(out, "forward_ms", t2 - t1, 3, "Korrapin: Forward delay %s ms");
        ItemDecimal(out, "backward_ms", t4 - t3, 3, ", backward %s ms\n");
    } else {
        PutLine(out, "One-way delays unknown: %s synchronised",
                !ours_synchronised && !theirs_synchronised ? "neither clock is"
                : !ours_synchronised                      ? "this clock is not"
                                                          : "the reflector's clock is not");
    }
    int arrived_ttl = reply[StampSenderTtl];
    int ttl_sent = facts.Sent().ttl;
    if (ttl_sent > 0 && arrived_ttl > 0) {
        Item(out, "hops", ttl_sent - arrived_ttl, "Korrapin: Hops on the forward path: %lld");
        Item(out, "ttl_sent", ttl_sent, " (time to live %lld sent");
        Item(out, "ttl_arrived", arrived_ttl, ", %lld arrived)\n");
    }
    bool changed = false, seen = false, counted = false, located = false, classed = false;
    unsigned long received = 0;
    StampTlv tlv;
    for (int at = StampBaseSize; ReadTlv(reply, length, at, tlv); at = tlv.at + tlv.length) {
        bool whole = tlv.at + tlv.length <= length;
        if (!whole || (tlv.flags & (TlvUnrecognised | TlvMalformed)) != 0) {
            if (StartItem(out)) {
                Put(out, "TLV type %d of %d bytes", tlv.type, tlv.length);
                Put(out, "%s%s%s\n", !whole ? ": past the datagram's end" : "",
                    (tlv.flags & TlvUnrecognised) != 0 ? ": not recognised by the reflector" : "",
                    (tlv.flags & TlvMalformed) != 0 ? ": malformed, the reflector says" : "");
            }
            if (!whole)
                break;
            continue;
        }
        if (tlv.type == TlvLocation && !located) {
            located = true;
            Location found = {};
            ReadLocation(reply + tlv.at, tlv.length, found, out);
            if (found.ports) {
                DescribeLocation(found, facts, changed, out);
                seen = true;
            }
        } else if (tlv.type == TlvClassOfService && tlv.length >= 4 && !classed) {
            classed = true;
            DescribeClass(reply + tlv.at, facts, changed, out);
            seen = true;
        } else if (tlv.type == TlvDirect && tlv.length >= 12 && !counted) {
            counted = true;
            received = Read32(reply + tlv.at + 4);
            OpenObject(out, "counts");
            Item(out, "reflector_received", static_cast<long long>(received), "Korrapin: Reflector's counts: %lld received");
            Item(out, "reflector_sent", static_cast<long long>(Read32(reply + tlv.at + 8)), ", %lld reflected");
            Item(out, "sender_sent", static_cast<long long>(Read32(reply + tlv.at)), "; %lld sent here\n");
            CloseEntry(out);
        }
    }
    EndItems(out, "TLVs");
    if (seen && !changed)
        ItemFlag(out, "path_unchanged", true, "Korrapin: The path changed nothing that STAMP can see\n");
    if (session)
        Record(sender, reflector, counted, received, delays, t2 - t1, t4 - t3);
}

void Delays(Description& out, const char* key, long long least, long long sum, long long most)
{
    OpenObject(out, key);
    ItemDecimal(out, "min", least, 3, "%s/");
    ItemDecimal(out, "avg", sum / Seen.delays, 3, "%s/");
    ItemDecimal(out, "max", most, 3, "%s ms");
    CloseEntry(out);
}

void Summarize(const SeriesFacts& series, Description& out)
{
    if (!Seen.any)
        return;
    long long through = static_cast<long long>(Seen.sender) + 1; // the sends up to the last answered
    long long lost = through - series.answered;
    lost = lost < 0 ? 0 : lost;
    long long unknown = series.sent - through;
    long long forward = 0;
    if (Seen.counted)
        forward = through - static_cast<long long>(Seen.received);
    else if (Seen.stateful)
        forward = static_cast<long long>(Seen.sender) - static_cast<long long>(Seen.reflector);
    else
        unknown += lost;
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

// The sender's sequence number and the session, which the reflection copies.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    if (length < StampBaseSize)
        return 0;
    std::memcpy(id, datagram + (reply ? StampSenderSequence : 0), 4);
    std::memcpy(id + 4, datagram + 14, 2);
    return 6;
}

} // namespace

extern const Service StampService = {"stamp", "STAMP", "a", StampPort, nullptr, nullptr,
                                     "a test packet (sequence from 0) with the Location, Class of Service and Direct "
                                     "Measurement TLVs; each direction's delay and what the path changed",
                                     NoArgument, Build, Describe, Identify, Summarize, nullptr};
