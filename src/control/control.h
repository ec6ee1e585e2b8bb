// Program control: the process-wide fields that pass from one phase of a run
// to the next, and the routines that start and end a run.
#pragma once

#include "../socket/sockets.h"

const int IpAddrSize = 256;        // a host name of 255 characters and its zero
const int IpPortSize = 40;         // 39 characters and the zero
const int SendBufferSize = 32000;
const int ReceiveBufferSize = 4096;
const int StreamBlockSize = 4096;  // block of a stream to a file or a pipe

extern SOCKET ClientSocket;                    // the one socket; INVALID_SOCKET while none is open
extern char IpAddr[IpAddrSize];                // destination address text, as given after -i
extern char IpPort[IpPortSize];                // destination port text, as given after -p
extern char SendBuffer[SendBufferSize];        // the outgoing test message
extern char ReceiveBuffer[ReceiveBufferSize];  // the reply
extern bool OutputIsTerminal;                  // standard output goes to a console
extern bool TerminalShowsUtf8;                 // ... and that console shows UTF-8 text

// Sets the buffering of the three standard streams and decides once whether
// standard output is a terminal. Called before anything is printed.
void SetUpStreams();

// Prints the message to standard output, as printf does. A transcript that
// can't be written is a failure: when a write of standard output fails, one
// line on standard error names the failure and the run ends there through
// StopClient(1). A standard output closed at the start is no transcript, and
// its failed writes change nothing.
void Say(const char* format, ...);

// Writes out what standard output holds, then what standard error holds, and
// ends the process with the status, or with 1 when standard output lost text
// (reported as Say reports it). Does not return.
[[noreturn]] void EndProcess(int status);

// Results of ScanStartupParameters beside the count of option values.
const int ScanAddressTooLong = -1;
const int ScanPortTooLong = -2;

// Scans the arguments for -i and -p into IpAddr and IpPort. Returns the count
// of option values taken, or one of the Scan...TooLong values at the first
// value that does not fit its field (the field is left as it was). Prints
// nothing and always returns.
int ScanStartupParameters(int argc, char* argv[]);

// Fills IpAddr and IpPort from the command line, leaving SendBuffer all zero. Returns
// only when at least two option values were taken; otherwise reports the usage
// error on standard error and ends the process with status 1.
void GetStartupParameters(int argc, char* argv[]);

// Shuts down and closes ClientSocket if one is open, prints the stop banner
// and ends the process with the status. Does not return.
[[noreturn]] void StopClient(int status);
