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

const int HeaderSize = 236;              // BOOTP's fixed fields
const int OptionsPlace = HeaderSize + 4; // after the magic cookie
const int RequestSize = 300;             // BOOTP's smallest message
const unsigned char Cookie[4] = {99, 130, 83, 99};
const int SnameSize = 64, FileSize = 128; // the server name and file fields, after chaddr

Kind Asked = Inform;
unsigned char Mac[6];
bool MacChosen = false;

// What a request's record keeps: the xid that its answer carries.
struct DhcpState {
    bool built;
    unsigned long xid;
};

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

bool NewXid(unsigned long& xid)
{
    unsigned high = 0, low = 0;
    if (!NewIdentifier(high) || !NewIdentifier(low))
        return false;
    xid = static_cast<unsigned long>(high) << 16 | low;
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

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (room < RequestSize)
        return -1;
    unsigned long xid = 0;
    if ((!MacChosen && !ChooseMac()) || !NewXid(xid))
        return NoRandomBytes;
    RequestState<DhcpState>(request) = DhcpState{true, xid};
    std::memset(datagram, 0, RequestSize);
    datagram[0] = 1; // BOOTREQUEST
    datagram[1] = 1; // Ethernet
    datagram[2] = 6;
    Write32(datagram + 4, xid);
    const SentPath* path = target.Sent != nullptr ? &target.Sent() : nullptr;
    unsigned char own[4] = {};
    if (path != nullptr && path->source_size == 4)
        std::memcpy(own, path->source_address, 4);
    if (Asked == Discover)
        datagram[10] = 0x80; // the broadcast flag: the client has no address to be answered at
    else
        std::memcpy(datagram + 12, own, 4); // ciaddr: an INFORM's is the client's own, relayed or not
    if (Asked == Relay)
        std::memcpy(datagram + 24, own, 4); // giaddr: the relay agent's, where the answer goes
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
        std::snprintf(line, RequestLineSize, "DHCPDISCOVER, xid 0x%08lx, chaddr %s, broadcast", xid, mac);
    else
        std::snprintf(line, RequestLineSize, "DHCPINFORM, xid 0x%08lx, ciaddr %s%s%s, chaddr %s", xid, address,
                      Asked == Relay ? ", giaddr " : "", Asked == Relay ? address : "", mac);
    return RequestSize;
}

enum Step { AnOption, TheEnd, PastTheEnd };

// Steps to the next option of an area (the options field, or a field that
// option 52 gives over to them), pads stepped over: its code and value, or
// the area's end (its end option, or its last byte), or an option whose
// length runs past the area's end (the area left at that option).
Step NextOption(Reader& area, unsigned& code, Reader& value)
{
    while (area.Holds(1) && area.Peek(area.Offset()) == 0)
        area.Skip(1);
    if (area.AtEnd())
        return TheEnd;
    code = area.Peek(area.Offset());
    if (code == 255)
        return TheEnd;
    if (!area.Holds(2) || !area.Holds(2 + static_cast<int>(area.Peek(area.Offset() + 1))))
        return PastTheEnd;
    area.Skip(1);
    value = area.Part(static_cast<int>(area.U8()));
    return AnOption;
}

// What the reply line names, found in the areas before any line is written.
struct Found {
    Reader type, server;
    bool has_type, has_server;
    unsigned overload;
    char reason[64]; // empty, or why the reply is malformed
};

// Reads an area's options for the found values (the first of each code).
void FindOptions(Reader area, bool options_field, Found& found)
{
    unsigned code = 0;
    Reader value = area;
    Step step;
    while ((step = NextOption(area, code, value)) == AnOption) {
        if (code == 53 && !found.has_type)
            found.type = value, found.has_type = true;
        else if (code == 54 && !found.has_server)
            found.server = value, found.has_server = true;
        else if (code == 52 && options_field && value.Size() == 1)
            found.overload = value.Peek(0);
    }
    if (step == PastTheEnd && found.reason[0] == '\0')
        std::snprintf(found.reason, sizeof found.reason, "option %u's length runs past the end", code);
}

const char* OptionName(unsigned code)
{
    static const NumberName Names[] = {{1, "subnet mask"},     {3, "router"},
                                       {6, "DNS servers"},     {12, "host name"},
                                       {15, "domain name"},    {28, "broadcast address"},
                                       {42, "NTP servers"},    {50, "requested address"},
                                       {51, "lease time"},     {52, "overload"},
                                       {53, "message type"},   {54, "server identifier"},
                                       {56, "message"},        {58, "renewal time"},
                                       {59, "rebinding time"}, {61, "client identifier"},
                                       {119, "domain search"}};
    return NameOf(Names, code);
}

// One option's line: its name and value as the option's kind reads.
void PutOption(unsigned code, Reader value, Description& out)
{
    if (!StartItem(out))
        return;
    OpenEntry(out);
    const char* name = OptionName(code);
    Item(out, "code", code, "Option %lld");
    if (name != nullptr)
        ItemText(out, "name", name, " %s");
    char text[20];
    int size = value.Size();
    bool addresses = code == 1 || code == 3 || code == 6 || code == 28 || code == 42 || code == 50 || code == 54;
    if (addresses && size > 0 && size % 4 == 0) {
        OpenList(out, "addresses");
        for (bool first = true; !value.AtEnd(); first = false) {
            WriteIpv4Text(value.Take(4), text);
            ItemText(out, nullptr, text, first ? " %s" : ", %s");
        }
        CloseList(out);
    } else if ((code == 51 || code == 58 || code == 59) && size == 4) {
        unsigned long seconds = value.U32();
        Item(out, "seconds", static_cast<long long>(seconds), " %lld s");
        PutDuration(out, seconds);
    } else if (code == 12 || code == 15 || code == 56) {
        ItemQuoted(out, "text", value.Rest(), size);
    } else {
        Item(out, "length", size, " of %lld bytes");
    }
    CloseEntry(out);
    EndLine(out);
}

void PutOptions(Reader area, Description& out)
{
    unsigned code = 0;
    Reader value = area;
    while (NextOption(area, code, value) == AnOption)
        if (code != 53)
            PutOption(code, value, out);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    if (bytes.Size() < OptionsPlace) {
        NotAReply(out, "the header needs 240 bytes with the magic cookie");
        return;
    }
    unsigned op = bytes.U8();
    bytes.Skip(3);
    unsigned long xid = bytes.U32();
    bytes.Skip(8); // secs, flags, ciaddr
    const unsigned char* yiaddr = bytes.Take(4);
    const unsigned char* siaddr = bytes.Take(4);
    const unsigned char* giaddr = bytes.Take(4);
    bytes.Skip(16); // chaddr
    Reader sname = bytes.Part(SnameSize), file = bytes.Part(FileSize);
    const unsigned char* cookie = bytes.Take(4);
    Reader options = bytes.Part(bytes.Left());
    if (op != 2 || std::memcmp(cookie, Cookie, 4) != 0) {
        NotAReply(out, "%s", op != 2 ? "it is a request" : "it has no DHCP magic cookie");
        return;
    }
    // The areas that hold options: the options field, and where option 52
    // says so, the file and server name fields.
    Found found = {options, options, false, false, 0, ""};
    FindOptions(options, true, found);
    Reader areas[3] = {options, file.At(0, (found.overload & 1) != 0 ? FileSize : 0),
                       sname.At(0, (found.overload & 2) != 0 ? SnameSize : 0)};
    for (int area = 1; area < 3; ++area)
        FindOptions(areas[area], false, found);
    if (found.reason[0] != '\0') {
        NotAReply(out, "%s", found.reason);
        return;
    }
    const DhcpState& sent = RequestState<DhcpState>(facts.request);
    StartReplyLine(out, sent.built && xid == sent.xid ? MatchThis : MatchOther);
    static const char* const Types[] = {"DHCPDISCOVER", "DHCPOFFER", "DHCPREQUEST", "DHCPDECLINE",
                                        "DHCPACK",      "DHCPNAK",   "DHCPRELEASE", "DHCPINFORM"};
    char type_text[24];
    unsigned type = found.has_type && found.type.Size() == 1 ? found.type.U8() : 0;
    if (!found.has_type || found.type.Size() != 1)
        std::snprintf(type_text, sizeof type_text, "BOOTREPLY");
    else if (type >= 1 && type <= 8)
        std::snprintf(type_text, sizeof type_text, "%s", Types[type - 1]);
    else
        std::snprintf(type_text, sizeof type_text, "message type %u", type);
    ItemText(out, "message_type", type_text, "%s");
    Verdict(out, type_text, std::strcmp(type_text, "DHCPNAK") == 0);
    Item(out, "xid", static_cast<long long>(xid), ", xid 0x%08llx");
    char text[20];
    WriteIpv4Text(yiaddr, text);
    ItemText(out, "yiaddr", text, ", yiaddr %s");
    WriteIpv4Text(siaddr, text);
    ItemText(out, "siaddr", text, ", siaddr %s");
    WriteIpv4Text(giaddr, text);
    ItemText(out, "giaddr", text, ", giaddr %s");
    if (found.has_server && found.server.Size() == 4) {
        WriteIpv4Text(found.server.Take(4), text);
        ItemText(out, "server", text, ", server %s");
    }
    EndLine(out);
    OpenList(out, "options");
    for (const Reader& area : areas)
        PutOptions(area, out);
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

extern const Service DhcpService = {
    "dhcp",
    "DHCP",
    "a",
    67,
    "inform|discover|relay",
    "inform",
    "a DHCPINFORM (default), DHCPDISCOVER or relayed DHCPINFORM, from port 68 (relay: 67)",
    Prepare,
    Build,
    Describe,
    Identify,
    nullptr,
    SourcePort,
    {{"yiaddr", "server"}}};
