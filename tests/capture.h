// A capture of the IP packets that pass an interface of a namespace, for
// the cases that look at what the program sent on the wire.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

// One IP packet as captured.
struct Captured {
    int version = 0;            // 4 or 6
    int ttl = 0;                // the time to live, or the hop limit
    int tos = 0;                // the type-of-service byte, or the traffic class
    bool dont_fragment = false; // IPv4's DF bit
    bool more_fragments = false;
    int fragment_offset = 0; // in bytes
    int id = 0;              // IPv4's identification
    int length = 0;          // the whole packet's length
    int protocol = 0;
    int udp_port = -1;       // the UDP destination port, where the packet holds the UDP header
    std::string destination; // as text
};

class Capture {
  public:
    // Starts capturing on the interface of the namespace (a path).
    Capture(const std::string& netns, const char* interface);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // The UDP packets to the port that pass within the time, and with them
    // the later fragments of the same IPv4 datagrams.
    std::vector<Captured> UdpTo(int port, Seconds within = Seconds(1));

  private:
    int fd_ = -1;
};
