// The dialogue: ask, send the test message, report, wait for the reply, show it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/console.h"
#include "exchange.h"
#include "messages.h"

namespace {

// The C library's end of input is sticky; here each read tries the input
// again, so at a console the read after an end of input waits for a new line.
int ReadCharacter()
{
    std::clearerr(stdin);
    return std::getchar();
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

} // namespace

int FormatReply(char* text, const char* reply, int count, bool terminal)
{
    static const char Hex[] = "0123456789ABCDEF";
    int length = 0;
    for (int index = 0; index < count && reply[index] != '\0'; ++index) {
        unsigned char byte = static_cast<unsigned char>(reply[index]);
        // On a terminal a datagram from any sender must not drive the screen.
        if (terminal && ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)) {
            text[length++] = '\\';
            text[length++] = 'x';
            text[length++] = Hex[byte >> 4];
            text[length++] = Hex[byte & 0xF];
        } else {
            text[length++] = static_cast<char>(byte);
        }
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
        std::printf(SentCount == 0 ? MsgFirstPrompt : MsgNextPrompt);
        Answer[0] = static_cast<char>(std::toupper(ReadCharacter()));
        ReadCharacter();
        std::printf(MsgAnswered);
        if (Answer[0] != 'Y')
            break;

        std::memcpy(SendBuffer, TestMessage, sizeof TestMessage);
        MessageLength = static_cast<int>(std::strlen(SendBuffer));
        SentCount = 0;
        std::printf(MsgServerInfo, Family(ServerAddress), Port(ServerAddress), inet_ntoa(ServerAddress.sin_addr));

        AddressLength = AddressRecordSize;
        if (getsockname(ClientSocket, Record(LocalAddress), &AddressLength) < 0)
            ReportLocalQueryFailure();
        else
            std::printf(MsgLocalBefore, Family(LocalAddress), Port(LocalAddress));
        std::memset(&LocalAddress, 0, sizeof LocalAddress);
        AddressLength = AddressRecordSize;

        SentCount = sendto(ClientSocket, SendBuffer, MessageLength, 0,
                           reinterpret_cast<const sockaddr*>(&ServerAddress), AddressRecordSize);
        int SendError = SentCount == SOCKET_ERROR ? WSAGetLastError() : 0;

        if (getsockname(ClientSocket, Record(LocalAddress), &AddressLength) < 0)
            ReportLocalQueryFailure();
        else
            std::printf(MsgLocalAfter, Family(LocalAddress), Port(LocalAddress), inet_ntoa(LocalAddress.sin_addr));

        if (SentCount == SOCKET_ERROR) {
            std::printf(MsgSendError, SendError);
            continue;
        }
        std::printf(MsgSent, SentCount, inet_ntoa(ServerAddress.sin_addr), Port(ServerAddress));
        std::printf(MsgMessageSent, SendBuffer);

        std::memset(ReceiveBuffer, 0, sizeof ReceiveBuffer);
        AddressLength = AddressRecordSize;
        ReceivedCount = recvfrom(ClientSocket, ReceiveBuffer, ReceiveBufferSize, 0, Record(FromAddress),
                                 &AddressLength);
        if (ReceivedCount == SOCKET_ERROR) {
            std::printf(MsgRecvError, WSAGetLastError());
            StopClient(1);
        }
        std::printf(MsgReceived, ReceivedCount, inet_ntoa(FromAddress.sin_addr), Port(FromAddress));
        FormatReply(ReplyText, ReceiveBuffer, ReceivedCount, OutputIsTerminal);
        std::printf(MsgMessageReceived, ReplyText);
    }
}
