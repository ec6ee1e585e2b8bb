// What the SNMP services share of a message: a PDU's header and its
// variable bindings, read as values, and the version 2c message written.
#pragma once

#include "ber.h"

struct SnmpPdu {
    long long request_id, error_status, error_index;
    BerItem variables; // the list of variable bindings
    explicit SnmpPdu(const Reader& within) : request_id(0), error_status(0), error_index(0), variables(within) {}
};

// A new request ID from the random source: 31 random bits but one, from
// 2^23 up, so that every ID takes four bytes and every request of a run is
// as long as the first; false when the source gives none.
bool NewSnmpRequestId(unsigned long& id);

// Writes a version 2c message of the community and a PDU of the tag with
// the request ID, error status and index 0 and the list of variable
// bindings given (their bytes, each binding a sequence) into the room (at
// may be nullptr: only counted); its length, or -1 when it does not fit.
int WriteSnmpV2cMessage(unsigned char* at, int room, const char* community, int community_length, unsigned tag,
                        unsigned long request_id, const unsigned char* bindings, int bindings_length);

// Reads the PDU's request ID, error status and index and its list of
// variables; false with the reason (nullptr: its header is malformed).
bool ReadSnmpPdu(const BerItem& pdu, SnmpPdu& read, const char*& reason);

// Reads the next variable binding of the list: a SEQUENCE of the name (an
// OID) and the value; false with the reason, nullptr where the binding is
// not of that form.
bool ReadSnmpBinding(Reader& list, BerItem& name, BerItem& value, const char*& reason);

// The error status as the protocol names it ("noError"), or "error status N",
// into text (32 bytes).
void FormatErrorStatus(long long status, char* text);
