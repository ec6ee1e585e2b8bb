// DNS messages: names and queries written, names and records read.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dns_message.h"

namespace {

const unsigned EdnsSize = 1232;

struct TypeName {
    const char* name;
    unsigned type;
};

const TypeName TypeNames[] = {{"A", 1},   {"NS", 2},   {"CNAME", 5}, {"SOA", 6},  {"PTR", 12},
                              {"MX", 15}, {"TXT", 16}, {"AAAA", 28}, {"SRV", 33}, {"ANY", 255}};
const TypeName ClassNames[] = {{"IN", 1}, {"CH", 3}, {"HS", 4}, {"ANY", 255}};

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

const char* DnsFaultText(DnsFault fault)
{
    switch (fault) {
    case DnsRead: break;
    case DnsNamePastEnd: return "a name runs past the end";
    case DnsPointerPastEnd: return "a compression pointer runs past the end";
    case DnsPointerNotBack: return "a compression pointer points forward or into its own name";
    case DnsReservedLabel: return "a label has a reserved type";
    case DnsNameTooLong: return "a name is longer than 255 bytes";
    case DnsQuestionPastEnd: return "a question runs past the end";
    case DnsRecordPastEnd: return "a record runs past the end";
    case DnsDataPastEnd: return "a record's data runs past the end";
    }
    return "";
}

DnsFault ReadDnsName(const Reader& message, Reader& at, DnsName& name)
{
    // Places count from the message's first byte, as its pointers do.
    const int message_start = message.Place() - message.Offset();
    int piece = at.Place() - message_start; // where the piece of the name being read begins
    Reader label = at;
    bool jumped = false;
    name.length = 0;
    for (;;) {
        // The checks ask before each fetch: a name that runs out is a fault of its own, never a cut.
        if (!label.Holds(1))
            return DnsNamePastEnd;
        unsigned size = label.U8();
        if ((size & 0xC0) == 0xC0) {
            if (!label.Holds(1))
                return DnsPointerPastEnd;
            int target = static_cast<int>((size & 0x3F) << 8 | label.U8());
            if (target >= piece)
                return DnsPointerNotBack;
            if (!jumped)
                at = label;
            jumped = true;
            label = message.At(target);
            piece = target;
            continue;
        }
        if (size > 63)
            return DnsReservedLabel;
        if (!label.Holds(static_cast<int>(size)))
            return DnsNamePastEnd;
        if (name.length + 1 + static_cast<int>(size) > DnsNameSize)
            return DnsNameTooLong;
        name.wire[name.length++] = static_cast<unsigned char>(size);
        label.Copy(name.wire + name.length, static_cast<int>(size));
        name.length += static_cast<int>(size);
        if (size == 0) {
            if (!jumped)
                at = label;
            return DnsRead;
        }
    }
}

DnsHeader ReadDnsHeader(Reader& message)
{
    DnsHeader header;
    header.id = message.U16();
    header.flags = message.U16();
    for (unsigned& count : header.counts)
        count = message.U16();
    return header;
}

DnsFault ReadDnsRecord(const Reader& message, Reader& at, bool question, DnsRecord& record, Reader& data)
{
    DnsFault fault = ReadDnsName(message, at, record.name);
    if (fault != DnsRead)
        return fault;
    if (!at.Holds(question ? 4 : 10))
        return question ? DnsQuestionPastEnd : DnsRecordPastEnd;
    record.type = at.U16();
    record.dns_class = at.U16();
    record.ttl = question ? 0 : at.U32();
    int size = question ? 0 : static_cast<int>(at.U16());
    if (!at.Holds(size))
        return DnsDataPastEnd;
    data = at.Part(size);
    return DnsRead;
}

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
    if (!with_class ||
        !ReadNamed(text, end, ClassNames, sizeof ClassNames / sizeof ClassNames[0], false, question.dns_class))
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
    int length = DnsHeaderSize + question.name_length + 4 + (edns ? 11 : 0);
    if (length > room)
        return -1;
    std::memset(datagram, 0, static_cast<size_t>(length));
    Write16(datagram, id);
    Write16(datagram + 2, flags);
    Write16(datagram + 4, 1);
    Write16(datagram + 10, edns ? 1 : 0);
    unsigned char* at = datagram + DnsHeaderSize;
    std::memcpy(at, question.name, static_cast<size_t>(question.name_length));
    at += question.name_length;
    Write16(at, question.type);
    Write16(at + 2, question_class);
    if (edns) { // the root's name, OPT, the size as its class, a zero TTL and no data
        Write16(at + 5, DnsTypeOpt);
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
    std::snprintf(room, 16, type == DnsTypeOpt ? "OPT" : "TYPE%u", type);
    return room;
}
