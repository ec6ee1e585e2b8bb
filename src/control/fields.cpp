// The process-wide fields of a run (described where they are declared).
#include "control.h"

// Gives the run's shared fields their starting values, which stand for options not given until the
// scan or LongOptionsAgree replaces them.
SOCKET ClientSocket = INVALID_SOCKET;
char IpAddr[IpAddrSize];
char IpPort[IpPortSize];
char SendBuffer[SendBufferSize];
char ReceiveBuffer[ReceiveBufferSize];
bool OutputIsTerminal = false;
bool TerminalShowsUtf8 = false;
// Not 0, since an empty file or an empty --data text makes a datagram of length 0.
int DatagramLength = -1;
bool ShowDumps = false;
int InformationAsked = InformationNone;
int WaitMilliseconds = 0;
const char* WaitText = "";
bool ShowEveryReply = false;
bool ShowRoundTrip = false;
const Service* ProbeService = nullptr;
const char* NumberedData = nullptr;
int SendsToMake = 0;
// Negative, as 0 can be asked for; LongOptionsAgree turns it into 1000 for a series.
int IntervalMilliseconds = -1;
bool Quiet = false;
bool OutputMuted = false;
const char* SourceAddress = nullptr;
int SourcePort = 0;
int TimeToLive = 0;
int TypeOfService = -1;
bool DontFragment = false;
int DatagramSize = -1;
unsigned SendInterface = 0;
char SendInterfaceName[64];
unsigned char SendInterfaceIpv4[4];
int FamilyAsked = 0;
