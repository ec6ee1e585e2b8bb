// BACnet/IP: an unconfirmed Who-Is, to one device (Original-Unicast-NPDU)
// or a broadcast address (Original-Broadcast-NPDU), for every device or
// those of an instance range, sent from BACnet's own port, because devices
// often answer their I-Am to that port whatever the Who-Is came from. Each
// I-Am gives the device's instance, maximum APDU, segmentation and vendor.
// The protocol carries no identifier: an I-Am outside the range asked
// answers another request.
#include <cstdio>
#include <cstdlib>

#include "../items/lines.h"
#include "services.h"

namespace {

const int BacnetPort = 47808;
const unsigned BvlcType = 0x81;
const unsigned BvlcResult = 0x00, ForwardedNpdu = 0x04, OriginalUnicast = 0x0A, OriginalBroadcast = 0x0B;
const unsigned Unconfirmed = 1, IAm = 0, WhoIs = 8;
const unsigned long MaxInstance = 4194303; // 22 bits: 4194303 itself means "any"
const unsigned DeviceObject = 8;

bool Ranged = false; // the argument gave LOW-HIGH
unsigned long Low = 0, High = 0;

// Reads LOW-HIGH, two device instances of 0 to 4194303, the first not above the second.
const char* Prepare(const char* argument)
{
    Ranged = false;
    if (argument == nullptr || *argument == '\0')
        return nullptr;
    const char* refusal = "has a BACnet range that is not LOW-HIGH, two instances of 0 to 4194303, LOW not above HIGH";
    char* end = nullptr;
    if (*argument < '0' || *argument > '9')
        return refusal;
    unsigned long low = std::strtoul(argument, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9')
        return refusal;
    unsigned long high = std::strtoul(end + 1, &end, 10);
    if (*end != '\0' || low > MaxInstance || high > MaxInstance || low > high)
        return refusal;
    Ranged = true;
    Low = low;
    High = high;
    return nullptr;
}

// A context-tagged unsigned of the tag number in its fewest bytes; the bytes written.
int WriteContextUnsigned(unsigned char* at, unsigned tag, unsigned long value)
{
    int length = value > 0xFFFF ? 3 : value > 0xFF ? 2 : 1;
    at[0] = static_cast<unsigned char>(tag << 4 | 0x08 | static_cast<unsigned>(length));
    for (int index = 0; index < length; ++index)
        at[1 + index] = static_cast<unsigned char>(value >> (8 * (length - 1 - index)));
    return 1 + length;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    if (room < 18)
        return -1;
    bool broadcast = target.multicast || (target.size == 4 && target.bytes != nullptr && target.bytes[3] == 255);
    datagram[0] = static_cast<unsigned char>(BvlcType);
    datagram[1] = static_cast<unsigned char>(broadcast ? OriginalBroadcast : OriginalUnicast);
    datagram[4] = 0x01; // the NPDU's version
    datagram[5] = 0x00; // a message of the application, to the local network
    datagram[6] = static_cast<unsigned char>(Unconfirmed << 4);
    datagram[7] = static_cast<unsigned char>(WhoIs);
    int length = 8;
    if (Ranged) {
        length += WriteContextUnsigned(datagram + length, 0, Low);
        length += WriteContextUnsigned(datagram + length, 1, High);
    }
    Write16(datagram + 2, static_cast<unsigned>(length));
    const char* bvlc = broadcast ? "Original-Broadcast-NPDU" : "Original-Unicast-NPDU";
    if (Ranged)
        std::snprintf(line, RequestLineSize, "%s, Who-Is devices %lu to %lu", bvlc, Low, High);
    else
        std::snprintf(line, RequestLineSize, "%s, Who-Is every device", bvlc);
    return length;
}

int SourcePort()
{
    return BacnetPort;
}

const char* VendorName(unsigned long vendor)
{
    static const NumberName Names[] = {{0, "ASHRAE"},
                                       {1, "NIST"},
                                       {2, "The Trane Company"},
                                       {3, "McQuay International"},
                                       {4, "PolarSoft"},
                                       {5, "Johnson Controls, Inc."},
                                       {6, "American Auto-Matrix"},
                                       {8, "Delta Controls"},
                                       {10, "Schneider Electric"},
                                       {17, "Honeywell Inc."},
                                       {24, "Automated Logic Corporation"},
                                       {36, "Tridium Inc."},
                                       {260, "BACnet Stack at SourceForge"}};
    return NameOf(Names, vendor);
}

// An application tag of the number, its value's length (the extended
// length where the tag says so); false where the tag is another or a
// context one.
bool ApplicationTag(Reader& apdu, unsigned number, unsigned& length)
{
    unsigned tag = apdu.U8();
    length = tag & 0x07;
    if (length == 5)
        length = apdu.U8();
    return tag >> 4 == number && (tag & 0x08) == 0;
}

// An unsigned (or enumerated) value of 1 to 4 bytes; false for another length.
bool UnsignedValue(Reader& apdu, unsigned length, unsigned long& value)
{
    if (length < 1 || length > 4)
        return false;
    value = 0;
    for (unsigned index = 0; index < length; ++index)
        value = value << 8 | apdu.U8();
    return true;
}

// The I-Am's four values, or the reason that one is not what it must be.
struct IAmFields {
    unsigned long object, max_apdu, segmentation, vendor;
};
const char* ReadIAm(Reader& apdu, IAmFields& fields)
{
    unsigned length = 0;
    if (!ApplicationTag(apdu, 12, length) || length != 4)
        return "its I-Am does not begin with an object identifier";
    fields.object = apdu.U32();
    if (!ApplicationTag(apdu, 2, length) || !UnsignedValue(apdu, length, fields.max_apdu))
        return "its I-Am's maximum APDU length is not an unsigned";
    if (!ApplicationTag(apdu, 9, length) || !UnsignedValue(apdu, length, fields.segmentation))
        return "its I-Am's segmentation is not an enumerated value";
    if (!ApplicationTag(apdu, 2, length) || !UnsignedValue(apdu, length, fields.vendor))
        return "its I-Am's vendor ID is not an unsigned";
    return nullptr;
}

// A network's number and a MAC address of the NPDU: "network 5, address 0a".
void PutNetworkAddress(Description& out, const char* network_key, unsigned network, const char* address_key,
                       const unsigned char* address, int length, const char* before)
{
    Item(out, network_key, network, before);
    if (length == 0)
        return;
    char text[2 * 255 + 1];
    for (int index = 0; index < length; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", address[index]);
    text[2 * length] = '\0';
    ItemText(out, address_key, text, ", address %s");
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (!reply.Holds(4) || reply.Peek(0) != BvlcType) {
        NotAReply(out, "%s",
                  !reply.Holds(4) ? "the BVLC header needs 4 bytes" : "its BVLC type is not 0x81 (BACnet/IP)");
        return;
    }
    reply.Skip(1);
    unsigned function = reply.U8(), length = reply.U16();
    if (length < 4) {
        NotAReply(out, "its BVLC length %u is shorter than its header", length);
        return;
    }
    Reader message = reply.Part(static_cast<int>(length) - 4); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (function == BvlcResult) {
        unsigned code = message.U16();
        if (reply.Cut())
            return;
        StartReplyLine(out, MatchNone);
        ItemText(out, "bvlc", "BVLC-Result", "%s");
        Item(out, "result_code", code, ", result 0x%04llx");
        Verdict(out, code == 0 ? "Successful completion" : "NAK", code != 0);
        EndLine(out);
        return;
    }
    if (function != OriginalUnicast && function != OriginalBroadcast && function != ForwardedNpdu) {
        NotAReply(out, "its BVLC function 0x%02x carries no NPDU of a device's", function);
        return;
    }
    unsigned char forwarded_from[6] = {};
    if (function == ForwardedNpdu)
        message.Copy(forwarded_from, 6);
    unsigned version = message.U8(), control = message.U8();
    if (reply.Cut())
        return;
    if (version != 1) {
        NotAReply(out, "its NPDU's version is %u, not 1", version);
        return;
    }
    unsigned destination_network = 0, source_network = 0;
    int source_length = 0;
    unsigned char source[255] = {};
    if ((control & 0x20) != 0) {
        destination_network = message.U16();
        message.Skip(static_cast<int>(message.U8()));
    }
    if ((control & 0x08) != 0) {
        source_network = message.U16();
        source_length = static_cast<int>(message.U8());
        message.Copy(source, source_length);
    }
    if ((control & 0x20) != 0)
        message.Skip(1); // the hop count
    unsigned network_message = (control & 0x80) != 0 ? message.U8() : 0;
    unsigned pdu = message.U8(), service = message.U8();
    IAmFields fields = {};
    const char* fault = (control & 0x80) == 0 && pdu >> 4 == Unconfirmed && service == IAm ? ReadIAm(message, fields)
                                                                                           : nullptr;
    if (reply.Cut())
        return;
    if (fault != nullptr) {
        NotAReply(out, "%s", fault);
        return;
    }
    if ((control & 0x80) == 0 && pdu >> 4 == Unconfirmed && service == WhoIs) {
        NotAReply(out, "it is a Who-Is");
        return;
    }
    bool iam = (control & 0x80) == 0 && pdu >> 4 == Unconfirmed && service == IAm;
    unsigned long instance = fields.object & 0x3FFFFF;
    if (iam && fields.object >> 22 != DeviceObject) {
        NotAReply(out, "its I-Am names an object of type %lu, not a device", fields.object >> 22);
        return;
    }
    if (iam && !message.AtEnd()) {
        NotAReply(out, "%d bytes follow its I-Am", message.Left());
        return;
    }
    Match match = iam && Ranged && (instance < Low || instance > High) ? MatchOther : MatchNone;
    StartReplyLine(out, match);
    static const char* const Functions[] = {"Original-Unicast-NPDU", "Original-Broadcast-NPDU", "Forwarded-NPDU"};
    ItemText(out, "bvlc", Functions[function == OriginalUnicast ? 0 : function == OriginalBroadcast ? 1 : 2], "%s");
    if (function == ForwardedNpdu) {
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", forwarded_from[0], forwarded_from[1], forwarded_from[2],
                      forwarded_from[3]);
        ItemText(out, "forwarded_from", text, " from %s");
        Item(out, "forwarded_port", forwarded_from[4] << 8 | forwarded_from[5], ":%lld");
    }
    if ((control & 0x08) != 0)
        PutNetworkAddress(out, "source_network", source_network, "source_address", source, source_length,
                          ", from network %lld");
    if ((control & 0x20) != 0)
        Item(out, "destination_network", destination_network, ", to network %lld");
    if ((control & 0x80) != 0) {
        Item(out, "network_message", network_message, ", network layer message 0x%02llx");
        EndLine(out);
        return;
    }
    static const char* const Pdus[] = {"Confirmed-Request",
                                       "Unconfirmed-Request",
                                       "SimpleACK",
                                       "ComplexACK",
                                       "SegmentACK",
                                       "Error",
                                       "Reject",
                                       "Abort"};
    if (!iam) {
        if (pdu >> 4 < 8)
            ItemText(out, "pdu", Pdus[pdu >> 4], ", %s");
        else
            Item(out, "pdu_type", pdu >> 4, ", PDU type %lld");
        if (pdu >> 4 >= 5 && pdu >> 4 <= 7)
            Verdict(out, Pdus[pdu >> 4], true);
        if (pdu >> 4 == Unconfirmed)
            Item(out, "service_choice", service, ", service %lld");
        EndLine(out);
        return;
    }
    ItemText(out, "service", "I-Am", ", %s");
    EndLine(out);
    Item(out, "device_instance", static_cast<long long>(instance), "Korrapin: Device %lld");
    Item(out, "max_apdu", static_cast<long long>(fields.max_apdu), ", maximum APDU %lld");
    static const char* const Segmentations[] = {"segmented-both", "segmented-transmit", "segmented-receive",
                                                "no-segmentation"};
    if (fields.segmentation < 4)
        ItemText(out, "segmentation", Segmentations[fields.segmentation], ", segmentation %s");
    else
        Item(out, "segmentation_code", static_cast<long long>(fields.segmentation), ", segmentation %lld");
    Item(out, "vendor_id", static_cast<long long>(fields.vendor), ", vendor %lld");
    const char* vendor = VendorName(fields.vendor);
    if (vendor != nullptr)
        ItemText(out, "vendor", vendor, " (%s)");
    EndLine(out);
}

} // namespace

extern const Service BacnetService = {"bacnet",
                                      "BACnet",
                                      "a",
                                      BacnetPort,
                                      "LOW-HIGH",
                                      nullptr,
                                      "a Who-Is from port 47808 (of the instances LOW to HIGH): each device's I-Am",
                                      Prepare,
                                      Build,
                                      Describe,
                                      nullptr,
                                      nullptr,
                                      SourcePort,
                                      {{"device_instance", "vendor", "pdu"}}};
