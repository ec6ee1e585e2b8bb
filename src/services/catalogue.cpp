// The table of services: adding one is a file of its own and a row here.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "messages.h"
#include "services.h"

extern const Service DnsService, MdnsService, NtpService, SnmpService, StunService, TftpService, MemcachedService,
    TimeService, SsdpService, NetbiosService, RpcService, RipService, CoapService, SipService, StampService,
    Snmpv3Service, SnmptrapService, NatpmpService, PcpService, IpmiService, RmcpService, LlmnrService, DhcpService,
    Dhcp6Service, WsdService, TurnService, QuicService, OpenvpnService, L2tpService, RadiusService, KerberosService,
    IkeService, DtlsService, DaytimeService, ChargenService, QotdService, MumbleService, RaknetService, Quake3Service,
    A2sService, UbiquitiService, GtpService, TeredoService, KnxService, BacnetService, EnipService, MssqlService,
    XdmcpService, CldapService, SlpService;

const Service* const Services[] = {
    &DnsService,       &MdnsService,   &NtpService,    &SnmpService,    &StunService,     &TftpService,
    &MemcachedService, &TimeService,   &SsdpService,   &NetbiosService, &RpcService,      &RipService,
    &CoapService,      &SipService,    &StampService,  &Snmpv3Service,  &SnmptrapService, &NatpmpService,
    &PcpService,       &IpmiService,   &RmcpService,   &LlmnrService,   &DhcpService,     &Dhcp6Service,
    &WsdService,       &TurnService,   &QuicService,   &OpenvpnService, &L2tpService,     &RadiusService,
    &KerberosService,  &IkeService,    &DtlsService,   &DaytimeService, &ChargenService,  &QotdService,
    &MumbleService,    &RaknetService, &Quake3Service, &A2sService,     &UbiquitiService, &GtpService,
    &TeredoService,    &KnxService,    &BacnetService, &EnipService,    &MssqlService,    &XdmcpService,
    &CldapService,     &SlpService};
const int ServiceCount = sizeof Services / sizeof Services[0];

int ArgumentPort = 0;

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

void DescribeSeries(const Service& service, const SeriesFacts& series, Description& out)
{
    out.summary_keys = &service.summary;
    StartDescription(out, service.title, service.article);
    if (service.Summarize != nullptr)
        service.Summarize(series, out);
    EndDescription(out);
}

void DescribeDatagram(const Service& service, const unsigned char* reply, int length, const ReplyFacts& facts,
                      Description& out)
{
    out.summary_keys = &service.summary;
    StartDescription(out, service.title, service.article);
    WireBytes datagram = WireBytesOf(reply, length);
    Reader whole(datagram);
    service.Describe(whole, facts, out);
    if (whole.Cut()) {
        StartDescription(out, service.title, service.article);
        NotAReply(out, MsgCutShort, whole.CutAt());
    }
    EndDescription(out);
}

int IdentifierAt(const unsigned char* datagram, int length, int place, int size, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader whole(bytes);
    if (place < 0 || !whole.Holds(place + size))
        return 0;
    whole.At(place, size).Copy(id, size);
    return size;
}

int FirstTwoBytes(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 0, 2, id);
}

const char* NoArgument(const char*)
{
    return nullptr;
}

const char* TakeArgument(const char* argument, char* text, int room, const char* too_long)
{
    text[0] = '\0';
    if (argument == nullptr)
        return nullptr;
    size_t length = std::strlen(argument);
    if (length >= static_cast<size_t>(room))
        return too_long;
    std::memcpy(text, argument, length + 1);
    return nullptr;
}

bool NewIdentifier(unsigned& id)
{
    unsigned char bytes[2];
    if (!RandomBytes(bytes, 2))
        return false;
    id = static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
    return true;
}

namespace {

// --probe auto's table, in the order of the ports: where two services share a port, the one
// that any server answers; a service that needs the user's value (RADIUS's
// secret) or a port of its own to bind (DHCP's) is left out.
const struct {
    int port;
    const Service* service;
} AutoTable[] = {
    {13, &DaytimeService},      {17, &QotdService},      {19, &ChargenService},   {37, &TimeService},
    {53, &DnsService},          {69, &TftpService},      {88, &KerberosService},  {111, &RpcService},
    {123, &NtpService},         {137, &NetbiosService},  {161, &SnmpService},     {162, &SnmptrapService},
    {177, &XdmcpService},       {389, &CldapService},    {427, &SlpService},      {443, &QuicService},
    {500, &IkeService},         {520, &RipService},      {623, &RmcpService},     {862, &StampService},
    {1194, &OpenvpnService},    {1434, &MssqlService},   {1701, &L2tpService},    {1900, &SsdpService},
    {2123, &GtpService},        {2152, &GtpService},     {3478, &StunService},    {3544, &TeredoService},
    {3671, &KnxService},        {3702, &WsdService},     {5060, &SipService},     {5351, &NatpmpService},
    {5353, &MdnsService},       {5355, &LlmnrService},   {5683, &CoapService},    {10001, &UbiquitiService},
    {11211, &MemcachedService}, {19132, &RaknetService}, {27015, &A2sService},    {27960, &Quake3Service},
    {44818, &EnipService},      {47808, &BacnetService}, {64738, &MumbleService},
};
const int AutoCount = sizeof AutoTable / sizeof AutoTable[0];

} // namespace

const Service* AutoService(int port)
{
    for (const auto& row : AutoTable)
        if (row.port == port)
            return row.service;
    return nullptr;
}

int AutoPort(int index)
{
    return index >= 0 && index < AutoCount ? AutoTable[index].port : 0;
}
