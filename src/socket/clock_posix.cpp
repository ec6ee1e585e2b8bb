// The exchange's clock on Linux. A round trip runs to the kernel's stamp of
// the reply's arrival, on the real-time clock that the stamps use, so the
// printing between the send and the receive is not counted.
#include <ctime>

#include "layer_posix.h"
#include "clock.h"

namespace {

timespec StartMonotonic;
timespec StartRealTime;

long long MicrosecondsBetween(const timespec& from, const timespec& to)
{
    return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1000000 + (to.tv_nsec - from.tv_nsec) / 1000;
}

} // namespace

const bool ReceiveStamped = true;

void AskForReceiveStamps(const SOCKET& socket)
{
    int on = 1;
    ::setsockopt(static_cast<int>(socket), host::SolSocket, SO_TIMESTAMPNS, &on, sizeof on);
}

void StartExchangeClock()
{
    clock_gettime(CLOCK_MONOTONIC, &StartMonotonic);
    clock_gettime(CLOCK_REALTIME, &StartRealTime);
}

long long MicrosecondsSinceStart()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MicrosecondsBetween(StartMonotonic, now);
}

long long RoundTripMicroseconds()
{
    timespec arrival;
    if (!layer::LastReceiveStamp(arrival))
        clock_gettime(CLOCK_REALTIME, &arrival);
    return MicrosecondsBetween(StartRealTime, arrival);
}

long long UnixMicrosecondsNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

long long ArrivalUnixMicroseconds()
{
    timespec arrival;
    if (!layer::LastReceiveStamp(arrival))
        return UnixMicrosecondsNow();
    return static_cast<long long>(arrival.tv_sec) * 1000000 + arrival.tv_nsec / 1000;
}

long long MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
