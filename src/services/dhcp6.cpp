// DHCPv6: an Information-Request, which a server answers with the
// network's settings and no address: its name servers, domain list and
// time servers. The client is named by a DUID of a random locally
// administered link-layer address. The transaction ID is the match.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../wire/dns_message.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int HeaderSize = 4;
const unsigned OptionClientId = 1, OptionServerId = 2, OptionStatus = 13, OptionDnsServers = 23, OptionDomainList = 24,
               OptionSntpServers = 31, OptionNtpServer = 56;
unsigned char Duid[10] = {0, 3, 0, 1}; // DUID-LL, Ethernet, and the address
bool DuidChosen = false;

// What a reply is compared with: the request's transaction ID.
struct Transaction {
    unsigned long id;
};

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const int length = HeaderSize + 4 + sizeof Duid + 4 + 2 + 4 + 8;
    if (room < length)
        return -1;
    unsigned high = 0, low = 0;
    for (int at = 4; !DuidChosen && at < 10; at += 2) {
        if (!NewIdentifier(low))
            return NoRandomBytes;
        Duid[at] = static_cast<unsigned char>(low >> 8), Duid[at + 1] = static_cast<unsigned char>(low);
        DuidChosen = at == 8;
    }
    Duid[4] = static_cast<unsigned char>((Duid[4] & 0xFC) | 0x02);
    if (!NewIdentifier(high) || !NewIdentifier(low))
        return NoRandomBytes;
    unsigned long transaction = (static_cast<unsigned long>(high) << 16 | low) & 0xFFFFFF;
    RequestState<Transaction>(request).id = transaction;
    unsigned char* at = datagram;
    Write32(at, 11UL << 24 | transaction); // Information-Request
    at += 4;
    Write16(at, OptionClientId), Write16(at + 2, sizeof Duid);
    std::memcpy(at + 4, Duid, sizeof Duid);
    at += 4 + sizeof Duid;
    Write16(at, 8), Write16(at + 2, 2), Write16(at + 4, 0); // Elapsed Time 0
    at += 6;
    static const unsigned Asks[] = {OptionDnsServers, OptionDomainList, OptionNtpServer, OptionSntpServers};
    Write16(at, 6), Write16(at + 2, 8); // the Option Request
    for (int index = 0; index < 4; ++index)
        Write16(at + 4 + 2 * index, Asks[index]);
    at += 12;
    std::snprintf(line, RequestLineSize,
                  "Information-Request, transaction ID 0x%06lx, client DUID-LL %02x:%02x:%02x:%02x:%02x:%02x, "
                  "asking DNS servers, domain list, NTP and SNTP servers",
                  transaction, Duid[4], Duid[5], Duid[6], Duid[7], Duid[8], Duid[9]);
    return static_cast<int>(at - datagram);
}

// The option's addresses, 16 bytes each: a part of one is cut.
void PutAddresses(const char* key, Reader& value, Description& out)
{
    char text[Ipv6TextSize];
    OpenList(out, key);
    for (bool first = true; !value.AtEnd(); first = false) {
        const unsigned char* address = value.Take(16);
        if (address == nullptr)
            break;
        WriteIpv6Text(address, 0, text);
        ItemText(out, nullptr, text, first ? " %s" : ", %s");
    }
    CloseList(out);
}

void PutDuid(Reader& value, Description& out)
{
    Append(out, "Server DUID ");
    int size = value.Size();
    if (size == 0) {
        ItemText(out, "server_duid", "of no bytes", "%s");
        EndLine(out);
        return;
    }
    // The type of a DUID of two bytes or more: a shorter one is shown as it is.
    unsigned kind = size >= 2 ? value.At(0, 2).U16() : 0;
    StartValue(out);
    PutHexBytes(value.Rest(), size, out);
    EndValue(out, "server_duid");
    static const char* const Kinds[] = {"link-layer address and time", "enterprise number", "link-layer address",
                                        "UUID"};
    if (kind >= 1 && kind <= 4)
        ItemText(out, "duid_type", Kinds[kind - 1], " (%s)");
    EndLine(out);
}

// The domain list: names in DNS's wire form, each within the option; the
// reason where one is not, else nullptr.
const char* PutDomains(Reader& value, Description& out)
{
    const Reader option = value;
    Append(out, "Domain list");
    OpenList(out, "domains");
    DnsName name;
    char text[DnsNameTextSize];
    for (bool first = true; !value.AtEnd(); first = false) {
        DnsFault fault = ReadDnsName(option, value, name);
        if (fault != DnsRead)
            return DnsFaultText(fault);
        FormatDnsName(name.wire, name.length, text);
        ItemText(out, nullptr, text, first ? " %s" : ", %s");
    }
    CloseList(out);
    EndLine(out);
    return nullptr;
}

// The NTP server option: its suboptions, each an address or a name; one
// that runs past the option is cut.
void PutNtpServers(Reader& value, Description& out)
{
    while (!value.AtEnd()) {
        unsigned kind = value.U16(), length = value.U16();
        Reader data = value.Part(static_cast<int>(length));
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        char text[Ipv6TextSize];
        if ((kind == 1 || kind == 2) && data.Size() == 16) {
            WriteIpv6Text(data.Take(16), 0, text);
            ItemText(out, kind == 1 ? "address" : "group", text, kind == 1 ? "NTP server %s" : "NTP group %s");
        } else if (kind == 3) {
            const Reader whole = data;
            DnsName name;
            char name_text[DnsNameTextSize];
            if (ReadDnsName(whole, data, name) == DnsRead) {
                FormatDnsName(name.wire, name.length, name_text);
                ItemText(out, "name", name_text, "NTP server %s");
            } else {
                ItemText(out, "name", "malformed", "NTP server name %s");
            }
        } else {
            Item(out, "suboption", kind, "NTP suboption %lld");
            Item(out, "length", length, " of %lld bytes");
        }
        CloseEntry(out);
        EndLine(out);
    }
}

void PutStatus(Reader& value, Description& out)
{
    static const char* const Names[] = {"Success",   "UnspecFail",   "NoAddrsAvail", "NoBinding",
                                        "NotOnLink", "UseMulticast", "NoPrefixAvail"};
    // A status of fewer than two bytes has no code: it is shown as malformed.
    int size = value.Size();
    unsigned code = size >= 2 ? value.U16() : 0;
    const char* name = size < 2 ? "malformed" : code < 7 ? Names[code] : "unknown";
    ItemText(out, "status", name, "Status %s");
    Item(out, "status_code", code, " (%lld)");
    if (size > 2)
        ItemQuoted(out, "status_message", value.Rest(), size - 2);
    Verdict(out, name, code != 0 || size < 2);
    EndLine(out);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (!bytes.Holds(HeaderSize)) {
        NotAReply(out, "the header needs 4 bytes, %d came", bytes.Left());
        return;
    }
    unsigned long header = bytes.U32();
    unsigned type = static_cast<unsigned>(header >> 24);
    if (type != 7 && type != 2) { // Reply, or Advertise
        NotAReply(out, "its message type %u is no Reply", type);
        return;
    }
    unsigned long transaction = header & 0xFFFFFF;
    StartReplyLine(out, transaction == RequestState<Transaction>(facts.request).id ? MatchThis : MatchOther);
    ItemText(out, "message_type", type == 7 ? "Reply" : "Advertise", "%s");
    Item(out, "transaction_id", static_cast<long long>(transaction), ", transaction ID 0x%06llx");
    EndLine(out);
    Verdict(out, "Success", false); // unless a status says otherwise
    OpenList(out, "options");
    while (!bytes.AtEnd()) {
        // An option that runs past the datagram has a reason of its own, not the cut.
        bool fits = bytes.Holds(4);
        unsigned code = fits ? bytes.U16() : 0;
        int size = fits ? static_cast<int>(bytes.U16()) : 0;
        if (!fits || !bytes.Holds(size)) {
            NotAReply(out, "%s", "an option runs past the end");
            return;
        }
        Reader value = bytes.Part(size);
        if (code == OptionNtpServer) { // a line for each of its servers
            OpenEntry(out);
            OpenList(out, "ntp_servers");
            PutNtpServers(value, out);
            CloseList(out);
            CloseEntry(out);
            continue;
        }
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        const char* reason = nullptr;
        switch (code) {
        case OptionServerId: PutDuid(value, out); break;
        case OptionDnsServers:
        case OptionSntpServers:
            Append(out, code == OptionDnsServers ? "DNS servers" : "SNTP servers");
            PutAddresses("addresses", value, out);
            EndLine(out);
            break;
        case OptionDomainList:
            reason = PutDomains(value, out);
            if (reason != nullptr) {
                char text[80];
                std::snprintf(text, sizeof text, "its domain list: %s", reason);
                NotAReply(out, "%s", text);
                return;
            }
            break;
        case OptionStatus: PutStatus(value, out); break;
        default:
            Item(out, "code", code, code == OptionClientId ? "Client ID (option %lld)" : "Option %lld");
            Item(out, "length", value.Size(), " of %lld bytes");
            EndLine(out);
        }
        CloseEntry(out);
    }
    CloseList(out);
    EndItems(out, "options");
}

// The transaction ID with the message type's byte: only its three bytes
// after the type are the same in a request and its reply.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 1, 3, id);
}

int SourcePort()
{
    return 546;
}

} // namespace

extern const Service Dhcp6Service = {"dhcp6",
                                     "DHCPv6",
                                     "a",
                                     547,
                                     nullptr,
                                     nullptr,
                                     "an Information-Request from port 546: DNS servers, domain list, NTP servers",
                                     NoArgument,
                                     Build,
                                     Describe,
                                     Identify,
                                     nullptr,
                                     SourcePort,
                                     {{"message_type"}}};
