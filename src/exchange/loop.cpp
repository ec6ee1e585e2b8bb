// The dialogue: ask, send the test message, report, wait for the reply, show it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/console.h"
#include "../socket/interrupts.h"
#include "exchange.h"
#include "messages.h"

namespace {

// The C library's end of input is sticky; here each read tries the input
// again, so at a console the read after an end of input waits for a new line.
// An interrupt ends the input, as its end does: one that came before the
// read or during it makes it the end of input, even when the character came
// from what was held in the stream's buffer.
int ReadCharacter()
{
    if (Interrupted())
        return EOF;
    std::clearerr(stdin);
    int character = std::getchar();
    return Interrupted() ? EOF : character;
}

// A failed local-address query goes straight to standard error.
void ReportLocalQueryFailure()
{
    static char report[600];
    std::snprintf(report, sizeof report, MsgLocalQueryFailed, SocketErrorText(WSAGetLastError()));
    WriteStraightToStderr(report);
}

int Family(const AddressRecord& address)
{
    return static_cast<short>(address.ipv4.sin_family);
}

int Port(const AddressRecord& address)
{
    return ntohs(address.ipv4.sin_port);
}

sockaddr* Record(AddressRecord& address)
{
    return reinterpret_cast<sockaddr*>(&address);
}

char ShownText[ReplyTextSize]; // a datagram's text as shown, sent or received
char DumpText[DumpTextSize];   // a datagram's dump

// The dump of a datagram that has bytes, where dumps are asked for.
void SayDump(const char* bytes, int count)
{
    if (!ShowDumps || count <= 0)
        return;
    FormatDump(DumpText, bytes, count);
    Say(MsgDump, DumpText);
}

} // namespace

void RunExchangeLoop(const AddressRecord& ServerAddress, char Answer[2], int& SentCount, int& ReceivedCount,
                     int& MessageLength)
{
    AddressRecord LocalAddress;
    AddressRecord FromAddress;
    int AddressLength = 0;
    const int AddressRecordSize = RecordSize(ServerAddress); // the length passed with every record of the run

    while (Answer[0] == 'Y') {
        Say(SentCount == 0 ? MsgFirstPrompt : MsgNextPrompt);
        Answer[0] = static_cast<char>(std::toupper(ReadCharacter()));
        ReadCharacter();
        Say(MsgAnswered);
        // An interrupt that came while the answer was read (a y whose line
        // end never came) ends the input there: nothing is sent.
        if (Interrupted())
            Answer[0] = static_cast<char>(EOF);
        if (Answer[0] != 'Y')
            break;

        if (DatagramLength < 0) {
            std::memcpy(SendBuffer, TestMessage, sizeof TestMessage);
            MessageLength = static_cast<int>(std::strlen(SendBuffer));
        } else {
            MessageLength = DatagramLength; // zero bytes and all
        }
        SentCount = 0;
        Say(MsgServerInfo, Family(ServerAddress), Port(ServerAddress), AddressText(ServerAddress));

        AddressLength = AddressRecordSize;
        if (getsockname(ClientSocket, Record(LocalAddress), &AddressLength) < 0)
            ReportLocalQueryFailure();
        else
            Say(MsgLocalBefore, Family(LocalAddress), Port(LocalAddress));
        std::memset(&LocalAddress, 0, sizeof LocalAddress);
        AddressLength = AddressRecordSize;

        SentCount = sendto(ClientSocket, SendBuffer, MessageLength, 0,
                           reinterpret_cast<const sockaddr*>(&ServerAddress), AddressRecordSize);
        int SendError = SentCount == SOCKET_ERROR ? WSAGetLastError() : 0;

        if (getsockname(ClientSocket, Record(LocalAddress), &AddressLength) < 0)
            ReportLocalQueryFailure();
        else
            Say(MsgLocalAfter, Family(LocalAddress), Port(LocalAddress), AddressText(LocalAddress));

        if (SentCount == SOCKET_ERROR) {
            Say(MsgSendError, SendError);
            continue;
        }
        Say(MsgSent, SentCount, AddressText(ServerAddress), Port(ServerAddress));
        FormatReply(ShownText, SendBuffer, MessageLength, OutputIsTerminal, TerminalShowsUtf8);
        Say(MsgMessageSent, ShownText);
        SayDump(SendBuffer, MessageLength);

        std::memset(ReceiveBuffer, 0, sizeof ReceiveBuffer);
        AddressLength = AddressRecordSize;
        ReceivedCount = recvfrom(ClientSocket, ReceiveBuffer, ReceiveBufferSize, 0, Record(FromAddress),
                                 &AddressLength);
        if (ReceivedCount == SOCKET_ERROR) {
            // However the platform cuts a receive short for an interrupt, it
            // is reported as an interrupted blocking call.
            int ReceiveError = WSAGetLastError();
            Say(MsgRecvError, Interrupted() ? WSAEINTR : ReceiveError);
            StopClient(1);
        }
        Say(MsgReceived, ReceivedCount, AddressText(FromAddress), Port(FromAddress));
        FormatReply(ShownText, ReceiveBuffer, ReceivedCount, OutputIsTerminal, TerminalShowsUtf8);
        Say(MsgMessageReceived, ShownText);
        SayDump(ReceiveBuffer, ReceivedCount);
    }
}
