// The process-wide fields of a run (described where they are declared).
#include "control.h"
#include "scan.h"

SOCKET ClientSocket = INVALID_SOCKET;
Options Scan;
const Options& Given = Scan;
const Service* ProbeInUse = nullptr;
char SendBuffer[SendBufferSize];
char ReceiveBuffer[ReceiveBufferSize];
bool OutputIsTerminal = false;
bool TerminalShowsUtf8 = false;
bool OutputMuted = false;
char LastSaid[600];
