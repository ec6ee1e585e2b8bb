// What the SNMP services share of a message: a PDU's header and its
// variables, each a line as net-snmp shows it.
#pragma once

#include "ber.h"
#include "services.h"

struct SnmpPdu {
    long long request_id, error_status, error_index;
    BerItem variables; // the list of variable bindings
};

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
