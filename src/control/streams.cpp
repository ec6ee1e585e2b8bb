// The standard streams and the end of the process.
#include <cstdio>
#include <cstdlib>

#include "control.h"
#include "../socket/console.h"

namespace {

char StdinBlock[StreamBlockSize];
char StdoutBlock[StreamBlockSize];
char StderrBlock[StreamBlockSize];

} // namespace

// On a console each printing call is out before it returns; to a file or a
// pipe both output streams are written in whole blocks (the C library would
// leave standard error unbuffered and pick its own block sizes). Standard
// input is read in blocks too, and reading it never flushes standard output.
void SetUpStreams()
{
    OutputIsTerminal = IsTerminal(stdout);
    TerminalShowsUtf8 = OutputIsTerminal && TerminalIsUtf8();
    std::setvbuf(stdin, StdinBlock, _IOFBF, sizeof StdinBlock);
    if (OutputIsTerminal)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, StdoutBlock, _IOFBF, sizeof StdoutBlock);
    if (IsTerminal(stderr))
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    else
        std::setvbuf(stderr, StderrBlock, _IOFBF, sizeof StderrBlock);
}

// Standard output first, then standard error: the C library's own exit may
// flush them in the other order.
void EndProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

