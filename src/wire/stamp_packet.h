// STAMP's test packets as both ends read and write them: the layouts of the
// sender's and the reflector's packets, their TLVs, the error estimate of a
// timestamp, and the names of the classes of service.
#pragma once

#include "reader.h"

const int StampBaseSize = 44; // either packet's base, before its TLVs
const int StampPort = 862;

// The reflector's packet, by offset.
const int StampReceiveTime = 16, StampSenderSequence = 24, StampSenderTime = 28, StampSenderError = 36,
          StampSenderTtl = 40;

// TLV types and flags.
const int TlvPadding = 1, TlvLocation = 2, TlvTimestampInfo = 3, TlvClassOfService = 4, TlvDirect = 5;
const int TlvUnrecognised = 0x80, TlvMalformed = 0x40, TlvHmacFailed = 0x20;

// Location's sub-TLVs: the requests and the answers of each family.
const int SubDestination = 4, SubDestination4 = 5, SubDestination6 = 6, SubSource = 7, SubSource4 = 8, SubSource6 = 9;

// One TLV of a packet: flags, type, and the value's place (from the start
// of the part it was read from) and length; whether all of the value is there.
struct StampTlv {
    int flags, type, at, length;
    bool whole;
};

// The next TLV of the packet (or of a TLV's value): its header read and its
// value stepped over. A value that runs past the part's end (not whole)
// leaves the part read to its end: the TLV is malformed. False at the part's
// end, and where less than a header is left (the datagram then marked cut).
bool ReadTlv(Reader& packet, StampTlv& tlv);

// The error estimate of a timestamp: S (synchronised), Z 0 (NTP format),
// the scale and the multiplier for the error in microseconds (at least 1).
unsigned EncodeErrorEstimate(bool synchronised, long long error_microseconds);
// ... and read back: whether S is set; the error in microseconds.
bool ErrorSynchronised(unsigned estimate);
long long ErrorMicroseconds(unsigned estimate);

// The DSCP's name (ef, af11 to af43, cs0 to cs7) or its number, into text (8 bytes).
void DscpName(int dscp, char* text);

// The address of the family (4 or 16 bytes) as the reports write it, into text.
void WriteAddress(bool ipv6, const unsigned char* bytes, char* text);
