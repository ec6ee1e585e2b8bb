// BER, as SNMP, Kerberos and X.509 encode their messages: items of a tag, a
// length and a value, each value a part of the datagram bounded by the item
// that holds it, and written with their lengths in the shortest form.
#pragma once

#include "reader.h"

const int MaxOidArcs = 128;

struct BerItem {
    unsigned tag;
    Reader value; // the item's value: a part bounded by the part that held the item
    // An item not read yet: no tag and an empty value, at the start of the part it will be read from.
    explicit BerItem(const Reader& within) : tag(0), value(within.At(0, 0)) {}
};

// Reads the next item of the part (its header, then its value as a part of
// its own), stepped over. An item that runs past the part is a length that
// disagrees: the datagram is marked cut where the part ends. One of a form
// that this reader does not take (a tag of more than one byte, an
// indefinite length, a length of more than four bytes) makes the datagram
// malformed too: it is marked cut at the item's first byte. False for
// either, the part then read to its end; a describer reads on, and the
// datagram's reader refuses it.
bool ReadBerItem(Reader& within, BerItem& item);

// The same, where the reply's lines name the fault instead: false with the
// reason ("an item's length runs past the end"), the part where it was and
// the datagram not marked. For the first items of a message.
bool ReadBerItem(Reader& within, BerItem& item, const char*& reason);

// The next child of a constructed item's value, as ReadBerItem reads it;
// false at the value's end (a child that is not there is no fault of length).
bool NextBerChild(Reader& children, BerItem& child);

// The identifier that a message holds at the path, as Service::Identify
// gives it: the value of the item found from the message's first item by
// following the path (at each step, the child at that position, 0 the
// first) into id (room bytes); its length, 0 when the message does not
// hold it or it is longer than the room.
int BerIdentifierAt(const unsigned char* message, int length, const int* path, int steps, unsigned char* id, int room);

// The value's bytes in place, all of them (Size() bytes), wherever the
// value's own reading has got to.
const unsigned char* BerBytes(const BerItem& item);

// Whether the value is the bytes given.
bool BerSame(const BerItem& item, const unsigned char* bytes, int count);

// A signed INTEGER's value, if it has one to eight bytes.
bool BerInteger(const BerItem& item, long long& value);

// An unsigned value's bytes as a number, the last 64 bits of them.
unsigned long long BerUnsigned(const BerItem& item);

// Reads the next subidentifier of an OID's value (the first holds the first
// two arcs, 40 times the first and the second); one that the value's end
// cuts short marks the datagram cut. False for one of more than 63 bits.
bool ReadOidArc(Reader& value, unsigned long long& arc);

// Writes an item's tag and length (at may be nullptr: only counted);
// returns the bytes they take.
int WriteBerHeader(unsigned char* at, unsigned tag, int length);

// Writes an INTEGER of the value (at may be nullptr); returns its size.
int WriteBerInteger(unsigned char* at, unsigned long value);

// Reads an OID written as dotted arcs (a leading dot allowed) into arcs;
// false when it is not one (fewer than two arcs, an arc over 32 bits, a
// first arc over 2, a second over 39 under a first of 0 or 1).
bool ReadOidText(const char* text, unsigned long arcs[MaxOidArcs], int& count);

// Writes the OID's value bytes (at may be nullptr); returns their count.
int WriteOidValue(unsigned char* at, const unsigned long* arcs, int count);
