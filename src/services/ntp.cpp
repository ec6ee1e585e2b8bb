// NTP: a client's request (version 4, mode 3) whose transmit timestamp is
// the send's time with random low bits; the reply's header, the server's
// time, and the clock offset and round-trip delay from the four timestamps.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "../socket/address_text.h"
#include "../socket/clock.h"
#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/timestamps.h"

namespace {

const int PacketSize = 48;
const unsigned long RandomLowBits = 0xFFFF; // of the transmit fraction: 2^-16 s, about 15 us

// What a request's record keeps: its transmit timestamp as sent, which a
// reply to it carries as the origin.
struct NtpState {
    bool built;
    unsigned long long transmit;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned char noise[2];
    if (room < PacketSize)
        return -1;
    if (!RandomBytes(noise, 2))
        return NoRandomBytes;
    unsigned long seconds, fraction;
    UnixToNtp(UnixMicrosecondsNow(), seconds, fraction);
    fraction = (fraction & ~RandomLowBits) | static_cast<unsigned long>(noise[0] << 8 | noise[1]);
    std::memset(datagram, 0, PacketSize);
    datagram[0] = 0x23; // no leap warning, version 4, mode 3 (client)
    Write32(datagram + 40, seconds);
    Write32(datagram + 44, fraction);
    RequestState<NtpState>(request) = NtpState{true, static_cast<unsigned long long>(seconds) << 32 | fraction};
    static const char Hex[] = "0123456789abcdef";
    char* at = line + std::strlen(std::strcpy(line, "version 4, client, transmit timestamp 0x"));
    for (int shift = 60; shift >= 0; shift -= 4) {
        unsigned long long both = static_cast<unsigned long long>(seconds) << 32 | fraction;
        *at++ = Hex[both >> shift & 0xF];
        if (shift == 32)
            *at++ = '.';
    }
    *at = '\0';
    return PacketSize;
}

// The Unix time of a timestamp (seconds and fractions in 64 bits).
long long TimeOf(unsigned long long stamp, long long nearby)
{
    return NtpToUnix(static_cast<unsigned long>(stamp >> 32), static_cast<unsigned long>(stamp & 0xFFFFFFFF), nearby);
}

// Writes the number (0 to 999) in decimal and its zero.
void Digits(char* at, int number)
{
    if (number >= 100)
        *at++ = static_cast<char>('0' + number / 100);
    if (number >= 10)
        *at++ = static_cast<char>('0' + number / 10 % 10);
    *at++ = static_cast<char>('0' + number % 10);
    *at = '\0';
}

// What may follow the header: extension fields (a type, a length that
// counts the field's four bytes of type and length, a multiple of four of at
// least 16), and after them a MAC of 20 or 24 bytes, a key ID and a digest,
// or a crypto-NAK, a key ID alone. So that the two are told apart, the last
// extension field is longer than 24 bytes where no MAC follows: whatever is
// left of 24 bytes or fewer is the MAC.
const int ListedFields = MaxListedItems;
struct Trailer {
    int fields;                   // the extension fields ...
    unsigned types[ListedFields]; // ... the first ones' types ...
    int lengths[ListedFields];    // ... and lengths
    int mac;                      // the MAC's bytes (0: none, 4: a crypto-NAK)
    unsigned long key;            // the MAC's key ID
    char reason[96];              // empty, or why it is malformed
};

void ReadTrailer(Reader& bytes, Trailer& trailer)
{
    trailer.fields = 0;
    trailer.mac = 0;
    trailer.reason[0] = '\0';
    while (bytes.Left() > 24) {
        unsigned type = bytes.U16();
        int length = static_cast<int>(bytes.U16());
        if (length < 16 || length % 4 != 0) {
            std::snprintf(trailer.reason, sizeof trailer.reason,
                          "extension field 0x%04x has a length of %d bytes, less than 16 or no multiple of 4", type,
                          length);
            return;
        }
        bytes.Skip(length - 4);
        if (trailer.fields < ListedFields) {
            trailer.types[trailer.fields] = type;
            trailer.lengths[trailer.fields] = length;
        }
        ++trailer.fields;
    }
    trailer.mac = bytes.Left();
    if (trailer.mac != 0 && trailer.mac != 4 && trailer.mac != 20 && trailer.mac != 24) {
        std::snprintf(trailer.reason, sizeof trailer.reason, "its last %d bytes are neither a MAC nor an extension field",
                      trailer.mac);
        return;
    }
    trailer.key = trailer.mac != 0 ? bytes.U32() : 0;
    bytes.Skip(bytes.Left());
}

void PutTrailer(const Trailer& trailer, Description& out)
{
    if (trailer.fields > 0) {
        OpenList(out, "extension_fields");
        for (int field = 0; field < trailer.fields; ++field) {
            if (!StartItem(out))
                continue;
            OpenEntry(out);
            Item(out, "type", trailer.types[field], "Extension field 0x%04llx");
            Item(out, "length", trailer.lengths[field], " of %lld bytes");
            CloseEntry(out);
            EndLine(out);
        }
        CloseList(out);
        EndItems(out, "extension fields");
    }
    if (trailer.mac == 4)
        Item(out, "crypto_nak_key", static_cast<long long>(trailer.key), "Korrapin: Crypto-NAK, key ID %lld\n");
    else if (trailer.mac != 0)
        Item(out, "mac_key", static_cast<long long>(trailer.key), "Korrapin: MAC of key ID %lld");
    if (trailer.mac > 4)
        Item(out, "mac_digest_bytes", trailer.mac - 4, ", a digest of %lld bytes\n");
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    static const char* const Leaps[] = {"none", "+1 s", "-1 s", "unsynchronised"};
    static const char* const Modes[] = {"reserved",  "symmetric active", "symmetric passive", "client",
                                        "server",    "broadcast",        "control",           "private"};
    if (bytes.Size() < PacketSize) {
        NotAReply(out, "the header needs %d bytes, %d came", PacketSize, bytes.Size());
        return;
    }
    unsigned first = bytes.U8();
    int mode = first & 7, version = first >> 3 & 7, leap = first >> 6, stratum = bytes.U8();
    if (mode != 4 && mode != 5) {
        NotAReply(out, "mode %d (%s) is no server's", mode, Modes[mode]);
        return;
    }
    bytes.Skip(10); // poll, precision, root delay and dispersion
    const unsigned char* reference = bytes.Take(4);
    bytes.Skip(8); // the reference timestamp
    unsigned long long origin = bytes.U64();
    unsigned long long received = bytes.U64();
    unsigned long long transmitted = bytes.U64();
    Trailer trailer;
    ReadTrailer(bytes, trailer);
    if (trailer.reason[0] != '\0') {
        NotAReply(out, "%s", trailer.reason);
        return;
    }
    const NtpState& sent = RequestState<NtpState>(facts.request);
    bool ours = sent.built && origin == sent.transmit;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    ItemText(out, "leap", Leaps[leap], "leap %s");
    Item(out, "version", version, ", version %lld");
    Item(out, "mode", mode, ", mode %lld");
    ItemText(out, "mode_name", Modes[mode], " (%s)");
    Item(out, "stratum", stratum, ", stratum %lld");
    char verdict[40] = "unsynchronised";
    if (leap != 3) // "stratum N": N has at most three digits
        std::memcpy(verdict, "stratum ", 8), Digits(verdict + 8, stratum);
    if (stratum == 0) {
        Put(out, ", kiss code ");
        StartValue(out);
        PutEscaped(out, reference, 4);
        EndValue(out, "kiss_code");
        std::memcpy(verdict, "kiss code ", 10); // the code escaped: at most 16 bytes
        std::memcpy(verdict + 10, out.text + out.value_start, static_cast<size_t>(out.length - out.value_start));
        verdict[10 + out.length - out.value_start] = '\0';
        for (const char* refusal : {"DENY", "RSTR", "RATE"})
            if (std::memcmp(reference, refusal, 4) == 0)
                ItemFlag(out, "refusal", true, " (a refusal)");
    }
    Verdict(out, verdict, stratum == 0 || leap == 3);
    EndLine(out);
    if (stratum == 1) {
        int letters = 4;
        while (letters > 0 && reference[letters - 1] == 0)
            --letters;
        Append(out, "Korrapin: Reference ID ");
        ItemEscaped(out, "refid", reference, letters);
        EndLine(out);
    } else if (stratum > 1) {
        Append(out, "Korrapin: Reference ID ");
        StartValue(out);
        char text[16];
        WriteIpv4Text(reference, text);
        Append(out, text);
        EndValue(out, "refid");
        EndLine(out);
    }
    char text[UtcTextSize];
    if (transmitted == 0) {
        PutLine(out, "Server's transmit time: none");
    } else {
        FormatUtc(TimeOf(transmitted, facts.arrival), true, text);
        ItemText(out, "transmit_time", text, "Korrapin: Server's transmit time: %s\n");
    }
    Append(out, "Korrapin: Origin timestamp: ");
    ItemFlag(out, "origin_matches", ours, "this request's");
    Append(out, ours ? "\n" : origin == 0 ? "none\n" : "not this request's\n");
    if (ours && received != 0 && transmitted != 0) {
        long long t1 = TimeOf(origin, facts.arrival), t2 = TimeOf(received, facts.arrival);
        long long t3 = TimeOf(transmitted, facts.arrival), t4 = facts.arrival;
        out.offset_known = true;
        out.offset = ((t2 - t1) + (t3 - t4)) / 2;
        ItemDecimal(out, "offset_ms", out.offset, 3, "Korrapin: Clock offset %s ms");
        ItemDecimal(out, "delay_ms", (t4 - t1) - (t3 - t2), 3, ", round-trip delay %s ms\n");
    }
    PutTrailer(trailer, out);
}

// A request's transmit timestamp, which its reply carries as the origin.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    return length < PacketSize ? 0 : IdentifierAt(datagram, length, reply ? 24 : 40, 8, id);
}

} // namespace

extern const Service NtpService = {"ntp", "NTP", "an", 123, nullptr, nullptr,
                                   "a client's request (version 4); the server's time, offset and delay",
                                   NoArgument, Build, Describe, Identify, nullptr, nullptr,
                                   {{"stratum", "offset_ms"}}};
