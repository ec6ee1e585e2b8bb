// STAMP's Session-Reflector: each test packet answered with the reflector's
// packet, numbered per session, its TLVs filled in as they arrived.
#pragma once

#include "services.h"

// A test packet's arrival as the receiving end saw it.
struct TestArrival {
    bool ipv6;
    unsigned char source[16]; // the sender as it arrived
    int source_port;
    bool destination_known; // the address it was sent to, where the platform says
    unsigned char destination[16];
    int destination_port;
    int ttl;           // as received, or -1
    int tos;           // as received, or -1
    long long arrival; // microseconds since 1970 UTC
    bool tos_settable; // the reflection can be sent with the DSCP the sender asks for
};

// Writes the reflection of the test packet (as long as it, at most room
// bytes) and returns its length; a datagram shorter than a test packet's
// base gets none (0). dscp_asked becomes the DSCP that the sender's Class of
// Service TLV asks for, or -1. The line of what the packet carried goes to out.
int ReflectTestPacket(const unsigned char* test, int length, const TestArrival& arrival, unsigned char* reflection,
                      int room, int& dscp_asked, Description& out);

// Writes the reflection's own timestamp and its error estimate: now, just
// before it is sent.
void StampReflection(unsigned char* reflection);
