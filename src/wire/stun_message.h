// STUN messages, shared by STUN and TURN: a request's header with a new
// transaction ID, and a response read attribute by attribute within its
// length (mapped addresses, SOFTWARE, ERROR-CODE, REALM, NONCE, ...).
#pragma once

#include "../services/services.h"

const int StunHeaderSize = 20;

// Writes a request of the method (its header, then the attributes' bytes
// as given) with a new transaction ID, kept in transaction (12 bytes), and
// its text in hex into text (25 bytes); its length, -1 when it does not
// fit, or NoRandomBytes.
int WriteStunRequest(unsigned char* datagram, int room, unsigned method, const unsigned char* attributes,
                     int attributes_length, unsigned char* transaction, char* text);

// Describes a response against the transaction ID of the last request: an
// error response is the service's failure unless its code is the one
// expected (TURN's 401, which asks for credentials), or 0 for none.
void DescribeStunMessage(const unsigned char* reply, int length, const unsigned char* transaction,
                         int expected_error, Description& out);

// The transaction ID, the same in a request and its response; as Service::Identify.
int StunTransaction(const unsigned char* datagram, int length, bool reply, unsigned char* id);
