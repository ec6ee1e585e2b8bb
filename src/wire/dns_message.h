// DNS messages, shared by DNS and mDNS: a name and its type written as dig
// takes them, the query built from them, and a reply read with its
// compression pointers followed within bounds and its records shown in
// dig's presentation form.
#pragma once

#include "../services/services.h"

const int DnsNameSize = 255;          // a name's wire form at most
const int DnsNameTextSize = 4 * 255 + 2; // its text with every byte as \DDD, and the zero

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

// Reads the name at the place in the message into its wire form (name,
// DnsNameSize bytes), following compression pointers, which must point
// back; returns the place after the name where it stands, or -1 with the
// reason.
int ReadDnsName(const unsigned char* message, int length, int at, unsigned char* name, int& name_length,
                const char*& reason);

// The forms of DNS that the reader knows: in mDNS's the top bit of a class
// is no part of it (in a question it asks for a unicast response, in a
// record it flushes the cache); in LLMNR's three of the header's flags are
// its own (conflict, truncation, tentative).
enum DnsDialect { UnicastDns, MulticastDns, LinkLocalDns };

// Describes a DNS reply against the identifier of the last query.
void DescribeDnsReply(const unsigned char* reply, int length, unsigned last_id, DnsDialect dialect, Description& out);
