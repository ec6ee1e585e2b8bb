// DNS messages: names, queries and the description of a reply.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "raw.h"
#include "../socket/address_text.h"
#include "dns_message.h"
#include "../items/lines.h"
#include "../services/messages.h"

namespace {

const int HeaderSize = 12;
const unsigned EdnsSize = 1232;
const unsigned TypeOpt = 41;

struct TypeName {
    const char* name;
    unsigned type;
};

const TypeName TypeNames[] = {{"A", 1},   {"NS", 2},    {"CNAME", 5}, {"SOA", 6},  {"PTR", 12},
                              {"MX", 15}, {"TXT", 16},  {"AAAA", 28}, {"SRV", 33}, {"ANY", 255}};
const TypeName ClassNames[] = {{"IN", 1}, {"CH", 3}, {"HS", 4}, {"ANY", 255}};

const char* const Rcodes[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED"};

bool SameLetters(const char* text, const char* end, const char* name)
{
    size_t length = std::strlen(name);
    if (static_cast<size_t>(end - text) != length)
        return false;
    for (size_t index = 0; index < length; ++index)
        if ((text[index] >= 'a' && text[index] <= 'z' ? text[index] - 'a' + 'A' : text[index]) != name[index])
            return false;
    return true;
}

// A name from the table, or with numbers allowed a decimal from 1 to 65535.
bool ReadNamed(const char* text, const char* end, const TypeName* names, int count, bool numbers, unsigned& value)
{
    for (int index = 0; index < count; ++index)
        if (SameLetters(text, end, names[index].name)) {
            value = names[index].type;
            return true;
        }
    if (!numbers || text == end || end - text > 5)
        return false;
    unsigned number = 0;
    for (const char* at = text; at < end; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(*at - '0');
    }
    value = number;
    return number >= 1 && number <= 65535;
}

// The end of the part that starts at text: the first "/" that no backslash
// escapes, or the text's end.
const char* PartEnd(const char* text)
{
    while (*text != '\0' && *text != '/') {
        if (*text == '\\' && text[1] != '\0')
            ++text;
        ++text;
    }
    return text;
}

// Reads a name as dig takes it: labels joined by dots, a trailing dot
// optional, "\." and "\DDD" inside a label; "." alone is the root.
const char* ReadName(const char* text, const char* end, DnsQuestion& question)
{
    int length = 0;
    if (end - text == 1 && *text == '.')
        text = end;
    while (text < end) {
        int label_start = length++;
        int label = 0;
        while (text < end && *text != '.') {
            int byte = static_cast<unsigned char>(*text++);
            if (byte == '\\') {
                if (text == end)
                    return MsgNameEscape;
                if (*text >= '0' && *text <= '9') {
                    if (end - text < 3 || text[1] < '0' || text[1] > '9' || text[2] < '0' || text[2] > '9')
                        return MsgNameEscape;
                    byte = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
                    if (byte > 255)
                        return MsgNameEscape;
                    text += 3;
                } else {
                    byte = static_cast<unsigned char>(*text++);
                }
            }
            if (++label > 63)
                return MsgLabelTooLong;
            if (length >= DnsNameSize - 1)
                return MsgNameTooLong;
            question.name[length++] = static_cast<unsigned char>(byte);
        }
        if (label == 0)
            return MsgEmptyLabel;
        question.name[label_start] = static_cast<unsigned char>(label);
        if (text < end)
            ++text; // the dot; one at the very end is the optional root
    }
    question.name[length++] = 0;
    question.name_length = length;
    return nullptr;
}

} // namespace

// Every compression pointer must point before the part of the name that
// holds it, so pointers only go back and no loop can be followed.
int ReadDnsName(const unsigned char* message, int length, int at, unsigned char* name, int& name_length,
                 const char*& reason)
{
    int after = -1, part = at, total = 0;
    for (int place = at;;) {
        if (place >= length) {
            reason = "a name runs past the end";
            return -1;
        }
        unsigned label = message[place];
        if ((label & 0xC0) == 0xC0) {
            if (place + 1 >= length) {
                reason = "a compression pointer runs past the end";
                return -1;
            }
            int target = static_cast<int>((label & 0x3F) << 8 | message[place + 1]);
            if (target >= part) {
                reason = "a compression pointer points forward or into its own name";
                return -1;
            }
            if (after < 0)
                after = place + 2;
            part = place = target;
            continue;
        }
        if (label > 63) {
            reason = "a label has a reserved type";
            return -1;
        }
        if (place + 1 + static_cast<int>(label) > length) {
            reason = "a name runs past the end";
            return -1;
        }
        if (total + 1 + static_cast<int>(label) > DnsNameSize) {
            reason = "a name is longer than 255 bytes";
            return -1;
        }
        name[total] = static_cast<unsigned char>(label);
        std::memcpy(name + total + 1, message + place + 1, label);
        total += 1 + static_cast<int>(label);
        place += 1 + static_cast<int>(label);
        if (label == 0) {
            name_length = total;
            return after < 0 ? place : after;
        }
    }
}

namespace {

// The record's data in its presentation form, or false when it does not
// fit its own length (then the reason is set).
struct MessageReader {
    const unsigned char* message;
    int length;
    const char* reason;
    bool multicast; // a class's top bit is mDNS's flag
};

bool PutNameAt(MessageReader& reader, int& at, int end, Description& out)
{
    unsigned char name[DnsNameSize];
    int name_length = 0;
    char text[DnsNameTextSize];
    int after = ReadDnsName(reader.message, reader.length, at, name, name_length, reader.reason);
    if (after < 0)
        return false;
    if (after > end) {
        reader.reason = "a name runs past its record's data";
        return false;
    }
    FormatDnsName(name, name_length, text);
    Put(out, "%s", text);
    at = after;
    return true;
}

void PutGenericData(const unsigned char* data, int length, Description& out)
{
    static const char Hex[] = "0123456789ABCDEF";
    Put(out, "\\# %d%s", length, length > 0 ? " " : "");
    for (int index = 0; index < length; ++index)
        Put(out, "%c%c", Hex[data[index] >> 4], Hex[data[index] & 0xF]);
}

// A TXT record's strings, each in quotes, with a quote and a backslash
// escaped by a backslash and every byte outside printable ASCII as \DDD.
bool PutStrings(const unsigned char* data, int length, Description& out)
{
    for (int at = 0; at < length;) {
        int size = data[at++];
        if (at + size > length)
            return false;
        Put(out, "%s\"", at > 1 ? " " : "");
        for (int index = at; index < at + size; ++index) {
            unsigned char byte = data[index];
            if (byte == '"' || byte == '\\')
                Put(out, "\\%c", byte);
            else if (byte < 0x20 || byte > 0x7E)
                Put(out, "\\%03d", byte);
            else
                Put(out, "%c", byte);
        }
        Put(out, "\"");
        at += size;
    }
    return true;
}

bool PutData(MessageReader& reader, unsigned type, int at, int size, Description& out)
{
    const unsigned char* data = reader.message + at;
    int end = at + size;
    char text[Ipv6TextSize];
    bool ok = true;
    if (type == 1 && size == 4) {
        WriteIpv4Text(data, text);
        Append(out, text);
    } else if (type == 28 && size == 16) {
        WriteIpv6Text(data, 0, text);
        Put(out, "%s", text);
    } else if (type == 2 || type == 5 || type == 12) {
        ok = PutNameAt(reader, at, end, out) && at == end;
    } else if (type == 15 && size >= 3) {
        Put(out, "%u ", Read16(data));
        at += 2;
        ok = PutNameAt(reader, at, end, out) && at == end;
    } else if (type == 33 && size >= 7) {
        Put(out, "%u %u %u ", Read16(data), Read16(data + 2), Read16(data + 4));
        at += 6;
        ok = PutNameAt(reader, at, end, out) && at == end;
    } else if (type == 6) {
        ok = PutNameAt(reader, at, end, out);
        Put(out, " ");
        ok = ok && PutNameAt(reader, at, end, out) && end - at == 20;
        for (int field = 0; ok && field < 5; ++field)
            Put(out, " %lu", Read32(reader.message + at + 4 * field));
    } else if (type == 16 && size > 0) {
        ok = PutStrings(data, size, out);
    } else {
        PutGenericData(data, size, out);
    }
    if (!ok && reader.reason == nullptr)
        reader.reason = "a record's data does not fit its length";
    return ok;
}

const char* const SectionNames[] = {"question", "answer", "authority", "additional"};

// Every record of the four sections, one a line; false with the reason
// when one does not fit the message.
bool PutSections(MessageReader& reader, const unsigned counts[4], Description& out)
{
    int at = HeaderSize;
    for (int section = 0; section < 4; ++section) {
        OpenList(out, SectionNames[section]);
        for (unsigned index = 0; index < counts[section]; ++index) {
            unsigned char name[DnsNameSize];
            int name_length = 0;
            at = ReadDnsName(reader.message, reader.length, at, name, name_length, reader.reason);
            int fixed = section == 0 ? 4 : 10;
            if (at < 0)
                return false;
            if (at + fixed > reader.length) {
                reader.reason = section == 0 ? "a question runs past the end" : "a record runs past the end";
                return false;
            }
            const unsigned char* fields = reader.message + at;
            unsigned type = Read16(fields), dns_class = Read16(fields + 2);
            bool flagged = reader.multicast && type != TypeOpt && (dns_class & 0x8000) != 0;
            if (flagged)
                dns_class &= 0x7FFF;
            int size = section == 0 ? 0 : static_cast<int>(Read16(fields + 8));
            at += fixed;
            if (at + size > reader.length) {
                reader.reason = "a record's data runs past the end";
                return false;
            }
            at += size;
            if (!StartItem(out))
                continue;
            char name_text[DnsNameTextSize], class_room[16], type_room[16];
            FormatDnsName(name, name_length, name_text);
            const char* class_text = FormatDnsClass(dns_class, class_room);
            const char* type_text = FormatDnsType(type, type_room);
            OpenEntry(out);
            Append(out, SectionNames[section]);
            Append(out, " ");
            if (type == TypeOpt && section > 0) {
                Item(out, "edns_version", fields[5], "EDNS version %lld");
                Item(out, "udp_size", dns_class, ", UDP size %lld");
                if ((fields[6] & 0x80) != 0)
                    ItemFlag(out, "do", true, ", flags do");
            } else {
                ItemText(out, "name", name_text, "%s ");
                if (section > 0)
                    Item(out, "ttl", static_cast<long long>(Read32(fields + 4)), "%lld ");
                ItemText(out, "class", class_text, "%s ");
                ItemText(out, "type", type_text, section > 0 ? "%s " : "%s");
            }
            if (section == 0 && flagged)
                ItemFlag(out, "unicast_response", true, ", unicast response");
            if (section > 0 && type != TypeOpt) {
                StartValue(out);
                if (!PutData(reader, type, at - size, size, out))
                    return false;
                EndValue(out, "data");
                if (flagged)
                    ItemFlag(out, "cache_flush", true, " (cache flush)");
            }
            CloseEntry(out);
            EndLine(out);
        }
        CloseList(out);
    }
    EndItems(out, "records");
    return true;
}

} // namespace

namespace {

const char* ReadQuestion(const char* text, bool with_class, unsigned type, DnsQuestion& question)
{
    const char* end = PartEnd(text);
    const char* refusal = ReadName(text, end, question);
    if (refusal != nullptr)
        return refusal;
    question.type = type;
    question.dns_class = 1;
    if (*end == '\0')
        return nullptr;
    text = end + 1;
    end = PartEnd(text);
    if (!ReadNamed(text, end, TypeNames, sizeof TypeNames / sizeof TypeNames[0], true, question.type))
        return MsgBadType;
    if (*end == '\0')
        return nullptr;
    text = end + 1;
    end = text + std::strlen(text);
    if (!with_class || !ReadNamed(text, end, ClassNames, sizeof ClassNames / sizeof ClassNames[0], false,
                                  question.dns_class))
        return MsgBadClass;
    return nullptr;
}

} // namespace

const char* ReadQuestionText(const char* text, bool with_class, unsigned type, DnsQuestion& question)
{
    const char* refusal = ReadQuestion(text, with_class, type, question);
    if (refusal != nullptr)
        return refusal;
    // "NAME [CLASS ]TYPE"
    char name[DnsNameTextSize], class_room[16], type_room[16];
    FormatDnsName(question.name, question.name_length, name);
    const char* dns_class = FormatDnsClass(question.dns_class, class_room);
    const char* type_text = FormatDnsType(question.type, type_room);
    std::snprintf(question.text, sizeof question.text, "%s %s%s%s", name, question.dns_class == 1 ? "" : dns_class,
                  question.dns_class == 1 ? "" : " ", type_text);
    return nullptr;
}

int WriteDnsQuery(unsigned char* datagram, int room, unsigned id, unsigned flags, const DnsQuestion& question,
                  unsigned question_class, bool edns)
{
    int length = HeaderSize + question.name_length + 4 + (edns ? 11 : 0);
    if (length > room)
        return -1;
    std::memset(datagram, 0, static_cast<size_t>(length));
    Write16(datagram, id);
    Write16(datagram + 2, flags);
    Write16(datagram + 4, 1);
    Write16(datagram + 10, edns ? 1 : 0);
    unsigned char* at = datagram + HeaderSize;
    std::memcpy(at, question.name, static_cast<size_t>(question.name_length));
    at += question.name_length;
    Write16(at, question.type);
    Write16(at + 2, question_class);
    if (edns) { // the root's name, OPT, the size as its class, a zero TTL and no data
        Write16(at + 5, TypeOpt);
        Write16(at + 7, EdnsSize);
    }
    return length;
}

void FormatQueryLine(char* line, unsigned id, const DnsQuestion& question, const char* suffix)
{
    // "ID 0x3f2a, " and the question's text and the suffix, copied: it is written at every send.
    static const char Hex[] = "0123456789abcdef";
    char* at = line;
    for (const char* piece = "ID 0x"; *piece != '\0'; ++piece)
        *at++ = *piece;
    for (int shift = 12; shift >= 0; shift -= 4)
        *at++ = Hex[id >> shift & 0xF];
    for (const char* piece : {", ", static_cast<const char*>(question.text), suffix})
        for (; *piece != '\0'; ++piece)
            *at++ = *piece;
    *at = '\0';
}

namespace {

// How a name's byte is shown: as it is, after a backslash, or as \DDD.
enum NameByte : unsigned char { Plain, Escaped, Decimal };

struct NameBytes {
    NameByte of[256];
    constexpr NameBytes() : of()
    {
        for (int byte = 0; byte < 256; ++byte)
            of[byte] = byte <= 0x20 || byte >= 0x7F ? Decimal : Plain;
        for (unsigned char byte : {'.', '\\', '"', '(', ')', ';', '@', '$'})
            of[byte] = Escaped;
    }
    NameByte operator[](unsigned char byte) const { return of[byte]; }
};

constexpr NameBytes Shown;

} // namespace

void FormatDnsName(const unsigned char* wire, int length, char* text)
{
    char* out = text;
    for (int at = 0; at < length && wire[at] != 0; at += 1 + wire[at]) {
        int last = at + wire[at] < length ? at + wire[at] : length - 1;
        for (int index = at + 1; index <= last; ++index) {
            unsigned char byte = wire[index];
            if (Shown[byte] == Plain) {
                *out++ = static_cast<char>(byte);
            } else if (Shown[byte] == Escaped) {
                *out++ = '\\';
                *out++ = static_cast<char>(byte);
            } else {
                *out++ = '\\';
                *out++ = static_cast<char>('0' + byte / 100);
                *out++ = static_cast<char>('0' + byte / 10 % 10);
                *out++ = static_cast<char>('0' + byte % 10);
            }
        }
        *out++ = '.';
    }
    if (out == text)
        *out++ = '.';
    *out = '\0';
}

const char* FormatDnsClass(unsigned dns_class, char* room)
{
    for (const TypeName& known : ClassNames)
        if (known.type == dns_class)
            return known.name;
    std::snprintf(room, 16, "CLASS%u", dns_class);
    return room;
}

const char* FormatDnsType(unsigned type, char* room)
{
    for (const TypeName& known : TypeNames)
        if (known.type == type)
            return known.name;
    std::snprintf(room, 16, type == TypeOpt ? "OPT" : "TYPE%u", type);
    return room;
}

void DescribeDnsReply(const unsigned char* reply, int length, unsigned last_id, DnsDialect dialect, Description& out)
{
    if (length < HeaderSize) {
        NotAReply(out, "the header needs %d bytes, %d came", HeaderSize, length);
        return;
    }
    unsigned id = Read16(reply), flags = Read16(reply + 2);
    if ((flags & 0x8000) == 0) {
        NotAReply(out, "it is a query (QR is 0), ID 0x%04x", id);
        return;
    }
    unsigned counts[4] = {Read16(reply + 4), Read16(reply + 6), Read16(reply + 8), Read16(reply + 10)};
    StartReplyLine(out, id == last_id ? MatchThis : MatchOther);
    unsigned rcode = flags & 0xF;
    Item(out, "id", id, "ID 0x%04llx, ");
    static char rcode_text[16];
    if (rcode < sizeof Rcodes / sizeof Rcodes[0])
        std::strcpy(rcode_text, Rcodes[rcode]);
    else
        std::snprintf(rcode_text, sizeof rcode_text, "RCODE %u", rcode);
    ItemText(out, "rcode", rcode_text);
    Verdict(out, rcode_text, rcode != 0);
    static const struct {
        unsigned bit;
        const char* name;
    } Flags[] = {{0x0400, "aa"}, {0x0200, "tc"}, {0x0100, "rd"}, {0x0080, "ra"}, {0x0020, "ad"}, {0x0010, "cd"}},
      LinkLocalFlags[] = {{0x0400, "conflict"}, {0x0200, "truncation"}, {0x0100, "tentative"}};
    Append(out, ", flags");
    OpenList(out, "flags");
    ItemText(out, nullptr, "qr", " %s");
    if (dialect == LinkLocalDns) {
        for (const auto& flag : LinkLocalFlags)
            if ((flags & flag.bit) != 0)
                ItemText(out, nullptr, flag.name, " %s");
    } else {
        for (const auto& flag : Flags)
            if ((flags & flag.bit) != 0)
                ItemText(out, nullptr, flag.name, " %s");
    }
    CloseList(out);
    Item(out, "question_count", counts[0], counts[0] == 1 ? ", %lld question" : ", %lld questions");
    Item(out, "answer_count", counts[1], counts[1] == 1 ? ", %lld answer" : ", %lld answers");
    Item(out, "authority_count", counts[2], ", %lld authority");
    Item(out, "additional_count", counts[3], ", %lld additional");
    EndLine(out);
    MessageReader reader = {reply, length, nullptr, dialect == MulticastDns};
    if (!PutSections(reader, counts, out)) {
        out.length = 0;
        out.items = 0;
        NotAReply(out, "%s", reader.reason);
    }
}
