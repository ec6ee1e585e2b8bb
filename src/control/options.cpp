// The long options (--name): one table gives the scan its names and the help
// its lines. Each option only sets a field; the phases read the fields.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../services/services.h"
#include "../socket/way.h"
#include "../sweep/messages.h"
#include "../sweep/sweep.h"
#include "control.h"
#include "scan.h"
#include "messages.h"
#include "values.h"

char OptionRefusal[600];

namespace {

// What an option sets.
enum Setting {
    SetData,
    SetFile,
    SetProbe,
    SetDumps,
    SetWait,
    SetAll,
    SetTime,
    SetCount,
    SetInterval,
    SetQuiet,
    SetSource,
    SetSourcePort,
    SetTtl,
    SetTos,
    SetDontFragment,
    SetSize,
    SetInterface,
    SetIpv4,
    SetIpv6,
    SetJson,
    SetCheck,
    SetExpect,
    SetWarning,
    SetCritical,
    SetListen,
    SetGroup,
    SetEcho,
    SetReflect,
    SetHelp,
    SetVersion,
    SetTargets,
    SetExclude,
    SetRate,
    SetTries,
    SetShard,
    SetAnswered
};

struct LongOption {
    const char* name;  // as given after "--"
    const char* value; // the value's name in the help, or nullptr: the option takes none
    Setting setting;
    const char* help; // its line in the help
};

const LongOption LongOptions[] = {
    {"data", "TEXT", SetData,
     "send TEXT, with the escapes \\\\ \\n \\r \\t \\0 \\xHH and \\# (the send's number), instead of the test message"},
    {"file", "PATH", SetFile, "send the bytes of the file instead of the test message"},
    {"probe", "SERVICE", SetProbe,
     "send SERVICE[:ARGUMENT]'s own request and describe its replies (services below; auto: each port's own)"},
    {"hex", nullptr, SetDumps, "show a dump of every byte of each datagram sent and received"},
    {"wait", "SECONDS", SetWait, "wait at most SECONDS (0.001 to 2147483.647) after each send for its reply"},
    {"all", nullptr, SetAll, "with --wait, show every reply within the wait, then their count"},
    {"time", nullptr, SetTime, "show each reply's round trip in milliseconds"},
    {"count", "N", SetCount, "send N times by itself (a wait of 1 s unless --wait), then stop with a summary"},
    {"interval", "SECONDS", SetInterval, "start each send at least SECONDS (0 to 2147483.647) after the one before"},
    {"quiet", nullptr, SetQuiet, "with --count, show only the set-up and the summary"},
    {"source", "ADDRESS", SetSource, "send from ADDRESS, an IPv4 or IPv6 address of this machine"},
    {"source-port", "PORT", SetSourcePort, "send from PORT (1 to 65535)"},
    {"ttl", "N", SetTtl, "send with the time to live (IPv6: the hop limit) N, from 1 to 255"},
    {"tos", "VALUE", SetTos,
     "send with the type of service (IPv6: the traffic class) VALUE: 0 to 255, 0x0 to 0xff, or ef, af11 to af43, cs0 "
     "to cs7"},
    {"dont-fragment", nullptr, SetDontFragment, "let no datagram be fragmented: one larger than the path takes fails"},
    {"size", "N", SetSize, "make each datagram N bytes long (0 to 32000), zero bytes after what it holds"},
    {"interface", "NAME", SetInterface, "send every datagram out of the interface NAME, or of that number"},
    {"ipv4", nullptr, SetIpv4, "reach the destination over IPv4 only"},
    {"ipv6", nullptr, SetIpv6, "reach the destination over IPv6 only, a name looked up for IPv6"},
    {"json", nullptr, SetJson, "write the run as JSON lines, one object a line, and nothing else"},
    {"check", nullptr, SetCheck, "run as a monitoring plugin: one line, exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN"},
    {"expect", "TEXT", SetExpect, "take a reply as the answer only when it holds TEXT (the escapes of --data)"},
    {"warning", "RTA,PL%", SetWarning, "with --check, WARNING from an average round trip of RTA ms or a loss of PL%"},
    {"critical", "RTA,PL%", SetCritical,
     "with --check, CRITICAL from an average round trip of RTA ms or a loss of PL%"},
    {"listen", "[ADDRESS:]PORT", SetListen,
     "in place of -i and -p, receive at PORT ([ADDRESS]:PORT for IPv6) and show every datagram that arrives"},
    {"group", "ADDRESS", SetGroup, "with --listen, join the multicast group ADDRESS"},
    {"echo", nullptr, SetEcho,
     "with --listen, send each datagram back to its sender (--data or --file: send that instead)"},
    {"reflect", nullptr, SetReflect, "with --listen, answer STAMP test packets as a reflector (--listen 862)"},
    {"targets", "FILE", SetTargets,
     "in place of -i, ask the destinations of FILE (- : standard input), one a line: HOST, HOST:PORT or [IPV6]:PORT"},
    {"exclude", "LIST", SetExclude, "in a sweep, leave out the addresses of LIST (as -i takes them) or of @FILE"},
    {"rate", "N", SetRate, "in a sweep, send at most N datagrams a second (1 to 1000000, default 100)"},
    {"tries", "N", SetTries, "in a sweep, send a destination with no reply at most N times (1 to 10, default 2)"},
    {"shard", "K/N", SetShard, "in a sweep, ask only the K-th of every N destinations (1 <= K <= N <= 65536)"},
    {"answered", nullptr, SetAnswered, "in a sweep, show only the destinations that answered"},
    {"help", nullptr, SetHelp, "show this help and stop"},
    {"version", nullptr, SetVersion, "show the version and stop"},
};

// Writes the refusal line into OptionRefusal, as printf would; returns -1.
int Refuse(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    std::vsnprintf(OptionRefusal, sizeof OptionRefusal, format, values);
    va_end(values);
    return -1;
}

// The value of a hex digit, or -1 (the program's locale stays "C").
int HexDigit(char c)
{
    if (!std::isxdigit(static_cast<unsigned char>(c)))
        return -1;
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Writes the text with its escapes undone into the room (SendBuffer unless
// another is given), "\\#" as the number in decimal; returns the length, or
// -1 with the refusal made.
int WriteData(const char* option, const char* text, int number, char* room = SendBuffer, int room_size = SendBufferSize)
{
    int length = 0;
    for (int at = 0; text[at] != '\0'; ++at) {
        char byte = text[at];
        char digits[12] = "";
        if (byte == '\\') {
            int escape = at;
            char next = text[++at];
            if (next == '\\' || next == 'n' || next == 'r' || next == 't' || next == '0')
                byte = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == '0' ? '\0' : '\\';
            else if (next == 'x' && HexDigit(text[at + 1]) >= 0 && HexDigit(text[at + 2]) >= 0) {
                byte = static_cast<char>(HexDigit(text[at + 1]) * 16 + HexDigit(text[at + 2]));
                at += 2;
            } else if (next == '#')
                std::snprintf(digits, sizeof digits, "%d", number);
            else
                return Refuse(MsgBadEscape, option, escape + 1);
        }
        // The byte, or the send's number in its place.
        int size = digits[0] != '\0' ? static_cast<int>(std::strlen(digits)) : 1;
        if (length + size > room_size)
            return Refuse(MsgDatagramTooLong, option, room_size);
        std::memcpy(room + length, digits[0] != '\0' ? digits : &byte, static_cast<size_t>(size));
        length += size;
    }
    return length;
}

// The text with its escapes undone into SendBuffer; one that numbers its
// sends is tried with the longest number, and written anew for each send.
// Returns 0, or -1 with the refusal made.
int TakeData(const char* option, const char* text)
{
    bool numbered = false;
    for (int at = 0; text[at] != '\0'; ++at)
        if (text[at] == '\\' && text[at + 1] != '\0')
            numbered = numbered || text[++at] == '#';
    int length = WriteData(option, text, numbered ? 2147483647 : 0);
    if (length < 0)
        return -1;
    if (numbered)
        length = WriteData(option, text, 1);
    Scan.DatagramLength = length;
    Scan.DatagramFromFile = false;
    Scan.NumberedData = numbered ? text : nullptr;
    Scan.ProbeService = nullptr;
    Scan.AutoProbe = false;
    return 0;
}

// The file's bytes into SendBuffer, read as they are (in binary mode), and
// at most one byte more than the buffer holds, so that an endless file such
// as /dev/zero is refused rather than read for ever. Returns 0, or -1 with
// the refusal made.
int TakeFile(const char* option, const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return Refuse(MsgFileUnreadable, option, std::strerror(errno));
    size_t length = std::fread(SendBuffer, 1, SendBufferSize, file);
    bool longer = length == static_cast<size_t>(SendBufferSize) && std::fgetc(file) != EOF;
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0)
        return Refuse(MsgFileUnreadable, option, std::strerror(error));
    if (longer)
        return Refuse(MsgDatagramTooLong, option, SendBufferSize);
    Scan.DatagramLength = static_cast<int>(length);
    Scan.DatagramFromFile = true;
    Scan.ProbeService = nullptr;
    Scan.AutoProbe = false;
    Scan.NumberedData = nullptr;
    return 0;
}

// SERVICE[:ARGUMENT]: the service of the catalogue, its argument read by the
// service (its default when none is given), and a request built once, so
// that every refusal comes before any socket exists. Returns 0, or -1 with
// the refusal made.
int TakeProbe(const char* option, const char* text)
{
    Scan.AutoProbe = std::strcmp(text, "auto") == 0;
    if (Scan.AutoProbe) { // each port's own service, at the sweep's start
        Scan.ProbeService = nullptr;
        Scan.DatagramLength = -1;
        Scan.NumberedData = nullptr;
        return 0;
    }
    const char* colon = std::strchr(text, ':');
    int length = colon != nullptr ? static_cast<int>(colon - text) : static_cast<int>(std::strlen(text));
    const Service* service = FindService(text, length);
    if (service == nullptr) {
        char names[1024];
        ListServiceNames(names, sizeof names);
        return Refuse(MsgUnknownService, option, names);
    }
    const char* argument = colon != nullptr && colon[1] != '\0' ? colon + 1 : nullptr;
    if (argument != nullptr && service->argument == nullptr)
        return Refuse(MsgNoArgument, option, service->name);
    ArgumentPort = 0; // an earlier --probe's choice is not this one's
    const char* reason = service->Prepare(argument != nullptr ? argument : service->default_argument);
    if (reason != nullptr)
        return Refuse(MsgProbeRefused, option, reason);
    // Tried towards the longest destination text, which a request may name.
    static char line[RequestLineSize];
    const ProbeTarget longest = {
        "[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%4294967295]", 65535, false, 0, 0, nullptr, nullptr, 0};
    Request trial = {};
    int built = service->Build(reinterpret_cast<unsigned char*>(SendBuffer), SendBufferSize, line, longest, trial);
    std::memset(SendBuffer, 0, sizeof SendBuffer);
    if (built == NoRandomBytes)
        return Refuse(MsgNoRandomBytes, option);
    if (built < 0)
        return Refuse(MsgDatagramTooLong, option, SendBufferSize);
    Scan.ProbeService = service;
    Scan.DatagramLength = -1;
    Scan.NumberedData = nullptr;
    return 0;
}

int TakeWait(const char* option, const char* text)
{
    if (!ReadSeconds(text, false, Scan.WaitMilliseconds))
        return Refuse(MsgBadWait, option);
    Scan.WaitText = text;
    return 0;
}

int TakeInterval(const char* option, const char* text)
{
    if (!ReadSeconds(text, true, Scan.IntervalMilliseconds))
        return Refuse(MsgBadInterval, option);
    return 0;
}

int TakeCount(const char* option, const char* text)
{
    if (!ReadCount(text, Scan.SendsToMake))
        return Refuse(MsgBadCount, option);
    return 0;
}

int TakeSource(const char* option, const char* text)
{
    AddressLiteral& source = Scan.Source;
    if (!ReadAddressLiteral(text, source.version, source.bytes, source.zone))
        return Refuse(MsgBadAddress, option);
    Scan.SourceAddress = text;
    return 0;
}

// A whole number of the option's range into the field.
int TakeNumber(const char* option, const char* text, int lowest, int highest, int& field)
{
    if (!ReadNumber(text, lowest, highest, field))
        return Refuse(MsgBadNumber, option, lowest, highest);
    return 0;
}

int TakeTypeOfService(const char* option, const char* text)
{
    if (!TypeOfServiceSettable)
        return Refuse(MsgTosUnavailable, option);
    if (!ReadTypeOfService(text, Scan.TypeOfService))
        return Refuse(MsgBadTos, option);
    return 0;
}

int TakeInterface(const char* option, const char* text)
{
    if (!FindInterface(text, Scan.SendInterface, Scan.SendInterfaceIpv4, Scan.SendInterfaceName,
                       sizeof Scan.SendInterfaceName))
        return Refuse(MsgUnknownInterface, option);
    return 0;
}

// The bytes that an answer must hold: the escapes of --data, no "\\#".
int TakeExpect(const char* option, const char* text)
{
    int length = WriteData(option, text, 0, Scan.ExpectedBytes, ReceiveBufferSize);
    if (length < 0)
        return -1;
    if (length == 0)
        return Refuse(MsgEmptyExpect, option);
    Scan.ExpectedLength = length;
    return 0;
}

// RTA,PL%: the average round trip in milliseconds (up to three decimals)
// and the loss in percent, each optional ("100,20%", "100", ",20%").
int TakeThreshold(const char* option, const char* text, long long& trip, int& loss)
{
    const char* comma = std::strchr(text, ',');
    char part[32];
    size_t length = comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text);
    int value = 0;
    trip = -1;
    loss = -1;
    if (length >= sizeof part || (length == 0 && comma == nullptr))
        return Refuse(MsgBadThreshold, option);
    std::memcpy(part, text, length);
    part[length] = '\0';
    if (length > 0 && !ReadSeconds(part, true, value)) // milliseconds read as seconds: microseconds
        return Refuse(MsgBadThreshold, option);
    if (length > 0)
        trip = value;
    if (comma == nullptr)
        return 0;
    length = std::strlen(comma + 1);
    if (length > 0 && comma[length] == '%')
        --length;
    if (length == 0 || length >= sizeof part)
        return Refuse(MsgBadThreshold, option);
    std::memcpy(part, comma + 1, length);
    part[length] = '\0';
    if (!ReadNumber(part, 0, 100, loss))
        return Refuse(MsgBadThreshold, option);
    return 0;
}

// [ADDRESS:]PORT: a port alone is IPv4's wildcard; an IPv6 address stands
// in brackets.
int TakeListen(const char* option, const char* given)
{
    const char* text = given;
    const char* colon = std::strrchr(text, ':');
    const char* port = colon != nullptr ? colon + 1 : text;
    char address[64] = "";
    size_t length = colon != nullptr ? static_cast<size_t>(colon - text) : 0;
    bool bracketed = length >= 2 && text[0] == '[' && text[length - 1] == ']';
    if (bracketed) {
        text += 1;
        length -= 2;
    }
    if (colon != nullptr && (length == 0 || length >= sizeof address))
        return Refuse(MsgBadListen, option);
    std::memcpy(address, text, length);
    address[length] = '\0';
    int version = 4;
    unsigned long zone = 0;
    std::memset(Scan.ListenAddress, 0, sizeof Scan.ListenAddress);
    if (colon != nullptr &&
        (!ReadAddressLiteral(address, version, Scan.ListenAddress, zone) || (version == 6) != bracketed))
        return Refuse(MsgBadListen, option);
    if (!ReadNumber(port, 1, 65535, Scan.ListenPort))
        return Refuse(MsgBadListen, option);
    Scan.ListenIpv6 = version == 6;
    std::snprintf(Scan.ListenAddressText, sizeof Scan.ListenAddressText, "%s", colon != nullptr ? address : "0.0.0.0");
    Scan.ListenText = given;
    return 0;
}

// A multicast group of either family.
int TakeGroup(const char* option, const char* text)
{
    AddressLiteral& group = Scan.Group;
    if (!ReadAddressLiteral(text, group.version, group.bytes, group.zone) ||
        (group.version == 4 ? (group.bytes[0] & 0xF0) != 0xE0 : group.bytes[0] != 0xFF))
        return Refuse(MsgBadGroup, option);
    Scan.GroupText = text;
    return 0;
}

// K/N, 1 <= K <= N <= 65536.
int TakeShard(const char* text)
{
    char part[16];
    const char* slash = std::strchr(text, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - text) : 0;
    if (slash == nullptr || length == 0 || length >= sizeof part)
        return Refuse(MsgBadShard);
    std::memcpy(part, text, length);
    part[length] = '\0';
    if (!ReadNumber(part, 1, 65536, Scan.ShardIndex) || !ReadNumber(slash + 1, 1, 65536, Scan.ShardCount) ||
        Scan.ShardIndex > Scan.ShardCount)
        return Refuse(MsgBadShard);
    return 0;
}

// The option's value, read by its own reader; 0, or -1 with the refusal made.
int TakeValue(Setting setting, const char* name, const char* value)
{
    switch (setting) {
    case SetData: return TakeData(name, value);
    case SetFile: return TakeFile(name, value);
    case SetProbe: return TakeProbe(name, value);
    case SetCount: return TakeCount(name, value);
    case SetInterval: return TakeInterval(name, value);
    case SetSource: return TakeSource(name, value);
    case SetSourcePort: return TakeNumber(name, value, 1, 65535, Scan.SourcePort);
    case SetTtl: return TakeNumber(name, value, 1, 255, Scan.TimeToLive);
    case SetTos: return TakeTypeOfService(name, value);
    case SetSize: return TakeNumber(name, value, 0, SendBufferSize, Scan.DatagramSize);
    case SetInterface: return TakeInterface(name, value);
    case SetExpect: return TakeExpect(name, value);
    case SetWarning: return TakeThreshold(name, value, Scan.WarningTrip, Scan.WarningLoss);
    case SetCritical: return TakeThreshold(name, value, Scan.CriticalTrip, Scan.CriticalLoss);
    case SetListen: return TakeListen(name, value);
    case SetGroup: return TakeGroup(name, value);
    case SetTargets: Scan.TargetsFile = value; return 0;
    case SetExclude: Scan.ExcludeText = value; return 0;
    case SetRate: return TakeNumber(name, value, 1, 1000000, Scan.SweepRate);
    case SetTries: return TakeNumber(name, value, 1, 10, Scan.SweepTries);
    case SetShard: return TakeShard(value);
    default: return TakeWait(name, value);
    }
}

// An option without a value. The help and the version are seen even after
// a refused value (taking is false), the first of them given wins; and so
// are --json and --check, which say how a refusal is reported.
void SetFlag(Setting setting, bool taking)
{
    if (setting == SetJson || setting == SetCheck) {
        (setting == SetJson ? Scan.JsonLines : Scan.CheckRun) = true;
        Scan.MachineOutput = true;
    } else if (setting == SetHelp || setting == SetVersion) {
        if (Scan.InformationAsked == InformationNone)
            Scan.InformationAsked = setting == SetHelp ? InformationHelp : InformationVersion;
    } else if (taking && (setting == SetIpv4 || setting == SetIpv6)) {
        Scan.FamilyAsked = setting == SetIpv4 ? AF_INET : AF_INET6; // the last given wins
    } else if (taking) {
        bool& flag = setting == SetDumps          ? Scan.ShowDumps
                     : setting == SetAll          ? Scan.ShowEveryReply
                     : setting == SetQuiet        ? Scan.Quiet
                     : setting == SetDontFragment ? Scan.DontFragment
                     : setting == SetEcho         ? Scan.EchoBack
                     : setting == SetReflect      ? Scan.Reflecting
                     : setting == SetAnswered     ? Scan.AnsweredOnly
                                                  : Scan.ShowRoundTrip;
        flag = true;
    }
}

} // namespace

int NumberData(int number)
{
    return WriteData("--data", Scan.NumberedData, number);
}

// The receiving end's options agree with each other and with the rest.
bool ListenerOptionsAgree()
{
    if (Scan.ListenText == nullptr && (Scan.Reflecting || Scan.EchoBack || Scan.GroupText != nullptr))
        return Refuse(MsgListenerOption, Scan.Reflecting ? "--reflect" : Scan.EchoBack ? "--echo" : "--group") == 0;
    if (Scan.ListenText == nullptr)
        return true;
    if (Scan.EchoBack && Scan.DatagramLength >= 0)
        return Refuse(MsgEchoWithData) == 0;
    if (Scan.Reflecting && (Scan.EchoBack || Scan.DatagramLength >= 0))
        return Refuse(MsgReflectWithReplies) == 0;
    const char* other = Scan.ProbeService != nullptr    ? "--probe"
                        : Scan.CheckRun                 ? "--check"
                        : Scan.SourceAddress != nullptr ? "--source"
                        : Scan.SourcePort != 0          ? "--source-port"
                        : Scan.ShowEveryReply           ? "--all"
                                                        : nullptr;
    if (other != nullptr)
        return Refuse(MsgNotWithListen, other) == 0;
    if (Scan.GroupText != nullptr && (std::strchr(Scan.GroupText, ':') != nullptr) != Scan.ListenIpv6)
        return Refuse(MsgGroupFamily) == 0;
    return true;
}

bool LongOptionsAgree()
{
    if (!ListenerOptionsAgree())
        return false;
    if (Scan.ListenText != nullptr && Scan.TargetsFile != nullptr)
        return Refuse(MsgTargetsWithListen) == 0;
    if (Scan.ListenText != nullptr) // a listener's count is of datagrams, and brings no wait
        return true;
    bool sweep = SweepAsked();
    if (sweep && Scan.WaitMilliseconds == 0) { // each send of a sweep waits
        Scan.WaitMilliseconds = 1000;
        Scan.WaitText = "1";
    }
    if (Scan.CheckRun) { // one send unless --count, and the set-up's lines too are left out
        Scan.SendsToMake = Scan.SendsToMake > 0 ? Scan.SendsToMake : 1;
        Scan.Quiet = true;
    }
    if (Scan.SendsToMake > 0 && Scan.WaitMilliseconds == 0) { // a series always waits
        Scan.WaitMilliseconds = 1000;
        Scan.WaitText = "1";
    }
    if (Scan.SendsToMake > 0 && Scan.IntervalMilliseconds < 0)
        Scan.IntervalMilliseconds = 1000;
    if (Scan.ShowEveryReply && Scan.WaitMilliseconds == 0)
        return Refuse(MsgAllAlone) == 0;
    if (Scan.CheckRun && Scan.JsonLines)
        return Refuse(MsgCheckWithJson) == 0;
    if (!Scan.CheckRun &&
        (Scan.WarningTrip >= 0 || Scan.WarningLoss >= 0 || Scan.CriticalTrip >= 0 || Scan.CriticalLoss >= 0))
        return Refuse(MsgThresholdAlone) == 0;
    if (Scan.Quiet && Scan.SendsToMake == 0 && !sweep)
        return Refuse(MsgQuietAlone) == 0;
    return true;
}

int TakeLongOption(int argc, char* argv[], int index, bool& taking)
{
    const char* argument = argv[index] + 2;
    const char* equals = std::strchr(argument, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    const LongOption* found = nullptr;
    for (const LongOption& option : LongOptions)
        if (std::strlen(option.name) == length && std::strncmp(option.name, argument, length) == 0)
            found = &option;
    if (found == nullptr)
        return 0; // unknown, or a lone "--": skipped
    char name[32];
    std::snprintf(name, sizeof name, "--%s", found->name);
    if (found->value == nullptr) {
        if (equals != nullptr && taking)
            taking = Refuse(MsgValueUnwanted, name) == 0;
        else if (equals == nullptr)
            SetFlag(found->setting, taking);
        return 0;
    }
    if (equals == nullptr && index + 1 >= argc) {
        if (taking)
            taking = Refuse(MsgValueMissing, name) == 0;
        return 0;
    }
    const char* value = equals != nullptr ? equals + 1 : argv[index + 1];
    if (taking)
        taking = TakeValue(found->setting, name, value) == 0;
    return equals != nullptr ? 0 : 1;
}

void AnswerInformationRequest()
{
    if (Scan.InformationAsked == InformationNone)
        return;
    if (Scan.InformationAsked == InformationVersion) {
        std::printf(MsgVersion, KORRAPIN_VERSION);
        EndProcess(0);
    }
    std::printf(MsgHelpUsage);
    std::printf(MsgHelpLine, "-i ADDRESS", MsgHelpAddress);
    std::printf(MsgHelpLine, "-p PORT", MsgHelpPort);
    for (const LongOption& option : LongOptions) {
        char label[48];
        std::snprintf(label, sizeof label, "--%s%s%s", option.name, option.value != nullptr ? " " : "",
                      option.value != nullptr ? option.value : "");
        std::printf(MsgHelpLine, label, option.help);
    }
    std::printf(MsgHelpServices);
    for (const Service* const* service = Services; service < Services + ServiceCount; ++service)
        std::printf(MsgHelpService, (*service)->name, (*service)->port,
                    (*service)->argument != nullptr ? (*service)->argument : "",
                    (*service)->argument != nullptr ? ": " : "", (*service)->help);
    EndProcess(0);
}
