// The lines of a description: what every describer writes with, and the
// escaping of texts that come from a datagram.
#pragma once

#include "services.h"


// Appends text, as printf formats it.
void Put(Description& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Appends the text as it is, as Put(out, "%s", text) does, without a format.
void Append(Description& out, const char* text);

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

// Items: each is stated once, by a name (its JSON key) and its value, and
// written both into the line (as the format shows it) and, where JSON is
// asked for, as a member of the description's object (with no name, an
// element of the list that is open).
// A number; the format has one conversion of a long long ("stratum %lld", "ID 0x%04llx").
void Item(Description& out, const char* key, long long value, const char* format);
// A decimal number of the scaled value (1234 with 3 decimals: 1.234); the format has one "%s".
void ItemDecimal(Description& out, const char* key, long long scaled, int decimals, const char* format);
// A text; the format has one "%s" (the value is ASCII, escaped where it came from a datagram).
void ItemText(Description& out, const char* key, const char* value, const char* format = "%s");
// Bytes from a datagram, escaped as PutEscaped does, in the line and the JSON alike.
void ItemEscaped(Description& out, const char* key, const unsigned char* bytes, int count);
// Bytes from a datagram in quotes after the text ("Host Name" gets
// ' "korrapin"'), escaped as ItemEscaped does.
void ItemQuoted(Description& out, const char* key, const unsigned char* bytes, int count, const char* before = " ");
// A truth; the text goes into the line only when it is true.
void ItemFlag(Description& out, const char* key, bool value, const char* text);
// A text written by Put calls between the two: StartValue marks its start,
// EndValue makes what was written since the value of the key.
void StartValue(Description& out);
void EndValue(Description& out, const char* key);
// ... or, for a value written as "TYPE: VALUE", the two parts as two items
// (the value left out where the text has no ": ").
void EndTypedValue(Description& out, const char* type_key, const char* value_key);
// A JSON array of the key, and an object in it: the structure of the JSON,
// which the lines do not show.
void OpenList(Description& out, const char* key);
void CloseList(Description& out);
void OpenEntry(Description& out);
void OpenObject(Description& out, const char* key); // an object as the key's value
void CloseEntry(Description& out);
// The place that the items have reached, and the way back to it: the items
// written since are taken back from the lines and the JSON alike.
struct ItemsMark {
    int text, json;
};
ItemsMark MarkItems(const Description& out);
void ForgetItems(Description& out, const ItemsMark& mark);

// Appends the bytes in upper-case hex, a space between each two ("0A FF").
void PutHexBytes(const unsigned char* bytes, int count, Description& out);

// A count of seconds in words after it: " (1 days, 2:03:04)".
void PutDuration(Description& out, unsigned long long seconds);

// The reply's status in the service's words (copied, at most 63 bytes), and
// whether it is the service's failure.
void Verdict(Description& out, const char* name, bool fault);

// Big-endian numbers at the place; the caller has checked that they fit.
unsigned Read16(const unsigned char* bytes);
unsigned long Read32(const unsigned char* bytes);
void Write16(unsigned char* bytes, unsigned value);
void Write32(unsigned char* bytes, unsigned long value);

// A new 16-bit identifier from the random source; false when it gives none.
bool NewIdentifier(unsigned& id);

// The identifier of the size at the place, the same in a request and its
// reply, into id; its size, or 0 when the datagram is too short.
int IdentifierAt(const unsigned char* datagram, int length, int place, int size, unsigned char* id);

// The identifier in a datagram's first two bytes (DNS, mDNS, NetBIOS,
// memcached), the same in a request and its reply; as Service::Identify.
int FirstTwoBytes(const unsigned char* datagram, int length, bool reply, unsigned char* id);

// A table of numbers' names (a protocol's codes), and a number's name in
// it, or nullptr.
struct NumberName {
    unsigned long number;
    const char* name;
};
const char* NameOf(const NumberName* names, int count, unsigned long number);
template <int Count>
const char* NameOf(const NumberName (&names)[Count], unsigned long number)
{
    return NameOf(names, Count, number);
}

// The Prepare of a service that takes no argument: there is nothing to read.
const char* NoArgument(const char* argument);
