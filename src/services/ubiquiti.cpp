// Ubiquiti's discovery: the version 1 request, four bytes; a device
// answers with a header (version, command, length) and TLVs, each a type, a
// length of two bytes and a value: its MAC and IP addresses, firmware,
// host name, platform, ESSID, uptime, system ID.
#include <cstdio>

#include "../items/lines.h"
#include "../socket/address_text.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

const int HeaderSize = 4;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < HeaderSize)
        return -1;
    datagram[0] = 1; // version 1, command 0 (discovery), no TLVs
    datagram[1] = datagram[2] = datagram[3] = 0;
    std::snprintf(line, RequestLineSize, "version 1 discovery request");
    return HeaderSize;
}

enum Form { Text, Mac, MacAndIp, Seconds, Number };

struct Tlv {
    unsigned type;
    const char* key;
    const char* name;
    Form form;
};

const Tlv Known[] = {{1, "mac", "MAC address", Mac},
                     {2, "mac_ip", "MAC and IP address", MacAndIp},
                     {3, "firmware", "Firmware", Text},
                     {6, "username", "User name", Text},
                     {10, "uptime_s", "Uptime", Seconds},
                     {11, "hostname", "Host name", Text},
                     {12, "platform", "Platform", Text},
                     {13, "essid", "ESSID", Text},
                     {14, "wlan_mode", "WLAN mode", Number},
                     {16, "system_id", "System ID", Number},
                     {18, "counter", "Counter", Number},
                     {19, "mac", "MAC address", Mac},
                     {20, "model_type", "Model type", Text},
                     {21, "model", "Model", Text},
                     {22, "firmware_version", "Firmware version", Text},
                     {27, "platform_version", "Platform version", Text}};

const Tlv* KnownTlv(unsigned type)
{
    for (const Tlv& tlv : Known)
        if (tlv.type == type)
            return &tlv;
    return nullptr;
}

void PutMac(Description& out, const char* key, Reader& value, const char* before)
{
    const unsigned char* bytes = value.Take(6);
    char text[20];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    Append(out, before);
    ItemText(out, key, text);
}

// One TLV's line: a known one by its name and in its form, where its length fits the form; any other by number.
void PutTlv(unsigned type, Reader value, Description& out)
{
    const Tlv* tlv = KnownTlv(type);
    int size = value.Size();
    bool fits = tlv != nullptr &&
                (tlv->form == Text || (tlv->form == Mac && size == 6) || (tlv->form == MacAndIp && size == 10) ||
                 (tlv->form == Seconds && size == 4) || (tlv->form == Number && size >= 1 && size <= 4));
    OpenEntry(out);
    if (!fits) {
        Item(out, "type", type, "TLV %lld");
        Item(out, "length", size, ", %lld bytes");
        if (size > 0) {
            Append(out, ": ");
            StartValue(out);
            PutHexBytes(value.Take(size), size > 32 ? 32 : size, out);
            EndValue(out, "hex");
        }
        CloseEntry(out);
        EndLine(out);
        return;
    }
    Put(out, "%s ", tlv->name);
    if (tlv->form == Text) {
        TextBytes text = {value.Take(size), size};
        Append(out, "\"");
        ItemEscaped(out, tlv->key, text.text, text.length);
        Append(out, "\"");
    } else if (tlv->form == Mac) {
        PutMac(out, tlv->key, value, "");
    } else if (tlv->form == MacAndIp) {
        PutMac(out, "mac", value, "");
        unsigned char address[4];
        value.Copy(address, 4);
        char text[20];
        WriteIpv4Text(address, text);
        ItemText(out, "ip", text, ", IP address %s");
    } else {
        unsigned long number = 0;
        for (int index = 0; index < size; ++index)
            number = number << 8 | value.U8();
        Item(out, tlv->key, static_cast<long long>(number), tlv->form == Number && size == 2 ? "0x%04llx" : "%lld");
        if (tlv->form == Seconds) {
            Append(out, " s");
            PutDuration(out, number);
        }
    }
    CloseEntry(out);
    EndLine(out);
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (!reply.Holds(HeaderSize) || (reply.Peek(0) != 1 && reply.Peek(0) != 2)) {
        NotAReply(out, "%s", !reply.Holds(HeaderSize) ? "the header needs 4 bytes" : "its version is neither 1 nor 2");
        return;
    }
    unsigned version = reply.U8(), command = reply.U8(), length = reply.U16();
    if (version == 1 && command == 0 && length == 0 && reply.AtEnd()) {
        NotAReply(out, "it is a discovery request");
        return;
    }
    if (static_cast<int>(length) < reply.Left()) {
        NotAReply(out, "its length says %u bytes, %d follow", length, reply.Left());
        return;
    }
    Reader tlvs = reply.Part(static_cast<int>(length)); // cut where its length runs past the datagram
    // Every TLV is read before a line is written: one that runs past the others' end refuses the reply.
    for (Reader scan = tlvs; !scan.AtEnd() && !scan.Cut();) {
        scan.Skip(1);
        scan.Skip(static_cast<int>(scan.U16()));
    }
    if (tlvs.Cut())
        return;
    StartReplyLine(out, MatchNone);
    Item(out, "version", version, "version %lld");
    Item(out, "command", command, ", command %lld");
    Item(out, "length", length, ", %lld bytes of TLVs\n");
    OpenList(out, "tlvs");
    while (!tlvs.AtEnd()) {
        unsigned type = tlvs.U8();
        Reader value = tlvs.Part(static_cast<int>(tlvs.U16()));
        if (StartItem(out))
            PutTlv(type, value, out);
    }
    CloseList(out);
    EndItems(out, "TLVs");
}

} // namespace

extern const Service UbiquitiService = {"ubiquiti",
                                        "Ubiquiti",
                                        "a",
                                        10001,
                                        nullptr,
                                        nullptr,
                                        "the version 1 discovery: the device's addresses, name, platform and firmware",
                                        NoArgument,
                                        Build,
                                        Describe,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        {{"hostname", "platform", "firmware"}}};
