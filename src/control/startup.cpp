// The start-up parameters: -i and -p from the command line.
#include <cstdio>
#include <cstring>

#include "../services/services.h"
#include "../report/report.h"
#include "../sweep/messages.h"
#include "../sweep/sweep.h"
#include "../sweep/targets.h"
#include "control.h"
#include "scan.h"
#include "messages.h"

namespace {

// Copies the value with its zero into the field, or refuses a value that does
// not fit rather than cutting it.
bool TakeValue(char* field, int field_size, const char* value)
{
    size_t length = std::strlen(value);
    if (length >= static_cast<size_t>(field_size))
        return false;
    std::memcpy(field, value, length + 1);
    return true;
}


// A value too long for its field: a sweep's list is refused with the way
// to give it (--targets), any other value as ever.
int TooLongList(const char* option, const char* value, int size, int fault)
{
    if (!IsSweep(option[1] == 'i' ? value : nullptr, option[1] == 'p' ? value : nullptr, nullptr))
        return fault;
    std::snprintf(OptionRefusal, sizeof OptionRefusal, MsgListTooLong, option, size - 1);
    return ScanOptionRefused;
}

} // namespace

std::int32_t ConvertPortText(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    std::uint32_t total = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        total = total * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        total = 0u - total;
    return static_cast<std::int32_t>(total);
}

int ScanStartupParameters(int argc, char* argv[])
{
    int count = 0;
    int fault = 0;
    bool port_given = false, destination_given = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (argument[0] != '-')
            continue;
        if (argument[1] == '-') {
            bool taking = fault == 0;
            index += TakeLongOption(argc, argv, index, taking);
            if (fault == 0 && !taking)
                fault = ScanOptionRefused;
            continue;
        }
        char letter = argument[1];
        if (letter >= 'A' && letter <= 'Z')
            letter = static_cast<char>(letter - 'A' + 'a');
        if (index + 1 >= argc)
            continue;
        destination_given = destination_given || letter == 'i' || letter == 'p';
        if (letter == 'i') {
            if (fault == 0 && !TakeValue(Scan.IpAddr, IpAddrSize, argv[index + 1]))
                fault = TooLongList("-i", argv[index + 1], IpAddrSize, ScanAddressTooLong);
            ++index;
            ++count;
        } else if (letter == 'p') {
            if (fault == 0 && !TakeValue(Scan.IpPort, IpPortSize, argv[index + 1]))
                fault = TooLongList("-p", argv[index + 1], IpPortSize, ScanPortTooLong);
            ++index;
            ++count;
            port_given = true;
        }
    }
    if (fault == 0 && !LongOptionsAgree())
        fault = ScanOptionRefused;
    // A listener's address and port meet the two values that -i and -p give.
    if (fault == 0 && Scan.ListenText != nullptr && destination_given) {
        std::snprintf(OptionRefusal, sizeof OptionRefusal, MsgListenWithDestination);
        fault = ScanOptionRefused;
    }
    if (fault == 0 && Scan.ListenText != nullptr)
        count += 2;
    // --targets meets them too, in place of -i; --probe auto without -p asks auto's ports.
    bool hosts_given = Scan.IpAddr[0] != '\0';
    if (fault == 0 && Scan.TargetsFile != nullptr && hosts_given) {
        std::snprintf(OptionRefusal, sizeof OptionRefusal, MsgTargetsWithHosts);
        fault = ScanOptionRefused;
    }
    if (fault == 0 && Scan.TargetsFile != nullptr)
        count += port_given ? 1 : 2;
    if (fault == 0 && Scan.AutoProbe && !port_given && Scan.TargetsFile == nullptr && Scan.ListenText == nullptr)
        ++count;
    // A probe that wins goes to its service's port unless -p gives one.
    Scan.PortNumber = ConvertPortText(Scan.IpPort);
    if (fault == 0 && Scan.ProbeService != nullptr && !port_given) {
        int port = ArgumentPort != 0 ? ArgumentPort : Scan.ProbeService->port;
        std::snprintf(Scan.IpPort, IpPortSize, "%d", port); // as the transcript names it
        Scan.PortNumber = port;
        ++count;
    }
    ProbeInUse = Scan.ProbeService; // a sweep changes it for each destination
    return fault != 0 ? fault : count;
}

// SendBuffer is all zero here without clearing it, unless it holds the
// datagram of the user's own: static storage starts as zero and nothing else
// writes the buffer before the exchange loop. Clearing it again would only
// make the process touch 32 KB of pages it may never use.
void GetStartupParameters(int ScannedValues)
{
    if (ScannedValues == ScanAddressTooLong || ScannedValues == ScanPortTooLong) {
        bool address = ScannedValues == ScanAddressTooLong;
        std::snprintf(OptionRefusal, sizeof OptionRefusal, MsgValueTooLong, address ? "-i" : "-p",
                      (address ? IpAddrSize : IpPortSize) - 1);
        RefuseValue();
    }
    if (ScannedValues == ScanOptionRefused)
        RefuseValue();
    if (ScannedValues < 2) {
        if (Scan.MachineOutput)
            EndProcess(ReportRefusal("usage", MsgMissingParameters));
        std::fprintf(stderr, MsgMissingParameters);
        std::fprintf(stderr, MsgUsage);
        EndProcess(1);
    }
}

void RefuseValue()
{
    if (Scan.MachineOutput)
        EndProcess(ReportRefusal("option", OptionRefusal));
    std::fputs(OptionRefusal, stderr);
    EndProcess(1);
}
