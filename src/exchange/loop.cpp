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

int Family(const sockaddr_in& address)
{
    return static_cast<short>(address.sin_family);
}

int Port(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

sockaddr* Record(sockaddr_in& address)
{
    return reinterpret_cast<sockaddr*>(&address);
}

char ReplyText[ReplyTextSize];

// The length of the well-formed UTF-8 sequence of a printable character that
// starts the bytes (left of them may be read), or 0: overlong forms,
// surrogates, values past U+10FFFF, cut-off sequences and the C1 controls
// U+0080 to U+009F (C2 80 to C2 9F) are none.
int PrintableSequenceLength(const unsigned char* bytes, int left)
{
    unsigned char lead = bytes[0];
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    int length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, low = lead == 0xC2 ? 0xA0 : 0x80;
    else if (lead == 0xE0)
        length = 3, low = 0xA0;
    else if (lead == 0xED)
        length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        length = 3;
    else if (lead == 0xF0)
        length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3)
        length = 4;
    else if (lead == 0xF4)
        length = 4, high = 0x8F;
    if (length == 0 || length > left || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int index = 2; index < length; ++index)
        if (bytes[index] < 0x80 || bytes[index] > 0xBF)
            return 0;
    return length;
}

} // namespace

int FormatReply(char* text, const char* reply, int count, bool terminal, bool utf8)
{
    static const char Hex[] = "0123456789ABCDEF";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(reply);
    int shown = 0;
    while (shown < count && bytes[shown] != 0)
        ++shown;
    int length = 0;
    for (int index = 0; index < shown;) {
        unsigned char byte = bytes[index];
        // On a terminal a datagram from any sender must not drive the screen,
        // and every escape must read one way.
        int sequence = 1;
        if (terminal && byte >= 0x80)
            sequence = utf8 ? PrintableSequenceLength(bytes + index, shown - index) : 0;
        else if (terminal && ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F))
            sequence = 0;
        if (sequence == 0) {
            text[length++] = '\\';
            text[length++] = 'x';
            text[length++] = Hex[byte >> 4];
            text[length++] = Hex[byte & 0xF];
            ++index;
            continue;
        }
        if (terminal && byte == '\\')
            text[length++] = '\\';
        std::memcpy(text + length, bytes + index, static_cast<size_t>(sequence));
        length += sequence;
        index += sequence;
    }
    text[length] = '\0';
    return length;
}

void RunExchangeLoop(const sockaddr_in& ServerAddress, char Answer[2], int& SentCount, int& ReceivedCount,
                     int& MessageLength)
{
    sockaddr_in LocalAddress;
    sockaddr_in FromAddress;
    int AddressLength = 0;

    while (Answer[0] == 'Y') {
        Say(SentCount == 0 ? MsgFirstPrompt : MsgNextPrompt);
        Answer[0] = static_cast<char>(std::toupper(ReadCharacter()));
        ReadCharacter();
        Say(MsgAnswered);
        if (Answer[0] != 'Y')
            break;

        std::memcpy(SendBuffer, TestMessage, sizeof TestMessage);
        MessageLength = static_cast<int>(std::strlen(SendBuffer));
        SentCount = 0;
        Say(MsgServerInfo, Family(ServerAddress), Port(ServerAddress), inet_ntoa(ServerAddress.sin_addr));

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
            Say(MsgLocalAfter, Family(LocalAddress), Port(LocalAddress), inet_ntoa(LocalAddress.sin_addr));

        if (SentCount == SOCKET_ERROR) {
            Say(MsgSendError, SendError);
            continue;
        }
        Say(MsgSent, SentCount, inet_ntoa(ServerAddress.sin_addr), Port(ServerAddress));
        Say(MsgMessageSent, SendBuffer);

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
        Say(MsgReceived, ReceivedCount, inet_ntoa(FromAddress.sin_addr), Port(FromAddress));
        FormatReply(ReplyText, ReceiveBuffer, ReceivedCount, OutputIsTerminal, TerminalShowsUtf8);
        Say(MsgMessageReceived, ReplyText);
    }
}
