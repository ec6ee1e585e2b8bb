// The record of a run that the JSON lines and the plugin line are written from.
#pragma once

#include "address_record.h"

struct RunRecord {
    int sent, answered, late, duplicate, failed, mismatched, replies;
    long long trip_sum, trip_least, trip_most; // microseconds, of the answers
    double trip_squares;                       // ... squared: past 2^63 after 50 minutes
    long long first_send;                      // monotonic microseconds, or 0: none yet
    long long last_wait_end;                   // ... when the last send's wait (or receive) ended
    int last_send;                             // its number
    AddressRecord last_from;                   // the last answer's sender
    char verdict[64];                          // ... and its service's status ("NOERROR"), or "": none
    bool fault;                                // ... when that is the service's failure
    bool offset_known;                         // ... and the clock offset it gives (NTP), in microseconds
    long long offset;
    bool socket_open;    // the set-up opened the socket
    AddressRecord bound; // the address it was bound to
    bool is_bound;
    bool loop_ended;          // the exchange loop returned ...
    int loop_reason;          // ... for this reason
    const char* last_failure; // why the last send got no reply, or nullptr: none came within the wait
    char failure_text[200];   // the last failure's message
    bool listening;           // the run was a listener's ...
    int datagrams, senders;   // ... with its datagrams, their senders,
    long long bytes, spent;   // ... their bytes and the time from the first to the last
};

extern RunRecord Run;

// The run's figures, the same for the summary, the JSON lines and --check:
// the loss in percent (0 when nothing was sent), and as the summary shows it
// ("33.3") into text; the mean of the answers' round trips and their
// deviation (the population's standard deviation), in microseconds; a round
// trip as the summary shows it, in milliseconds with three decimals
// ("0.501"), into text; the time from the first send to the end of the last
// wait, in microseconds.
double LossPercent();
void LostPercent(char* text, int size);
double TripMean();
double TripDeviation();
void TripText(char* text, int size, double microseconds);
long long TimeSpent();

// A square root, without the C library's mathematics.
double SquareRoot(double value);

// The spread of a series' answers: each answer's round trip in
// microseconds, in the order they came, and each send's end, answered or
// not; the nearest-rank percentile (within 1%), the mean difference between
// consecutive answers, the longest run of unanswered sends, the answers.
void SpreadAnswer(long long trip);
void SpreadSendEnded(bool answered);
long long SpreadPercentile(int percent);
long long SpreadJitter();
int SpreadLongestLoss();
long long SpreadAnswers();

// With --check: writes the run's one line and returns its status (0 OK, 1
// WARNING, 2 CRITICAL, 3 UNKNOWN: no socket was opened).
int WriteCheckLine(bool socket_open);

// With --check after a sweep: its line (OK when every destination is OK,
// CRITICAL when none answered, else WARNING) and its status.
int WriteSweepCheckLine(const struct SweepCheck& check);

// The UNKNOWN line with the text; returns 3.
int WriteUnknownLine(const char* text);
