#include "harness.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

// 28 characters long, the count that Pass writes out as "Sent 28 bytes" and that
// SendPortUnreachable puts in its lengths; a change here must be made there too.
const std::string TestMessage = "REQUEST: Test UDP/IP message";
const std::string UsageError =
    "\nMissing Required Startup Parameters! Program Aborting\n\nUsage: run VELDRAX  -i [IpAddr] -p [IpPort]\n\n";
const std::string LocalQueryFailure = "getsockname: WSAEINVAL: An invalid argument was supplied\n";
const char* const StartBanner = "\nSTARTING - Korrapin\n\n";
const char* const StopBanner = "\nSTOPPING - Korrapin\n\n";
const char* const FirstPrompt = "\nWould you like to send a test message ? (Y or N) ";
const char* const NextPrompt = "\nWould you like to send another test message ? (Y or N) ";

namespace {

const char* Setting(const char* name)
{
    // An unset variable reads as empty text, so callers can build a std::string from the result
    // without a null check.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// KORRAPIN_PROGRAM holds the command that starts the program, words parted by
// blanks: the program's path, after a launcher such as wine if it needs one.
std::vector<std::string> CommandLine(const Args& args)
{
    // Splits on single blanks and skips empty pieces. In "wine  a.exe" the word "wine" ends at 4,
    // position 5 holds another blank and adds nothing, and "a.exe" starts at 6. There is no
    // quoting, so a path with a blank in it becomes two words.
    std::vector<std::string> words;
    std::string command = Setting("KORRAPIN_PROGRAM");
    for (size_t at = 0; at < command.size();) {
        size_t end = command.find(' ', at);
        if (end == std::string::npos)
            end = command.size();
        if (end > at)
            words.push_back(command.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty())
        throw std::runtime_error("KORRAPIN_PROGRAM names no program");
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// The channels of Wine's trace kept for each launch: how the process starts and
// ends, the libraries that it loads, and every error that Wine sees.
const char* const WineTrace = "+timestamp,+pid,+process,+loaddll,err+all,warn+server";

// Whether a block that Wine wrote on standard error is a line of its trace,
// "123.456:0024:0028:err:channel:...", and not the program's own text.
bool TraceLine(const char* block, size_t size)
{
    size_t at = 0;
    while (at < size && ((block[at] >= '0' && block[at] <= '9') || block[at] == '.'))
        ++at;
    for (int field = 0; field < 2; ++field) {
        if (at == 0 || at >= size || block[at] != ':')
            return false;
        size_t start = ++at;
        while (at < size && std::isxdigit(static_cast<unsigned char>(block[at])))
            ++at;
        if (at - start != 4)
            return false;
    }
    for (const char* kind : {":trace:", ":err:", ":warn:", ":fixme:"})
        if (size - at >= std::strlen(kind) && std::memcmp(block + at, kind, std::strlen(kind)) == 0)
            return true;
    return false;
}

// The file of one launch in the folder: the case's name, then the process's.
std::string WineLogName(const std::string& folder)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-case";
    for (char& c : name)
        if (c == '/')
            c = '_';
    return folder + "/" + name + "." + std::to_string(getpid()) + ".wine";
}

int forwarded_to = -1; // the launcher that a signal sent to its keeper goes on to

void ForwardSignal(int signal)
{
    kill(forwarded_to, signal);
}

// Under Wine, with KORRAPIN_WINE_LOG naming a folder, each launch keeps
// Wine's trace (WineTrace) and all that it wrote on standard error in a file
// of its own there, with the command, the time it took and how it ended:
// when a Windows program ends at once and writes nothing, its file tells
// what Wine did. Returns in the new process that goes on to start Wine; this
// one stays as the launch's keeper, with the process number that the case
// knows: it hands on each signal, passes what is not trace to the case's
// standard error, and ends as the launcher ends once all it wrote is passed
// on. Standard error is a pipe of single writes, so a trace line never cuts
// into the program's text. Returns at once, keeping nothing, without the
// folder, or with standard error closed or a terminal.
void KeepWineLog(const std::vector<std::string>& words)
{
    std::string folder = Setting("KORRAPIN_WINE_LOG");
    int pipe_ends[2];
    if (folder.empty() || fcntl(2, F_GETFD) < 0 || isatty(2) || pipe2(pipe_ends, O_CLOEXEC | O_DIRECT) < 0)
        return;
    int log = open(WineLogName(folder).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int keeper = getpid();
    int launcher = fork();
    if (launcher == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a case that kills its program kills the keeper
        if (getppid() != keeper)
            _exit(127);
        dup2(pipe_ends[1], 2);
        setenv("WINEDEBUG", WineTrace, 1);
        return;
    }
    close(pipe_ends[1]);
    if (launcher < 0)
        _exit(127);
    close(0); // the program's input and output are the launcher's alone
    close(1);
    std::string head = "command:";
    for (const std::string& word : words)
        head += " " + word;
    head += "\nWINEDEBUG=" + std::string(WineTrace) + " WINEPREFIX=" + Setting("WINEPREFIX") + "\n";
    if (write(log, head.data(), head.size()) < 0)
        log = -1;
    signal(SIGPIPE, SIG_IGN);
    forwarded_to = launcher;
    for (int handed : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGWINCH}) {
        struct sigaction now = {};
        sigaction(handed, nullptr, &now);
        if (now.sa_handler != SIG_IGN) // an ignored signal stays ignored, here as in the launcher
            signal(handed, ForwardSignal);
    }
    auto start = Clock::now();
    int raw = 0;
    bool ended = false;
    char block[65536];
    for (;;) {
        ended = ended || waitpid(launcher, &raw, WNOHANG) == launcher;
        pollfd item = {pipe_ends[0], POLLIN, 0};
        if (poll(&item, 1, ended ? 0 : 20) <= 0) {
            if (ended)
                break;
            continue;
        }
        ssize_t got = read(pipe_ends[0], block, sizeof block);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (ended)
                break;
            poll(nullptr, 0, 20); // every writer is gone; the launcher is still ending
            continue;
        }
        if (log >= 0 && write(log, block, static_cast<size_t>(got)) < 0)
            log = -1;
        if (!TraceLine(block, static_cast<size_t>(got)))
            for (ssize_t done = 0, put = 0; done < got; done += put)
                if ((put = write(2, block + done, static_cast<size_t>(got - done))) <= 0)
                    break;
    }
    long taken = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    std::string how = WIFSIGNALED(raw) ? "signal " + std::to_string(WTERMSIG(raw))
                                       : "status " + std::to_string(WEXITSTATUS(raw));
    std::string foot = "\nended after " + std::to_string(taken) + " ms: " + how + "\n";
    if (log >= 0 && write(log, foot.data(), foot.size()) < 0)
        log = -1;
    if (WIFSIGNALED(raw)) {
        signal(WTERMSIG(raw), SIG_DFL);
        kill(getpid(), WTERMSIG(raw));
    }
    _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 127);
}

[[noreturn]] void Exec(const Args& args)
{
    std::vector<std::string> words = CommandLine(args);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    close_range(3, ~0U, 0);   // the program starts with the three standard streams alone
    signal(SIGPIPE, SIG_DFL); // as a shell starts it; this process ignores the signal
    if (OnWindows()) {
        // Wine maps its shared user data at a fixed address, 0x7ffe0000, 48 MB
        // past its loader's image; the kernel starts the loader's heap anywhere
        // in the gigabyte past the image, and now and then on that address,
        // and Wine then ends at once with status 1, writing nothing (its error
        // is among the ones that WINEDEBUG=-all hides). Without the random
        // placement the heap starts right past the image.
        personality(ADDR_NO_RANDOMIZE);
        KeepWineLog(words);
    }
    setenv("WINEDEBUG", "-all", 0);
    execvp(argv[0], argv.data());
    _exit(127);
}

// In a mount namespace of this process's own: the hosts file over
// /etc/hosts, and either a resolver configuration of the given text over
// /etc/resolv.conf or, when it is empty, a name-service switch that takes
// names from the hosts file alone, so that no lookup leaves the machine.
bool TakeNamesFrom(const std::string& hosts, const std::string& resolver = "")
{
    // The second file is written beside the hosts file, so that directory must be writable. The
    // temporary stream closes at the end of its statement, which puts the text on disk before the
    // file is mounted.
    std::string file = hosts + (resolver.empty() ? ".nsswitch" : ".resolv");
    std::ofstream(file) << (resolver.empty() ? "hosts: files\n" : resolver);
    // The mounts are made private first; if they stayed shared, the binds below would spread to
    // the machine's own namespace and change its /etc for other processes. The && chain stops at
    // the first step that fails.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
           mount(file.c_str(), resolver.empty() ? "/etc/nsswitch.conf" : "/etc/resolv.conf", nullptr, MS_BIND,
                 nullptr) == 0;
}

int MillisecondsUntil(Clock::time_point until)
{
    // A time already past gives 0, because poll takes a negative wait as no limit at all.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

int DecodeStatus(int raw)
{
    // Follows the shell's rule: an exit with 3 gives 3, and death by SIGKILL, signal 9, gives 137.
    // The raw status must be that of a child that has ended.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Whether the child ended within the time; if so its status and peak memory.
bool Exited(int pid, Seconds time, int& status, long* peak_kib = nullptr)
{
    // The loop tests the time after its first look, so a time of zero still checks the child once.
    // Finish and Reap rely on that.
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(time);
    int raw = 0;
    rusage usage = {};
    do {
        // A successful wait4 also reaps the child, and a later call for the same pid can't find it
        // again. The caller therefore has to keep the status from the call that returned true.
        if (wait4(pid, &raw, WNOHANG, &usage) == pid) {
            status = DecodeStatus(raw);
            if (peak_kib != nullptr)
                *peak_kib = usage.ru_maxrss;
            return true;
        }
        // With no descriptors, poll is just a pause of 5 milliseconds between looks.
        poll(nullptr, 0, 5);
    } while (Clock::now() < until);
    return false;
}

// Waits for the child until the deadline; kills it if it is still running.
int Reap(int pid, Clock::time_point until, long* peak_kib = nullptr)
{
    int status = -1;
    auto left = std::chrono::duration_cast<Seconds>(until - Clock::now());
    if (Exited(pid, left.count() > 0 ? left : Seconds(0), status, peak_kib))
        return status;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // -1 stands for a child that had to be killed at the deadline. DecodeStatus gives no negative
    // value for an ended child, so the two can't be confused.
    return -1;
}

} // namespace

bool OnWindows()
{
    std::string command = Setting("KORRAPIN_PROGRAM");
    // Goes by the end of the command, so a launcher in front of the program makes no difference.
    // The size test comes first because size() - 4 would wrap round for a shorter text.
    return command.size() >= 4 && command.compare(command.size() - 4, 4, ".exe") == 0;
}

bool UnderEmulator()
{
    std::string launcher = CommandLine({}).front();
    // For a launcher without a slash, rfind gives npos and adding 1 wraps it to 0, so the
    // comparison starts at the whole name. "/usr/bin/qemu-arm" is compared from "qemu-arm".
    return launcher.compare(launcher.rfind('/') + 1, 5, "qemu-") == 0;
}

bool SlowedDown()
{
#ifdef SANITIZED_PROGRAM
    return true;
#else
    return UnderEmulator() || OnWindows();
#endif
}

std::string Arrivals(const std::string& text)
{
    if (!UnderEmulator())
        return text;
    std::string shown = text;
    for (size_t at = shown.find(", sent to "); at != std::string::npos; at = shown.find(", sent to ", at + 1)) {
        size_t open = shown.find(" (", at + 10), close = shown.find(')', open == std::string::npos ? at : open);
        // A bracket that closes on a later line belongs to other text, so this mention is left as
        // it is.
        if (open == std::string::npos || close == std::string::npos || shown.find('\n', at) < close)
            continue;
        shown.replace(open + 2, close - open - 2, "?");
    }
    return shown;
}

std::string WithCrlf(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        // Expects text with bare line feeds; a "\r\n" already in it would come out as "\r\r\n".
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

std::string Eol(const std::string& text)
{
    return OnWindows() ? WithCrlf(text) : text;
}

Program::Program(const Args& args, const Launch& launch)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0)
        throw std::runtime_error("pipe");
    if (launch.reader_gone) {
        close(out[0]);
        out[0] = open("/dev/null", O_RDONLY | O_CLOEXEC); // stands in for the closed pipe
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        if (launch.out_file.empty())
            dup2(out[1], 1);
        else
            dup2(open(launch.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(err[1], 2);
        if (launch.closed >= 0)
            close(launch.closed);
        if (launch.closed_too >= 0)
            close(launch.closed_too);
        if (launch.descriptors > 0) {
            rlimit limit = {static_cast<rlim_t>(launch.descriptors), static_cast<rlim_t>(launch.descriptors)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // The interrupts as a terminal's shell starts a program, however the
        // cases were started (nohup leaves SIGHUP ignored, and a program
        // keeps an interrupt that it finds ignored).
        for (int caught : {SIGHUP, SIGINT, SIGTERM})
            signal(caught, SIG_DFL);
        if (launch.ignored != 0)
            signal(launch.ignored, SIG_IGN);
        if (!launch.netns.empty()) {
            int ns = open(launch.netns.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) < 0)
                _exit(126);
        }
        if (!launch.hosts.empty() && !TakeNamesFrom(launch.hosts))
            _exit(126);
        for (const std::string& variable : launch.environment)
            putenv(const_cast<char*>(variable.c_str())); // the child's own copy of the text
        Exec(args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    signal(SIGPIPE, SIG_IGN);
}

Program::~Program()
{
    // A case that leaves early through a failed assertion has not called Finish, so the child may
    // still be running and is killed and reaped here.
    if (status_ == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0)
            close(fd);
}

// A program that has already ended leaves its input unread; that is no fault.
void Program::Write(const std::string& text)
{
    // Writes at once and waits while the pipe is full, unlike Pump, which passes on pending_ in
    // pieces as the program takes it.
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) && errno != EPIPE)
        throw std::runtime_error("write to the program's input");
}

void Program::CloseInput()
{
    if (in_ >= 0)
        close(in_);
    // The -1 makes a repeated call harmless, which Finish needs because it calls this on each turn
    // of its loop.
    in_ = -1;
}

// Reads what the stream holds now, without waiting.
void Program::Drain(int fd, std::string& into)
{
    char block[65536];
    for (;;) {
        pollfd item = {fd, POLLIN, 0};
        // Asking poll first keeps read from blocking on an empty pipe. At end of file poll reports
        // the descriptor as ready and read returns 0, which ends the loop below.
        if (poll(&item, 1, 0) <= 0)
            return;
        ssize_t got = read(fd, block, sizeof block);
        if (got <= 0)
            return;
        into.append(block, static_cast<size_t>(got));
    }
}

std::string Program::OutSoFar()
{
    // The text builds up over calls, so the result is the output since the start, not just what is
    // new.
    Drain(out_, out_text_);
    return out_text_;
}

std::string Program::ErrSoFar()
{
    Drain(err_, err_text_);
    return err_text_;
}

// Reads both pipes at once, so that neither fills while the other is read,
// until the program has ended: a launcher may leave helpers that keep the
// pipes open after the program itself is gone.
// One step of a run: writes what it can of the pending input and reads what
// the program has written, waiting at most the time for either.
void Program::Pump(int milliseconds)
{
    // A blocking write larger than the room in the pipe would stall the harness, while the program
    // might itself be stalled on a full output pipe that nobody reads.
    if (in_ >= 0 && fed_ < pending_.size())
        fcntl(in_, F_SETFL, O_NONBLOCK);
    // poll skips a negative descriptor and leaves its revents at 0, so with nothing left to feed
    // the input takes no part.
    pollfd items[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {fed_ < pending_.size() ? in_ : -1, POLLOUT, 0}};
    if (poll(items, 3, milliseconds) <= 0)
        return;
    // An error event also lands here once the program has gone. The write then fails, and the rest
    // of the input is counted as fed so that Finish can go on to close the pipe.
    if (items[2].revents != 0) {
        ssize_t written = write(in_, pending_.data() + fed_, pending_.size() - fed_);
        if (written < 0)
            fed_ = pending_.size();
        else
            fed_ += static_cast<size_t>(written);
    }
    Drain(out_, out_text_);
    Drain(err_, err_text_);
}

Outcome Program::Finish(Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    bool ended = status_ != -1; // StillRunningAfter saw the end
    while (!ended && Clock::now() < until) {
        // The program sees end of input as soon as the pending text is through, so a case must
        // have done its own writing before it calls Finish.
        if (fed_ == pending_.size())
            CloseInput();
        // The child is checked before the pipes are read. Whatever it wrote before ending is then
        // already in the pipes and is picked up by the reads that follow.
        ended = Exited(pid_, Seconds(0), status_, &peak_kib_);
        Pump(ended ? 0 : 20);
    }
    Drain(out_, out_text_);
    Drain(err_, err_text_);
    // Reached when the deadline passed first. Reap takes one more look before it kills, so a
    // program that ended in the last moments still gives its own status.
    if (!ended)
        status_ = Reap(pid_, until, &peak_kib_);
    return Outcome{out_text_, err_text_, status_, peak_kib_};
}

bool Program::StillRunningAfter(Seconds time)
{
    // If the program has ended, its status is kept in status_, since the child is reaped by then
    // and Finish could not ask for it again.
    return !Exited(pid_, time, status_);
}

bool Program::WaitUntilReadingInput(Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    while (Clock::now() < until) {
        Pump(5);
        // wchan names the kernel function the process sleeps in, and the search accepts longer
        // names that contain pipe_read. Input still pending would wake the program again, so all
        // of it must have been fed first. Pump also empties the output pipes, so the program can't
        // hang on a full one instead.
        if (fed_ == pending_.size() && ProcessField("wchan").find("pipe_read") != std::string::npos)
            return true;
    }
    return false;
}

std::string Program::ProcessField(const std::string& name)
{
    // wchan is a single line without a label, while status has lines of the form "Name:" and a
    // value. The colon in the comparison keeps a name from matching a longer one, and the value is
    // returned with the blanks that follow the colon. A field or process that isn't there gives
    // empty text.
    bool whole = name == "wchan";
    std::ifstream file("/proc/" + std::to_string(pid_) + (whole ? "/wchan" : "/status"));
    std::string line;
    while (std::getline(file, line))
        if (whole || line.compare(0, name.size() + 1, name + ":") == 0)
            return whole ? line : line.substr(name.size() + 1);
    return "";
}

void Program::Signal(int signal)
{
    kill(pid_, signal);
}

Outcome RunProgram(const Args& args, const std::string& input, Seconds deadline)
{
    Program program(args);
    program.Feed(input);
    return program.Finish(deadline);
}

TerminalProgram::TerminalProgram(const Args& args)
{
    // The child gets the terminal as all three standard streams, so master_ serves both for typing
    // and for reading the screen. With the default settings asked for here the terminal echoes
    // what is typed, so input can show up in screen_ too.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0)
        throw std::runtime_error("forkpty");
    if (pid_ == 0)
        Exec(args);
}

TerminalProgram::~TerminalProgram()
{
    if (status_ == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
}

void TerminalProgram::Write(const std::string& text)
{
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("write to the terminal");
}

// False means either that the time ran out or that nothing more can come; the callers treat both
// as the end of reading.
bool TerminalProgram::ReadSome(Clock::time_point until)
{
    pollfd item = {master_, POLLIN, 0};
    if (poll(&item, 1, MillisecondsUntil(until)) <= 0)
        return false;
    char block[4096];
    ssize_t got = read(master_, block, sizeof block);
    if (got <= 0)
        return false; // the terminal's other side is closed
    screen_.append(block, static_cast<size_t>(got));
    return true;
}

bool TerminalProgram::WaitFor(const std::string& piece, Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    // Searches the whole screen since the start. A piece that was shown earlier is found at once,
    // so to wait for a second showing a case needs text that sets it apart.
    while (screen_.find(piece) == std::string::npos)
        if (!ReadSome(until))
            return false;
    return true;
}

int TerminalProgram::Finish(Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    // Reads until the terminal closes before reaping, because a program blocked on a full terminal
    // buffer could not end.
    while (ReadSome(until)) {
    }
    status_ = Reap(pid_, until);
    return status_;
}

bool TerminalProgram::StillRunningAfter(Seconds time)
{
    return !Exited(pid_, time, status_);
}

namespace {

// The address text with the port as a socket address, IPv6 where it has a colon.
socklen_t SocketAddress(const char* address, int port, unsigned scope, sockaddr_storage& into)
{
    // sockaddr_storage is large enough and suitably aligned for either family. The returned length
    // is that of the record filled in, which bind needs.
    into = {};
    if (std::strchr(address, ':') != nullptr) {
        sockaddr_in6& six = reinterpret_cast<sockaddr_in6&>(into);
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<uint16_t>(port));
        six.sin6_scope_id = scope;
        inet_pton(AF_INET6, address, &six.sin6_addr);
        return sizeof six;
    }
    sockaddr_in& four = reinterpret_cast<sockaddr_in&>(into);
    four.sin_family = AF_INET;
    four.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &four.sin_addr);
    return sizeof four;
}

} // namespace

Peer::Peer(const char* address, int port, unsigned scope)
{
    sockaddr_storage local;
    socklen_t length = SocketAddress(address, port, scope, local);
    fd_ = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Without this a peer on "::" could also take IPv4 datagrams, and a case about IPv6 could pass
    // for the wrong reason.
    if (local.ss_family == AF_INET6)
        setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), length) < 0)
        throw std::runtime_error(std::string("peer socket on ") + address + ": " + std::strerror(errno));
    // With port 0 the system chooses a free port in bind, and this reads back which one it was.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port); // at the same place in both records
}

Peer::~Peer()
{
    close(fd_);
}

bool Peer::Receive(Datagram& datagram, Seconds deadline)
{
    pollfd item = {fd_, POLLIN, 0};
    int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count());
    if (poll(&item, 1, wait) <= 0)
        return false;
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so such a datagram is not cut
    // short. The block is shared by all peers, which works because its contents are copied out
    // before the function returns.
    static char block[65536];
    sockaddr_storage sender = {};
    socklen_t length = sizeof sender;
    ssize_t got = recvfrom(fd_, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0)
        return false;
    datagram.bytes.assign(block, static_cast<size_t>(got));
    datagram.sender = sender;
    char text[INET6_ADDRSTRLEN];
    if (sender.ss_family == AF_INET6) {
        const sockaddr_in6& six = reinterpret_cast<const sockaddr_in6&>(sender);
        datagram.from_port = ntohs(six.sin6_port);
        // An IPv6 sender doesn't fit the numeric field, so it is 0 there and the text in from
        // tells the address. For IPv4 the number is in host byte order.
        datagram.from_address = 0;
        datagram.from = inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text);
    } else {
        const sockaddr_in& four = reinterpret_cast<const sockaddr_in&>(sender);
        datagram.from_port = ntohs(four.sin_port);
        datagram.from_address = ntohl(four.sin_addr.s_addr);
        datagram.from = inet_ntop(AF_INET, &four.sin_addr, text, sizeof text);
    }
    return true;
}

void Peer::SendTo(int port, const std::string& bytes)
{
    Datagram to;
    // Fills in only the sender, the one part that Answer reads. The target is IPv4 loopback, so
    // the peer must be bound to an IPv4 address.
    SocketAddress("127.0.0.1", port, 0, to.sender);
    Answer(to, bytes);
}

void Peer::Answer(const Datagram& datagram, const std::string& bytes)
{
    // The length has to match the family, since the storage record is bigger than either address.
    socklen_t length = datagram.sender.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&datagram.sender), length) !=
        static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error(std::string("peer send: ") + std::strerror(errno));
}

void Peer::Join(const char* group, const char* interface_address)
{
    ip_mreq request = {};
    // The interface is picked by its own IPv4 address, not by name or index.
    inet_pton(AF_INET, group, &request.imr_multiaddr);
    inet_pton(AF_INET, interface_address, &request.imr_interface);
    if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) < 0)
        throw std::runtime_error(std::string("joining ") + group + ": " + std::strerror(errno));
}

Responder::Responder()
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) < 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        execl(RESPONDER, RESPONDER, "0", "127.0.0.1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    pollfd item = {out[0], POLLIN, 0};
    // Reads the first line, which carries the port, a byte at a time and waits at most 10 seconds
    // for each byte. A responder that could not be started closes the pipe and leaves the line
    // empty; atoi then gives 0 and the constructor throws.
    while (poll(&item, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        throw std::runtime_error("the echo responder told no port");
}

Responder::~Responder()
{
    Kill();
}

void Responder::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Keeps the destructor from signalling again after an explicit Kill; by then the old pid could
    // belong to another process.
    pid_ = -1;
}

Outcome RunAnswered(const Args& args, const std::string& input, Peer& peer, const std::string& reply)
{
    Program program(args);
    program.Write(input);
    Datagram datagram;
    // Answers one datagram. If none comes, the run still goes on to Finish, so the case can
    // compare the output and status it got.
    if (peer.Receive(datagram))
        peer.Answer(datagram, reply);
    return program.Finish();
}

namespace {

std::uint16_t Checksum(const unsigned char* bytes, size_t size)
{
    // The Internet checksum: adds 16-bit big-endian words, folds the carries back in and inverts.
    // The bytes 03 03 00 00 add up to 0x0303 and give 0xFCFC. The checksum field itself must be
    // zero when this is called.
    std::uint32_t sum = 0;
    for (size_t at = 0; at + 1 < size; at += 2)
        sum += static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
    if (size % 2 != 0)
        sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    // Adds what overflowed 16 bits back in at the bottom: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF.
    while (sum >> 16 != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

} // namespace

bool SendPortUnreachable(int from_port, int to_port, int count)
{
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    // ICMP header, then the IPv4 and UDP headers of the datagram it reports on.
    unsigned char report[8 + 20 + 8] = {3, 3}; // destination unreachable, port unreachable
    unsigned char* ip = report + 8;
    unsigned char* udp = ip + 20;
    const unsigned char header[20] = {0x45, 0, 0,   20 + 8 + 28, 0, 0, 0x40, 0, 64, IPPROTO_UDP,
                                      0,    0, 127, 0,           0, 1, 127,  0, 0,  1};
    std::memcpy(ip, header, sizeof header);
    std::uint16_t ip_sum = Checksum(ip, 20);
    ip[10] = static_cast<unsigned char>(ip_sum >> 8);
    ip[11] = static_cast<unsigned char>(ip_sum);
    const unsigned char ports[8] = {static_cast<unsigned char>(from_port >> 8),
                                    static_cast<unsigned char>(from_port),
                                    static_cast<unsigned char>(to_port >> 8),
                                    static_cast<unsigned char>(to_port),
                                    0,
                                    8 + 28,
                                    0,
                                    0};
    std::memcpy(udp, ports, sizeof ports);
    std::uint16_t sum = Checksum(report, sizeof report);
    report[2] = static_cast<unsigned char>(sum >> 8);
    report[3] = static_cast<unsigned char>(sum);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int index = 0; index < count; ++index)
        sendto(fd, report, sizeof report, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    return true;
}

int RunInOwnNamespace(const char* name, const std::string& hosts, const std::function<void()>& body,
                      const std::string& resolver)
{
    // Works in a child so that the new namespaces and mounts end with it and this process keeps
    // its own. The result is 0 or 1 for the body, NoNamespace if the setting up failed, and -1 if
    // the child died of a signal.
    int pid = fork();
    if (pid == 0) {
        if (unshare((OnWindows() ? 0 : CLONE_NEWNET) | CLONE_NEWUTS) < 0)
            _exit(NoNamespace);
        ifreq loopback = {};
        std::strcpy(loopback.ifr_name, "lo");
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool ready = TakeNamesFrom(hosts, resolver) && sethostname(name, std::strlen(name)) == 0 &&
                     ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
        // A new network namespace starts with its loopback interface down, and nothing could reach
        // 127.0.0.1. The flags were read first so that the others are kept when IFF_UP is added.
        loopback.ifr_flags |= IFF_UP;
        if (!ready || ioctl(fd, SIOCSIFFLAGS, &loopback) < 0)
            _exit(NoNamespace);
        close(fd);
        body();
        // Failures in the body are recorded in the child's copy of the test state, so the exit
        // status is what carries them back to the parent.
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void InNamespace(const std::string& netns, const std::function<void()>& body)
{
    // A handle on the present namespace is taken before leaving it, as it is the way back. Sockets
    // opened in the body stay in the namespace they were made in, even after the return.
    int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (home < 0 || ns < 0 || setns(ns, CLONE_NEWNET) < 0)
        throw std::runtime_error("entering the namespace " + netns);
    close(ns);
    try {
        body();
    } catch (...) {
        // The way back is taken on an exception too; otherwise later cases in this process would
        // run in the wrong network.
        setns(home, CLONE_NEWNET);
        close(home);
        throw;
    }
    setns(home, CLONE_NEWNET);
    close(home);
}

namespace {

// Wine's server beside its launcher: wine and wineserver, wine64 and
// wineserver64, a launcher named without a folder found on PATH first, as
// the shell finds it: the server is started without a shell, and a name
// without a folder (CI's 32-bit choice is plain "wine") would start nothing.
std::string WineServer()
{
    std::string launcher = CommandLine({}).front();
    if (launcher.find('/') == std::string::npos) {
        std::string path = Setting("PATH");
        for (size_t at = 0; at <= path.size();) {
            size_t end = std::min(path.find(':', at), path.size());
            std::string candidate = path.substr(at, end - at) + "/" + launcher;
            if (end > at && access(candidate.c_str(), X_OK) == 0) {
                launcher = candidate;
                break;
            }
            at = end + 1;
        }
    }
    size_t name = launcher.rfind('/') + 1;
    return launcher.substr(0, name) + "wineserver" + launcher.substr(name + 4);
}

// Runs Wine's server with the option, in the network namespace if one is
// named, and returns how it ended (127: it could not be started, 126: the
// namespace could not be entered).
int RunWineServer(const std::string& server, const char* option, const std::string& netns = "")
{
    int pid = fork();
    if (pid == 0) {
        if (!netns.empty()) {
            int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) < 0)
                _exit(126);
        }
        execl(server.c_str(), server.c_str(), option, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return DecodeStatus(status);
}

// Ends the server of the prefix in use, if one runs, and waits until it is
// gone: -k alone stops waiting after ten seconds, when it kills the server
// outright, and a server that still holds the prefix keeps the next one from
// starting.
void EndWineServer(const std::string& server)
{
    RunWineServer(server, "-k");
    RunWineServer(server, "-w");
}

} // namespace

// Under Wine the routed prefix gets a server of its own in the client
// namespace, which must be this fixture's and no other: a server that holds
// the prefix (still ending, or left by a run that was stopped) makes the new
// one end at once with status 2, and the programs would then be served by
// that one, in a namespace already gone; with no server at all, each program
// would start its own, which ends as soon as the program does, and a program
// started while a server ends can end at once and write nothing.
RoutedNetwork::RoutedNetwork(const char* script, const char* kind)
    : script_(script), tag_(kind + std::to_string(getpid()))
{
    up_ = std::system(("sh " + script_ + " up " + tag_ + " 2>/dev/null").c_str()) == 0;
    if (!up_ || !OnWindows())
        return;
    prefix_ = Setting("WINEPREFIX");
    std::string routed = prefix_ + "-routed";
    setenv("WINEPREFIX", routed.c_str(), 1);
    std::string server = WineServer();
    EndWineServer(server);
    // The server puts itself in the background once it is ready.
    int status = RunWineServer(server, "-p", Client());
    if (status != 0)
        ADD_FAILURE() << "Wine's server " << server << " for " << routed
                      << " did not start in the client namespace: it ended with status " << status;
}

RoutedNetwork::~RoutedNetwork()
{
    if (up_ && OnWindows()) {
        EndWineServer(WineServer());
        setenv("WINEPREFIX", prefix_.c_str(), 1);
    }
    std::system(("sh " + script_ + " down " + tag_).c_str());
}

bool HaveIpv6()
{
    try {
        Peer peer("::1");
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

int ClosedPort()
{
    Peer peer;
    // The number is free but not reserved, so it should be used soon after the call.
    return peer.Port(); // free again once the peer is gone
}

Args To(const Peer& peer)
{
    return {"-i", "127.0.0.1", "-p", std::to_string(peer.Port())};
}

std::string HostNotFound()
{
    return std::string(StartBanner) + "Korrapin: Invalid IP Addr or host name not found, error 11001\n\n" + StopBanner;
}

std::string SetUpText(const std::string& address, const std::string& port)
{
    // The N matches what WithoutHandle puts in place of the socket number, so output has to pass
    // through that before it is compared with this text.
    return std::string(StartBanner) + "Korrapin: Socket # N opened ... \n" +
           "Execute SETSOCKOPT to allow broadcasting\n" + "Execute SETSOCKOPT to disallow packet routing\n" +
           "Korrapin: Attempting to connect to " + address + " - Port " + port + "...\n" +
           "\nUsing Connectionless UDP socket version...\n";
}

bool WaitUntil(const std::function<bool()>& ready, Seconds deadline)
{
    for (auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline); Clock::now() < until;) {
        if (ready())
            return true;
        poll(nullptr, 0, 10);
    }
    // One last look after the deadline counts a condition that came true during the final pause,
    // and lets a deadline of zero still test once.
    return ready();
}

std::string FileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that can't be opened gives empty text.
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

std::string WithoutHandle(const std::string& out)
{
    const std::string mark = "Socket # ";
    size_t at = out.find(mark);
    if (at == std::string::npos)
        return out;
    at += mark.size();
    size_t end = at;
    // "Socket # 12 opened" becomes "Socket # N opened". The number differs from run to run, and
    // only the first mention is replaced.
    while (end < out.size() && out[end] >= '0' && out[end] <= '9')
        ++end;
    std::string copy = out;
    copy.replace(at, end - at, "N");
    return copy;
}

std::string Text(int number)
{
    return std::to_string(number);
}

std::string Pass(int server_port, bool first, int local_port, const std::string& server)
{
    bool six = server.find(':') != std::string::npos;
    std::string family = six ? "family=23" : "family=2";
    std::string text = std::string(first ? FirstPrompt : NextPrompt) + "\n" +
                       "Before send: Server socket info: " + family + " port=" + Text(server_port) + " addr=" + server +
                       "\n";
    if (!first)
        text += "Before send: My socket info: " + family + " port=" + Text(local_port) + " addr=\n";
    return text + "After send : My socket info: " + family + " port=" + Text(local_port) +
           (six ? " addr=::\n" : " addr=0.0.0.0\n") + "\nKorrapin: Sent 28 bytes to " + server + " - Port " +
           Text(server_port) + "...\n" + "Korrapin: Message Sent: " + TestMessage + "\n\n";
}

std::string Reply(int count, int from_port, const std::string& shown, const std::string& from)
{
    return "Korrapin: Received " + Text(count) + " bytes from " + from + " - Port " + Text(from_port) + "...\n" +
           "Korrapin: Message Received: " + shown + "\n\n";
}

std::string Stop(bool first_prompt)
{
    return std::string(first_prompt ? FirstPrompt : NextPrompt) + "\n" + StopBanner;
}

// The dump of the bytes as `hexdump -C -v` makes it, with a four-digit
// offset and without its closing offset line, and one more line end.
std::string HexdumpOf(const std::string& bytes)
{
    if (bytes.empty())
        return "";
    // hexdump reads a file, so the bytes are written out first, under a name that carries the
    // process id.
    std::string file = testing::TempDir() + "korrapin-dumped-" + std::to_string(getpid());
    std::ofstream(file, std::ios::binary) << bytes;
    std::FILE* pipe = popen(("hexdump -C -v " + file).c_str(), "r");
    std::string dump;
    char line[200];
    // An offset has eight digits, and skipping four characters leaves the last four. The closing
    // line is eight digits and a line end, 9 characters, so the test for more than 10 leaves it
    // out.
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr)
        if (std::string(line).size() > 10) // a line of bytes, not the closing offset
            dump += std::string(line + 4);
    if (pipe != nullptr)
        pclose(pipe);
    return dump + "\n";
}

Lines CheckJson(const Outcome& outcome, const std::string& transcript, const std::string& volatile_keys)
{
    // The counter gives each call in this process its own set of files, and the process id keeps
    // them apart from those of other processes.
    static int made = 0;
    std::string base = testing::TempDir() + "korrapin-json-" + Text(getpid()) + "-" + Text(++made);
    std::ofstream(base + ".jsonl", std::ios::binary) << outcome.out;
    std::string command = std::string("/usr/bin/python3 ") + JSON_CHECK + " " + JSON_SCHEMA + " " + base + ".jsonl";
    if (!transcript.empty()) {
        std::ofstream(base + ".txt", std::ios::binary) << transcript;
        command += " --text " + base + ".txt";
        // The volatile keys are passed on only together with a transcript.
        if (!volatile_keys.empty())
            command += " --volatile " + volatile_keys;
    }
    Lines lines{outcome, "", ""};
    std::FILE* pipe = popen((command + " 2>" + base + ".fault").c_str(), "r");
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        lines.digest.append(block, got);
    int status = pclose(pipe);
    // A check that passes leaves fault empty. Otherwise it holds the checker's own messages
    // followed by the output that was checked, ready to show in a failed assertion.
    if (status != 0)
        lines.fault = FileText(base + ".fault") + outcome.out;
    return lines;
}

Daemon::Daemon(const std::string& netns, const std::vector<std::string>& command, const std::string& log)
{
    std::ofstream{log}; // empty from the start, so that no earlier run's lines are read
    pid_ = fork();
    if (pid_ == 0) {
        int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (ns < 0 || setns(ns, CLONE_NEWNET) < 0 || out < 0)
            _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
}

void Daemon::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

LinkCapture::LinkCapture(const std::string& netns, const std::string& file, const std::string& link)
    : log_(file + ".log"), tcpdump_(netns, {"tcpdump", "-i", link, "-n", "-U", "--immediate-mode", "-w", file}, log_)
{}

bool LinkCapture::Listening(Seconds deadline)
{
    return WaitUntil([&] { return FileText(log_).find("listening on") != std::string::npos; }, deadline);
}

NamespaceResponder::NamespaceResponder(const std::string& netns, const char* address, int port,
                                       std::function<std::string(const std::string& request)> answer)
    : answer_(std::move(answer))
{
    InNamespace(netns, [&] { peer_ = std::make_unique<Peer>(address, port); });
    thread_ = std::thread([this] {
        Datagram datagram;
        while (!stop_) {
            if (!peer_->Receive(datagram, Seconds(0.02)))
                continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                from_ports_.push_back(datagram.from_port);
            }
            std::string reply = answer_(datagram.bytes);
            if (!reply.empty())
                peer_->Answer(datagram, reply);
        }
    });
}

NamespaceResponder::~NamespaceResponder()
{
    stop_ = true;
    thread_.join();
}

std::vector<int> NamespaceResponder::FromPorts()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return from_ports_;
}

bool BoundInNamespace(const std::string& netns, int port)
{
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    bool found = false;
    InNamespace(netns, [&] {
        std::string table = FileText("/proc/thread-self/net/udp") + FileText("/proc/thread-self/net/udp6");
        for (size_t at = table.find(wanted); at != std::string::npos && !found; at = table.find(wanted, at + 1))
            found = table.compare(at + 6, 13, "00000000:0000") == 0 ||
                    table.compare(at + 6, 37, std::string(32, '0') + ":0000") == 0;
    });
    return found;
}

std::vector<CapturedDatagram> CapturedDatagrams(const std::string& capture, const unsigned char server[4])
{
    std::vector<CapturedDatagram> payloads;
    std::string file = FileText(capture);
    auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    for (size_t at = 24; at + 16 <= file.size();) {
        unsigned length;
        std::memcpy(&length, file.data() + at + 8, 4);
        size_t packet = at + 16;
        at = packet + length;
        if (at > file.size() || length < 42 || byte(packet + 12) != 0x08 || byte(packet + 13) != 0)
            continue;
        size_t ip = packet + 14, udp = ip + (byte(ip) & 0xF) * 4u;
        if (byte(ip + 9) != 17 || udp + 8 > at)
            continue;
        size_t size = (byte(udp + 4) << 8 | byte(udp + 5)) - 8u;
        payloads.push_back({std::memcmp(file.data() + ip + 12, server, 4) == 0, byte(udp) << 8 | byte(udp + 1),
                            byte(udp + 2) << 8 | byte(udp + 3), file.substr(udp + 8, size)});
    }
    return payloads;
}

std::string DissectedFields(const std::string& payload, int port, const std::vector<std::string>& fields,
                            const std::string& base, const std::string& options)
{
    std::string hex = "0000";
    char pair[4];
    for (unsigned char byte : payload) {
        std::snprintf(pair, sizeof pair, " %02x", byte);
        hex += pair;
    }
    std::ofstream(base + ".txt") << hex << "\n";
    std::string command = "text2pcap -q -u 40000," + std::to_string(port) + " " + base + ".txt " + base +
                          ".pcap && tshark -r " + base + ".pcap " + (options.empty() ? "" : options + " ") +
                          "-T fields";
    for (const std::string& field : fields)
        command += " -e " + field;
    command += " -e _ws.malformed 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(tshark could not be run: " + command + ")";
    std::string read;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        read += buffer;
    pclose(pipe);
    return read;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string CaseFolder(const std::string& suite, const std::string& name, bool own_folder)
{
    std::string place = testing::TempDir() + "korrapin-" + suite + "-" + name + "-" + Text(getpid());
    if (!own_folder)
        return place + "-";
    mkdir(place.c_str(), 0755);
    return place + "/";
}

void ExpectDumpsOfTheCapture(const std::string& out, const std::string& capture, const unsigned char server[4],
                             const std::string& address, int port)
{
    const CapturedDatagram* request = nullptr;
    const CapturedDatagram* reply = nullptr;
    std::vector<CapturedDatagram> payloads = CapturedDatagrams(capture, server);
    for (const CapturedDatagram& payload : payloads)
        if (!payload.from_server && (port == 0 || payload.to_port == port) && request == nullptr)
            request = &payload;
        else if (payload.from_server && request != nullptr && reply == nullptr)
            reply = &payload;
    ASSERT_NE(request, nullptr) << "the capture saw no request\n" << out;
    ASSERT_NE(reply, nullptr) << "the capture saw no reply\n" << out;
    EXPECT_NE(out.find(Eol("\n\n" + HexdumpOf(request->bytes) + "Korrapin: ")), std::string::npos)
        << out << HexdumpOf(request->bytes);
    EXPECT_NE(out.find(Eol("Korrapin: Received " + std::to_string(reply->bytes.size()) + " bytes from " + address +
                           " - Port " + std::to_string(reply->from_port) + "...\n")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(Eol("\n\n" + HexdumpOf(reply->bytes))), std::string::npos) << out << HexdumpOf(reply->bytes);
}
