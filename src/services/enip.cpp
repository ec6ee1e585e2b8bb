// EtherNet/IP: a ListIdentity (command 0x63) of the encapsulation, which
// every device answers with its identity: vendor, device type, product,
// revision, serial number, name and state. The header's sender context,
// which a device echoes, carries a random value of ours: the match. The
// encapsulation's numbers are little-endian; the socket address in an
// identity is in network order.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/address_text.h"
#include "../socket/random.h"
#include "services.h"

namespace {

const int HeaderSize = 24, ContextSize = 8, ContextAt = 12;
const unsigned ListIdentity = 0x63, IdentityItem = 0x0C;
const int IdentityFixedSize = 34; // the fields around the product name's bytes

struct State {
    bool sent;
    unsigned char context[ContextSize];
};

void WriteContextText(const unsigned char* context, char* text)
{
    for (int index = 0; index < ContextSize; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", context[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < HeaderSize)
        return -1;
    State& state = RequestState<State>(request);
    if (!RandomBytes(state.context, ContextSize))
        return NoRandomBytes;
    state.sent = true;
    std::memset(datagram, 0, HeaderSize);
    datagram[0] = static_cast<unsigned char>(ListIdentity); // little-endian: 0x0063; no data, session or status
    std::memcpy(datagram + ContextAt, state.context, ContextSize);
    char text[2 * ContextSize + 1];
    WriteContextText(state.context, text);
    std::snprintf(line, RequestLineSize, "ListIdentity, sender context 0x%s", text);
    return HeaderSize;
}

const char* StatusName(unsigned long status)
{
    static const NumberName Names[] = {{0x0000, "Success"},
                                       {0x0001, "Invalid or unsupported command"},
                                       {0x0002, "Insufficient memory"},
                                       {0x0003, "Incorrect data"},
                                       {0x0064, "Invalid session handle"},
                                       {0x0065, "Invalid length"},
                                       {0x0069, "Unsupported protocol revision"}};
    return NameOf(Names, status);
}

const char* DeviceTypeName(unsigned type)
{
    static const NumberName Names[] = {{0x00, "Generic Device"},
                                       {0x02, "AC Drive"},
                                       {0x03, "Motor Overload"},
                                       {0x04, "Limit Switch"},
                                       {0x05, "Inductive Proximity Switch"},
                                       {0x06, "Photoelectric Sensor"},
                                       {0x07, "General Purpose Discrete I/O"},
                                       {0x0C, "Communications Adapter"},
                                       {0x0E, "Programmable Logic Controller"},
                                       {0x13, "DC Drive"},
                                       {0x15, "Contactor"},
                                       {0x16, "Motor Starter"},
                                       {0x17, "Soft Start"},
                                       {0x18, "Human-Machine Interface"},
                                       {0x22, "Encoder"},
                                       {0x23, "Safety Discrete I/O Device"},
                                       {0x25, "CIP Motion Drive"},
                                       {0x2B, "Generic Device (keyable)"},
                                       {0x2C, "Managed Ethernet Switch"}};
    return NameOf(Names, type);
}

const char* StateName(unsigned state)
{
    static const NumberName Names[] = {{0, "Nonexistent"},
                                       {1, "Device Self Testing"},
                                       {2, "Standby"},
                                       {3, "Operational"},
                                       {4, "Major Recoverable Fault"},
                                       {5, "Major Unrecoverable Fault"},
                                       {255, "Default for Get_Attributes_All"}};
    return NameOf(Names, state);
}

// Whether the items fill the count and the data: nullptr, or the reason.
// An item's length past the data marks the datagram cut.
const char* ItemsFault(Reader data, char* reason, int size)
{
    unsigned count = data.Le16();
    for (unsigned index = 0; index < count; ++index) {
        if (!data.Holds(4) && !data.Cut()) {
            std::snprintf(reason, static_cast<size_t>(size), "its item count is %u, but %u items come", count, index);
            return reason;
        }
        unsigned type = data.Le16(), length = data.Le16();
        Reader item = data.Part(static_cast<int>(length));
        if (type == IdentityItem && !item.Cut()) {
            unsigned name_length = item.Holds(IdentityFixedSize - 1) ? item.Peek(IdentityFixedSize - 2) : 0;
            if (length != IdentityFixedSize + name_length) {
                std::snprintf(reason, static_cast<size_t>(size),
                              "its identity item is %u bytes, its fields and product name %u", length,
                              IdentityFixedSize + name_length);
                return reason;
            }
        }
    }
    if (!data.AtEnd() && !data.Cut()) {
        std::snprintf(reason, static_cast<size_t>(size), "%d bytes follow its %u items", data.Left(), count);
        return reason;
    }
    return nullptr;
}

// An identity item's fields, two lines.
void PutIdentity(Reader& item, Description& out)
{
    unsigned version = item.Le16(), family = item.U16(), port = item.U16();
    unsigned char address[4];
    item.Copy(address, 4);
    item.Skip(8);
    unsigned vendor = item.Le16(), type = item.Le16(), product = item.Le16();
    unsigned major = item.U8(), minor = item.U8(), status = item.Le16();
    unsigned long serial = item.Le32();
    int name_length = static_cast<int>(item.U8());
    const unsigned char* name = item.Take(name_length);
    unsigned state = item.U8();
    Append(out, "Identity");
    ItemQuoted(out, "product_name", name != nullptr ? name : reinterpret_cast<const unsigned char*>(""),
               name != nullptr ? name_length : 0);
    Item(out, "vendor_id", vendor, ", vendor %lld");
    const char* type_name = DeviceTypeName(type);
    if (type_name != nullptr)
        ItemText(out, "device_type", type_name, ", device type %s");
    Item(out, "device_type_code", type, type_name != nullptr ? " (%lld)" : ", device type %lld");
    Item(out, "product_code", product, ", product code %lld");
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u", major, minor);
    ItemText(out, "revision", text, ", revision %s");
    EndLine(out);
    Item(out, "serial_number", static_cast<long long>(serial), "Korrapin: Serial number 0x%08llx");
    Item(out, "status", status, ", status 0x%04llx");
    const char* state_name = StateName(state);
    if (state_name != nullptr)
        ItemText(out, "state", state_name, ", state %s");
    else
        Item(out, "state_code", state, ", state %lld");
    Item(out, "encapsulation_version", version, ", encapsulation version %lld");
    WriteIpv4Text(address, text);
    ItemText(out, "socket_address", text, ", socket address %s");
    Item(out, "socket_port", port, ":%lld");
    if (family != 2)
        Item(out, "socket_family", family, " (family %lld)");
    EndLine(out);
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (!reply.Holds(HeaderSize)) {
        NotAReply(out, "the encapsulation header needs 24 bytes, %d came", reply.Size());
        return;
    }
    unsigned command = reply.Le16(), length = reply.Le16();
    unsigned long session = reply.Le32(), status = reply.Le32();
    unsigned char context[ContextSize];
    reply.Copy(context, ContextSize);
    reply.Skip(4);                                      // the options
    Reader data = reply.Part(static_cast<int>(length)); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (command != ListIdentity) {
        NotAReply(out, "its command is 0x%04x, not ListIdentity (0x0063)", command);
        return;
    }
    if (!reply.AtEnd()) {
        NotAReply(out, "its length is %u, but %d bytes follow its header", length, reply.Size() - HeaderSize);
        return;
    }
    if (status == 0 && length == 0) {
        NotAReply(out, "it is a ListIdentity request");
        return;
    }
    char reason[96];
    const char* fault = status == 0 ? ItemsFault(data.At(0), reason, sizeof reason) : nullptr;
    if (reply.Cut())
        return;
    if (fault != nullptr) {
        NotAReply(out, "%s", fault);
        return;
    }
    const State& state = RequestState<State>(facts.request);
    Match match = state.sent && std::memcmp(context, state.context, ContextSize) == 0 ? MatchThis : MatchOther;
    StartReplyLine(out, match);
    ItemText(out, "command", "ListIdentity", "%s");
    const char* status_name = StatusName(status);
    char status_text[48];
    std::snprintf(status_text, sizeof status_text, "status 0x%04lx", status);
    ItemText(out, "status_name", status_name != nullptr ? status_name : status_text, ", %s");
    Item(out, "status_code", static_cast<long long>(status), " (%lld)");
    Verdict(out, status_name != nullptr ? status_name : status_text, status != 0);
    if (session != 0)
        Item(out, "session", static_cast<long long>(session), ", session 0x%08llx");
    char text[2 * ContextSize + 1];
    WriteContextText(context, text);
    ItemText(out, "sender_context", text, ", sender context 0x%s");
    EndLine(out);
    if (status != 0)
        return;
    unsigned count = data.Le16();
    OpenList(out, "items");
    for (unsigned index = 0; index < count; ++index) {
        unsigned type = data.Le16(), item_length = data.Le16();
        Reader item = data.Part(static_cast<int>(item_length));
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        if (type == IdentityItem) {
            PutIdentity(item, out);
        } else {
            Item(out, "item_type", type, "Item type 0x%04llx");
            Item(out, "item_length", item_length, ", %lld bytes");
            EndLine(out);
        }
        CloseEntry(out);
    }
    CloseList(out);
    EndItems(out, "items");
}

// The sender context, the same in the request and its reply.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return length >= HeaderSize ? IdentifierAt(datagram, length, ContextAt, ContextSize, id) : 0;
}

} // namespace

extern const Service EnipService = {
    "enip",
    "EtherNet/IP",
    "an",
    44818,
    nullptr,
    nullptr,
    "a ListIdentity: each device's vendor, type, product, revision, serial number and name",
    NoArgument,
    Build,
    Describe,
    Identify,
    nullptr,
    nullptr,
    {{"product_name", "device_type", "revision"}}};
