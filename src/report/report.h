// The reports for machines: the run's record, the JSON lines of --json and the
// one line of --check, all written from the same record of the run; without
// either option every call returns at once and the transcript is as it always
// was. It may include services/, items/, wire/ and socket/, and of control/
// only control/control.h; never exchange/, which calls it.
#pragma once

#include "../services/services.h"
#include "address_record.h"

// What a reply is to the sends, as the exchange tells it.
const int ReplyAnswer = 0;    // the first reply to the last send, within its wait
const int ReplyFurther = 1;   // a further one within that wait (with --all)
const int ReplyLate = 2;      // the first reply to a send that had none within its wait
const int ReplyDuplicate = 3; // a reply to a send already answered
const int ReplyStray = 4;     // an identifier of no send remembered (number 0)
const int ReplyMismatch = 5;  // the last send's reply within its wait, without the bytes of --expect

// The service's own summary of a series of the sends and answers, as the
// exchange describes it; the run hands it down at its start (nullptr: none),
// for the JSON summary.
void SetSeriesDescriber(const Description* (*describe)(int sent, int answered));

// How a run ended, for the end event.
const int EndOperator = 0; // an answer other than Y, or the end of standard input
const int EndCount = 1;    // the sends of --count were made
const int EndInterrupt = 2;
const int EndFailure = 3;
const int EndUsage = 4; // the usage error or a refused value
const int EndWait = 5;  // a listener's wait passed with no datagram

// Writes out the JSON lines that are not out yet. Called before the run
// waits for anything (a datagram, a pause, standard input) and at its end,
// so that no line is ever held while the run waits; the lines made between
// two waits go out together.
void ReportsOut();

// The run's clock starts, once the options are read, for the output for
// machines alone.
void ReportBegin();

// The start event, once, with what is known of the destination (nullptr: not
// yet resolved). Every other event makes it first if it is not out yet.
void ReportStart(const AddressRecord* destination);

// The set-up: the address the socket was bound to; then the socket event
// once the set-up is done.
void ReportBound(const AddressRecord& bound);
void ReportSocket();

// A send that went: its number, its bytes, the socket's own address before
// (nullptr when the query failed) and after it, where it went (a listener's
// answer), and a probe's request line (nullptr: none). The run's figures count it,
// its reply and its failure, with or without the output for machines.
void ReportSend(int seq, const char* bytes, int length, const AddressRecord* before, const AddressRecord* after,
                const AddressRecord* to = nullptr, const char* request_line = nullptr);

// A reply (kind as ClassifyReply says, seq 0 for none), its round trip in
// microseconds or -1, and the description of a probe's reply or nullptr.
void ReportReply(int kind, int seq, const AddressRecord& from, const char* bytes, int length, long long trip,
                 const Description* description);

// A datagram that arrived at the listener (seq counts them from 1): its
// sender, what its arrival carried, the interface's name ("" when
// unknown), its bytes and, for a STAMP test packet, what it carried.
void ReportDatagram(int seq, const AddressRecord& from, const struct Arrival& arrival, const char* interface_name,
                    const char* bytes, int length, const Description* carried);

// The listener has ended, for the reason, with its figures.
void ReportListenEnd(int reason, int datagrams, long long bytes, int senders, long long spent);

// What a reply called for was sent back (error 0) or not.
void ReportFollowUp(const char* what, const AddressRecord& to, int error);

// No reply to the last send within the wait.
void ReportTimeout();

// What an ICMP report of the failure said, for the error event that follows.
void ReportPathDetails(const char* expired_at, int path_mtu, int data_bytes);

// A failure of the call (as the transcript names it) with its error number
// (0: none), whether it ends the run, and the send it concerns (0: none; a
// receive's failure concerns the last send).
// The text is the message that the transcript would have shown.
void ReportError(const char* call, int code, bool fatal, int seq);

// The last send's wait, or its receive, has ended.
void ReportWaitEnd();

// The exchange loop has ended, for the reason.
void ReportLoopEnd(int reason);

// The end of a run that opened a socket or failed on the way to one: the
// summary, where a socket was opened, and the end event with the status;
// with --check, the one line instead. Returns the exit status to end with
// (--check's own).
int ReportEnd(int status);

// The usage error or a refused value, with its text, and the end of the run:
// returns the exit status (1, or 3 with --check).
int ReportRefusal(const char* call, const char* text);

// A sweep (many destinations in one run) in place of the one destination.
// Its start event: what is sent as ever (kind, probe: a service or "auto"),
// and the destinations' number, the lists as given and the shard.
struct SweepStart {
    int destinations;
    const char* hosts;   // -i's text, or nullptr
    const char* ports;   // -p's text, or nullptr
    const char* targets; // --targets's file, or nullptr
    const char* exclude; // --exclude's text, or nullptr
    int shard, shards;
    bool auto_probe;
    int rate, tries;
};
void ReportSweepStart(const SweepStart& start);

// The destination that the events to come concern (send, reply, timeout,
// error), until the next call: its text as given, its address (nullptr:
// none known) and its port.
void ReportDestination(const char* given, const AddressRecord* address, int port);

// One destination's verdict, for the event of its own: its state's name
// ("answered", "closed", ...), the reason and the reporter of an ICMP
// report (nullptr: none), its sends and answers, its round trips in
// microseconds (least < 0: none) and the summary of its answer (nullptr).
struct SweepVerdict {
    const char* service;
    const char* state;
    const char* reason;
    const char* reporter;
    int sent, answered;
    long long least, mean, most;
    const char* summary;
};
void ReportVerdict(const SweepVerdict& verdict);

// The sweep's summary, in place of a series' one: each state's name and
// count, and the time from the first send to the end.
void ReportSweepSummary(const char* const* states, const int* counts, int state_count, long long duration);

// No reply to the send of the number within the wait.
void ReportTimeout(int seq);

// With --check, a sweep's figures for its line, in place of the run's: the
// destinations, those that answered, the list of those that are not OK as
// the line names them (the sweep's own text), and the worst destination's
// loss in percent and mean round trip in microseconds (-1: none answered).
struct SweepCheck {
    int destinations, answered, not_ok;
    const char* named;
    double worst_loss;
    long long worst_trip;
};
void ReportSweepCheck(const SweepCheck& check);
