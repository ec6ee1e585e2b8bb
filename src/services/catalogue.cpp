// The table of services: adding one is a file of its own and a row here.
#include <cstdio>
#include <cstring>

#include "lines.h"
#include "services.h"

// Spelled extern because a const object at namespace scope is otherwise private to its own file;
// each of these is defined in that service's file.
extern const Service DnsService, MdnsService, NtpService, SnmpService, StunService, TftpService, MemcachedService,
    TimeService, SsdpService, NetbiosService, RpcService, RipService, CoapService, SipService, StampService,
    Snmpv3Service, SnmptrapService, NatpmpService, PcpService, IpmiService, RmcpService, LlmnrService,
    DhcpService, Dhcp6Service, WsdService, TurnService, QuicService, OpenvpnService, L2tpService, RadiusService, KerberosService, IkeService, DtlsService;

// The order here is the order in which names are listed and searched. The table holds only
// addresses, so it does not depend on which service's file is initialized first.
const Service* const Services[] = {&DnsService,       &MdnsService, &NtpService,     &SnmpService, &StunService,
                                   &TftpService,      &MemcachedService, &TimeService, &SsdpService, &NetbiosService,
                                   &RpcService,       &RipService,  &CoapService,    &SipService, &StampService,
                                   &Snmpv3Service,    &SnmptrapService, &NatpmpService, &PcpService,
                                   &IpmiService,      &RmcpService, &LlmnrService, &DhcpService, &Dhcp6Service, &WsdService, &TurnService, &QuicService, &OpenvpnService, &L2tpService, &RadiusService, &KerberosService, &IkeService, &DtlsService};
const int ServiceCount = sizeof Services / sizeof Services[0];

// Finds a service by a name that need not end in a null byte, hence the length. The lengths are
// compared first, so a name that merely begins another one does not match it.
const Service* FindService(const char* name, int length)
{
    for (const Service* service : Services) {
        if (static_cast<int>(std::strlen(service->name)) != length)
            continue;
        int index = 0;
        // Only the given name is folded to lower case ('S', 0x53, becomes 0x73), so the names in
        // the table must be lower case themselves to be found. Digits already have that bit set
        // and stay as they are.
        while (index < length && (name[index] | 0x20) == service->name[index])
            ++index;
        if (index == length)
            return service;
    }
    return nullptr;
}

// Needs room for at least one byte, as the text is ended before the first name is written.
void ListServiceNames(char* text, int size)
{
    int length = 0;
    text[0] = '\0';
    for (const Service* service : Services) {
        int written = std::snprintf(text + length, static_cast<size_t>(size - length), "%s%s", length > 0 ? ", " : "",
                                    service->name);
        if (written < 0 || written >= size - length)
            return; // cut short: the room holds what fitted
        length += written;
    }
}

// Clears what an earlier description left, so one Description can serve again and again.
// json_asked is read and not reset: the caller must set it beforehand.
void StartDescription(Description& out, const char* title, const char* article)
{
    out.length = 0;
    out.text[0] = '\0';
    out.items = 0;
    out.overflow = false;
    out.title = title;
    out.article = article;
    out.follow_up_length = 0;
    out.follow_up_line = "";
    out.not_reply = false;
    out.reason = "";
    out.match = MatchNone;
    out.fault = out.verdict = nullptr;
    out.offset_known = false;
    if (out.json_asked) {
        JsonBegin(out.json, out.json_room, sizeof out.json_room);
        JsonOpen(out.json, '{');
    }
}

// Closes the brace that StartDescription opened, so json_asked must not change between the two
// calls.
void EndDescription(Description& out)
{
    if (out.json_asked)
        JsonClose(out.json, '}');
}

void DescribeSeries(const Service& service, const SeriesFacts& series, Description& out)
{
    StartDescription(out, service.title, service.article);
    // A service may leave Summarize null; its description then stays empty, or an empty object in
    // JSON.
    if (service.Summarize != nullptr)
        service.Summarize(series, out);
    EndDescription(out);
}

void DescribeDatagram(const Service& service, const unsigned char* reply, int length, const ReplyFacts& facts,
                      Description& out)
{
    StartDescription(out, service.title, service.article);
    // Called without a null check, unlike Summarize: a row in the table must have a Describe.
    service.Describe(reply, length, facts, out);
    EndDescription(out);
}
