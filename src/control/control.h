// Program control: the process-wide fields that pass from one phase of a run
// to the next (the destination, the options as read, the buffers), the
// options' reading and refusals, the streams, and the routines that start and
// end a run, with main in main.cpp. It is the top: it may include every other
// folder. Only its control.h may be included from below, and only from
// exchange/ and report/; its other headers (such as values.h) are its own.
#pragma once

#include <cstdint>

#include "../socket/sockets.h"

const int IpAddrSize = 256; // a host name of 255 characters and its zero
const int IpPortSize = 40;  // 39 characters and the zero
const int SendBufferSize = 32000;
const int ReceiveBufferSize = 4096;
const int StreamBlockSize = 4096; // block of a stream to a file or a pipe

extern SOCKET ClientSocket;                   // the one socket; INVALID_SOCKET while none is open
extern char SendBuffer[SendBufferSize];       // the outgoing test message
extern char ReceiveBuffer[ReceiveBufferSize]; // the reply
extern bool OutputIsTerminal;                 // standard output goes to a console
extern bool TerminalShowsUtf8;                // ... and that console shows UTF-8 text

const int InformationNone = 0;
const int InformationHelp = 1;
const int InformationVersion = 2;

// The options as the scan of the command line sets them (-i, -p and the long
// options; without the long ones a run is as it always was): one record,
// filled by the scan alone and read by everyone else through Given.
// An address literal as read at the start: its version (4 or 6), its bytes
// (network order) and, for IPv6, its zone.
struct AddressLiteral {
    int version;
    unsigned char bytes[16];
    unsigned long zone;
};

struct Options {
    char IpAddr[IpAddrSize];     // destination address text, as given after -i
    char IpPort[IpPortSize];     // destination port text, as given after -p
    std::int32_t PortNumber = 0; // ... its value, or the probed service's own port (0: none given)
    // the length of the datagram of the user's own in SendBuffer, or -1: the test message
    int DatagramLength = -1;
    bool ShowDumps = false;                 // each datagram sent and received is followed by a dump of its bytes
    int InformationAsked = InformationNone; // the help or the version asked for instead of a run, or InformationNone
    int WaitMilliseconds = 0;               // each receive waits at most this long after the send, or 0: for ever
    const char* WaitText = "";              // ... as given after --wait
    bool ShowEveryReply = false;            // every reply within the wait is shown, and then their count
    bool ShowRoundTrip = false;             // each reply is followed by the time since just before the send
    const struct Service* ProbeService = nullptr; // --probe: each datagram is this service's request, or nullptr
    const char* NumberedData = nullptr;  // --data TEXT with "\#": the text, written anew with each send's number
    int SendsToMake = 0;                 // --count: the run answers its own prompts, Y this many times, or 0
    int IntervalMilliseconds = -1;       // --interval: the least time from one send's start to the next, or -1: none
    bool Quiet = false;                  // --quiet: the dialogue is left out, but for a failure that ends the run
    const char* SourceAddress = nullptr; // --source: the address to send from, as given, or nullptr
    AddressLiteral Source = {};          // ... as read
    int SourcePort = 0;                  // --source-port: the port to send from, or 0
    int TimeToLive = 0;                  // --ttl: every datagram's time to live or hop limit, or 0: the system's
    int TypeOfService = -1;              // --tos: the type-of-service byte or traffic class, or -1: the system's
    bool DontFragment = false;           // --dont-fragment: no datagram is fragmented on its way
    int DatagramSize = -1;               // --size: each datagram is this long, zero bytes after it, or -1
    // --interface: the index of the interface that every datagram leaves by, or 0
    unsigned SendInterface = 0;
    char SendInterfaceName[64];            // ... its name
    unsigned char SendInterfaceIpv4[4];    // ... and its first IPv4 address, or all zero
    int FamilyAsked = 0;                   // --ipv4, --ipv6: AF_INET or AF_INET6, the destination's only family, or 0
    bool DatagramFromFile = false;         // --file: the datagram of the user's own came from a file
    bool JsonLines = false;                // --json: standard output holds the run's JSON lines alone
    bool CheckRun = false;                 // --check: standard output holds the one line of a monitoring plugin
    bool MachineOutput = false;            // ... either: the transcript is not written
    char ExpectedBytes[ReceiveBufferSize]; // --expect: an answer holds these bytes ...
    int ExpectedLength = -1;               // ... this many, or -1: any reply is an answer
    const char* ListenText = nullptr;      // --listen: [ADDRESS:]PORT as given, or nullptr: the run sends to -i and -p
    bool ListenIpv6 = false;               // ... the listener's family
    unsigned char ListenAddress[16];       // ... its address, all zero: the wildcard
    char ListenAddressText[64];            // ... as the reports show it
    int ListenPort = 0;                    // ... and its port
    const char* GroupText = nullptr;       // --group: the multicast group the listener joins, as given, or nullptr
    AddressLiteral Group = {};             // ... as read
    bool EchoBack = false;                 // --echo: the listener sends each datagram back to its sender
    bool Reflecting = false;               // --reflect: the listener answers as a STAMP reflector
    // --warning, --critical: the average round trip in microseconds, or -1
    long long WarningTrip = -1, CriticalTrip = -1;
    int WarningLoss = -1, CriticalLoss = -1; // ... and the loss in percent, or -1
    // A sweep's (many destinations in one run):
    const char* TargetsFile = nullptr;  // --targets: the file of destinations ("-": standard input), or nullptr
    const char* ExcludeText = nullptr;  // --exclude: the addresses left out, or "@FILE", or nullptr
    int SweepRate = 100;                // --rate: at most this many datagrams a second over the whole run
    int SweepTries = 2;                 // --tries: a destination with no reply and no report is sent this often in all
    int ShardIndex = 1, ShardCount = 1; // --shard K/N: the K-th of every N destinations (1/1: all)
    bool AnsweredOnly = false;          // --answered: only the destinations that answered are shown
    bool AutoProbe = false;             // --probe auto: each port its own service's request
};

extern const Options& Given; // the options of the run, as the scan set them
// The service whose requests the exchange builds and whose replies it
// describes now: --probe's, or in a sweep each destination's own (auto's).
extern const struct Service* ProbeInUse;

// The run's state beside the options.
extern bool OutputMuted;   // with --quiet, while the dialogue runs: Say writes nothing
extern char LastSaid[600]; // with MachineOutput: the last failure's message, as the transcript would show it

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
