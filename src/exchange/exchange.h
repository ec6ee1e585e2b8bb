// The datagram exchange: the socket towards the destination and its set-up,
// the dialogue that sends the test message or a service's request and shows
// the reply, the series and their spread, the receiving end (--listen, --echo,
// --reflect) and the datagram's way. It may include report/, services/,
// items/, wire/ and socket/, and of control/ only control/control.h.
#pragma once

#include <cstdint>

#include "../report/address_record.h"
#include "../report/report.h"
#include "../services/services.h"
#include "../socket/sockets.h"

// Starts the socket layer, resolves IpAddr and PortNumber into ServerAddress and
// opens ClientSocket, of the destination's family, with broadcasting allowed
// and the don't-route option set (which routes as the platform does). An IPv4
// destination is a dotted address or a host name with an IPv4 address; only
// where both fail is the text an IPv6 literal or a name looked up for IPv6.
// Returns only on success; each failure is reported and ends through
// StopClient(1).
void SetUpEndpoint(AddressRecord& ServerAddress);

// Looks a destination's name up as the set-up does: the IPv4 lookup first,
// and only where it finds nothing (and a name server did answer) the IPv6
// one, an IPv4-mapped address taken as the IPv4 address it holds; with
// family AF_INET or AF_INET6, that family's lookup alone. The wait for a
// name server is one that an interrupt ends: false when one did. Else true,
// found's family 0 where nothing was found, and error the IPv4 lookup's
// error number (with AF_INET6 the IPv6 one's), 0 when it found an address.
bool LookUpHostName(const char* name, int family, AddressRecord& found, int& error);

// The parts of SetUpEndpoint that a sweep takes too: the socket layer
// started, and ClientSocket opened of the destination's family with
// broadcasting allowed, the don't-route option and the way's options, each
// announced by its line. Each failure is reported and ends through StopClient(1).
void StartSocketLayer();
void OpenSocket(const AddressRecord& ServerAddress);

// Sets one socket-level option of ClientSocket to 1; a failure is reported
// with its message (of the error number and its text) and ends the run.
void EnableOption(int option, const char* call, const char* failure_message);

// Ends the run after the failure message that Say has just shown: the
// failure of the call (as the transcript names it) with its error number
// (0: none) is reported for machines, then StopClient(1).
[[noreturn]] void Fail(const char* call, int code);

// Before the socket exists: refuses a source of the other family than the
// destination's. Once it is open and has its two options: binds it to the
// source, sets the options of every datagram's way (time to live, type of
// service, fragmenting, and the interface of the index that they leave by, 0:
// the routes' choice), each announced by its line. Each failure
// is reported and ends through StopClient(1).
void CheckTheWay(const AddressRecord& ServerAddress);
void BindSocket(const AddressRecord& source);
void SetUpTheWay(const AddressRecord& ServerAddress, unsigned leaving_by);

// After a send or a receive that failed with the error: where the platform
// tells it, the line of what the ICMP report said, for the options that ask
// for it (--ttl: where the time to live ran out; --dont-fragment: the MTU).
void ShowPathReport(int error);

// The datagram of the send with the number into SendBuffer: the service's
// request, the numbered text, the user's own or the test message, made as
// long as --size asks; returns its length. One longer than --size allows is
// reported and ends the run through StopClient(1).
int MakeDatagram(const AddressRecord& ServerAddress, int number);

// Asks, sends the test message to ServerAddress and shows the reply, until
// the answer is not Y; then returns the run's exit status: 0, or in a
// series the summary's. A failed receive ends through StopClient(1).
int RunExchangeLoop(const AddressRecord& ServerAddress, char Answer[2], int& SentCount, int& ReceivedCount,
                    int& MessageLength);

// Room for the display text of the largest datagram, sent or received, each
// byte escaped.
const int ReplyTextSize = 4 * 32000 + 1;

// Writes into text (ReplyTextSize bytes) a datagram as shown: the first count
// bytes up to the first zero byte. To a terminal, every byte that could drive
// the screen or is not part of a character that the terminal's character set
// shows (printable ASCII, or under UTF-8 the code points of the Unicode table
// in shown_code_points.h) is shown as \xHH and a backslash as two, so that
// undoing the escapes gives the bytes back. Returns the length written.
int FormatReply(char* text, const char* reply, int count, bool terminal, bool utf8);

// Room for the dump of the largest datagram: a line of 75 bytes for each 16
// bytes, one more line end and the zero.
const int DumpTextSize = (32000 / 16) * 75 + 2;

// Writes into text (DumpTextSize bytes) the dump of the first count bytes
// (count up to 32,000): sixteen bytes a line, each line its offset in four
// hex digits, the bytes in lower-case hex with one more blank after the
// eighth, and between bars the bytes 0x20 to 0x7E as they are and every
// other byte as "."; each line ends with "\n" and one more follows the last.
// The dump of 0 bytes is the empty text. Returns the length written.
int FormatDump(char* text, const char* bytes, int count);

// Takes one datagram into ReceiveBuffer and its sender into FromAddress;
// returns its length, where every reader of the buffer stops. A failed
// receive is reported and ends through StopClient(1), an interrupted one as
// 10004; but in a series a closed port, an expired time to live or an
// unreachable host is reported, counted, and SOCKET_ERROR returned.
int ReceiveReply(AddressRecord& FromAddress, int AddressRecordSize);

// Shows a datagram's text with the message, as a reply is shown (up to its
// first zero byte, escaped on a terminal), and its dump where dumps are asked for.
void ShowDatagram(const char* bytes, int count, const char* message);

// Shows the reply that ReceiveReply took, of the kind (Reply...) and for
// the send (0: none known): the report line (the received or the late
// one), the round trip where timed, the text and the dump, what it means
// for a probe and whether it holds the bytes of --expect. Outside a series,
// returns false for a reply that its service identifies as an earlier
// send's, which leaves the wait for this send's own answer going on; true
// for any other.
bool ShowReply(int kind, int ReceivedCount, const AddressRecord& FromAddress, bool timed, int send = 0);

// Whether the reply holds the bytes of --expect (always, without it).
bool HoldsExpectedBytes(const char* reply, int length);

// With a time limit, after a send: the first reply within the wait, or with
// every reply asked for, each one until the wait ends and then their count.
// No reply within the wait fails the receive with 10060 (but with every
// reply asked for, where it is a count of 0); each failure ends through
// StopClient(1).
void ReceiveWithinTheWait(int AddressRecordSize, int& ReceivedCount);

// With a time limit: the datagrams that wait in the socket, at most 100 of
// them, shown as late replies, without waiting. Returns at once once an
// interrupt came.
void ShowLateReplies(int AddressRecordSize);

// The receiving end (--listen): opens and binds the socket, joins the group,
// then shows every datagram that arrives, answering it as asked (--echo,
// --data, --file, --reflect), until an interrupt, --count datagrams or a
// --wait with none; then the summary. Returns the exit status: 0 when any
// datagram came. Each failure of the set-up ends through StopClient(1).
int RunListener();

// The record of a send: where it went, the service's request as Build made
// it (its number, its send time, its identifier and the service's own
// state), its datagram's hash for an echo's reply, and how its replies came.
// A series keeps the last RememberedSends of them, a plain run the last one.
const int RememberedSends = 64;
struct SendRecord {
    AddressRecord destination;
    Request request;         // request.number: the loop's send number; sent_at: monotonic microseconds
    int number;              // the series' number of the send, from 1 (0: none yet)
    unsigned long long hash; // its datagram's
    int length;
    bool answered; // a reply came within its wait
    bool late;     // its first reply came after its wait
};

// The record of the send about to go to the destination, cleared for it: a
// send that fails leaves it to the next.
SendRecord& NextSendRecord(const AddressRecord& destination, int number);

// The record of the series' send of the number while it is kept, else (0, a
// number no longer kept, or a plain run) the last send's: the one that a reply
// is described against.
// Whether the probe's service identifies the reply as an earlier send's
// (one remembered, not the last), such as a server's acknowledgement of the
// follow-up that ended the send before.
bool AnswersAnEarlierSend(const char* reply, int length);
SendRecord& SendRecordOf(int number);

// With --probe: builds the service's next request to the destination into
// SendBuffer and into the request of the send about to go, and returns its
// length (a platform without random bytes ends the run through
// StopClient(1)); shows the line of what it asks; and after a reply's text
// and dump, the lines of what the reply means against the request of the
// send that it answers (0: the last), sending back what the protocol calls
// for (TFTP's end of a transfer) to the reply's sender, or to another port of
// its (RPC's NULL call to the port that GETPORT gave): true when what was
// sent is a request whose answer the wait goes on for.
int BuildProbeRequest(const AddressRecord& ServerAddress, int number, Request& request);
void ShowProbeRequest();
const char* ProbeRequestLine();
const struct Description* DescribeProbeReply(const char* reply, int count, int send);
bool SendFollowUp(const AddressRecord& FromAddress);
// After a series of the sends and answers: the service's own summary.
const Description* DescribeProbeSeries(int sent, int answered);

// Each send is recorded after it went (its identifier, hash and send time
// completing its record); in a series each reply is told which send it
// answers (number) and how (a kind of report.h's Reply...).
void RecordSend(const char* datagram, int length);
int ClassifyReply(const char* reply, int length, bool within_wait, int& number);
bool LastSendAnswered();
// The series' send that the ICMP error of the last failed receive concerns:
// the one whose identifier (a probe's) or datagram (an echo's) the error
// quotes, else the last one to the destination the error names (family 0:
// none), else the last send.
int ConcernedSend(const AddressRecord& destination);
// The round trip of the reply that the last receive took to the send of the
// record, in microseconds: from the record's send time.
long long TripTo(const SendRecord& send);
// Prints the summary (unmuting the output) and returns the series' exit
// status: 0 when a send was answered, 1 when none was.
int ShowSummary();
