// The datagram of each send: a service's request, the user's own or the
// test message, as long as --size makes it.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "exchange.h"
#include "messages.h"

int MakeDatagram(const AddressRecord& ServerAddress, int number)
{
    int length;
    SendRecord& record = NextSendRecord(ServerAddress, number);
    if (ProbeInUse != nullptr) {
        length = BuildProbeRequest(ServerAddress, number, record.request);
    } else if (Given.NumberedData != nullptr) {
        length = NumberData(number);
    } else if (Given.DatagramLength < 0) {
        std::memcpy(SendBuffer, TestMessage, sizeof TestMessage);
        length = static_cast<int>(std::strlen(SendBuffer));
    } else {
        length = Given.DatagramLength; // zero bytes and all
    }
    if (Given.DatagramSize < 0)
        return length;
    if (length > Given.DatagramSize) { // never cut: refused before the socket exists, a failure after
        OutputMuted = false;
        if (ClientSocket == INVALID_SOCKET) {
            std::snprintf(OptionRefusal, sizeof OptionRefusal, MsgSizeTooSmall, Given.DatagramSize, length);
            RefuseValue();
        }
        SayFailure(MsgSizeTooSmall "\n", Given.DatagramSize, length);
        Fail("option", 0);
    }
    std::memset(SendBuffer + length, 0, static_cast<size_t>(Given.DatagramSize - length));
    return Given.DatagramSize;
}
