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

void AskForReceiveStamps(const SOCKET&)
{
}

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
