// The clock of an exchange: the time since its send, for the time limit of a
// receive, and the round trip of a reply.
#pragma once

#include "sockets.h"

// Asks the platform to stamp each datagram that the socket receives with its
// time of arrival, where it can.
void AskForReceiveStamps(const SOCKET& socket);

// Whether each datagram received carries its time of arrival, once asked
// for (Linux does; Windows has no such stamp).
extern const bool ReceiveStamped;

// Starts the clock, just before the send.
void StartExchangeClock();

// Microseconds since the clock started, on a clock that only goes forward.
long long MicrosecondsSinceStart();

// Microseconds from the clock's start to the arrival of the datagram that the
// last receive took: its receive stamp where the platform gives one, else
// now (called right after the receive returns).
long long RoundTripMicroseconds();

// Microseconds since 1970-01-01 00:00 UTC on the system's clock.
long long UnixMicrosecondsNow();

// The arrival of the datagram that the last receive took, in microseconds
// since 1970 UTC: its receive stamp where the platform gives one (the socket
// asked for stamps), else now (called right after the receive returns).
long long ArrivalUnixMicroseconds();

// Microseconds on a clock that only goes forward, from a point of its own.
long long MonotonicMicroseconds();
