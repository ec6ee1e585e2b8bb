// What the SNMP services share of a message: a PDU's header and its
// variables, each a line as net-snmp shows it.
#pragma once

#include "ber.h"
#include "../services/services.h"

struct SnmpPdu {
    long long request_id, error_status, error_index;
    BerItem variables; // the list of variable bindings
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

// Writes the start of a request line of version 2c: "version 2c, request ID
// N, community "public"" (the community escaped); returns its length.
int WriteSnmpV2cLine(char* line, unsigned long request_id, const char* community, int community_length);

// Describes a version 1 or 2c Response: the version, the community, the
// request ID (this request's where it is last_request_id), the error
// status and index, and the variables.
void DescribeSnmpResponse(const unsigned char* reply, int length, unsigned long last_request_id, Description& out);

// The request ID of a version 1 or 2c message (the PDU's first item), the
// same in a request and its response: a Service::Identify.
int SnmpRequestId(const unsigned char* datagram, int length, bool reply, unsigned char* id);

// Reads the PDU's request ID, error status and index and its list of
// variables; false with the reason (nullptr: its header is malformed).
bool ReadSnmpPdu(const BerItem& pdu, SnmpPdu& read, const char*& reason);

// The error status as the protocol names it ("noError"), or "error status N",
// into text (32 bytes).
void FormatErrorStatus(long long status, char* text);

// Writes the status and index as items ("noError, index 0") and makes the
// status the reply's verdict, a failure unless it is noError.
void PutErrorStatus(const SnmpPdu& pdu, Description& out);

// Each variable a line, "OID = TYPE: VALUE", the OID by its name where
// named is true and the name is known ("usmStatsUnknownEngineIDs.0"); false
// with the reason for one that is malformed.
bool PutVariables(const BerItem& list, bool named, Description& out, const char*& reason);
