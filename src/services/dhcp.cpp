// DHCP: a DHCPINFORM from the address the program sends from, which a
// server answers with the network's settings and reserves nothing for; a
// DHCPDISCOVER, which it answers with an offer (and reserves the address
// a while); or a DHCPINFORM as a relay agent sends it, with giaddr set, so
// that the answer comes to the server port. The xid is the match.
#include <cstdio>
#include <cstring>

#include "../socket/address_text.h"
#include "../items/lines.h"
#include "services.h"

namespace {

enum Kind { Inform, Discover, Relay };

const int HeaderSize = 236;                  // BOOTP's fixed fields
const int OptionsPlace = HeaderSize + 4;     // after the magic cookie
const int RequestSize = 300;                 // BOOTP's smallest message
const unsigned char Cookie[4] = {99, 130, 83, 99};
const int SnamePlace = 44, SnameSize = 64, FilePlace = 108, FileSize = 128;

Kind Asked = Inform;
unsigned char Mac[6];
bool MacChosen = false;
unsigned long LastXid = 0;

const char* Prepare(const char* argument)
{
    static const char* const Kinds[] = {"inform", "discover", "relay"};
    for (int kind = 0; kind < 3; ++kind)
        if (std::strcmp(argument, Kinds[kind]) == 0) {
            Asked = static_cast<Kind>(kind);
            return nullptr;
        }
    return "has a DHCP request that is none of inform, discover or relay";
}

bool NewXid()
{
    unsigned high = 0, low = 0;
    if (!NewIdentifier(high) || !NewIdentifier(low))
        return false;
    LastXid = static_cast<unsigned long>(high) << 16 | low;
    return true;
}

// A locally administered unicast MAC address, the same for the whole run.
bool ChooseMac()
{
    for (int at = 0; at < 6; at += 2) {
        unsigned random = 0;
        if (!NewIdentifier(random))
            return false;
        Mac[at] = static_cast<unsigned char>(random >> 8);
        Mac[at + 1] = static_cast<unsigned char>(random);
    }
    Mac[0] = static_cast<unsigned char>((Mac[0] & 0xFC) | 0x02);
    MacChosen = true;
    return true;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    if (room < RequestSize)
        return -1;
    if ((!MacChosen && !ChooseMac()) || !NewXid())
        return NoRandomBytes;
    std::memset(datagram, 0, RequestSize);
    datagram[0] = 1; // BOOTREQUEST
    datagram[1] = 1; // Ethernet
    datagram[2] = 6;
    Write32(datagram + 4, LastXid);
    const SentPath* path = target.Sent != nullptr ? &target.Sent() : nullptr;
    unsigned char own[4] = {};
    if (path != nullptr && path->source_size == 4)
        std::memcpy(own, path->source_address, 4);
    if (Asked == Discover)
        datagram[10] = 0x80; // the broadcast flag: the client has no address to be answered at
    else
        std::memcpy(datagram + (Asked == Relay ? 24 : 12), own, 4); // giaddr, or ciaddr
    std::memcpy(datagram + 28, Mac, 6);
    std::memcpy(datagram + HeaderSize, Cookie, 4);
    static const unsigned char Asks[] = {1, 3, 6, 15, 51, 54, 42};
    unsigned char* at = datagram + OptionsPlace;
    *at++ = 53, *at++ = 1, *at++ = Asked == Discover ? 1 : 8;
    *at++ = 55, *at++ = sizeof Asks;
    std::memcpy(at, Asks, sizeof Asks);
    at += sizeof Asks;
    *at++ = 61, *at++ = 7, *at++ = 1; // the client identifier: the hardware type and address
    std::memcpy(at, Mac, 6);
    at += 6;
    *at = 255;
    char address[20], mac[20];
    WriteIpv4Text(own, address);
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", Mac[0], Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]);
    if (Asked == Discover)
        std::snprintf(line, RequestLineSize, "DHCPDISCOVER, xid 0x%08lx, chaddr %s, broadcast", LastXid, mac);
    else
        std::snprintf(line, RequestLineSize, "DHCPINFORM, xid 0x%08lx, %s %s, chaddr %s", LastXid,
                      Asked == Relay ? "giaddr" : "ciaddr", address, mac);
    return RequestSize;
}

// The options of one area (the options field, or a field that option 52
// gives over to them): whether each fits; where given, the overload found.
const char* CheckOptions(const unsigned char* area, int size, int* overload)
{
    static char reason[64];
    for (int at = 0; at < size;) {
        unsigned code = area[at];
        if (code == 255)
            return nullptr;
        if (code == 0) {
            ++at;
            continue;
        }
        if (at + 2 > size || at + 2 + area[at + 1] > size) {
            std::snprintf(reason, sizeof reason, "option %u's length runs past the end", code);
            return reason;
        }
        if (code == 52 && overload != nullptr && area[at + 1] == 1)
            *overload = area[at + 2];
        at += 2 + area[at + 1];
    }
    return nullptr;
}

const char* OptionName(unsigned code)
{
    static const NumberName Names[] = {{1, "subnet mask"},     {3, "router"},          {6, "DNS servers"},
                                       {12, "host name"},      {15, "domain name"},    {28, "broadcast address"},
                                       {42, "NTP servers"},    {50, "requested address"}, {51, "lease time"},
                                       {52, "overload"},       {53, "message type"},   {54, "server identifier"},
                                       {56, "message"},        {58, "renewal time"},   {59, "rebinding time"},
                                       {61, "client identifier"}, {119, "domain search"}};
    return NameOf(Names, code);
}

// One option's line: its name and value as the option's kind reads.
void PutOption(unsigned code, const unsigned char* value, int size, Description& out)
{
    if (!StartItem(out))
        return;
    OpenEntry(out);
    const char* name = OptionName(code);
    Item(out, "code", code, "Option %lld");
    if (name != nullptr)
        ItemText(out, "name", name, " %s");
    char text[20];
    bool addresses = code == 1 || code == 3 || code == 6 || code == 28 || code == 42 || code == 50 || code == 54;
    if (addresses && size > 0 && size % 4 == 0) {
        OpenList(out, "addresses");
        for (int at = 0; at < size; at += 4) {
            WriteIpv4Text(value + at, text);
            ItemText(out, nullptr, text, at == 0 ? " %s" : ", %s");
        }
        CloseList(out);
    } else if ((code == 51 || code == 58 || code == 59) && size == 4) {
        unsigned long seconds = Read32(value);
        Item(out, "seconds", static_cast<long long>(seconds), " %lld s");
        PutDuration(out, seconds);
    } else if (code == 12 || code == 15 || code == 56) {
        ItemQuoted(out, "text", value, size);
    } else {
        Item(out, "length", size, " of %lld bytes");
    }
    CloseEntry(out);
    EndLine(out);
}

// The next option after the place in an area already checked (pads
// skipped); false at the area's end or its end option.
bool NextOption(const unsigned char* area, int size, int& at, unsigned& code, const unsigned char*& value,
                int& value_size)
{
    while (at < size && area[at] == 0)
        ++at;
    if (at >= size || area[at] == 255)
        return false;
    code = area[at];
    value_size = area[at + 1];
    value = area + at + 2;
    at += 2 + value_size;
    return true;
}

void PutOptions(const unsigned char* area, int size, Description& out)
{
    unsigned code = 0;
    const unsigned char* value = nullptr;
    int value_size = 0;
    for (int at = 0; NextOption(area, size, at, code, value, value_size);)
        if (code != 53)
            PutOption(code, value, value_size, out);
}

// The option's value in the area, or nullptr.
const unsigned char* FindOption(const unsigned char* area, int size, unsigned wanted, int& value_size)
{
    unsigned code = 0;
    const unsigned char* value = nullptr;
    for (int at = 0; NextOption(area, size, at, code, value, value_size);)
        if (code == wanted)
            return value;
    return nullptr;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    if (length < OptionsPlace || reply[0] != 2 || std::memcmp(reply + HeaderSize, Cookie, 4) != 0) {
        NotAReply(out, "%s", length < OptionsPlace ? "the header needs 240 bytes with the magic cookie"
                             : reply[0] != 2      ? "it is a request"
                                                  : "it has no DHCP magic cookie");
        return;
    }
    // The areas that hold options: the options field, and where option 52
    // says so, the file and server name fields.
    int overload = 0;
    const char* reason = CheckOptions(reply + OptionsPlace, length - OptionsPlace, &overload);
    if (reason == nullptr && (overload & 1) != 0)
        reason = CheckOptions(reply + FilePlace, FileSize, nullptr);
    if (reason == nullptr && (overload & 2) != 0)
        reason = CheckOptions(reply + SnamePlace, SnameSize, nullptr);
    if (reason != nullptr) {
        NotAReply(out, "%s", reason);
        return;
    }
    const struct {
        const unsigned char* start;
        int size;
    } Areas[] = {{reply + OptionsPlace, length - OptionsPlace},
                 {reply + FilePlace, (overload & 1) != 0 ? FileSize : 0},
                 {reply + SnamePlace, (overload & 2) != 0 ? SnameSize : 0}};
    int type_size = 0;
    const unsigned char* type = nullptr;
    for (const auto& area : Areas)
        if (type == nullptr)
            type = FindOption(area.start, area.size, 53, type_size);
    unsigned long xid = Read32(reply + 4);
    StartReplyLine(out, xid == LastXid ? MatchThis : MatchOther);
    static const char* const Types[] = {"DHCPDISCOVER", "DHCPOFFER", "DHCPREQUEST", "DHCPDECLINE",
                                        "DHCPACK",      "DHCPNAK",   "DHCPRELEASE", "DHCPINFORM"};
    char type_text[24];
    if (type == nullptr || type_size != 1)
        std::snprintf(type_text, sizeof type_text, "BOOTREPLY");
    else if (type[0] >= 1 && type[0] <= 8)
        std::snprintf(type_text, sizeof type_text, "%s", Types[type[0] - 1]);
    else
        std::snprintf(type_text, sizeof type_text, "message type %u", type[0]);
    ItemText(out, "message_type", type_text, "%s");
    Verdict(out, type_text, std::strcmp(type_text, "DHCPNAK") == 0);
    Item(out, "xid", static_cast<long long>(xid), ", xid 0x%08llx");
    char text[20];
    static const struct {
        int place;
        const char* key;
        const char* format;
    } Addresses[] = {{16, "yiaddr", ", yiaddr %s"}, {20, "siaddr", ", siaddr %s"}, {24, "giaddr", ", giaddr %s"}};
    for (const auto& address : Addresses) {
        WriteIpv4Text(reply + address.place, text);
        ItemText(out, address.key, text, address.format);
    }
    int server_size = 0;
    const unsigned char* server = nullptr;
    for (const auto& area : Areas)
        if (server == nullptr)
            server = FindOption(area.start, area.size, 54, server_size);
    if (server != nullptr && server_size == 4) {
        WriteIpv4Text(server, text);
        ItemText(out, "server", text, ", server %s");
    }
    EndLine(out);
    OpenList(out, "options");
    for (const auto& area : Areas)
        PutOptions(area.start, area.size, out);
    CloseList(out);
    EndItems(out, "options");
}

// The xid, in the same place in a request and its answer.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 4, 4, id);
}

int SourcePort()
{
    return Asked == Relay ? 67 : 68;
}

} // namespace

extern const Service DhcpService = {"dhcp", "DHCP", "a", 67, "inform|discover|relay", "inform",
                                    "a DHCPINFORM (default), DHCPDISCOVER or relayed DHCPINFORM, from port 68 (relay: 67)",
                                    Prepare, Build, Describe, Identify, nullptr, SourcePort};
