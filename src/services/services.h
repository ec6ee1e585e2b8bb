// The catalogue of services: one file a service, each a Service that builds
// the request --probe sends into a request record and describes what comes
// back, read through one bounded Reader, as lines of items; catalogue.cpp
// lists them and describes a datagram for the exchange. A describer compares a
// reply with the request record that it is handed, never with a global. It may
// include items/, wire/ and socket/ (random bytes, the clock, the address
// texts), and nothing above.
#pragma once

#include "../items/lines.h"
#include "../wire/reader.h"

// What the describer is told beyond the reply's bytes.
// How the requests left, for the describers that compare it with what
// arrived (STAMP): found when first asked for.
struct SentPath {
    const char* source; // the address the requests leave from, as the reports show it, or nullptr: unknown
    int source_port;    // ... and their port
    int ttl;            // the time to live (hop limit) they are sent with, or 0: unknown
    int tos;            // the type of service (traffic class) they are sent with
    unsigned char source_address[16]; // the source's bytes (network order) ...
    int source_size;                  // ... 4 or 16, or 0: unknown
};

// A request sent, as a value: one record a send, which the service's Build
// fills and its Describe reads a reply against. The exchange keeps the
// records (a series its last sends) and hands a reply the one that the
// reply's identifier names.
const int IdentifierSize = 32;   // the longest: a SIP branch
const int RequestStateSize = 96; // the service's own record of the request (RADIUS's authenticator, NTP's timestamp)
struct Request {
    int number;                                       // the send's number, from 1 (0: none sent yet, or a trial)
    long long sent_at;                                // monotonic microseconds when it left (0: not yet)
    unsigned char id[IdentifierSize];                 // the identifier that the service's Identify reads from it ...
    int id_length;                                    // ... and its length (0: none)
    alignas(8) unsigned char state[RequestStateSize]; // the service's own: see RequestState
};

// The service's own record of a request, kept in the record's state: a
// plain struct of the service's, zeroed in a record that nothing built.
template <typename State>
State& RequestState(Request& request)
{
    static_assert(sizeof(State) <= RequestStateSize, "the state fits the record");
    return *reinterpret_cast<State*>(request.state);
}
template <typename State>
const State& RequestState(const Request& request)
{
    static_assert(sizeof(State) <= RequestStateSize, "the state fits the record");
    return *reinterpret_cast<const State*>(request.state);
}

struct ReplyFacts {
    long long arrival;         // microseconds since 1970 UTC, the reply's arrival
    const SentPath& (*Sent)(); // how the request left
    Request& request;          // the request that the reply answers, as its identifier says, or else the last one
};

// The destination, for the requests that name it (SSDP's HOST, SIP's URI).
struct ProbeTarget {
    const char* address; // as the reports show it
    int port;
    bool multicast;
    int number;                 // the send's number, from 1 (0: a trial at the start)
    int tos;                    // the type of service it is sent with (--tos), or 0
    const SentPath& (*Sent)();  // how it leaves (the source address that PCP names), or nullptr: a trial
    const unsigned char* bytes; // the destination's address (network order) ...
    int size;                   // ... 4 or 16 bytes (0 in a trial)
};

// What a series of sends gave, for the service's own summary.
struct SeriesFacts {
    int sent, answered;
};

struct Service {
    const char* name;             // as --probe takes it, in lower case
    const char* title;            // as the lines name it
    const char* article;          // before the title: "a" or "an"
    int port;                     // the destination port when -p is not given
    const char* argument;         // the argument's form in the help, or nullptr: it takes none
    const char* default_argument; // the argument when none is given
    const char* help;             // its line in the help
    // Reads the argument (the default's text when none is given) into the
    // service's own state; returns nullptr, or the reason it is refused.
    const char* (*Prepare)(const char* argument);
    // Builds a new request (new identifiers) into the room and what the
    // describer will compare a reply with into the request's state; returns
    // its length, -1 when it does not fit, NoRandomBytes, or NeedsArgument.
    // The request's line (without "Korrapin: " and the line end) goes to
    // line (RequestLineSize bytes).
    int (*Build)(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request);
    // Describes a datagram that came, read through the reader, against the
    // request that the facts name.
    void (*Describe)(Reader& reply, const ReplyFacts& facts, Description& out);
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
    // The items of a reply that a sweep's verdict line gives after the title
    // and the verdict, by their keys (see SummaryKeys).
    SummaryKeys summary;
};

const int NoRandomBytes = -2;     // the platform gave no random bytes for an identifier
const int NeedsArgument = -3;     // the request to this destination needs the argument that was not given
const int RequestLineSize = 4096; // a request's line: at most 200 bytes of the user's text escaped, 128 OID arcs

// The destination port that the prepared argument chooses where it is not
// the service's own (gtp:u's user plane), or 0: the service's port.
extern int ArgumentPort;

extern const Service* const Services[];
extern const int ServiceCount;

// The service of the name, matched without regard to case, or nullptr.
const Service* FindService(const char* name, int length);

// Writes the list of the services' names, separated by ", ", into text.
void ListServiceNames(char* text, int size);

// --probe auto: the service whose request goes to the port, or nullptr (the
// empty datagram, or the user's own); and auto's ports in order, the one of
// the index, or 0 past the last.
const Service* AutoService(int port);
int AutoPort(int index);

// Describes the datagram as the service reads it into out (cleared first),
// the JSON object too where out.json_asked. A datagram that the describer
// read past is malformed: its description is the one line that says where
// it is cut short, whatever the describer wrote.
void DescribeDatagram(const Service& service, const unsigned char* reply, int length, const ReplyFacts& facts,
                      Description& out);

// The service's summary of a series into out (cleared first), where it has one.
void DescribeSeries(const Service& service, const SeriesFacts& series, Description& out);

// A new 16-bit identifier from the random source; false when it gives none.
bool NewIdentifier(unsigned& id);

// The identifier of the size at the place, the same in a request and its
// reply, into id; its size, or 0 when the datagram is too short.
int IdentifierAt(const unsigned char* datagram, int length, int place, int size, unsigned char* id);

// The identifier in a datagram's first two bytes (DNS, mDNS, NetBIOS,
// memcached), the same in a request and its reply; as Service::Identify.
int FirstTwoBytes(const unsigned char* datagram, int length, bool reply, unsigned char* id);

// The Prepare of a service that takes no argument: there is nothing to read.
const char* NoArgument(const char* argument);

// The Prepare of a service whose argument is one text (CLDAP's domain, SLP's
// service type): copied into text, room bytes with its zero, empty where
// none is given; nullptr, or too_long for one that does not fit.
const char* TakeArgument(const char* argument, char* text, int room, const char* too_long);

// Describers that one service lends another.

// A STUN message (STUN's, TURN's) against the transaction ID of the request
// that it answers (nullptr: none was built): an error response is the
// service's failure unless its code is the one expected (TURN's 401, which
// asks for credentials), or 0 for none.
void DescribeStunMessage(Reader& reply, const unsigned char* transaction, int expected_error, Description& out);

// ", result Success (0)" with its item and the reply's verdict: anything
// but Success is the service's failure (NAT-PMP's, and PCP's from a server
// that speaks only NAT-PMP).
void PutNatPmpResult(unsigned result, Description& out);

// The forms of DNS that the description of a reply knows: in mDNS's the top
// bit of a class is no part of it (in a question it asks for a unicast
// response, in a record it flushes the cache); in LLMNR's three of the
// header's flags are its own (conflict, truncation, tentative).
enum DnsDialect { UnicastDns, MulticastDns, LinkLocalDns };

// Describes a DNS message, the whole of the reader's part, as a reply to
// the query of the ID asked: its header's line and every record of its four
// sections in dig's presentation form (services/dns.cpp).
void DescribeDnsReply(Reader& reply, unsigned asked_id, DnsDialect dialect, Description& out);

struct BerItem;
struct SnmpPdu;

// snmp.cpp's, for snmptrap.cpp and snmpv3.cpp: the start of a version 2c
// request line, "version 2c, request ID N, community "public"" (the
// community escaped), into line (RequestLineSize bytes); its length.
int WriteSnmpV2cLine(char* line, unsigned long request_id, const char* community, int community_length);
// ... a version 1 or 2c Response read from the reply: the version, the
// community, the request ID (this request's where it is request_id), the
// error status and index, and the variables.
void DescribeSnmpResponse(Reader& reply, unsigned long request_id, Description& out);
// ... the request ID of a version 1 or 2c message (the PDU's first item),
// the same in a request and its response: a Service::Identify.
int SnmpRequestId(const unsigned char* datagram, int length, bool reply, unsigned char* id);
// ... the status and index as items ("noError, index 0"), the status the
// reply's verdict, a failure unless it is noError.
void PutErrorStatus(const SnmpPdu& pdu, Description& out);
// ... each variable of the list a line, "OID = TYPE: VALUE", the OID by its
// name where named is true and the name is known
// ("usmStatsUnknownEngineIDs.0"); false with the reason for one that is
// malformed.
bool PutVariables(const BerItem& list, bool named, Description& out, const char*& reason);
// ... and for dtls.cpp's certificates too: an OID value's dotted text
// appended; false when it is empty or an arc is longer than 63 bits (an
// arc that its value cuts short marks the datagram cut).
bool PutOid(Description& out, const BerItem& item);

// memcached.cpp's, for qotd.cpp: each line of the text (as the text lines'
// reader parts it) as an item of the list "lines", escaped.
void PutTextLines(Reader& text, Description& out);
