// The catalogue of services: for each, the request that --probe sends and
// the description of what comes back. The exchange calls it; it calls only
// the socket layer (random bytes, the clock, the address texts).
#pragma once

#include "json.h"

// Whether a reply answers the last request sent, as its identifier says.
enum Match { MatchNone, MatchThis, MatchOther };

// Room for the description of one datagram. Every line is bounded (at most
// 50 items, each of a bounded length), so the room is never exceeded.
const int DescriptionSize = 262144;
const int FollowUpSize = 640;       // a datagram that a reply calls for (DTLS's ClientHello with its cookie)
const int MaxListedItems = 50;      // records, variables, lines: the rest counted
const int JsonRoomSize = 2 * DescriptionSize; // the items as JSON: keys, and each backslash twice

// The lines that describe a datagram, each beginning with "Korrapin: " and
// ending with "\n"; the same items as the members of a JSON object, where
// asked for; the service's verdict; and a datagram to send back to the
// reply's sender, if the protocol calls for one.
struct Description {
    char text[DescriptionSize];
    int length;
    int items;      // items started so far, listed or not
    bool overflow;  // the room ran out (never, but the fuzz target checks)
    bool json_asked;              // the items are written as JSON too
    JsonText json;                // ... here: one object, the description's items
    char json_room[JsonRoomSize];
    int value_start;              // where in text the value of an item being written began
    bool not_reply;               // the datagram is no reply of the service's (the reason is in the line)
    const char* reason;           // ... that line's reason, in text
    int match;                    // whether it answers the last request: MatchThis, MatchOther or MatchNone (can't tell)
    const char* fault;            // the service's own failure, by name ("NXDOMAIN"), or nullptr
    const char* verdict;          // the reply's status in the service's words ("NOERROR", "NXDOMAIN"), or nullptr
    char verdict_text[64];        // ... kept here
    bool offset_known;            // the reply gives the clock's offset (NTP) ...
    long long offset;             // ... in microseconds
    const char* title;   // the service's name in the lines ("DNS")
    const char* article; // "a" or "an", as the name is read aloud
    unsigned char follow_up[FollowUpSize];
    int follow_up_length;           // 0: nothing to send back
    const char* follow_up_line;     // what the follow-up is, for the line that says it was sent
};

// What the describer is told beyond the reply's bytes.
// How the requests left, for the describers that compare it with what
// arrived (STAMP): found when first asked for.
struct SentPath {
    const char* source; // the address the requests leave from, as the reports show it, or nullptr: unknown
    int source_port;    // ... and their port
    int ttl;            // the time to live (hop limit) they are sent with, or 0: unknown
    int tos;            // the type of service (traffic class) they are sent with
    unsigned char source_address[16]; // the source's bytes (network order) ...
    int source_size;    // ... 4 or 16, or 0: unknown
};

struct ReplyFacts {
    long long arrival;          // microseconds since 1970 UTC, the reply's arrival
    const SentPath& (*Sent)();  // how the request left
};

// The destination, for the requests that name it (SSDP's HOST, SIP's URI).
struct ProbeTarget {
    const char* address; // as the reports show it
    int port;
    bool multicast;
    int number;          // the send's number, from 1 (0: a trial at the start)
    int tos;             // the type of service it is sent with (--tos), or 0
    const SentPath& (*Sent)(); // how it leaves (the source address that PCP names), or nullptr: a trial
    const unsigned char* bytes; // the destination's address (network order) ...
    int size;                   // ... 4 or 16 bytes (0 in a trial)
};

// What a series of sends gave, for the service's own summary.
struct SeriesFacts {
    int sent, answered;
};

struct Service {
    const char* name;     // as --probe takes it, in lower case
    const char* title;    // as the lines name it
    const char* article;  // before the title: "a" or "an"
    int port;             // the destination port when -p is not given
    const char* argument; // the argument's form in the help, or nullptr: it takes none
    const char* default_argument; // the argument when none is given
    const char* help;     // its line in the help
    // Reads the argument (the default's text when none is given) into the
    // service's own state; returns nullptr, or the reason it is refused.
    const char* (*Prepare)(const char* argument);
    // Builds a new request (new identifiers) into the room; returns its
    // length, -1 when it does not fit, NoRandomBytes, or NeedsArgument. The request's line (without
    // "Korrapin: " and the line end) goes to line (RequestLineSize bytes).
    int (*Build)(unsigned char* datagram, int room, char* line, const ProbeTarget& target);
    // Describes a datagram that came, against the last request built.
    void (*Describe)(const unsigned char* reply, int length, const ReplyFacts& facts, Description& out);
    // The identifier that a request (or a reply to it, where reply is true)
    // carries, into id (IdentifierSize bytes); its length, 0 when it has
    // none to read. nullptr: the protocol carries none.
    int (*Identify)(const unsigned char* datagram, int length, bool reply, unsigned char* id);
    // After a series, the lines of what its replies said together (STAMP's
    // directions of loss), or nullptr: nothing beyond the summary.
    void (*Summarize)(const SeriesFacts& series, Description& out);
    // The port the requests leave from when --source-port gives none (DHCP's
    // client port), or nullptr: the system's choice.
    int (*SourcePort)();
};

const int IdentifierSize = 32; // the longest: a SIP branch

const int NoRandomBytes = -2; // the platform gave no random bytes for an identifier
const int NeedsArgument = -3; // the request to this destination needs the argument that was not given
const int RequestLineSize = 4096; // a request's line: at most 200 bytes of the user's text escaped, 128 OID arcs

extern const Service* const Services[];
extern const int ServiceCount;

// The service of the name, matched without regard to case, or nullptr.
const Service* FindService(const char* name, int length);

// Writes the list of the services' names, separated by ", ", into text.
void ListServiceNames(char* text, int size);

// Describes the datagram as the service reads it into out (cleared first),
// the JSON object too where out.json_asked.
void DescribeDatagram(const Service& service, const unsigned char* reply, int length, const ReplyFacts& facts,
                      Description& out);

// A description begun (cleared, its JSON object opened where asked) for
// the title, and ended.
void StartDescription(Description& out, const char* title, const char* article);
void EndDescription(Description& out);

// The service's summary of a series into out (cleared first), where it has one.
void DescribeSeries(const Service& service, const SeriesFacts& series, Description& out);
