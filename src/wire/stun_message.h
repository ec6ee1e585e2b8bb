// STUN messages, shared by STUN and TURN: a request's header with the
// transaction ID given, and a response read attribute by attribute within
// its length (mapped addresses, ERROR-CODE, LIFETIME, ...). The values come
// back as they are; the describer says them.
#pragma once

#include "reader.h"

const int StunHeaderSize = 20;
const int StunTransactionSize = 12;

// The attributes that the describer names.
const unsigned StunMappedAddress = 0x0001, StunSourceAddress = 0x0004, StunChangedAddress = 0x0005,
               StunUsername = 0x0006, StunMessageIntegrity = 0x0008, StunErrorCode = 0x0009, StunLifetime = 0x000D,
               StunXorPeerAddress = 0x0012, StunRealm = 0x0014, StunNonce = 0x0015, StunXorRelayedAddress = 0x0016,
               StunRequestedTransport = 0x0019, StunXorMappedAddress = 0x0020, StunSoftware = 0x8022,
               StunFingerprint = 0x8028, StunOtherAddress = 0x802B, StunResponseOrigin = 0x802C;

// Writes a request of the method (its header, then the attributes' bytes
// as given) with the transaction ID (12 bytes), and the ID in hex into text
// (25 bytes); its length, or -1 when it does not fit.
int WriteStunRequest(unsigned char* datagram, int room, unsigned method, const unsigned char* attributes,
                     int attributes_length, const unsigned char* transaction, char* text);

// The ID in hex, 24 digits and the zero, into text.
void FormatStunTransaction(const unsigned char* transaction, char* text);

// A message's header, and why the datagram is no STUN message.
struct StunHeader {
    unsigned type_class; // 0 request, 1 indication, 2 success response, 3 error response
    unsigned method;
    unsigned char transaction[StunTransactionSize];
    char refusal[64]; // the reason it is no STUN message, or empty
};

// Reads the header from the reply's start; returns its attributes, the
// part that its length gives, or where the header is refused (refusal set)
// an empty part.
Reader ReadStunHeader(Reader& reply, StunHeader& header);

// The next attribute of the attributes: its type and its value, stepped
// over with its padding. False at their end, and false with the refusal
// set where an attribute runs past them.
bool NextStunAttribute(Reader& attributes, unsigned& type, Reader& value, char* refusal, int refusal_size);

// A mapped address's value, XORed where asked with the cookie and the
// transaction ID; false when it is neither an IPv4 nor an IPv6 address of
// its length.
struct StunAddress {
    int size; // 4 or 16
    unsigned char bytes[16];
    unsigned port;
};
bool ReadStunAddress(Reader value, const unsigned char* transaction, bool xored, StunAddress& address);

// The transaction ID, the same in a request and its response; as the
// catalogue's Identify: its length, 0 when the datagram is too short.
int StunTransaction(const unsigned char* datagram, int length, bool reply, unsigned char* id);
