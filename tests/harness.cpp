#include "harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

const char* const StartBanner = "\nSTARTING - Korrapin\n\n";
const char* const StopBanner = "\nSTOPPING - Korrapin\n\n";
const char* const FirstPrompt = "\nWould you like to send a test message ? (Y or N) ";
const char* const NextPrompt = "\nWould you like to send another test message ? (Y or N) ";

namespace {

const char* Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// KORRAPIN_PROGRAM holds the command that starts the program, words parted by
// blanks: the program's path, after a launcher such as wine if it needs one.
std::vector<std::string> CommandLine(const Args& args)
{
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

[[noreturn]] void Exec(const Args& args)
{
    std::vector<std::string> words = CommandLine(args);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    close_range(3, ~0U, 0); // the program starts with the three standard streams alone
    setenv("WINEDEBUG", "-all", 0);
    execvp(argv[0], argv.data());
    _exit(127);
}

int MillisecondsUntil(Clock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

int DecodeStatus(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Waits for the child until the deadline; kills it if it is still running.
int Reap(int pid, Clock::time_point until)
{
    int raw = 0;
    for (;;) {
        int done = waitpid(pid, &raw, WNOHANG);
        if (done == pid)
            return DecodeStatus(raw);
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -1;
        }
        poll(nullptr, 0, 5);
    }
}

bool Exited(int pid, Seconds time, int& status)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(time);
    int raw = 0;
    do {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = DecodeStatus(raw);
            return true;
        }
        poll(nullptr, 0, 5);
    } while (Clock::now() < until);
    return false;
}

} // namespace

bool OnWindows()
{
    std::string command = Setting("KORRAPIN_PROGRAM");
    return command.size() >= 4 && command.compare(command.size() - 4, 4, ".exe") == 0;
}

std::string Eol(const std::string& text)
{
    if (!OnWindows())
        return text;
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

Program::Program(const Args& args)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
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
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) && errno != EPIPE)
        throw std::runtime_error("write to the program's input");
}

void Program::CloseInput()
{
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

void Program::Drain(int fd, std::string& into, bool wait_for_end, Clock::time_point until)
{
    char block[65536];
    for (;;) {
        pollfd item = {fd, POLLIN, 0};
        int ready = poll(&item, 1, wait_for_end ? MillisecondsUntil(until) : 0);
        if (ready <= 0)
            return;
        ssize_t got = read(fd, block, sizeof block);
        if (got <= 0)
            return;
        into.append(block, static_cast<size_t>(got));
    }
}

std::string Program::OutSoFar()
{
    Drain(out_, out_text_, false, Clock::now());
    return out_text_;
}

std::string Program::ErrSoFar()
{
    Drain(err_, err_text_, false, Clock::now());
    return err_text_;
}

// Reads both pipes at once, so that neither fills while the other is read,
// until the program has ended: a launcher may leave helpers that keep the
// pipes open after the program itself is gone.
Outcome Program::Finish(Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    CloseInput();
    bool ended = false;
    while (!ended && Clock::now() < until) {
        ended = !StillRunningAfter(Seconds(0));
        pollfd items[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(items, 2, ended ? 0 : 20) <= 0)
            continue;
        Drain(out_, out_text_, false, until);
        Drain(err_, err_text_, false, until);
    }
    Drain(out_, out_text_, false, until);
    Drain(err_, err_text_, false, until);
    if (!ended)
        status_ = Reap(pid_, until);
    return Outcome{out_text_, err_text_, status_};
}

bool Program::StillRunningAfter(Seconds time)
{
    return !Exited(pid_, time, status_);
}

Outcome RunProgram(const Args& args, const std::string& input, Seconds deadline)
{
    Program program(args);
    program.Write(input);
    return program.Finish(deadline);
}

TerminalProgram::TerminalProgram(const Args& args)
{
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
    while (screen_.find(piece) == std::string::npos)
        if (!ReadSome(until))
            return false;
    return true;
}

int TerminalProgram::Finish(Seconds deadline)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline);
    while (ReadSome(until)) {
    }
    status_ = Reap(pid_, until);
    return status_;
}

bool TerminalProgram::StillRunningAfter(Seconds time)
{
    return !Exited(pid_, time, status_);
}

Peer::Peer(const char* address)
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        throw std::runtime_error("peer socket");
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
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
    static char block[65536];
    sockaddr_in sender = {};
    socklen_t length = sizeof sender;
    ssize_t got = recvfrom(fd_, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0)
        return false;
    datagram.bytes.assign(block, static_cast<size_t>(got));
    datagram.from_port = ntohs(sender.sin_port);
    datagram.from_address = ntohl(sender.sin_addr.s_addr);
    return true;
}

void Peer::SendTo(int port, const std::string& bytes)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error(std::string("peer send: ") + std::strerror(errno));
}

void Peer::Echo(int count)
{
    for (int index = 0; index < count; ++index) {
        Datagram datagram;
        if (!Receive(datagram))
            return;
        SendTo(datagram.from_port, datagram.bytes);
    }
}

int ClosedPort()
{
    Peer peer;
    return peer.Port(); // free again once the peer is gone
}

std::string SetUpText(const std::string& address, const std::string& port)
{
    return std::string(StartBanner) + "Korrapin: Socket # N opened ... \n" +
           "Execute SETSOCKOPT to allow broadcasting\n" + "Execute SETSOCKOPT to disallow packet routing\n" +
           "Korrapin: Attempting to connect to " + address + " - Port " + port + "...\n" +
           "\nUsing Connectionless UDP socket version...\n";
}

std::string WithoutHandle(const std::string& out)
{
    const std::string mark = "Socket # ";
    size_t at = out.find(mark);
    if (at == std::string::npos)
        return out;
    at += mark.size();
    size_t end = at;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9')
        ++end;
    std::string copy = out;
    copy.replace(at, end - at, "N");
    return copy;
}
