// A sweep: many destinations asked in one run, each with its verdict in
// plain words as soon as it is known, and a table at the end.
#pragma once

// Whether the command line asks for a sweep: -i or -p holds a list, a range
// or a block, --targets is given, or --probe auto.
bool SweepAsked();

// Runs the sweep: reads and looks up the destinations (a refusal ends the
// run with status 1 before any datagram), sets up one socket a family,
// sends at the rate, says each verdict, then the table and the last line.
// Returns the exit status: 0 when every destination answered, else 1.
int RunSweep();
