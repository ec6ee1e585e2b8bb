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

unsigned char LastTransmit[8]; // the last request's transmit timestamp, as sent

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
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
    std::memcpy(LastTransmit, datagram + 40, 8);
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

long long TimeAt(const unsigned char* bytes, long long nearby)
{
    return NtpToUnix(Read32(bytes), Read32(bytes + 4), nearby);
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

bool Zero(const unsigned char* bytes)
{
    static const unsigned char Zeros[8] = {};
    return std::memcmp(bytes, Zeros, 8) == 0;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    static const char* const Leaps[] = {"none", "+1 s", "-1 s", "unsynchronised"};
    static const char* const Modes[] = {"reserved",  "symmetric active", "symmetric passive", "client",
                                        "server",    "broadcast",        "control",           "private"};
    if (length < PacketSize) {
        NotAReply(out, "the header needs %d bytes, %d came", PacketSize, length);
        return;
    }
    int mode = reply[0] & 7, version = reply[0] >> 3 & 7, stratum = reply[1];
    if (mode != 4 && mode != 5) {
        NotAReply(out, "mode %d (%s) is no server's", mode, Modes[mode]);
        return;
    }
    bool ours = std::memcmp(reply + 24, LastTransmit, 8) == 0;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    int leap = reply[0] >> 6;
    ItemText(out, "leap", Leaps[leap], "leap %s");
    Item(out, "version", version, ", version %lld");
    Item(out, "mode", mode, ", mode %lld");
    ItemText(out, "mode_name", Modes[mode], " (%s)");
    Item(out, "stratum", stratum, ", stratum %lld");
    const unsigned char* reference = reply + 12;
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
    if (Zero(reply + 40)) {
        PutLine(out, "Server's transmit time: none");
    } else {
        FormatUtc(TimeAt(reply + 40, facts.arrival), true, text);
        ItemText(out, "transmit_time", text, "Korrapin: Server's transmit time: %s\n");
    }
    Append(out, "Korrapin: Origin timestamp: ");
    ItemFlag(out, "origin_matches", ours, "this request's");
    Append(out, ours ? "\n" : Zero(reply + 24) ? "none\n" : "not this request's\n");
    if (!ours || Zero(reply + 32) || Zero(reply + 40))
        return;
    long long t1 = TimeAt(reply + 24, facts.arrival), t2 = TimeAt(reply + 32, facts.arrival);
    long long t3 = TimeAt(reply + 40, facts.arrival), t4 = facts.arrival;
    out.offset_known = true;
    out.offset = ((t2 - t1) + (t3 - t4)) / 2;
    ItemDecimal(out, "offset_ms", out.offset, 3, "Korrapin: Clock offset %s ms");
    ItemDecimal(out, "delay_ms", (t4 - t1) - (t3 - t2), 3, ", round-trip delay %s ms\n");
}

// A request's transmit timestamp, which its reply carries as the origin.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    if (length < PacketSize)
        return 0;
    std::memcpy(id, datagram + (reply ? 24 : 40), 8);
    return 8;
}

} // namespace

extern const Service NtpService = {"ntp", "NTP", "an", 123, nullptr, nullptr,
                                   "a client's request (version 4); the server's time, offset and delay",
                                   NoArgument, Build, Describe, Identify, nullptr, nullptr};
