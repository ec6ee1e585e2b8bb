// Runs the built program as a user would: a command line, standard input,
// its output and exit status, and UDP peers on loopback.
#pragma once

#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <string>
#include <vector>

using Args = std::vector<std::string>;
using Seconds = std::chrono::duration<double>;

// True when the program under test is the Windows build (its path ends in .exe).
bool OnWindows();

// True when the program under test runs under a CPU emulator (qemu).
bool UnderEmulator();

// The text with each "\n" as CR LF, as a terminal shows it.
std::string WithCrlf(const std::string& text);

// Whether the program runs slowed down: under an emulator or Wine, or as
// the sanitizers' build, whose suite runs five cases at once. The cases
// that time a responder's delays allow it more slack.
bool SlowedDown();

// A listener's lines with the interface that each arrival names, "(lo), "
// after its address, as "(?), " under an emulator: qemu-user on a
// big-endian CPU hands the program the interface's number of IP_PKTINFO
// unconverted, so there it shows as a wrong number. Elsewhere the text.
std::string Arrivals(const std::string& text);

// The text with each "\n" as the platform writes it: CR LF on Windows.
std::string Eol(const std::string& text);

// Skips a case that the Windows build cannot run, saying why.
#define LINUX_ONLY(reason) \
    if (OnWindows()) \
    GTEST_SKIP() << reason

// Skips a case that needs the program to be a process of this machine's own
// CPU (to trace its system calls, read its /proc entries or preload a library
// into it), saying why.
#define NATIVE_ONLY(reason) \
    if (OnWindows() || UnderEmulator()) \
    GTEST_SKIP() << reason

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or -1 if the run did not end in time
    long peak_kib = 0; // peak resident memory of the process
};

// How a program's standard streams are set up, beyond a pipe on each.
struct Launch {
    std::string out_file;     // standard output goes to this file
    int closed = -1;          // this standard descriptor is closed at the start
    bool reader_gone = false; // standard output is a pipe that no one reads any more
    std::string netns;        // the program runs in this network namespace (a path)
    int ignored = 0;          // the program starts with this signal ignored
    std::string hosts;        // names come from this hosts file alone (in a mount namespace of the program's own)
    int closed_too = -1;      // this standard descriptor is closed at the start as well
    int descriptors = 0;      // the program may hold at most this many descriptors, if not 0
    Args environment;         // NAME=VALUE put into the program's environment
};

// A running program with pipes on its three standard streams.
class Program {
  public:
    explicit Program(const Args& args, const Launch& launch = {});
    ~Program();
    void Write(const std::string& text);
    // Input given to Finish to write while it reads the output, for inputs
    // larger than a pipe holds.
    void Feed(const std::string& text) { pending_ += text; }
    void CloseInput();
    // What the program has written to a stream so far, without waiting.
    std::string OutSoFar();
    std::string ErrSoFar();
    // Reads both streams to their end and waits for the exit, or kills the
    // program at the deadline (status -1).
    Outcome Finish(Seconds deadline = Seconds(10));
    // Whether the program is still running after the time has passed.
    bool StillRunningAfter(Seconds time);
    // Writes the fed input and reads the output until the program is blocked
    // reading its (piped) standard input, with nothing left to write. Linux only.
    bool WaitUntilReadingInput(Seconds deadline = Seconds(10));
    // A field of the running program's /proc status ("VmHWM", "RssAnon"), or "wchan".
    std::string ProcessField(const std::string& name);
    void Signal(int signal);

  private:
    void Pump(int milliseconds);
    void Drain(int fd, std::string& into);
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_text_, err_text_;
    std::string pending_;
    size_t fed_ = 0;
    int status_ = -1;
    long peak_kib_ = 0;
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
    unsigned from_address = 0; // host byte order, for an IPv4 sender
    std::string from;          // the sender's address as text
    sockaddr_storage sender = {};
};

// A UDP socket on loopback (or the wildcard address, or any address of the
// namespace it is made in), IPv4 or IPv6, on a port of its own.
class Peer {
  public:
    explicit Peer(const char* address = "127.0.0.1", int port = 0, unsigned scope = 0);
    ~Peer();
    int Port() const { return port_; }
    // Waits for one datagram until the deadline; false if none came.
    bool Receive(Datagram& datagram, Seconds deadline = Seconds(10));
    // Sends to the port on 127.0.0.1.
    void SendTo(int port, const std::string& bytes);
    // Sends to the datagram's sender.
    void Answer(const Datagram& datagram, const std::string& bytes);
    // Joins the IPv4 multicast group on the interface that has the address.
    void Join(const char* group, const char* interface_address);

  private:
    int fd_ = -1;
    int port_ = 0;
};

// The project's echo responder, on a free loopback port, until destroyed or killed.
class Responder {
  public:
    Responder();
    ~Responder();
    int Port() const { return port_; }
    void Kill();

  private:
    int pid_ = -1;
    int port_ = 0;
};

// Runs the program with the input, and answers its first datagram from the
// peer with the reply; returns how the run ended.
Outcome RunAnswered(const Args& args, const std::string& input, Peer& peer, const std::string& reply);

// Sends count ICMP port-unreachable reports to loopback, each about a
// datagram from from_port to to_port on 127.0.0.1, as if the kernel had made
// them. False if this process may not open a raw socket.
bool SendPortUnreachable(int from_port, int to_port, int count);

// Runs the body in a child process with a network, mount and host-name
// namespace of its own: only loopback, up; the host name set to name; the
// hosts file bind-mounted over /etc/hosts; and either a resolver
// configuration of the given text over /etc/resolv.conf or, when it is
// empty, a name-service switch that takes names from the hosts file alone.
// For the Windows program the network is the machine's own, where Wine's
// server makes the sockets. Returns the child's status: 0 when the body's
// expectations held, NoNamespace when the namespace could not be made.
const int NoNamespace = 77;
int RunInOwnNamespace(const char* name, const std::string& hosts, const std::function<void()>& body,
                      const std::string& resolver = "");

// Runs the body with this thread in the network namespace (a path), then
// goes back; sockets made in the body stay in that namespace.
void InNamespace(const std::string& netns, const std::function<void()>& body);

// A network of namespaces of the test's own, made by a script: by default
// tests/routed-network, three namespaces (a client, a router and a server);
// tests/link-network, one link with a client and three responders. Under
// Wine a server of Wine's own, with a prefix of its own, runs in the client
// namespace while the network is up, since Wine's server makes the sockets.
class RoutedNetwork {
  public:
    explicit RoutedNetwork(const char* script = ROUTED_NETWORK, const char* kind = "");
    ~RoutedNetwork();
    bool Up() const { return up_; }
    // The namespace of the role ("client", "router", "server", "one", ...), by its name and as a path.
    std::string Name(const std::string& role) const { return "korrapin-" + role + "-" + tag_; }
    std::string Namespace(const std::string& role) const { return "/run/netns/" + Name(role); }
    std::string Client() const { return Namespace("client"); }
    std::string Router() const { return Namespace("router"); }
    std::string Server() const { return Namespace("server"); }

  private:
    std::string script_;
    std::string tag_;
    std::string prefix_; // the Wine prefix that was in use before
    bool up_ = false;
};

// A loopback port where nothing listens.
int ClosedPort();

// Whether this machine has IPv6: a socket can be bound to ::1.
bool HaveIpv6();

// The destination arguments for a peer on 127.0.0.1.
Args To(const Peer& peer);

// The whole standard output of a run that ends with the lookup failure.
std::string HostNotFound();

// The set-up lines the program prints for a destination, up to the first prompt.
std::string SetUpText(const std::string& address, const std::string& port);

// Expected texts of the dialogue. Pass: one pass up to the receive, for a
// send that succeeded (the first pass has no local address before the send,
// so that report goes to standard error). Reply: the report of a reply.
// Stop: the last prompt answered with anything but Y, and the stop banner.
std::string Text(int number);
std::string Pass(int server_port, bool first, int local_port, const std::string& server = "127.0.0.1");
std::string Reply(int count, int from_port, const std::string& shown, const std::string& from = "127.0.0.1");
std::string Stop(bool first_prompt);

extern const std::string TestMessage;
extern const std::string UsageError;        // both lines, on standard error
extern const std::string LocalQueryFailure; // the Linux layer's report of the query before the first send
extern const char* const StartBanner;
extern const char* const StopBanner;
extern const char* const FirstPrompt;
extern const char* const NextPrompt;

// The dump of the bytes that --hex shows, made by `hexdump -C -v` (with the
// offset cut to four digits, its closing offset line left out and one more
// line end); "" for no bytes.
std::string HexdumpOf(const std::string& bytes);

// A run's JSON lines as json_check.py found them: its digest, one line an
// event, or its complaint.
struct Lines {
    Outcome outcome;
    std::string digest;
    std::string fault; // json_check.py's complaint, or ""
};

// Checks the JSON lines of the run against the schema and the rules of the
// lines; with a transcript, the service items against it too (but the
// volatile keys, parted by commas). Returns the digest.
Lines CheckJson(const Outcome& outcome, const std::string& transcript = "", const std::string& volatile_keys = "");

// Whether the condition came true before the deadline, looked at every 10 ms.
bool WaitUntil(const std::function<bool()>& ready, Seconds deadline);

// The whole contents of a file, or "" if there is none.
std::string FileText(const std::string& path);

// The output with the socket number of "Socket # N opened" replaced by N.
std::string WithoutHandle(const std::string& out);

// A peer on a thread of its own that answers the n-th datagram (from 1) as
// the policy says: the replies, each after its delay from the receipt.
struct Answer {
    Seconds delay;
    std::string bytes; // "" for the datagram itself
};
using Policy = std::function<std::vector<Answer>(int n, const std::string& datagram)>;

class Responding {
  public:
    explicit Responding(Policy policy) : policy_(std::move(policy))
    {
        thread_ = std::thread([this] {
            Datagram datagram;
            while (!stop_) {
                if (!peer_.Receive(datagram, Seconds(0.02)))
                    continue;
                auto heard = std::chrono::steady_clock::now();
                std::vector<Answer> answers = policy_(++heard_, datagram.bytes);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    receipts_.push_back(heard);
                    received_.push_back(datagram.bytes);
                }
                for (size_t index = 0; index < answers.size(); ++index) {
                    const Answer& answer = answers[index];
                    std::this_thread::sleep_until(
                        heard + std::chrono::duration_cast<std::chrono::steady_clock::duration>(answer.delay));
                    if (index == 0) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        holds_.push_back(std::chrono::steady_clock::now() - heard);
                    }
                    peer_.Answer(datagram, answer.bytes.empty() ? datagram.bytes : answer.bytes);
                }
            }
        });
    }
    ~Responding()
    {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return peer_.Port(); }
    std::vector<std::chrono::steady_clock::time_point> Receipts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return receipts_;
    }
    // For each datagram answered, how long it was held before its first
    // answer went, as this side's clock saw it: a busy machine sleeps longer
    // than the delay asked.
    std::vector<Seconds> Holds()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return holds_;
    }
    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

  private:
    Policy policy_;
    Peer peer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> heard_{0};
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> receipts_;
    std::vector<std::string> received_;
    std::vector<Seconds> holds_;
    std::thread thread_;
};

// A program of the machine's, started in the network namespace (a path)
// with its output into the log, until stopped: SIGTERM to its pid, then
// waited for.
class Daemon {
  public:
    Daemon(const std::string& netns, const std::vector<std::string>& command, const std::string& log);
    ~Daemon() { Stop(); }
    void Stop();

  private:
    int pid_ = -1;
};

// tcpdump on the link of the namespace (a path), from its start until
// stopped: the link's packets into the file, its own lines into the file's
// name with ".log" after it.
class LinkCapture {
  public:
    LinkCapture(const std::string& netns, const std::string& file, const std::string& link = "s0");
    // Whether tcpdump listens on the link before the deadline.
    bool Listening(Seconds deadline = Seconds(5));
    void Stop() { tcpdump_.Stop(); }

  private:
    std::string log_;
    Daemon tcpdump_;
};

// A responder of the case's own in a namespace (a path): a socket bound
// there on the address and port, answering each datagram on a thread of its
// own with what the answer makes of it ("" for silence) until destroyed.
class NamespaceResponder {
  public:
    NamespaceResponder(const std::string& netns, const char* address, int port,
                       std::function<std::string(const std::string& request)> answer);
    ~NamespaceResponder();
    // The source ports of the datagrams heard so far.
    std::vector<int> FromPorts();

  private:
    std::function<std::string(const std::string&)> answer_;
    std::unique_ptr<Peer> peer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> from_ports_;
    std::thread thread_;
};

// Whether a UDP socket of the namespace has the port as its own, on any
// address (IPv4 or IPv6), and no peer.
bool BoundInNamespace(const std::string& netns, int port);

// A UDP payload of an Ethernet capture of IPv4: whether the server (the
// address of those four bytes) sent it, its ports and its bytes.
struct CapturedDatagram {
    bool from_server;
    int from_port, to_port;
    std::string bytes;
};
std::vector<CapturedDatagram> CapturedDatagrams(const std::string& capture, const unsigned char server[4]);

// The fields that Debian's tshark finds in the UDP payload sent to the port
// (so its dissector for that port reads it), and whether it marks it
// malformed: each field's values, tab-separated, as `tshark -T fields`
// prints them, with _ws.malformed last. The options go to tshark as well
// ("-d udp.port==N,NAME" for a dissector that no port calls by default).
std::string DissectedFields(const std::string& payload, int port, const std::vector<std::string>& fields,
                            const std::string& base, const std::string& options = "");

// The words of the text, as blanks part them.
std::vector<std::string> Words(const std::string& text);

// A case's own place for its files under the test's temporary folder, named
// by the suite, the case and this process: a prefix for the files' names,
// or, where own_folder is true, a folder made for them (ending in "/").
std::string CaseFolder(const std::string& suite, const std::string& name, bool own_folder = false);

// The program's dumps hold the capture's first request (to the port, where
// it is not 0) and the server's first answer after it (the server at the
// address of those bytes, the text of it given): their hex dumps, and the
// answer's "Received" line.
void ExpectDumpsOfTheCapture(const std::string& out, const std::string& capture, const unsigned char server[4],
                             const std::string& address, int port = 0);
