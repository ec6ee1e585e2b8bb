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

// Location's value (read from the test packet, written in the reflection):
// the ports as they arrived, and each address request answered with the
// address of the arrived family; what it can't answer is flagged. Nothing
// before it cuts the packet, so a cut is this value's.
void FillLocation(Reader value, unsigned char* reflected, const TestArrival& arrival, unsigned char& flags)
{
    if (!value.Holds(4)) {
        flags |= TlvMalformed;
        return;
    }
    value.Skip(4);
    Write16(reflected, static_cast<unsigned>(arrival.destination_port));
    Write16(reflected + 2, static_cast<unsigned>(arrival.source_port));
    StampTlv sub;
    while (ReadTlv(value, sub)) {
        unsigned char* header = reflected + sub.at - 4;
        bool request = sub.type == SubDestination || sub.type == SubSource;
        if (!sub.whole || (request && sub.length != 16)) {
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
        std::memset(reflected + sub.at, 0, 16);
        std::memcpy(reflected + sub.at, destination ? arrival.destination : arrival.source, arrival.ipv6 ? 16 : 4);
    }
    if (value.Cut()) // a sub-TLV's header cut short by the value's end
        flags |= TlvMalformed;
}

// The reflection of the test packet that the reader holds, into the room
// (at least as long as the packet).
int Reflect(Reader& test, const TestArrival& arrival, unsigned char* reflection, int& dscp_asked, Description& out)
{
    if (!test.Holds(StampBaseSize)) {
        out.not_reply = true;
        PutLine(out, "Not a STAMP test packet: %d bytes, less than the %d of its base", test.Left(), StampBaseSize);
        out.reason = out.text + 10;
        return 0;
    }
    int length = test.Size();
    test.At(0).Copy(reflection, length);
    unsigned long sequence = test.U32(), seconds = test.U32(), fraction = test.U32();
    unsigned estimate = test.U16(), ssid = test.U16();
    test.Seek(StampBaseSize);
    Session& session = SessionOf(arrival, ssid);
    ++session.received;
    std::memset(reflection, 0, StampBaseSize);
    Write32(reflection, session.next);
    Write16(reflection + 14, ssid);
    WriteTime(reflection + StampReceiveTime, arrival.arrival);
    Write32(reflection + StampSenderSequence, sequence);
    Write32(reflection + StampSenderTime, seconds);
    Write32(reflection + StampSenderTime + 4, fraction);
    Write16(reflection + StampSenderError, estimate);
    reflection[StampSenderTtl] = static_cast<unsigned char>(arrival.ttl < 0 ? 0 : arrival.ttl);
    long long error = 0;
    bool synchronised = ClockSynchronised(error);

    Put(out, "Korrapin: STAMP test packet: ");
    Item(out, "sender_seq", static_cast<long long>(sequence), "sequence %lld");
    Item(out, "ssid", ssid, ", session 0x%04llx");
    char sent[UtcTextSize];
    FormatUtc(NtpToUnix(seconds, fraction, arrival.arrival), true, sent);
    ItemText(out, "sent_time", sent, ", sent %s");
    ItemFlag(out, "sender_synchronised", ErrorSynchronised(estimate), " (clock synchronised)");
    OpenList(out, "tlvs");
    StampTlv tlv;
    int listed = 0;
    while (ReadTlv(test, tlv)) {
        unsigned char& flags = reflection[tlv.at - 4];
        unsigned char* value = reflection + tlv.at;
        static const char* const Names[] = {
            "?", "Extra Padding", "Location", "Timestamp Information", "Class of Service", "Direct Measurement"};
        const char* name = tlv.type >= 1 && tlv.type <= 5 ? Names[tlv.type] : "unknown";
        if (listed++ < MaxListedItems)
            ItemText(out, nullptr, name, listed == 1 ? "; TLVs %s" : ", %s");
        if (!tlv.whole) {
            flags |= TlvMalformed; // and nothing after it is read
            break;
        }
        if (tlv.type == TlvPadding) {
        } else if (tlv.type == TlvLocation) {
            FillLocation(test.At(tlv.at, tlv.length), value, arrival, flags);
        } else if (tlv.type == TlvTimestampInfo && tlv.length >= 4) {
            value[0] = value[2] = synchronised ? 1 : 5; // NTP, or a local free-running clock
            value[1] = value[3] = 2;                    // software, local
        } else if (tlv.type == TlvClassOfService && tlv.length >= 4) {
            unsigned long word = test.At(tlv.at, 4).U32();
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
    WireBytes packet = WireBytesOf(test, length > room ? room : length);
    Reader reader(packet);
    int written = Reflect(reader, arrival, reflection, dscp_asked, out);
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
