// Interrupts: Ctrl-C, a request to terminate, the terminal or console going
// away. They end the program's waits instead of the process.
#pragma once

#include "sockets.h"

// From here on an interrupt no longer ends the process: it is recorded, so
// that Interrupted() is true, the reads of standard input end and a receive
// on the socket fails. A write to a pipe whose reader is gone fails instead
// of ending the process.
void CatchInterrupts(const SOCKET& socket);

// Whether an interrupt has been caught.
bool Interrupted();

#ifndef _WIN32
// Waits until the descriptor can be read, or an error is pending on it.
// Returns whether an interrupt came before the wait or ended it.
bool InterruptedWhileWaiting(int fd);
#endif
