// DNS messages, shared by DNS, mDNS, LLMNR, NetBIOS and DHCPv6: a name and
// its type written as dig takes them, the query built from them, and a
// message's header, names and records read as values, with compression
// pointers followed within bounds.
#pragma once

#include "reader.h"

// Refusals of a DNS question's text: the reason, after "The --probe value ".
#define MsgLabelTooLong "has a DNS label longer than 63 bytes"
#define MsgNameTooLong "has a DNS name longer than 255 bytes"
#define MsgEmptyLabel "has an empty DNS label"
#define MsgNameEscape "has a bad escape in its DNS name"
#define MsgBadType "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"
#define MsgBadClass "has a DNS class that is none of IN, CH, HS or ANY"

const int DnsHeaderSize = 12;
const int DnsNameSize = 255;             // a name's wire form at most
const int DnsNameTextSize = 4 * 255 + 2; // its text with every byte as \DDD, and the zero
const unsigned DnsTypeOpt = 41;          // EDNS's pseudo-record

struct DnsQuestion {
    unsigned char name[DnsNameSize]; // the wire form, ending in the root's zero
    int name_length;
    unsigned type;
    unsigned dns_class;
    char text[DnsNameTextSize + 40]; // "probe.test. A", as the request line shows it
};

// Reads NAME[/TYPE[/CLASS]] (no CLASS when with_class is false; the type
// given, else type; the class IN unless given) into the question; returns
// nullptr, or the reason it is refused. The question's text is written once
// here, for every request line after.
const char* ReadQuestionText(const char* text, bool with_class, unsigned type, DnsQuestion& question);

// Writes a query of one question (its class as given) into the room, with
// an EDNS(0) record advertising 1,232 bytes where asked; its length, or -1.
int WriteDnsQuery(unsigned char* datagram, int room, unsigned id, unsigned flags, const DnsQuestion& question,
                  unsigned question_class, bool edns);

// Writes a query's request line: "ID 0x3f2a, probe.test. A", the class
// before the type when it is not IN, and the suffix after it.
void FormatQueryLine(char* line, unsigned id, const DnsQuestion& question, const char* suffix);

// Writes the name's text as dig shows it ("." for the root) into text
// (DnsNameTextSize bytes).
void FormatDnsName(const unsigned char* wire, int length, char* text);

// The class and type as dig names them: a known one's name, else CLASSnnn
// or TYPEnnn written into room (16 bytes) and room returned.
const char* FormatDnsClass(unsigned dns_class, char* room);
const char* FormatDnsType(unsigned type, char* room);

// Why a message's name or record could not be read (DnsRead: it was).
enum DnsFault {
    DnsRead,
    DnsNamePastEnd,
    DnsPointerPastEnd,
    DnsPointerNotBack,
    DnsReservedLabel,
    DnsNameTooLong,
    DnsQuestionPastEnd,
    DnsRecordPastEnd,
    DnsDataPastEnd
};

// The fault as a reason's text ("a name runs past the end").
const char* DnsFaultText(DnsFault fault);

// A name in its wire form, compression undone.
struct DnsName {
    unsigned char wire[DnsNameSize];
    int length;
};

// Reads the name at the reader's place into name and steps over it as it
// stands (up to its first compression pointer). A pointer counts from the
// start of message, the part that holds the whole message, and must point
// before the piece of the name that holds it: pointers only go back, so no
// loop can be followed. A name that runs past the reader's part is a fault,
// and the datagram is never marked cut.
DnsFault ReadDnsName(const Reader& message, Reader& at, DnsName& name);

struct DnsHeader {
    unsigned id;
    unsigned flags;
    unsigned counts[4]; // questions, answers, authority and additional records
};

// Reads the header's 12 bytes (the reader must hold them).
DnsHeader ReadDnsHeader(Reader& message);

// A question (a name, its type and its class) or a record (with its TTL
// and data too).
struct DnsRecord {
    DnsName name;
    unsigned type;
    unsigned dns_class;
    unsigned long ttl; // 0 in a question
};

// Reads a question (where question is true) or a record at the reader's
// place in message, stepping over it; a record's data becomes the part
// data (empty for a question). Nothing is marked cut: a question, record or
// data that does not fit is a fault.
DnsFault ReadDnsRecord(const Reader& message, Reader& at, bool question, DnsRecord& record, Reader& data);
