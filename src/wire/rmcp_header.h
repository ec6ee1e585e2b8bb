// The RMCP header that the ASF presence ping and IPMI 1.5 share: version 6,
// no acknowledgement asked, and the class of what follows.
#pragma once

#include "reader.h"

const int RmcpHeaderSize = 4;
const unsigned RmcpAsf = 0x06, RmcpIpmi = 0x07;

// Writes the header of the class; its length.
int WriteRmcpHeader(unsigned char* at, unsigned message_class);

// Reads the header from the datagram's start: the reason the datagram is
// no RMCP message of the class, or nullptr, the reader past the header.
const char* ReadRmcpHeader(Reader& datagram, unsigned message_class);
