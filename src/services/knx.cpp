// KNXnet/IP: to the KNX multicast group (or a broadcast address) a
// SEARCH_REQUEST, which every server answers with its control endpoint and
// its description; to one server a DESCRIPTION_REQUEST. Both name the
// route-back endpoint 0.0.0.0:0, so that the server answers the datagram's
// source, as it does for a client behind a NAT, and nothing is bound
// before the send. The protocol carries no identifier.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/address_text.h"
#include "services.h"

namespace {

const int HeaderSize = 6;
const unsigned HeaderLength = 0x06, Version10 = 0x10;
const unsigned SearchRequest = 0x0201, SearchResponse = 0x0202, DescriptionRequest = 0x0203,
               DescriptionResponse = 0x0204, SearchRequestExtended = 0x020B, SearchResponseExtended = 0x020C;
const unsigned Ipv4Udp = 0x01;
const unsigned DeviceInfo = 0x01, ServiceFamilies = 0x02;
const int HpaiSize = 8, DeviceInfoSize = 54, FriendlyNameSize = 30;

// Whether the destination is a group that many servers hear: a multicast
// group, or an IPv4 broadcast address (its last byte 255).
bool ToGroup(const ProbeTarget& target)
{
    return target.multicast || (target.size == 4 && target.bytes != nullptr && target.bytes[3] == 255);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    const int length = HeaderSize + HpaiSize;
    if (room < length)
        return -1;
    bool search = ToGroup(target);
    std::memset(datagram, 0, static_cast<size_t>(length));
    datagram[0] = static_cast<unsigned char>(HeaderLength);
    datagram[1] = static_cast<unsigned char>(Version10);
    Write16(datagram + 2, search ? SearchRequest : DescriptionRequest);
    Write16(datagram + 4, static_cast<unsigned>(length));
    datagram[6] = static_cast<unsigned char>(HpaiSize);
    datagram[7] = static_cast<unsigned char>(Ipv4Udp); // 0.0.0.0:0 after it: answer the datagram's source
    std::snprintf(line, RequestLineSize, "%s, endpoint 0.0.0.0:0 (the datagram's source)",
                  search ? "SEARCH_REQUEST" : "DESCRIPTION_REQUEST");
    return length;
}

const char* ServiceName(unsigned type)
{
    static const NumberName Names[] = {{SearchRequest, "SEARCH_REQUEST"},
                                       {SearchResponse, "SEARCH_RESPONSE"},
                                       {DescriptionRequest, "DESCRIPTION_REQUEST"},
                                       {DescriptionResponse, "DESCRIPTION_RESPONSE"},
                                       {SearchRequestExtended, "SEARCH_REQUEST_EXTENDED"},
                                       {SearchResponseExtended, "SEARCH_RESPONSE_EXTENDED"}};
    return NameOf(Names, type);
}

const char* MediumName(unsigned medium)
{
    static const NumberName Names[] = {{0x02, "TP1"}, {0x04, "PL110"}, {0x10, "RF"}, {0x20, "KNX IP"}};
    return NameOf(Names, medium);
}

const char* FamilyName(unsigned family)
{
    static const NumberName Names[] = {{0x02, "Core"},           {0x03, "Device Management"},
                                       {0x04, "Tunnelling"},     {0x05, "Routing"},
                                       {0x06, "Remote Logging"}, {0x07, "Remote Configuration and Diagnosis"},
                                       {0x08, "Object Server"},  {0x09, "Security"}};
    return NameOf(Names, family);
}

const char* DibName(unsigned type)
{
    static const NumberName Names[] = {{DeviceInfo, "DEVICE_INFO"}, {ServiceFamilies, "SUPP_SVC_FAMILIES"},
                                       {0x03, "IP_CONFIG"},         {0x04, "IP_CUR_CONFIG"},
                                       {0x05, "KNX_ADDRESSES"},     {0x06, "SECURED_SERVICE_FAMILIES"},
                                       {0x07, "TUNNELLING_INFO"},   {0x08, "EXTENDED_DEVICE_INFO"},
                                       {0xFE, "MFR_DATA"}};
    return NameOf(Names, type);
}

// The bytes as hex digits with the separator between each two (none: '\0'), into text.
void WriteHex(const unsigned char* bytes, int count, char separator, char* text)
{
    int at = 0;
    for (int index = 0; index < count; ++index) {
        if (index > 0 && separator != '\0')
            text[at++] = separator;
        std::snprintf(text + at, 3, "%02x", bytes[index]);
        at += 2;
    }
    text[at] = '\0';
}

// The device DIB's fields (its length and type read): a line of its own.
void PutDeviceInfo(Reader& dib, Description& out)
{
    unsigned medium = dib.U8(), status = dib.U8(), address = dib.U16(), project = dib.U16();
    unsigned char serial[6], group[4], mac[6], name[FriendlyNameSize];
    dib.Copy(serial, 6);
    dib.Copy(group, 4);
    dib.Copy(mac, 6);
    dib.Copy(name, FriendlyNameSize);
    int name_length = 0;
    while (name_length < FriendlyNameSize && name[name_length] != 0)
        ++name_length;
    Append(out, "Device");
    ItemQuoted(out, "friendly_name", name, name_length);
    const char* medium_name = MediumName(medium);
    if (medium_name != nullptr)
        ItemText(out, "medium", medium_name, ", medium %s");
    else
        Item(out, "medium_code", medium, ", medium 0x%02llx");
    char text[40];
    std::snprintf(text, sizeof text, "%u.%u.%u", address >> 12, address >> 8 & 0xF, address & 0xFF);
    ItemText(out, "individual_address", text, ", individual address %s");
    ItemFlag(out, "programming_mode", (status & 0x01) != 0, ", in programming mode");
    EndLine(out);
    Item(out, "project_installation_id", project, "Korrapin: Project installation ID 0x%04llx");
    WriteHex(serial, 6, '\0', text);
    ItemText(out, "serial_number", text, ", serial number %s");
    WriteIpv4Text(group, text);
    ItemText(out, "routing_multicast_address", text, ", routing multicast address %s");
    WriteHex(mac, 6, ':', text);
    ItemText(out, "mac_address", text, ", MAC address %s");
    EndLine(out);
}

// The supported service families: each a line, the family and its version.
void PutFamilies(Reader& dib, Description& out)
{
    OpenList(out, "service_families");
    while (!dib.AtEnd() && !dib.Cut()) {
        unsigned family = dib.U8(), version = dib.U8();
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        const char* name = FamilyName(family);
        if (name != nullptr)
            ItemText(out, "family", name, "Service family %s");
        else
            Item(out, "family_code", family, "Service family 0x%02llx");
        Item(out, "version", version, ", version %lld");
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
}

// Whether every DIB from here on has a length of at least its own header and
// the device DIB its fixed one; one that runs past the message marks it cut.
const char* DibsFault(Reader dibs)
{
    while (!dibs.AtEnd() && !dibs.Cut()) {
        unsigned length = dibs.U8(), type = dibs.U8();
        if (length < 2)
            return "a DIB has a length of less than 2";
        if (type == DeviceInfo && length != DeviceInfoSize)
            return "its device DIB is not 54 bytes";
        if (type == ServiceFamilies && length % 2 != 0)
            return "its service families' DIB is of an odd length";
        dibs.Skip(static_cast<int>(length) - 2);
    }
    return nullptr;
}

// Each DIB: the device's, the service families, others by name and length.
void PutDibs(Reader& dibs, Description& out)
{
    OpenList(out, "dibs");
    while (!dibs.AtEnd() && !dibs.Cut()) {
        unsigned length = dibs.U8(), type = dibs.U8();
        Reader dib = dibs.Part(static_cast<int>(length) - 2);
        if (type == ServiceFamilies) {
            OpenEntry(out);
            PutFamilies(dib, out);
            CloseEntry(out);
            continue;
        }
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        if (type == DeviceInfo) {
            PutDeviceInfo(dib, out);
        } else {
            const char* name = DibName(type);
            if (name != nullptr)
                ItemText(out, "dib", name, "DIB %s");
            else
                Item(out, "dib_type", type, "DIB type 0x%02llx");
            Item(out, "dib_length", length, ", %lld bytes");
            EndLine(out);
        }
        CloseEntry(out);
    }
    CloseList(out);
    EndItems(out, "DIBs");
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (!reply.Holds(HeaderSize) || reply.Peek(0) != HeaderLength || reply.Peek(1) != Version10) {
        NotAReply(out, "%s",
                  !reply.Holds(HeaderSize)        ? "the header needs 6 bytes"
                  : reply.Peek(0) != HeaderLength ? "its header length is not 6"
                                                  : "its protocol version is not 1.0");
        return;
    }
    reply.Skip(2);
    unsigned type = reply.U16(), total = reply.U16();
    if (total < HeaderSize) {
        NotAReply(out, "its total length %u is shorter than its header", total);
        return;
    }
    Reader body = reply.Part(static_cast<int>(total) - HeaderSize); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (type != SearchResponse && type != DescriptionResponse && type != SearchResponseExtended) {
        const char* name = ServiceName(type);
        if (name != nullptr)
            NotAReply(out, "it is a %s", name);
        else
            NotAReply(out, "its service type 0x%04x is no response to a search or description", type);
        return;
    }
    bool search = type != DescriptionResponse;
    unsigned hpai_length = 0, protocol = 0, port = 0;
    unsigned char address[4] = {};
    if (search) {
        hpai_length = body.U8();
        protocol = body.U8();
        body.Copy(address, 4);
        port = body.U16();
        if (hpai_length != HpaiSize && !body.Cut()) {
            NotAReply(out, "its control endpoint is %u bytes, not 8", hpai_length);
            return;
        }
    }
    const char* fault = DibsFault(body.At(body.Offset()));
    if (reply.Cut())
        return;
    if (fault != nullptr) {
        NotAReply(out, "%s", fault);
        return;
    }
    StartReplyLine(out, MatchNone);
    ItemText(out, "service", ServiceName(type), "%s");
    if (search) {
        char text[20];
        WriteIpv4Text(address, text);
        ItemText(out, "control_endpoint", text, ", control endpoint %s");
        Item(out, "control_port", port, ":%lld");
        if (protocol != Ipv4Udp)
            Item(out, "endpoint_protocol", protocol, " (protocol code 0x%02llx)");
    }
    EndLine(out);
    PutDibs(body, out);
}

} // namespace

extern const Service KnxService = {
    "knx",
    "KNXnet/IP",
    "a",
    3671,
    nullptr,
    nullptr,
    "a SEARCH_REQUEST to a group, else a DESCRIPTION_REQUEST: the device's name and address",
    NoArgument,
    Build,
    Describe,
    nullptr,
    nullptr,
    nullptr,
    {{"friendly_name", "individual_address"}}};
