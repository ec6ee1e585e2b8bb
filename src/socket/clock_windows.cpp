// The exchange's clock on Windows: the performance counter. The platform's
// receive gives no time of arrival, so a round trip runs to the receive's
// return, and the printing between the send and the receive is counted.
#include "clock.h"

#include <windows.h>

namespace {

LARGE_INTEGER Start;

long long Since(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    long long ticks = now.QuadPart - start.QuadPart;
    return ticks / frequency.QuadPart * 1000000 + ticks % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

} // namespace

const bool ReceiveStamped = false;

void AskForReceiveStamps(const SOCKET&) {}

void StartExchangeClock()
{
    QueryPerformanceCounter(&Start);
}

long long MicrosecondsSinceStart()
{
    return Since(Start);
}

long long RoundTripMicroseconds()
{
    return Since(Start);
}

// The system time comes in 100 ns steps since 1601; Windows gives no time
// of arrival, so a reply's arrival is the time its receive returned.
long long UnixMicrosecondsNow()
{
    const long long From1601To1970 = 116444736000000000LL; // in 100 ns steps
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    long long steps = static_cast<long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    return (steps - From1601To1970) / 10;
}

long long ArrivalUnixMicroseconds()
{
    return UnixMicrosecondsNow();
}

long long MonotonicMicroseconds()
{
    LARGE_INTEGER zero = {};
    return Since(zero);
}
