// STAMP's Session-Reflector in unauthenticated mode, stateful: its own
// sequence numbers count from 0 per sender's address, port and session.
#include <cstring>

#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../items/lines.h"
#include "stamp_reflector.h"
#include "../wire/stamp_packet.h"
#include "../wire/timestamps.h"

namespace {

const int SessionCount = 256; // the sessions remembered; a new one takes the place of the least recent

struct Session {
    bool ipv6;
    unsigned char address[16];
    int port;
    unsigned ssid;
    unsigned long next, received, sent;
    unsigned long long used; // when it was last used, in test packets
};

Session Sessions[SessionCount];
int SessionsInUse = 0;
unsigned long long Packets = 0;

Session& SessionOf(const TestArrival& arrival, unsigned ssid)
{
    ++Packets;
    Session* oldest = &Sessions[0];
    for (int index = 0; index < SessionsInUse; ++index) {
        Session& session = Sessions[index];
        if (session.ipv6 == arrival.ipv6 && session.port == arrival.source_port && session.ssid == ssid &&
            std::memcmp(session.address, arrival.source, 16) == 0) {
            session.used = Packets;
            return session;
        }
        oldest = session.used < oldest->used ? &session : oldest;
    }
    Session& fresh = SessionsInUse < SessionCount ? Sessions[SessionsInUse++] : *oldest;
    fresh = Session{};
    fresh.ipv6 = arrival.ipv6;
    std::memcpy(fresh.address, arrival.source, 16);
    fresh.port = arrival.source_port;
    fresh.ssid = ssid;
    fresh.used = Packets;
    return fresh;
}

void WriteTime(unsigned char* at, long long unix_microseconds)
{
    unsigned long seconds, fraction;
    UnixToNtp(unix_microseconds, seconds, fraction);
    Write32(at, seconds);
    Write32(at + 4, fraction);
}

// Location's value: the ports as they arrived, and each address request
// answered with the address of the arrived family; what it can't answer
// is flagged.
void FillLocation(unsigned char* value, int length, const TestArrival& arrival, unsigned char& flags)
{
    if (length < 4) {
        flags |= TlvMalformed;
        return;
    }
    Write16(value, static_cast<unsigned>(arrival.destination_port));
    Write16(value + 2, static_cast<unsigned>(arrival.source_port));
    StampTlv sub;
    for (int at = 4; ReadTlv(value, length, at, sub); at = sub.at + sub.length) {
        unsigned char* header = value + at;
        bool request = sub.type == SubDestination || sub.type == SubSource;
        if (sub.at + sub.length > length || (request && sub.length != 16)) {
            header[0] |= TlvMalformed;
            flags |= TlvMalformed;
            return;
        }
        if (!request || (sub.type == SubDestination && !arrival.destination_known)) {
            header[0] |= TlvUnrecognised;
            continue;
        }
        bool destination = sub.type == SubDestination;
        header[1] = static_cast<unsigned char>(destination ? (arrival.ipv6 ? SubDestination6 : SubDestination4)
                                                           : (arrival.ipv6 ? SubSource6 : SubSource4));
        std::memset(value + sub.at, 0, 16);
        std::memcpy(value + sub.at, destination ? arrival.destination : arrival.source, arrival.ipv6 ? 16 : 4);
    }
}

int Reflect(const unsigned char* test, int length, const TestArrival& arrival, unsigned char* reflection, int room,
            int& dscp_asked, Description& out)
{
    if (length < StampBaseSize) {
        out.not_reply = true;
        PutLine(out, "Not a STAMP test packet: %d bytes, less than the %d of its base", length, StampBaseSize);
        out.reason = out.text + 10;
        return 0;
    }
    if (length > room)
        length = room;
    unsigned ssid = Read16(test + 14);
    Session& session = SessionOf(arrival, ssid);
    ++session.received;
    std::memcpy(reflection, test, static_cast<size_t>(length));
    std::memset(reflection, 0, StampBaseSize);
    Write32(reflection, session.next);
    Write16(reflection + 14, ssid);
    WriteTime(reflection + StampReceiveTime, arrival.arrival);
    std::memcpy(reflection + StampSenderSequence, test, 4);
    std::memcpy(reflection + StampSenderTime, test + 4, 8);
    std::memcpy(reflection + StampSenderError, test + 12, 2);
    reflection[StampSenderTtl] = static_cast<unsigned char>(arrival.ttl < 0 ? 0 : arrival.ttl);
    long long error = 0;
    bool synchronised = ClockSynchronised(error);

    Put(out, "Korrapin: STAMP test packet: ");
    Item(out, "sender_seq", static_cast<long long>(Read32(test)), "sequence %lld");
    Item(out, "ssid", ssid, ", session 0x%04llx");
    unsigned estimate = Read16(test + 12);
    char sent[UtcTextSize];
    FormatUtc(NtpToUnix(Read32(test + 4), Read32(test + 8), arrival.arrival), true, sent);
    ItemText(out, "sent_time", sent, ", sent %s");
    ItemFlag(out, "sender_synchronised", ErrorSynchronised(estimate), " (clock synchronised)");
    OpenList(out, "tlvs");
    StampTlv tlv;
    int listed = 0;
    for (int at = StampBaseSize; ReadTlv(reflection, length, at, tlv); at = tlv.at + tlv.length) {
        unsigned char& flags = reflection[at];
        unsigned char* value = reflection + tlv.at;
        static const char* const Names[] = {"?", "Extra Padding", "Location", "Timestamp Information",
                                            "Class of Service", "Direct Measurement"};
        bool whole = tlv.at + tlv.length <= length;
        const char* name = tlv.type >= 1 && tlv.type <= 5 ? Names[tlv.type] : "unknown";
        if (listed++ < MaxListedItems)
            ItemText(out, nullptr, name, listed == 1 ? "; TLVs %s" : ", %s");
        if (!whole) {
            flags |= TlvMalformed; // and nothing after it is read
            break;
        }
        if (tlv.type == TlvPadding) {
        } else if (tlv.type == TlvLocation) {
            FillLocation(value, tlv.length, arrival, flags);
        } else if (tlv.type == TlvTimestampInfo && tlv.length >= 4) {
            value[0] = value[2] = synchronised ? 1 : 5; // NTP, or a local free-running clock
            value[1] = value[3] = 2;                    // software, local
        } else if (tlv.type == TlvClassOfService && tlv.length >= 4) {
            unsigned long word = Read32(value);
            dscp_asked = static_cast<int>(word >> 26);
            int arrived = arrival.tos < 0 ? 0 : arrival.tos;
            word = (word & 0xFC00FFFFul & ~0x30000ul) | static_cast<unsigned long>(arrived >> 2) << 20 |
                   static_cast<unsigned long>(arrived & 3) << 18 | (arrival.tos_settable ? 0ul : 1ul << 16);
            Write32(value, word);
        } else if (tlv.type == TlvDirect && tlv.length >= 12) {
            Write32(value + 4, session.received);
            Write32(value + 8, session.sent + 1);
        } else {
            flags |= TlvUnrecognised;
        }
    }
    CloseList(out);
    if (dscp_asked >= 0) {
        char name[8];
        DscpName(dscp_asked, name);
        ItemText(out, "dscp_asked", name, "; DSCP %s asked");
    }
    Item(out, "reflector_seq", static_cast<long long>(session.next), "; reflected as %lld\n");
    ++session.next;
    ++session.sent;
    return length;
}

} // namespace

int ReflectTestPacket(const unsigned char* test, int length, const TestArrival& arrival, unsigned char* reflection,
                      int room, int& dscp_asked, Description& out)
{
    dscp_asked = -1;
    StartDescription(out, "STAMP", "a");
    int written = Reflect(test, length, arrival, reflection, room, dscp_asked, out);
    EndDescription(out);
    return written;
}

void StampReflection(unsigned char* reflection)
{
    long long error = 0;
    bool synchronised = ClockSynchronised(error);
    Write16(reflection + 12, EncodeErrorEstimate(synchronised, error));
    WriteTime(reflection + 4, UnixMicrosecondsNow());
}
