// Any argument vector through the option scan, and any text through the port
// conversion. The fields must hold a whole argument (or stay empty), always
// end within their size, and the conversion must match the plain model of a
// 32-bit wrap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../src/control/control.h"
#include "../src/exchange/exchange.h"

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
    return total >= (1ULL << 31) ? static_cast<std::int32_t>(static_cast<std::int64_t>(total) - static_cast<std::int64_t>(modulus))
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

    std::memset(IpAddr, 0, sizeof IpAddr);
    std::memset(IpPort, 0, sizeof IpPort);
    int count = ScanStartupParameters(static_cast<int>(args.size()), argv.data());
    if (count < ScanPortTooLong || count > static_cast<int>(args.size()) / 2)
        std::abort();
    if (strnlen(IpAddr, IpAddrSize) >= static_cast<std::size_t>(IpAddrSize) ||
        strnlen(IpPort, IpPortSize) >= static_cast<std::size_t>(IpPortSize))
        std::abort();
    if (!IsOneOf(IpAddr, args) || !IsOneOf(IpPort, args))
        std::abort();
    if (ConvertPortText(IpPort) != ModelPort(IpPort))
        std::abort();
    return 0;
}
