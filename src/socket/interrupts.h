// Interrupts: Ctrl-C, a request to terminate, the terminal or console going
// away. They end the program's waits instead of the process.
#pragma once

#include "sockets.h"

// From here on an interrupt no longer ends the process: it is recorded, so
// that Interrupted() is true, a read of standard input in progress or to come
// meets the end of input, and a receive on the socket fails at once. A second
// interrupt ends the process with status 1 at once, writing nothing more. An
// interrupt that the process was started with ignored stays ignored. A write
// to a pipe whose reader is gone fails instead of ending the process.
void CatchInterrupts(const SOCKET& socket);

// Whether an interrupt has been caught.
bool Interrupted();

// Runs the work on the data until it is done or an interrupt comes,
// whichever is first: on a thread of its own where the platform's calls
// block, or broken off by the interrupt's handler. Returns false when an
// interrupt came first; the work is then abandoned, and its data must not be
// used.
bool RunInterruptibly(void (*work)(void*), void* data);

// Results of WaitForDatagram.
const int WaitReady = 0; // a datagram, or an error that the receive reports, is there to take
const int WaitTimedOut = 1;
const int WaitInterrupted = 2;

// Waits until the socket has a datagram or an error for the receive, the
// milliseconds have passed (0 looks without waiting) or an interrupt comes,
// whichever is first, and says which. A signal that cuts the wait short does
// not lengthen it: the wait goes on for the time that remains. The socket
// stays as sound as before for its sends and receives.
int WaitForDatagram(const SOCKET& socket, int milliseconds);

// As WaitForDatagram, for microseconds: a sweep's pace spaces its sends by
// less than a millisecond, and a wait rounded to one would either spin or
// fall behind the rate. Where the platform waits by milliseconds only
// (Windows), the wait is the whole milliseconds of it.
int WaitForDatagramMicroseconds(const SOCKET& socket, long long microseconds);

// Takes one datagram as recvfrom does, waiting for it until the
// milliseconds have passed (0: only one that is there) or an interrupt
// comes: its length; ReceiveTimedOut when none came in time; SOCKET_ERROR
// as recvfrom fails (WSAEINTR after an interrupt). The wait ends as
// WaitForDatagram's does; on Linux the receive waits itself for all but
// the wait's last few milliseconds, so that a datagram that comes in time
// costs one system call.
const int ReceiveTimedOut = -2;
int ReceiveWithin(const SOCKET& socket, char* buffer, int length, sockaddr* from, int* from_length, int milliseconds);

// Waits until the milliseconds have passed or an interrupt comes, whichever
// is first; false when an interrupt came.
bool Pause(int milliseconds);
