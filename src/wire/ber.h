// BER, as SNMP encodes its messages: items of a tag, a length and a value,
// read within the bounds of the item that holds them, and written with
// their lengths in the shortest form.
#pragma once

#include "../services/services.h"

const int MaxOidArcs = 128;

struct BerItem {
    unsigned tag;
    const unsigned char* value;
    int length;
};

// Reads the item that starts at the place, which must end by end (a length
// of more than four bytes, an indefinite one or one past the end is
// refused); the place moves past it. False with the reason.
bool ReadBerItem(const unsigned char* bytes, int& at, int end, BerItem& item, const char*& reason);

// The identifier that a message holds at the path, as Service::Identify
// gives it: the value of the item found from the message's first item by
// following the path (at each step, the child at that position, 0 the
// first) into id (IdentifierSize bytes); its length, 0 when the message
// does not hold it.
int BerIdentifierAt(const unsigned char* message, int length, const int* path, int steps, unsigned char* id);

// The first item inside an item's value (the SEQUENCE that an OCTET
// STRING holds); false when there is none.
bool ReadBerInner(const BerItem& outer, BerItem& inner);

// A signed INTEGER's value, if it has one to eight bytes.
bool BerInteger(const BerItem& item, long long& value);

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

// Appends an OID value's dotted text; false when its arcs are cut short or
// longer than 64 bits.
bool PutOid(Description& out, const BerItem& item);
