// DNS: a standard query with recursion desired, one question and an EDNS(0)
// record; the reply in dig's presentation form. The description of a DNS
// reply is lent to mDNS and LLMNR.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const char* const Rcodes[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED"};
const char* const SectionNames[] = {"question", "answer", "authority", "additional"};

// A name inside a record's data, as dig shows it; the reason where it does
// not fit there, else nullptr.
const char* PutDataName(const Reader& message, Reader& data, Description& out)
{
    DnsName name;
    DnsFault fault = ReadDnsName(message, data, name);
    if (fault == DnsNamePastEnd || fault == DnsPointerPastEnd)
        return "a name runs past its record's data";
    if (fault != DnsRead)
        return DnsFaultText(fault);
    char text[DnsNameTextSize];
    FormatDnsName(name.wire, name.length, text);
    Put(out, "%s", text);
    return nullptr;
}

void PutGenericData(Reader& data, Description& out)
{
    static const char Hex[] = "0123456789ABCDEF";
    int length = data.Left();
    const unsigned char* bytes = data.Rest();
    Put(out, "\\# %d%s", length, length > 0 ? " " : "");
    for (int index = 0; index < length; ++index)
        Put(out, "%c%c", Hex[bytes[index] >> 4], Hex[bytes[index] & 0xF]);
}

// A TXT record's strings, each in quotes, with a quote and a backslash
// escaped by a backslash and every byte outside printable ASCII as \DDD;
// false when a string runs past the data.
bool PutStrings(Reader& data, Description& out)
{
    for (bool first = true; !data.AtEnd(); first = false) {
        int size = static_cast<int>(data.U8());
        if (!data.Holds(size))
            return false;
        const unsigned char* text = data.Take(size);
        Put(out, "%s\"", first ? "" : " ");
        for (int index = 0; index < size; ++index) {
            unsigned char byte = text[index];
            if (byte == '"' || byte == '\\')
                Put(out, "\\%c", byte);
            else if (byte < 0x20 || byte > 0x7E)
                Put(out, "\\%03d", byte);
            else
                Put(out, "%c", byte);
        }
        Put(out, "\"");
    }
    return true;
}

const char* const DataMisfit = "a record's data does not fit its length";

// The record's data in its presentation form; the reason where it does not
// fit its own length, else nullptr.
const char* PutData(const Reader& message, unsigned type, Reader& data, Description& out)
{
    int size = data.Size();
    char text[Ipv6TextSize];
    const char* reason = nullptr;
    if (type == 1 && size == 4) {
        WriteIpv4Text(data.Take(4), text);
        Append(out, text);
    } else if (type == 28 && size == 16) {
        WriteIpv6Text(data.Take(16), 0, text);
        Put(out, "%s", text);
    } else if (type == 2 || type == 5 || type == 12) {
        reason = PutDataName(message, data, out);
    } else if (type == 15 && size >= 3) {
        Put(out, "%u ", data.U16());
        reason = PutDataName(message, data, out);
    } else if (type == 33 && size >= 7) {
        unsigned priority = data.U16(), weight = data.U16(), port = data.U16();
        Put(out, "%u %u %u ", priority, weight, port);
        reason = PutDataName(message, data, out);
    } else if (type == 6) {
        reason = PutDataName(message, data, out);
        Put(out, " ");
        if (reason == nullptr)
            reason = PutDataName(message, data, out);
        if (reason == nullptr && data.Left() != 20)
            reason = DataMisfit;
        for (int field = 0; reason == nullptr && field < 5; ++field)
            Put(out, " %lu", data.U32());
    } else if (type == 16 && size > 0) {
        if (!PutStrings(data, out))
            reason = DataMisfit;
    } else {
        PutGenericData(data, out);
    }
    if (reason == nullptr && !data.AtEnd())
        reason = DataMisfit;
    return reason;
}

// One record (a question in section 0), on its line.
const char* PutRecord(const Reader& message, int section, const DnsRecord& record, Reader& data, DnsDialect dialect,
                      Description& out)
{
    unsigned type = record.type, dns_class = record.dns_class;
    bool flagged = dialect == MulticastDns && type != DnsTypeOpt && (dns_class & 0x8000) != 0;
    if (flagged)
        dns_class &= 0x7FFF;
    char name_text[DnsNameTextSize], class_room[16], type_room[16];
    FormatDnsName(record.name.wire, record.name.length, name_text);
    const char* class_text = FormatDnsClass(dns_class, class_room);
    const char* type_text = FormatDnsType(type, type_room);
    OpenEntry(out);
    Append(out, SectionNames[section]);
    Append(out, " ");
    if (type == DnsTypeOpt && section > 0) {
        // The TTL's bytes: the extended RCODE, the version and the flags.
        Item(out, "edns_version", record.ttl >> 16 & 0xFF, "EDNS version %lld");
        Item(out, "udp_size", dns_class, ", UDP size %lld");
        if ((record.ttl & 0x8000) != 0)
            ItemFlag(out, "do", true, ", flags do");
    } else {
        ItemText(out, "name", name_text, "%s ");
        if (section > 0)
            Item(out, "ttl", static_cast<long long>(record.ttl), "%lld ");
        ItemText(out, "class", class_text, "%s ");
        ItemText(out, "type", type_text, section > 0 ? "%s " : "%s");
    }
    if (section == 0 && flagged)
        ItemFlag(out, "unicast_response", true, ", unicast response");
    if (section > 0 && type != DnsTypeOpt) {
        StartValue(out);
        const char* reason = PutData(message, type, data, out);
        if (reason != nullptr)
            return reason;
        EndValue(out, "data");
        if (flagged)
            ItemFlag(out, "cache_flush", true, " (cache flush)");
    }
    CloseEntry(out);
    EndLine(out);
    return nullptr;
}

// Every record of the four sections, one a line; the reason where one does
// not fit the message, else nullptr.
const char* PutSections(const Reader& message, Reader& reply, const unsigned counts[4], DnsDialect dialect,
                        Description& out)
{
    for (int section = 0; section < 4; ++section) {
        OpenList(out, SectionNames[section]);
        for (unsigned index = 0; index < counts[section]; ++index) {
            DnsRecord record;
            Reader data = reply;
            DnsFault fault = ReadDnsRecord(message, reply, section == 0, record, data);
            if (fault != DnsRead)
                return DnsFaultText(fault);
            if (!StartItem(out))
                continue;
            const char* reason = PutRecord(message, section, record, data, dialect, out);
            if (reason != nullptr)
                return reason;
        }
        CloseList(out);
    }
    EndItems(out, "records");
    return nullptr;
}

} // namespace

void DescribeDnsReply(Reader& reply, unsigned asked_id, DnsDialect dialect, Description& out)
{
    const Reader message = reply;
    if (!reply.Holds(DnsHeaderSize)) {
        NotAReply(out, "the header needs %d bytes, %d came", DnsHeaderSize, reply.Left());
        return;
    }
    DnsHeader header = ReadDnsHeader(reply);
    unsigned id = header.id, flags = header.flags;
    if ((flags & 0x8000) == 0) {
        NotAReply(out, "it is a query (QR is 0), ID 0x%04x", id);
        return;
    }
    const unsigned* counts = header.counts;
    StartReplyLine(out, id == asked_id ? MatchThis : MatchOther);
    unsigned rcode = flags & 0xF;
    Item(out, "id", id, "ID 0x%04llx, ");
    char rcode_text[16];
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
    const char* reason = PutSections(message, reply, counts, dialect, out);
    if (reason != nullptr)
        NotAReply(out, "%s", reason);
}

namespace {

// What a reply is compared with: the query's ID.
struct Query {
    unsigned id;
};

DnsQuestion Question; // from the argument

const char* Prepare(const char* argument)
{
    return ReadQuestionText(argument, true, 1, Question);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned id = 0;
    if (!NewIdentifier(id))
        return NoRandomBytes;
    RequestState<Query>(request).id = id;
    FormatQueryLine(line, id, Question, "");
    return WriteDnsQuery(datagram, room, id, 0x0100, Question, Question.dns_class, true);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    DescribeDnsReply(bytes, RequestState<Query>(facts.request).id, UnicastDns, out);
}

} // namespace

extern const Service DnsService = {"dns",
                                   "DNS",
                                   "a",
                                   53,
                                   "NAME[/TYPE[/CLASS]]",
                                   "./NS/IN",
                                   "a query for NAME (default ./NS/IN), recursion desired, with EDNS(0)",
                                   Prepare,
                                   Build,
                                   Describe,
                                   FirstTwoBytes,
                                   nullptr,
                                   nullptr,
                                   {{"rcode", "answer_count"}}};
