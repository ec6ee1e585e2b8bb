// A sweep: many destinations asked in one run, each with its verdict in
// plain words as soon as it is known, and a table at the end.
#pragma once

// Set by the sweep's long options.
extern const char* TargetsFile;    // --targets: the file of destinations ("-": standard input), or nullptr
extern const char* ExcludeText;    // --exclude: the addresses left out, or "@FILE", or nullptr
extern int SweepRate;              // --rate: at most this many datagrams a second over the whole run
extern int SweepTries;             // --tries: a destination with no reply and no report is sent this often in all
extern int ShardIndex, ShardCount; // --shard K/N: the K-th of every N destinations (1/1: all)
extern bool AnsweredOnly;          // --answered: only the destinations that answered are shown
extern bool AutoProbe;             // --probe auto: each port its own service's request

// Whether the command line asks for a sweep: -i or -p holds a list, a range
// or a block, --targets is given, or --probe auto.
bool SweepAsked();

// Runs the sweep: reads and looks up the destinations (a refusal ends the
// run with status 1 before any datagram), sets up one socket a family,
// sends at the rate, says each verdict, then the table and the last line.
// Returns the exit status: 0 when every destination answered, else 1.
int RunSweep();
