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
#include "../src/control/scan.h"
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
    Scan = Options{};
    ProbeInUse = nullptr;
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
                 : data_result != 0 || Given.DatagramLength != static_cast<int>(meant.size()) ||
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
    if (count < ScanOptionRefused || (Given.ListenText == nullptr && count > static_cast<int>(args.size()) / 2) ||
        (Given.ListenText != nullptr && count >= 0 && count != 2))
        std::abort();
    if (Given.DatagramLength < -1 || Given.DatagramLength > SendBufferSize ||
        Given.InformationAsked < InformationNone || Given.InformationAsked > InformationVersion ||
        Given.WaitMilliseconds < 0 || (count >= 0 && Given.ShowEveryReply && Given.WaitMilliseconds == 0))
        std::abort();
    // A refusal is one of the program's lines: of a long option's value, or
    // of a sweep's list (too long for its field, -i beside --targets).
    if (count == ScanOptionRefused && std::strncmp(OptionRefusal, "Korrapin: The --", 16) != 0 &&
        std::strncmp(OptionRefusal, "Korrapin: The -i list ", 22) != 0 &&
        std::strncmp(OptionRefusal, "Korrapin: The -p list ", 22) != 0 &&
        std::strncmp(OptionRefusal, "Korrapin: --", 12) != 0)
        std::abort();
    // The values of the datagram's way stay within their ranges; a source is
    // the text of an argument, or what follows "--source=" in one.
    if (Given.SourcePort < 0 || Given.SourcePort > 65535 || Given.TimeToLive < 0 || Given.TimeToLive > 255 ||
        Given.TypeOfService < -1 || Given.TypeOfService > 255 || Given.DatagramSize < -1 ||
        Given.DatagramSize > SendBufferSize ||
        (Given.FamilyAsked != 0 && Given.FamilyAsked != AF_INET && Given.FamilyAsked != AF_INET6) ||
        (Given.SendInterface != 0 &&
         strnlen(Given.SendInterfaceName, sizeof Given.SendInterfaceName) >= sizeof Given.SendInterfaceName))
        std::abort();
    // The output for machines: the expected bytes fit their room, the
    // thresholds their ranges, and --check is never with --json.
    if (Given.ExpectedLength < -1 || Given.ExpectedLength == 0 || Given.ExpectedLength > ReceiveBufferSize ||
        Given.WarningTrip < -1 || Given.CriticalTrip < -1 || Given.WarningLoss < -1 || Given.WarningLoss > 100 ||
        Given.CriticalLoss < -1 || Given.CriticalLoss > 100 ||
        Given.MachineOutput != (Given.JsonLines || Given.CheckRun) ||
        (count >= 0 && Given.CheckRun && (Given.JsonLines || Given.SendsToMake < 1 || !Given.Quiet)))
        std::abort();
    // A source, a listener's address and a group are each the text of an
    // argument, or what follows "--name=" in one; a listener has a port.
    for (const char* text : {Given.SourceAddress, Given.ListenText, Given.GroupText}) {
        if (text == nullptr)
            continue;
        bool within = false;
        for (char* arg : argv)
            within = within || (arg != nullptr && text >= arg && text <= arg + std::strlen(arg));
        if (!within)
            std::abort();
    }
    if ((Given.ListenText != nullptr) != (Given.ListenPort != 0) || Given.ListenPort < 0 || Given.ListenPort > 65535)
        std::abort();
    if (strnlen(Given.IpAddr, IpAddrSize) >= static_cast<std::size_t>(IpAddrSize) ||
        strnlen(Given.IpPort, IpPortSize) >= static_cast<std::size_t>(IpPortSize))
        std::abort();
    // The port is a whole argument, or a probe's service's port where no -p came.
    bool service_port = Given.ProbeService != nullptr && Given.IpPort == std::to_string(Given.ProbeService->port);
    if (!IsOneOf(Given.IpAddr, args) || !(IsOneOf(Given.IpPort, args) || service_port))
        std::abort();
    if (ConvertPortText(Given.IpPort) != ModelPort(Given.IpPort))
        std::abort();
    return 0;
}
