// The destinations of a sweep: every host of -i's list (addresses, names,
// IPv4 blocks, IPv6 blocks of /112 or longer) by every port of -p's list
// (ports and ranges), or --targets's lines, less --exclude's addresses, the
// K-th of every N by --shard; each once, in the order given.
#pragma once

#include "../exchange/exchange.h"

const int MaxSweepDestinations = 1048576; // more is refused
const int MaxTargetsLine = 512;           // a --targets line's bytes; a longer line is refused

// What the command line gave for the destinations.
struct SweepInput {
    const char* hosts;   // -i's text, or nullptr (with --targets)
    const char* ports;   // -p's text, or nullptr: each destination's service's own port
    const char* targets; // --targets's file ("-": standard input), or nullptr
    const char* exclude; // --exclude's list, or "@FILE", or nullptr
    int shard, shards;   // --shard K/N: ask the K-th of every N (1/1: all)
    bool ipv4, ipv6;     // --ipv4, --ipv6: a name looked up for that family alone
};

// A host as given, looked up once, before the first send.
struct SweepHost {
    char* given;           // the text as given, zero-terminated (the list's own copy)
    AddressRecord address; // its first address; sin_family 0: the name does not resolve
};

// One destination: its host and its port.
struct SweepDestination {
    int host; // an index into the hosts
    int port; // 1 to 65535; 0: no port was given, the service's own (or auto's table) decides
};

// The list, in the order given (host by host, each host's ports in the order given).
struct SweepList {
    SweepHost* hosts;
    int host_count;
    SweepDestination* destinations;
    int count;
    char* texts; // the hosts' given texts, in one block of the list's own
};

// Whether the run is a sweep: -i or -p holds a list, a range or a block, or
// --targets is given. A -p value is a list only when it holds a comma, or a
// dash between two runs of digits; any other value keeps the one-destination
// conversion of its text.
bool IsSweep(const char* hosts, const char* ports, const char* targets);

// Reads the destinations into the list (heap storage that lives for the
// run), looking each name up once; returns nullptr, or the refusal's
// reason, as one line's text without "Korrapin: " and without the program's
// ending (at most 200 bytes, in storage of its own).
// The limit holds for the whole list, before --shard takes its share, so
// that every shard of one sweep reads the same list; a shard past the list's
// end is no refusal, but a list of no destination (count 0). A host that two
// entries give (a name and its address, say) is one host, named as first
// given; a host of a block is named by its address. --exclude takes whole
// blocks (an IPv4 block's network and broadcast addresses too, an IPv6 block
// of any prefix) and a name's first address, and leaves out every
// destination of a host whose address it holds.
const char* ReadSweepList(const SweepInput& input, SweepList& list);

// As ReadSweepList, with --targets's lines given as the bytes instead of
// read from input.targets's file (whose name the refusals still give).
const char* ReadSweepListText(const SweepInput& input, const char* targets_text, long targets_length, SweepList& list);

// Frees the list's storage and empties it.
void FreeSweepList(SweepList& list);
