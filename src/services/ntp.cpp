// NTP: a client's request (version 4, mode 3) whose transmit timestamp is
// the send's time with random low bits; the reply's header, the server's
// time, and the clock offset and round-trip delay from the four timestamps.
// With `control`, a mode 6 READVAR of the system variables, as ntpq's rv
// asks: the status word and every variable, the response's fragments put
// together first.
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
    bool control;           // a mode 6 request ...
    unsigned sequence;      // ... its sequence number
    unsigned long assembly; // ... and the number of its build, which its fragments are put together under
};

bool Control = false; // the argument was `control`

const char* Prepare(const char* argument)
{
    Control = argument != nullptr && std::strcmp(argument, "control") == 0;
    if (argument != nullptr && *argument != '\0' && !Control)
        return "has an NTP argument other than control (mode 6: the system variables)";
    return nullptr;
}

const int ControlHeaderSize = 12;
const unsigned ReadVariables = 2; // the READVAR opcode
unsigned long Builds = 0;         // the control requests built so far

// A mode 6 READVAR of association 0, version 2, no data: 12 bytes.
int BuildControl(unsigned char* datagram, int room, char* line, Request& request)
{
    if (room < ControlHeaderSize)
        return -1;
    unsigned sequence;
    if (!NewIdentifier(sequence))
        return NoRandomBytes;
    std::memset(datagram, 0, ControlHeaderSize);
    datagram[0] = 0x16; // no leap warning, version 2, mode 6 (control)
    datagram[1] = ReadVariables;
    Write16(datagram + 2, sequence);
    RequestState<NtpState>(request) = NtpState{true, 0, true, sequence, ++Builds};
    std::snprintf(line, RequestLineSize,
                  "version 2, control READVAR of the system variables (association 0), sequence %u", sequence);
    return ControlHeaderSize;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (Control)
        return BuildControl(datagram, room, line, request);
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
    RequestState<NtpState>(request) = NtpState{true, static_cast<unsigned long long>(seconds) << 32 | fraction, false,
                                               0, 0};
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
    // 105 gives '1', then 105 / 10 % 10 = 0 gives '0', then '5': the second test looks at the
    // whole number, so an inner zero is kept.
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
        std::snprintf(trailer.reason, sizeof trailer.reason,
                      "its last %d bytes are neither a MAC nor an extension field", trailer.mac);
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

// The response's fragments put together: its data, which of its bytes came,
// and how long the whole is once the last fragment (no More bit) came.
const int AssemblyRoom = 65535 + 512; // a fragment's offset and count are 16 bits each
struct Assembly {
    unsigned long build; // the request's build that it belongs to (0: none)
    unsigned char data[AssemblyRoom];
    bool came[AssemblyRoom];
    int total; // -1 until the last fragment came
    int fragments;
};
Assembly Parts;

// "leap_none, sync_ntp, 1 event, clock_sync": the system status word as ntpq reads it.
void PutSystemStatus(unsigned status, Description& out)
{
    static const char* const Leaps[] = {"leap_none", "leap_add_sec", "leap_del_sec", "leap_alarm"};
    static const char* const Sources[] = {"sync_unspec",     "sync_pps",      "sync_lf_radio", "sync_hf_radio",
                                          "sync_uhf_radio",  "sync_local",    "sync_ntp",      "sync_other",
                                          "sync_wristwatch", "sync_telephone"};
    static const char* const Events[] = {"unspecified", "freq_not_set", "freq_set",      "spike_detect",
                                         "freq_mode",   "clock_sync",   "restart",       "panic_stop",
                                         "no_sys_peer", "leap_armed",   "leap_disarmed", "leap_event",
                                         "clock_step",  "kern",         "TAI",           "stale_leapsecond_values"};
    unsigned source = status >> 8 & 0x3F, count = status >> 4 & 0xF;
    StartValue(out);
    Append(out, Leaps[status >> 14]);
    if (source < sizeof Sources / sizeof Sources[0])
        Put(out, ", %s", Sources[source]);
    else
        Put(out, ", clock source %u", source);
    Put(out, ", %u event%s, %s", count, count == 1 ? "" : "s", Events[status & 0xF]);
    EndValue(out, "system_status");
}

// The variables of a READVAR response's data, "name=value" each a line, in
// order, a quoted value without its quotes; false, with the reason, where a
// quoted value has no closing quote.
bool PutVariables(Reader& data, Description& out, const char*& reason)
{
    int size = data.Size();
    const unsigned char* text = data.Rest();
    if (text == nullptr)
        return true;
    OpenList(out, "variables");
    for (int at = 0; at < size;) {
        while (at < size &&
               (text[at] == ',' || text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == 0))
            ++at;
        if (at >= size)
            break;
        int name = at;
        while (at < size && text[at] != '=' && text[at] != ',')
            ++at;
        int name_end = at;
        while (name_end > name &&
               (text[name_end - 1] == ' ' || text[name_end - 1] == '\r' || text[name_end - 1] == '\n'))
            --name_end;
        int value = at, value_end = at;
        bool has_value = at < size && text[at] == '=';
        if (has_value) {
            value = ++at;
            if (at < size && text[at] == '"') {
                value = ++at;
                while (at < size && text[at] != '"')
                    ++at;
                if (at >= size) {
                    reason = "a quoted value has no closing quote";
                    CloseList(out);
                    return false;
                }
                value_end = at++;
            } else {
                while (at < size && text[at] != ',')
                    ++at;
                value_end = at;
                while (value_end > value && (text[value_end - 1] == ' ' || text[value_end - 1] == '\r' ||
                                             text[value_end - 1] == '\n' || text[value_end - 1] == 0))
                    --value_end;
            }
        }
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        ItemEscaped(out, "name", text + name, name_end - name);
        if (has_value) {
            Append(out, "=");
            ItemEscaped(out, "value", text + value, value_end - value);
        }
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
    EndItems(out, "variables");
    return true;
}

// A mode 6 response: its header, its error where the error bit is set, and
// the data of the whole response (this request's fragments put together) as
// its variables.
void DescribeControl(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    static const NumberName Errors[] = {{0, "unspecified"},
                                        {1, "authentication failure"},
                                        {2, "invalid message length or format"},
                                        {3, "invalid opcode"},
                                        {4, "unknown association"},
                                        {5, "unknown variable name"},
                                        {6, "invalid variable value"},
                                        {7, "administratively prohibited"}};
    if (bytes.Size() < ControlHeaderSize) {
        NotAReply(out, "a control message's header needs %d bytes, %d came", ControlHeaderSize, bytes.Size());
        return;
    }
    unsigned first = bytes.U8(), flags = bytes.U8();
    unsigned sequence = bytes.U16(), status = bytes.U16(), association = bytes.U16();
    int offset = static_cast<int>(bytes.U16()), count = static_cast<int>(bytes.U16());
    if ((flags & 0x80) == 0) {
        NotAReply(out, "it is a control request (its response bit is 0)");
        return;
    }
    Reader data = bytes.Part(count); // cut where the count runs past the datagram
    if (bytes.Cut())
        return;
    bool error = (flags & 0x40) != 0, more = (flags & 0x20) != 0;
    NtpState& sent = RequestState<NtpState>(facts.request);
    bool ours = sent.built && sent.control && sequence == sent.sequence;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    Item(out, "version", first >> 3 & 7, "version %lld");
    Item(out, "opcode", flags & 0x1F, ", control opcode %lld");
    if ((flags & 0x1F) == ReadVariables)
        Append(out, " (READVAR)");
    Item(out, "sequence", sequence, ", sequence %lld");
    Item(out, "association", association, ", association %lld");
    if (error) {
        const char* name = NameOf(Errors, status >> 8);
        ItemText(out, "error", name != nullptr ? name : "an error of no known code", ", error: %s");
        Item(out, "error_code", status >> 8, " (%lld)\n");
        Verdict(out, name != nullptr ? name : "error", true);
        return;
    }
    Item(out, "status", status, ", status 0x%04llx\n");
    Append(out, "Korrapin: System status: ");
    PutSystemStatus(status, out);
    EndLine(out);
    if (status >> 14 == 3) // the server's clock is not synchronised, as a client's reply would say
        Verdict(out, "leap_alarm", true);
    const char* reason = "";
    if (!ours || (offset == 0 && !more && sent.assembly != Parts.build)) {
        // Another request's, or the whole response in one: this datagram alone.
        if (offset != 0 || more) {
            Item(out, "fragment_offset", offset, "Korrapin: A fragment at byte %lld");
            Item(out, "fragment_count", count, ", %lld bytes\n");
            return;
        }
        if (!PutVariables(data, out, reason)) {
            StartDescription(out, out.title, out.article); // the one line, without the header's
            NotAReply(out, "%s", reason);
        }
        return;
    }
    if (Parts.build != sent.assembly) {
        Parts.build = sent.assembly;
        Parts.total = -1;
        Parts.fragments = 0;
        std::memset(Parts.came, 0, sizeof Parts.came);
    }
    const unsigned char* fragment = data.Rest();
    for (int index = 0; index < count; ++index) {
        Parts.data[offset + index] = fragment[index];
        Parts.came[offset + index] = true;
    }
    ++Parts.fragments;
    if (!more)
        Parts.total = offset + count;
    if (more || Parts.fragments == 1) {
        Item(out, "fragment_offset", offset, "Korrapin: A fragment at byte %lld");
        Item(out, "fragment_count", count, ", %lld bytes");
        if (more) {
            Append(out, ", more to come\n");
            out.awaits_more = true;
            if (Parts.total < 0)
                return;
        } else {
            EndLine(out);
        }
    }
    int missing = 0;
    while (missing < Parts.total && Parts.came[missing])
        ++missing;
    if (missing < Parts.total) {
        if (more)
            return; // the rest may come yet
        // The last fragment came before another: the wait goes on for it.
        Item(out, "missing_from", missing, "Korrapin: A fragment is missing: the bytes from %lld have not come\n");
        Verdict(out, "fragment missing", true);
        out.awaits_more = true;
        return;
    }
    ItemFlag(out, "reassembled", Parts.fragments > 1, "");
    if (Parts.fragments > 1)
        Item(out, "fragments", Parts.fragments, "Korrapin: The response put together from %lld fragments\n");
    WireBytes whole = WireBytesOf(Parts.data, Parts.total);
    Reader variables(whole);
    Parts.build = 0; // described: a fragment that comes again starts anew
    if (!PutVariables(variables, out, reason)) {
        StartDescription(out, out.title, out.article); // the one line, without the header's
        NotAReply(out, "%s", reason);
    }
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (bytes.Size() > 0 && (bytes.Peek(0) & 7) == 6) {
        DescribeControl(bytes, facts, out);
        return;
    }
    static const char* const Leaps[] = {"none", "+1 s", "-1 s", "unsynchronised"};
    static const char* const Modes[] = {"reserved", "symmetric active", "symmetric passive", "client",
                                        "server",   "broadcast",        "control",           "private"};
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
    if (length >= ControlHeaderSize && (datagram[0] & 7) == 6) // a control message's sequence
        return IdentifierAt(datagram, length, 2, 2, id);
    return length < PacketSize ? 0 : IdentifierAt(datagram, length, reply ? 24 : 40, 8, id);
}

} // namespace

extern const Service NtpService = {"ntp",
                                   "NTP",
                                   "an",
                                   123,
                                   "control",
                                   nullptr,
                                   "a client's request (version 4); the server's time, offset and delay; with control "
                                   "its system variables (mode 6)",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"stratum", "offset_ms", "system_status"}}};
