// Any argument vector through the option scan (its long options, a probe's
// argument, the values of the datagram's way and of the output for machines
// among them), and any text through the port
// conversion and as the value of --data. The fields must hold a whole
// argument (or stay empty), always end within their size, the conversion
// must match the plain model of a 32-bit wrap, and the escapes of --data
// must read as the plain model below reads them.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../src/control/control.h"
#include "../src/exchange/exchange.h"
#include "../src/services/services.h"

namespace {

std::int32_t ModelPort(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    const std::uint64_t modulus = 1ULL << 32;
    std::uint64_t total = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        total = (total * 10 + static_cast<std::uint64_t>(*text - '0')) % modulus;
    if (negative)
        total = (modulus - total) % modulus;
    return total >= (1ULL << 31)
               ? static_cast<std::int32_t>(static_cast<std::int64_t>(total) - static_cast<std::int64_t>(modulus))
               : static_cast<std::int32_t>(total);
}

bool IsOneOf(const char* field, const std::vector<std::string>& args)
{
    if (field[0] == '\0')
        return true;
    for (const std::string& arg : args)
        if (arg == field)
            return true;
    return false;
}

// The bytes that the escapes of the text stand for ("\\#" the first send's
// number, as the scan leaves it); returns 0, or the 1-based position of the
// first bad escape.
int ModelEscapes(const std::string& text, std::string& bytes)
{
    const std::string simple = "\\nrt0", meant("\\\n\r\t\0", 5);
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        size_t which = at + 1 < text.size() ? simple.find(text[at + 1]) : std::string::npos;
        if (which != std::string::npos) {
            bytes += meant[which];
            at += 1;
        } else if (at + 1 < text.size() && text[at + 1] == '#') {
            bytes += '1';
            at += 1;
        } else if (at + 3 < text.size() && text[at + 1] == 'x' && hex(text[at + 2]) && hex(text[at + 3])) {
            bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
            at += 3;
        } else {
            return static_cast<int>(at + 1);
        }
    }
    return 0;
}

void ResetFields()
{
    std::memset(IpAddr, 0, sizeof IpAddr);
    std::memset(IpPort, 0, sizeof IpPort);
    DatagramLength = -1;
    ShowDumps = false;
    InformationAsked = InformationNone;
    WaitMilliseconds = 0;
    ShowEveryReply = false;
    ShowRoundTrip = false;
    ProbeService = nullptr;
    NumberedData = nullptr;
    SendsToMake = 0;
    IntervalMilliseconds = -1;
    Quiet = false;
    SourceAddress = nullptr;
    SourcePort = 0;
    TimeToLive = 0;
    TypeOfService = -1;
    DontFragment = false;
    DatagramSize = -1;
    SendInterface = 0;
    FamilyAsked = 0;
    DatagramFromFile = false;
    JsonLines = false;
    CheckRun = false;
    MachineOutput = false;
    ExpectedLength = -1;
    WarningTrip = CriticalTrip = -1;
    WarningLoss = CriticalLoss = -1;
    ListenText = nullptr;
    ListenIpv6 = false;
    ListenPort = 0;
    GroupText = nullptr;
    EchoBack = false;
    Reflecting = false;
    OptionRefusal[0] = '\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    if (ConvertPortText(input.c_str()) != ModelPort(input.c_str()))
        std::abort();

    // Arguments are the pieces between zero bytes, after the program's name.
    std::vector<std::string> args = {"korrapin"};
    std::string piece;
    for (char c : input) {
        if (c == '\0') {
            args.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    args.push_back(piece);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The text up to its first zero byte as the value of --data.
    std::string text = input.substr(0, input.find('\0'));
    std::string meant;
    int bad = ModelEscapes(text, meant);
    char data_option[] = "--data";
    char* data_argv[] = {argv[0], data_option, text.data(), nullptr};
    ResetFields();
    int data_result = ScanStartupParameters(3, data_argv);
    if (bad != 0 ? data_result != ScanOptionRefused ||
                       std::strstr(OptionRefusal, ("at character " + std::to_string(bad) + ".").c_str()) == nullptr
                 : data_result != 0 || DatagramLength != static_cast<int>(meant.size()) ||
                       std::memcmp(SendBuffer, meant.data(), meant.size()) != 0)
        std::abort();

    // A vector that names a file would read it; files are not the scan's concern.
    for (const std::string& arg : args)
        if (arg.compare(0, 6, "--file") == 0)
            return 0;
    ResetFields();
    int count = ScanStartupParameters(static_cast<int>(args.size()), argv.data());
    // Each -i and -p value takes two arguments; a listener's address and
    // port stand for both, and take the place of -i and -p.
    if (count < ScanOptionRefused || (ListenText == nullptr && count > static_cast<int>(args.size()) / 2) ||
        (ListenText != nullptr && count >= 0 && count != 2))
        std::abort();
    if (DatagramLength < -1 || DatagramLength > SendBufferSize || InformationAsked < InformationNone ||
        InformationAsked > InformationVersion || WaitMilliseconds < 0 ||
        (count >= 0 && ShowEveryReply && WaitMilliseconds == 0))
        std::abort();
    if (count == ScanOptionRefused && std::strncmp(OptionRefusal, "Korrapin: The --", 16) != 0)
        std::abort();
    // The values of the datagram's way stay within their ranges; a source is
    // the text of an argument, or what follows "--source=" in one.
    if (SourcePort < 0 || SourcePort > 65535 || TimeToLive < 0 || TimeToLive > 255 || TypeOfService < -1 ||
        TypeOfService > 255 || DatagramSize < -1 || DatagramSize > SendBufferSize ||
        (FamilyAsked != 0 && FamilyAsked != AF_INET && FamilyAsked != AF_INET6) ||
        (SendInterface != 0 && strnlen(SendInterfaceName, sizeof SendInterfaceName) >= sizeof SendInterfaceName))
        std::abort();
    // The output for machines: the expected bytes fit their room, the
    // thresholds their ranges, and --check is never with --json.
    if (ExpectedLength < -1 || ExpectedLength == 0 || ExpectedLength > ReceiveBufferSize || WarningTrip < -1 ||
        CriticalTrip < -1 || WarningLoss < -1 || WarningLoss > 100 || CriticalLoss < -1 || CriticalLoss > 100 ||
        MachineOutput != (JsonLines || CheckRun) ||
        (count >= 0 && CheckRun && (JsonLines || SendsToMake < 1 || !Quiet)))
        std::abort();
    // A source, a listener's address and a group are each the text of an
    // argument, or what follows "--name=" in one; a listener has a port.
    for (const char* text : {SourceAddress, ListenText, GroupText}) {
        if (text == nullptr)
            continue;
        bool within = false;
        for (char* arg : argv)
            within = within || (arg != nullptr && text >= arg && text <= arg + std::strlen(arg));
        if (!within)
            std::abort();
    }
    if ((ListenText != nullptr) != (ListenPort != 0) || ListenPort < 0 || ListenPort > 65535)
        std::abort();
    if (strnlen(IpAddr, IpAddrSize) >= static_cast<std::size_t>(IpAddrSize) ||
        strnlen(IpPort, IpPortSize) >= static_cast<std::size_t>(IpPortSize))
        std::abort();
    // The port is a whole argument, or a probe's service's port where no -p came.
    bool service_port = ProbeService != nullptr && IpPort == std::to_string(ProbeService->port);
    if (!IsOneOf(IpAddr, args) || !(IsOneOf(IpPort, args) || service_port))
        std::abort();
    if (ConvertPortText(IpPort) != ModelPort(IpPort))
        std::abort();
    return 0;
}
