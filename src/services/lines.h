// The lines of a description: what every describer writes with, and the
// escaping of texts that come from a datagram.
#pragma once

#include "services.h"

// Whether a reply answers the last request sent, as its identifier says.
enum Match { MatchNone, MatchThis, MatchOther };

// Appends text, as printf formats it.
void Put(Description& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Appends the bytes with every byte outside printable ASCII as \xHH and a
// backslash as "\\", so that no datagram can end a line, drive a terminal or
// fake an escape.
void PutEscaped(Description& out, const unsigned char* bytes, int count);

// Writes the text escaped as PutEscaped does, at most 200 bytes of it and
// "..." after when it is longer, into line (room bytes, zero-terminated);
// returns the length written. For request lines, which show the user's text.
int WriteEscapedText(char* line, int room, const char* bytes, int count);

// Ends the line.
void EndLine(Description& out);

// Starts the reply's first line: "Korrapin: DNS reply to this request: ",
// "... to another request: " or "DNS reply: ".
void StartReplyLine(Description& out, Match match);

// The whole line that says the datagram is not the service's reply, and why.
void NotAReply(Description& out, const char* reason, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Starts an item's line ("Korrapin: "), or counts the item without a line
// once MaxListedItems are listed; whether to write it.
bool StartItem(Description& out);

// After the items: the line that says how many more there were, if any.
void EndItems(Description& out, const char* what);

// A line of its own ("Korrapin: " and the text, as printf formats it).
void PutLine(Description& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Big-endian numbers at the place; the caller has checked that they fit.
unsigned Read16(const unsigned char* bytes);
unsigned long Read32(const unsigned char* bytes);
void Write16(unsigned char* bytes, unsigned value);
void Write32(unsigned char* bytes, unsigned long value);

// A new 16-bit identifier from the random source; false when it gives none.
bool NewIdentifier(unsigned& id);

// The identifier in a datagram's first two bytes (DNS, mDNS, NetBIOS,
// memcached), the same in a request and its reply; as Service::Identify.
int FirstTwoBytes(const unsigned char* datagram, int length, bool reply, unsigned char* id);

// The Prepare of a service that takes no argument: there is nothing to read.
const char* NoArgument(const char* argument);
