// The standard streams and the end of the process.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control.h"
#include "messages.h"
#include "../socket/console.h"

namespace {

char StdinBlock[StreamBlockSize];
char StdoutBlock[StreamBlockSize];
char StderrBlock[StreamBlockSize];
bool OutputFailureReported = false; // the line that names a failed write of standard output is out

// Whether standard output has lost text, given the error of the write that
// failed; the first time, the failure is reported on standard error. A
// descriptor closed at the start (EBADF) holds no transcript to lose.
bool OutputLost(int error)
{
    if (!std::ferror(stdout))
        return false;
    if (error == EBADF) {
        std::clearerr(stdout);
        return false;
    }
    if (!OutputFailureReported)
        std::fprintf(stderr, MsgOutputFailed, std::strerror(error));
    OutputFailureReported = true;
    return true;
}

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

void Say(const char* format, ...)
{
    if (OutputMuted || Given.MachineOutput)
        return;
    va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
    if (OutputLost(errno))
        StopClient(1);
}

bool Speaking()
{
    return !OutputMuted && !Given.MachineOutput;
}

void SayText(const char* text, int length)
{
    if (OutputMuted || Given.MachineOutput)
        return;
    std::fwrite(text, 1, static_cast<size_t>(length), stdout);
    if (OutputLost(errno))
        StopClient(1);
}

void SayFailure(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    if (Given.MachineOutput)
        std::vsnprintf(LastSaid, sizeof LastSaid, format, values);
    else if (!OutputMuted)
        std::vprintf(format, values);
    va_end(values);
    if (!Given.MachineOutput && OutputLost(errno))
        StopClient(1);
}

bool WriteLine(const char* text, int length, bool flush)
{
    errno = 0;
    std::fwrite(text, 1, static_cast<size_t>(length), stdout);
    if (flush)
        std::fflush(stdout);
    int error = errno;
    return !OutputLost(error);
}

// Standard output first, then standard error: the C library's own exit may
// flush them in the other order.
void EndProcess(int status)
{
    if (std::fflush(stdout) != 0 && OutputLost(errno))
        status = 1;
    std::fflush(stderr);
    std::exit(status);
}
