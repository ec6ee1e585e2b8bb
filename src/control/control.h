// Program control: the process-wide fields that pass from one phase of a run
// to the next, and the routines that start and end a run.
#pragma once

#include <cstdint>

#include "../socket/sockets.h"

const int IpAddrSize = 256;        // a host name of 255 characters and its zero
const int IpPortSize = 40;         // 39 characters and the zero
const int SendBufferSize = 32000;
const int ReceiveBufferSize = 4096;
const int StreamBlockSize = 4096;  // block of a stream to a file or a pipe

extern SOCKET ClientSocket;                    // the one socket; INVALID_SOCKET while none is open
extern char IpAddr[IpAddrSize];                // destination address text, as given after -i
extern char IpPort[IpPortSize];                // destination port text, as given after -p
extern std::int32_t PortNumber;                // ... its value, or the probed service's own port (0: none given)
extern char SendBuffer[SendBufferSize];        // the outgoing test message
extern char ReceiveBuffer[ReceiveBufferSize];  // the reply
extern bool OutputIsTerminal;                  // standard output goes to a console
extern bool TerminalShowsUtf8;                 // ... and that console shows UTF-8 text

// Set by the long options; without them a run is as it always was.
extern int DatagramLength;   // the length of the datagram of the user's own in SendBuffer, or -1: the test message
extern bool ShowDumps;       // each datagram sent and received is followed by a dump of its bytes
extern int InformationAsked; // the help or the version asked for instead of a run, or InformationNone
extern int WaitMilliseconds; // each receive waits at most this long after the send, or 0: for ever
extern const char* WaitText; // ... as given after --wait
extern bool ShowEveryReply;  // every reply within the wait is shown, and then their count
extern bool ShowRoundTrip;   // each reply is followed by the time since just before the send
extern const struct Service* ProbeService; // --probe: each datagram is this service's request, or nullptr
extern const char* NumberedData; // --data TEXT with "\#": the text, written anew with each send's number
extern int SendsToMake;          // --count: the run answers its own prompts, Y this many times, or 0
extern int IntervalMilliseconds; // --interval: the least time from one send's start to the next, or -1: none
extern bool Quiet;               // --quiet: the dialogue is left out, but for a failure that ends the run
extern bool OutputMuted;         // ... while the dialogue runs: Say writes nothing
extern const char* SourceAddress; // --source: the address to send from, as given, or nullptr
extern int SourcePort;            // --source-port: the port to send from, or 0
extern int TimeToLive;            // --ttl: every datagram's time to live or hop limit, or 0: the system's
extern int TypeOfService;         // --tos: the type-of-service byte or traffic class, or -1: the system's
extern bool DontFragment;         // --dont-fragment: no datagram is fragmented on its way
extern int DatagramSize;          // --size: each datagram is this long, zero bytes after it, or -1
extern unsigned SendInterface;    // --interface: the index of the interface that every datagram leaves by, or 0
extern char SendInterfaceName[64]; // ... its name
extern unsigned char SendInterfaceIpv4[4]; // ... and its first IPv4 address, or all zero
extern int FamilyAsked;           // --ipv4, --ipv6: AF_INET or AF_INET6, the destination's only family, or 0
extern bool DatagramFromFile;     // --file: the datagram of the user's own came from a file
extern bool JsonLines;            // --json: standard output holds the run's JSON lines alone
extern bool CheckRun;             // --check: standard output holds the one line of a monitoring plugin
extern bool MachineOutput;        // ... either: the transcript is not written
extern char LastSaid[600];        // with MachineOutput: the last failure's message, as the transcript would show it
extern char ExpectedBytes[ReceiveBufferSize]; // --expect: an answer holds these bytes ...
extern int ExpectedLength;                    // ... this many, or -1: any reply is an answer
extern const char* ListenText;     // --listen: [ADDRESS:]PORT as given, or nullptr: the run sends to -i and -p
extern bool ListenIpv6;           // ... the listener's family
extern unsigned char ListenAddress[16]; // ... its address, all zero: the wildcard
extern char ListenAddressText[64];      // ... as the reports show it
extern int ListenPort;                  // ... and its port
extern const char* GroupText;     // --group: the multicast group the listener joins, as given, or nullptr
extern bool EchoBack;             // --echo: the listener sends each datagram back to its sender
extern bool Reflecting;           // --reflect: the listener answers as a STAMP reflector
extern long long WarningTrip, CriticalTrip;   // --warning, --critical: the average round trip in microseconds, or -1
extern int WarningLoss, CriticalLoss;         // ... and the loss in percent, or -1

const int InformationNone = 0;
const int InformationHelp = 1;
const int InformationVersion = 2;

// Sets the buffering of the three standard streams and decides once whether
// standard output is a terminal. Called before anything is printed.
void SetUpStreams();

// Prints the message to standard output, as printf does (nothing while
// OutputMuted). A transcript that
// can't be written is a failure: when a write of standard output fails, one
// line on standard error names the failure and the run ends there through
// StopClient(1). A standard output closed at the start is no transcript, and
// its failed writes change nothing.
void Say(const char* format, ...);

// Whether Say writes anything: the transcript is shown (not muted, not
// replaced by the reports for machines). What only the transcript shows
// need not be worked out when it is not.
bool Speaking();

// Says the text of that length as it is, as Say("%s", text) would.
void SayText(const char* text, int length);

// Says the message of a failure, as Say does; for machines, the message is
// kept in LastSaid for the report of the failure that follows.
void SayFailure(const char* format, ...);

// Writes the bytes (whole lines) to standard output and, where asked,
// flushes it, so that they are out at once; false when standard output lost
// text (the failure is reported as Say reports it).
bool WriteLine(const char* text, int length, bool flush = true);

// Writes out what standard output holds, then what standard error holds, and
// ends the process with the status, or with 1 when standard output lost text
// (reported as Say reports it). Does not return.
[[noreturn]] void EndProcess(int status);

// Results of ScanStartupParameters beside the count of option values.
const int ScanAddressTooLong = -1;
const int ScanPortTooLong = -2;
const int ScanOptionRefused = -3; // a long option's value, or its lack of one (OptionRefusal says which)

// Scans the arguments once, in order, for -i and -p into IpAddr and IpPort
// and for the long options. Returns the count of -i and -p values taken, or
// one of the Scan... faults for the first value that is refused (a value
// that does not fit its field leaves the field as it was). After a fault no
// more values are taken, but --help and --version are still seen. Prints
// nothing and always returns.
int ScanStartupParameters(int argc, char* argv[]);

// The long options, for the scan: takes the option that the argument at the
// index names (it begins with "--" and is no value of -i or -p) and its
// value, the "=VALUE" part or the next argument; an unknown name is
// skipped. When taking is false (a value was refused before) the option's
// value is passed over unused; when this value is refused, taking becomes
// false and OptionRefusal holds the line that says why. Returns the count of
// following arguments taken as its value (0 or 1).
int TakeLongOption(int argc, char* argv[], int index, bool& taking);

extern char OptionRefusal[600]; // the line that refuses a long option's value, as printed

// Whether the long options taken agree with each other (--all needs
// --wait, --quiet needs --count); if not, OptionRefusal says why. A series
// (--count) gets its wait and its interval of 1 s unless they are given.
bool LongOptionsAgree();

// With NumberedData: writes it into SendBuffer with the send's number for
// "\#"; returns the datagram's length.
int NumberData(int number);

// When the command line asked for the help or the version, prints it alone on
// standard output and ends the process with status 0; else returns.
void AnswerInformationRequest();

// Reports the scan's result: returns only when at least two option values
// were taken and nothing was refused; otherwise reports the first refusal, or
// the usage error, on standard error and ends the process with status 1.
// SendBuffer is all zero, unless it holds the datagram of the user's own.
void GetStartupParameters(int ScannedValues);

// Reports the refusal that OptionRefusal holds (on standard error, or for
// machines) and ends the process with status 1 (--check: 3).
[[noreturn]] void RefuseValue();

// Shuts down and closes ClientSocket if one is open, prints the stop banner
// and ends the process with the status. Does not return.
[[noreturn]] void StopClient(int status);
