// Many destinations in one run: the lists of destinations (targets.h), and the
// sweep that asks them at a steady rate over one socket a family, matches each
// reply and ICMP report to its destination by a hash, and says the verdicts,
// the table and the last line. It drives the exchange's building blocks (the
// socket's set-up, the datagram, the display of a reply, the reports) and
// writes none of them again. It may include exchange/ and everything below it,
// and of control/ only control/control.h; control/ calls it in place of the
// dialogue.
#pragma once

// Whether the command line asks for a sweep: -i or -p holds a list, a range
// or a block, --targets is given, or --probe auto.
bool SweepAsked();

// Runs the sweep: reads and looks up the destinations (a refusal ends the
// run with status 1 before any datagram), sets up one socket a family,
// sends at the rate, says each verdict, then the table and the last line.
// Returns the exit status: 0 when every destination answered, else 1.
int RunSweep();
