// Datagram exchange: the socket towards the destination and the dialogue
// that sends the test message and shows the reply.
#pragma once

#include <cstdint>

#include "../socket/sockets.h"

const int AddressRecordSize = 16; // an IPv4 socket address record

// Starts the socket layer, resolves IpAddr and IpPort into ServerAddress and
// opens ClientSocket with broadcasting allowed and routing bypassed. Returns
// only on success; each failure is reported and ends through StopClient(1).
void SetUpEndpoint(sockaddr_in& ServerAddress);

// The port text's value: blanks skipped, an optional sign, decimal digits up
// to the first other byte, wrapping modulo 2^32 as a signed 32-bit number.
std::int32_t ConvertPortText(const char* text);

// Asks, sends the test message to ServerAddress and shows the reply, until
// the answer is not Y; then returns. A failed receive ends through
// StopClient(1).
void RunExchangeLoop(const sockaddr_in& ServerAddress, char Answer[2], int& SentCount, int& ReceivedCount,
                     int& MessageLength);

// Room for the display text of the largest reply, each byte escaped.
const int ReplyTextSize = 4 * 4096 + 1;

// Writes into text (ReplyTextSize bytes) the reply as shown: the first count
// bytes up to the first zero byte. To a terminal, every byte that could drive
// the screen or is not part of a character that the terminal's character set
// shows (printable ASCII, or under UTF-8 the code points of the Unicode table
// in shown_code_points.h) is shown as \xHH and a backslash as two, so that
// undoing the escapes gives the bytes back. Returns the length written.
int FormatReply(char* text, const char* reply, int count, bool terminal, bool utf8);
