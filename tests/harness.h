// Runs the built program as a user would: a command line, standard input,
// its output and exit status, and UDP peers on loopback.
#pragma once

#include <chrono>
#include <string>
#include <vector>

using Args = std::vector<std::string>;
using Seconds = std::chrono::duration<double>;

// True when the program under test is the Windows build (its path ends in .exe).
bool OnWindows();

// The text with each "\n" as the platform writes it: CR LF on Windows.
std::string Eol(const std::string& text);

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or -1 if the run did not end in time
};

// A running program with pipes on its three standard streams.
class Program {
public:
    explicit Program(const Args& args);
    ~Program();
    void Write(const std::string& text);
    void CloseInput();
    // What the program has written to a stream so far, without waiting.
    std::string OutSoFar();
    std::string ErrSoFar();
    // Reads both streams to their end and waits for the exit, or kills the
    // program at the deadline (status -1).
    Outcome Finish(Seconds deadline = Seconds(10));
    // Whether the program is still running after the time has passed.
    bool StillRunningAfter(Seconds time);

private:
    void Drain(int fd, std::string& into, bool wait_for_end, std::chrono::steady_clock::time_point until);
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_text_, err_text_;
    int status_ = -1;
};

// Runs the program with the input given at once and closed.
Outcome RunProgram(const Args& args, const std::string& input, Seconds deadline = Seconds(10));

// A program on a pseudo-terminal: standard input, output and error are the terminal.
class TerminalProgram {
public:
    explicit TerminalProgram(const Args& args);
    ~TerminalProgram();
    void Write(const std::string& text);
    // Reads until the screen text so far contains the piece, or the deadline.
    bool WaitFor(const std::string& piece, Seconds deadline = Seconds(10));
    // Reads to the end and returns the exit status (-1 if killed at the deadline).
    int Finish(Seconds deadline = Seconds(10));
    bool StillRunningAfter(Seconds time);
    const std::string& Screen() const { return screen_; }

private:
    bool ReadSome(std::chrono::steady_clock::time_point until);
    int pid_ = -1;
    int master_ = -1;
    std::string screen_;
    int status_ = -1;
};

struct Datagram {
    std::string bytes;
    int from_port = 0;
    unsigned from_address = 0; // host byte order
};

// A UDP socket on loopback (or the wildcard address), on a port of its own.
class Peer {
public:
    explicit Peer(const char* address = "127.0.0.1");
    ~Peer();
    int Port() const { return port_; }
    // Waits for one datagram until the deadline; false if none came.
    bool Receive(Datagram& datagram, Seconds deadline = Seconds(10));
    void SendTo(int port, const std::string& bytes);
    // Answers every datagram with the same bytes, until count datagrams.
    void Echo(int count);

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port where nothing listens.
int ClosedPort();

// The set-up lines the program prints for a destination, up to the first prompt.
std::string SetUpText(const std::string& address, const std::string& port);

extern const char* const StartBanner;
extern const char* const StopBanner;
extern const char* const FirstPrompt;
extern const char* const NextPrompt;

// The output with the socket number of "Socket # N opened" replaced by N.
std::string WithoutHandle(const std::string& out);
