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
const unsigned OptionClientId = 1, OptionServerId = 2, OptionStatus = 13, OptionDnsServers = 23,
               OptionDomainList = 24, OptionSntpServers = 31, OptionNtpServer = 56;
unsigned char Duid[10] = {0, 3, 0, 1}; // DUID-LL, Ethernet, and the address
bool DuidChosen = false;
unsigned long LastTransaction = 0;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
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
    LastTransaction = (static_cast<unsigned long>(high) << 16 | low) & 0xFFFFFF;
    unsigned char* at = datagram;
    Write32(at, 11UL << 24 | LastTransaction); // Information-Request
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
                  LastTransaction, Duid[4], Duid[5], Duid[6], Duid[7], Duid[8], Duid[9]);
    return static_cast<int>(at - datagram);
}

void PutAddresses(const char* key, const unsigned char* value, int size, Description& out)
{
    char text[Ipv6TextSize];
    OpenList(out, key);
    for (int at = 0; at + 16 <= size; at += 16) {
        WriteIpv6Text(value + at, 0, text);
        ItemText(out, nullptr, text, at == 0 ? " %s" : ", %s");
    }
    CloseList(out);
}

void PutDuid(const unsigned char* value, int size, Description& out)
{
    Append(out, "Server DUID ");
    if (size == 0) {
        ItemText(out, "server_duid", "of no bytes", "%s");
        EndLine(out);
        return;
    }
    StartValue(out);
    PutHexBytes(value, size, out);
    EndValue(out, "server_duid");
    static const char* const Kinds[] = {"link-layer address and time", "enterprise number", "link-layer address",
                                        "UUID"};
    unsigned kind = size >= 2 ? Read16(value) : 0;
    if (kind >= 1 && kind <= 4)
        ItemText(out, "duid_type", Kinds[kind - 1], " (%s)");
    EndLine(out);
}

// The domain list: names in DNS's wire form, each within the option.
bool PutDomains(const unsigned char* value, int size, Description& out, const char*& reason)
{
    Append(out, "Domain list");
    OpenList(out, "domains");
    unsigned char name[DnsNameSize];
    char text[DnsNameTextSize];
    for (int at = 0; at < size;) {
        int name_length = 0;
        int after = ReadDnsName(value, size, at, name, name_length, reason);
        if (after < 0)
            return false;
        FormatDnsName(name, name_length, text);
        ItemText(out, nullptr, text, at == 0 ? " %s" : ", %s");
        at = after;
    }
    CloseList(out);
    EndLine(out);
    return true;
}

// The NTP server option: its suboptions, each an address or a name.
void PutNtpServers(const unsigned char* value, int size, Description& out)
{
    for (int at = 0; at + 4 <= size;) {
        unsigned kind = Read16(value + at), length = Read16(value + at + 2);
        if (at + 4 + static_cast<int>(length) > size)
            break;
        const unsigned char* data = value + at + 4;
        if (StartItem(out)) {
            OpenEntry(out);
            char text[Ipv6TextSize];
            if ((kind == 1 || kind == 2) && length == 16) {
                WriteIpv6Text(data, 0, text);
                ItemText(out, kind == 1 ? "address" : "group", text, kind == 1 ? "NTP server %s" : "NTP group %s");
            } else if (kind == 3) {
                unsigned char name[DnsNameSize];
                char name_text[DnsNameTextSize];
                int name_length = 0;
                const char* reason = nullptr;
                if (ReadDnsName(data, static_cast<int>(length), 0, name, name_length, reason) >= 0) {
                    FormatDnsName(name, name_length, name_text);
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
        at += 4 + static_cast<int>(length);
    }
}

void PutStatus(const unsigned char* value, int size, Description& out)
{
    static const char* const Names[] = {"Success",    "UnspecFail",  "NoAddrsAvail", "NoBinding",
                                        "NotOnLink",  "UseMulticast", "NoPrefixAvail"};
    unsigned code = size >= 2 ? Read16(value) : 0;
    const char* name = size < 2 ? "malformed" : code < 7 ? Names[code] : "unknown";
    ItemText(out, "status", name, "Status %s");
    Item(out, "status_code", code, " (%lld)");
    if (size > 2) {
        ItemQuoted(out, "status_message", value + 2, size - 2);
    }
    Verdict(out, name, code != 0 || size < 2);
    EndLine(out);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < HeaderSize) {
        NotAReply(out, "the header needs 4 bytes, %d came", length);
        return;
    }
    unsigned type = reply[0];
    if (type != 7 && type != 2) { // Reply, or Advertise
        NotAReply(out, "its message type %u is no Reply", type);
        return;
    }
    for (int at = HeaderSize; at < length;) {
        if (at + 4 > length || at + 4 + static_cast<int>(Read16(reply + at + 2)) > length) {
            NotAReply(out, "an option runs past the end");
            return;
        }
        at += 4 + static_cast<int>(Read16(reply + at + 2));
    }
    unsigned long transaction = Read32(reply) & 0xFFFFFF;
    StartReplyLine(out, transaction == LastTransaction ? MatchThis : MatchOther);
    ItemText(out, "message_type", type == 7 ? "Reply" : "Advertise", "%s");
    Item(out, "transaction_id", static_cast<long long>(transaction), ", transaction ID 0x%06llx");
    EndLine(out);
    Verdict(out, "Success", false); // unless a status says otherwise
    OpenList(out, "options");
    for (int at = HeaderSize; at < length;) {
        unsigned code = Read16(reply + at);
        int size = static_cast<int>(Read16(reply + at + 2));
        const unsigned char* value = reply + at + 4;
        at += 4 + size;
        if (code == OptionNtpServer) { // a line for each of its servers
            OpenEntry(out);
            OpenList(out, "ntp_servers");
            PutNtpServers(value, size, out);
            CloseList(out);
            CloseEntry(out);
            continue;
        }
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        const char* reason = nullptr;
        switch (code) {
        case OptionServerId:
            PutDuid(value, size, out);
            break;
        case OptionDnsServers:
        case OptionSntpServers:
            Append(out, code == OptionDnsServers ? "DNS servers" : "SNTP servers");
            PutAddresses("addresses", value, size, out);
            EndLine(out);
            break;
        case OptionDomainList:
            if (!PutDomains(value, size, out, reason)) {
                out.length = 0;
                out.items = 0;
                NotAReply(out, "its domain list: %s", reason);
                return;
            }
            break;
        case OptionStatus:
            PutStatus(value, size, out);
            break;
        default:
            Item(out, "code", code, code == OptionClientId ? "Client ID (option %lld)" : "Option %lld");
            Item(out, "length", size, " of %lld bytes");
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

extern const Service Dhcp6Service = {"dhcp6", "DHCPv6", "a", 547, nullptr, nullptr,
                                     "an Information-Request from port 546: DNS servers, domain list, NTP servers",
                                     NoArgument, Build, Describe, Identify, nullptr, SourcePort};
