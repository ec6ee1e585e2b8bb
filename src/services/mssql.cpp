// The SQL Server Browser's resolution protocol: CLNT_UCAST_EX, which asks
// for every instance of the host, or with an instance's name
// CLNT_UCAST_INST, for that one. The answer, SVR_RESP, is a text of
// name;value pairs, each instance's ending with ";;": its server and
// instance names, whether it is clustered, its version and each protocol
// with its port or pipe. The protocol carries no identifier: an answer
// that names another instance than the one asked answers another request.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"

namespace {

const unsigned ClientUnicastEx = 0x03, ClientUnicastInstance = 0x04, ServerResponse = 0x05;
const int MaxInstanceName = 32; // bytes, without the zero after it
const int MaxShown = 200;       // a value's bytes shown, "..." after a longer one

char Instance[MaxInstanceName + 1]; // the argument, or empty: every instance

const char* Prepare(const char* argument)
{
    Instance[0] = '\0';
    if (argument == nullptr || *argument == '\0')
        return nullptr;
    int length = static_cast<int>(std::strlen(argument));
    bool plain = length <= MaxInstanceName;
    for (int index = 0; plain && index < length; ++index)
        plain = argument[index] > ' ' && argument[index] < 127 && argument[index] != ';';
    if (!plain)
        return "has an SQL Server instance name that is not 1 to 32 printable characters without ';'";
    std::memcpy(Instance, argument, static_cast<size_t>(length) + 1);
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    int length = Instance[0] == '\0' ? 1 : 2 + static_cast<int>(std::strlen(Instance));
    if (room < length)
        return -1;
    if (Instance[0] == '\0') {
        datagram[0] = static_cast<unsigned char>(ClientUnicastEx);
        std::snprintf(line, RequestLineSize, "CLNT_UCAST_EX: every instance");
        return length;
    }
    datagram[0] = static_cast<unsigned char>(ClientUnicastInstance);
    std::memcpy(datagram + 1, Instance, static_cast<size_t>(length - 1)); // with its zero
    std::snprintf(line, RequestLineSize, "CLNT_UCAST_INST, instance \"%s\"", Instance);
    return length;
}

// A field of the text: from at to the next ';' (or the end); its length.
int FieldLength(const unsigned char* text, int at, int end)
{
    int length = 0;
    while (at + length < end && text[at + length] != ';')
        ++length;
    return length;
}

// A value from the reply, quoted and escaped, at most MaxShown bytes of it.
void PutValue(Description& out, const char* key, const unsigned char* bytes, int count, const char* before)
{
    ItemQuoted(out, key, bytes, count < MaxShown ? count : MaxShown, before);
    if (count > MaxShown)
        Append(out, "...");
}

// ... or escaped without quotes, for a word or a number.
void PutPlain(Description& out, const char* key, const unsigned char* bytes, int count, const char* before)
{
    Append(out, before);
    ItemEscaped(out, key, bytes, count < MaxShown ? count : MaxShown);
    if (count > MaxShown)
        Append(out, "...");
}

// The value as a port's number of 1 to 5 digits, or -1.
long long PortNumber(const unsigned char* bytes, int count)
{
    if (count < 1 || count > 5)
        return -1;
    long long number = 0;
    for (int index = 0; index < count; ++index) {
        if (bytes[index] < '0' || bytes[index] > '9')
            return -1;
        number = number * 10 + (bytes[index] - '0');
    }
    return number <= 65535 ? number : -1;
}

bool NameIs(const unsigned char* bytes, int count, const char* name)
{
    int length = static_cast<int>(std::strlen(name));
    if (count != length)
        return false;
    for (int index = 0; index < length; ++index)
        if ((bytes[index] | 0x20) != (name[index] | 0x20))
            return false;
    return true;
}

// Whether every instance of the text (which ends with ";;") is of
// name;value pairs, none of them empty in its name.
bool PairsWhole(const unsigned char* text, int end)
{
    int at = 0;
    while (at < end) {
        if (at + 1 < end && text[at] == ';' && text[at + 1] == ';') {
            return false; // an instance of no pairs
        }
        for (;;) {
            int name = FieldLength(text, at, end);
            if (name == 0 || at + name >= end)
                return false;
            at += name + 1;
            at += FieldLength(text, at, end);
            if (at >= end)
                return false;
            ++at; // the ';' after the value
            if (at < end && text[at] == ';') {
                ++at; // the instance's end
                break;
            }
        }
    }
    return true;
}

// The instance's pairs, from at to its ";;" (stepped over): the line of its
// names and version, then a line a protocol, each counted as an item.
void PutInstance(const unsigned char* text, int& at, int end, Description& out)
{
    OpenEntry(out);
    Append(out, "Instance");
    int start = at;
    bool protocols = false;
    const unsigned char* names[4] = {}; // the instance's, the server's, clustered and the version
    int lengths[4] = {};
    for (int pass = 0; pass < 2; ++pass) {
        for (at = start; at < end && text[at] != ';';) {
            int name_length = FieldLength(text, at, end);
            const unsigned char* name = text + at;
            at += name_length + 1;
            int value_length = FieldLength(text, at, end);
            const unsigned char* value = text + at;
            at += value_length + 1;
            bool server = NameIs(name, name_length, "ServerName"), instance = NameIs(name, name_length, "InstanceName"),
                 clustered = NameIs(name, name_length, "IsClustered"), version = NameIs(name, name_length, "Version");
            if (pass == 0) {
                int known = server ? 1 : instance ? 0 : clustered ? 2 : version ? 3 : -1;
                if (known >= 0 && names[known] == nullptr) {
                    names[known] = value;
                    lengths[known] = value_length;
                }
                continue;
            }
            if (server || instance || clustered || version)
                continue;
            if (!protocols)
                OpenList(out, "protocols");
            protocols = true;
            if (!StartItem(out))
                continue;
            OpenEntry(out);
            Append(out, "Protocol ");
            ItemEscaped(out, "protocol", name, name_length < MaxShown ? name_length : MaxShown);
            long long port = PortNumber(value, value_length);
            if ((NameIs(name, name_length, "tcp") || NameIs(name, name_length, "udp")) && port >= 0)
                Item(out, "port", port, ", port %lld");
            else if (NameIs(name, name_length, "np"))
                PutValue(out, "pipe", value, value_length, ", pipe ");
            else
                PutValue(out, "address", value, value_length, ", address ");
            CloseEntry(out);
            EndLine(out);
        }
        if (pass > 0)
            continue;
        // The instance's names and version in the order they are read aloud, each the first of its name.
        if (names[0] != nullptr)
            PutValue(out, "instance_name", names[0], lengths[0], " ");
        if (names[1] != nullptr)
            PutValue(out, "server_name", names[1], lengths[1], " of server ");
        if (names[2] != nullptr)
            PutPlain(out, "clustered", names[2], lengths[2], ", clustered ");
        if (names[3] != nullptr)
            PutPlain(out, "version", names[3], lengths[3], ", version ");
        EndLine(out);
    }
    if (protocols)
        CloseList(out);
    CloseEntry(out);
    ++at; // the instance's closing ';'
}

// Whether an instance of the text is named as the one asked.
bool NamesTheInstance(const unsigned char* text, int end)
{
    int at = 0;
    while (at < end) {
        int name_length = FieldLength(text, at, end);
        const unsigned char* name = text + at;
        at += name_length + 1;
        int value_length = FieldLength(text, at, end);
        if (NameIs(name, name_length, "InstanceName") && NameIs(text + at, value_length, Instance))
            return true;
        at += value_length + 1;
        if (at < end && text[at] == ';')
            ++at;
    }
    return false;
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    if (!reply.Holds(1) || reply.Peek(0) != ServerResponse) {
        unsigned first = reply.Holds(1) ? reply.Peek(0) : 0;
        NotAReply(out, "%s",
                  !reply.Holds(1)                  ? "it is empty"
                  : first == ClientUnicastEx       ? "it is a CLNT_UCAST_EX request"
                  : first == ClientUnicastInstance ? "it is a CLNT_UCAST_INST request"
                                                   : "it is no SVR_RESP (0x05)");
        return;
    }
    reply.Skip(1);
    unsigned size = reply.Le16();
    Reader data = reply.Part(static_cast<int>(size)); // cut where it runs past the datagram
    if (reply.Cut())
        return;
    if (!reply.AtEnd()) {
        NotAReply(out, "its data size is %u, but %d bytes follow it", size, reply.Size() - 3);
        return;
    }
    const unsigned char* text = data.Rest();
    int end = static_cast<int>(size);
    if (end < 2 || text[end - 1] != ';' || text[end - 2] != ';') {
        NotAReply(out, "its data does not end with \";;\"");
        return;
    }
    if (!PairsWhole(text, end)) {
        NotAReply(out, "an instance of its data is not of name;value pairs");
        return;
    }
    int instances = 0;
    for (int at = 0; at + 1 < end; ++at)
        if (text[at] == ';' && text[at + 1] == ';') {
            ++instances;
            ++at;
        }
    Match match = Instance[0] != '\0' && !NamesTheInstance(text, end) ? MatchOther : MatchNone;
    StartReplyLine(out, match);
    ItemText(out, "response", "SVR_RESP", "%s");
    Item(out, "instance_count", instances, instances == 1 ? ", %lld instance" : ", %lld instances");
    EndLine(out);
    OpenList(out, "instances");
    for (int at = 0; at < end;) {
        if (!StartItem(out)) {
            while (at < end && !(text[at] == ';' && at + 1 < end && text[at + 1] == ';'))
                ++at;
            at += 2;
            continue;
        }
        PutInstance(text, at, end, out);
    }
    CloseList(out);
    EndItems(out, "instances or protocols");
}

} // namespace

extern const Service MssqlService = {
    "mssql",
    "SQL Server Browser",
    "an",
    1434,
    "INSTANCE",
    nullptr,
    "CLNT_UCAST_EX, or CLNT_UCAST_INST for INSTANCE: each instance, its version and ports",
    Prepare,
    Build,
    Describe,
    nullptr,
    nullptr,
    nullptr,
    {{"instance_name", "version", "port"}}};
