// The dialogue: ask, send the test message, report, wait for the reply, show it.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/console.h"
#include "../socket/clock.h"
#include "../socket/interrupts.h"
#include "../report/report.h"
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
    ReportsOut();
    std::clearerr(stdin);
    int character = std::getchar();
    return Interrupted() ? EOF : character;
}

// A failed local-address query goes straight to standard error.
void ReportLocalQueryFailure(int seq)
{
    if (Given.MachineOutput) {
        std::snprintf(LastSaid, sizeof LastSaid, MsgLocalQueryFailed, SocketErrorText(WSAGetLastError()));
        ReportError("getsockname", WSAGetLastError(), false, seq);
        return;
    }
    if (OutputMuted)
        return;
    static char report[600];
    std::snprintf(report, sizeof report, MsgLocalQueryFailed, SocketErrorText(WSAGetLastError()));
    WriteStraightToStderr(report);
}

int Family(const AddressRecord& address)
{
    return static_cast<short>(address.ipv4.sin_family);
}

sockaddr* Record(AddressRecord& address)
{
    return reinterpret_cast<sockaddr*>(&address);
}

} // namespace

int RunExchangeLoop(const AddressRecord& ServerAddress, char Answer[2], int& SentCount, int& ReceivedCount,
                    int& MessageLength)
{
    AddressRecord LocalAddress;
    AddressRecord FromAddress;
    int AddressLength = 0;
    const int AddressRecordSize = RecordSize(ServerAddress); // the length passed with every record of the run
    int AnsweredPrompts = 0;                                 // a series answers its own prompts
    long long LastSendStart = -1;                            // monotonic microseconds, for the interval
    int SendNumber = 0;                                      // the sends so far, for a datagram that numbers them

    OutputMuted = Given.Quiet;
    while (Answer[0] == 'Y') {
        if (Speaking())
            Say(SentCount == 0 ? MsgFirstPrompt : MsgNextPrompt);
        if (Given.SendsToMake > 0) {
            Answer[0] = AnsweredPrompts++ < Given.SendsToMake && !Interrupted() ? 'Y' : 'N';
        } else {
            int answer = ReadCharacter(); // upper case as the C locale makes it
            Answer[0] = static_cast<char>(answer >= 'a' && answer <= 'z' ? answer - 'a' + 'A' : answer);
            ReadCharacter();
        }
        if (Speaking())
            Say(MsgAnswered);
        // An interrupt that came while the answer was read (a y whose line
        // end never came) ends the input there: nothing is sent.
        if (Interrupted())
            Answer[0] = static_cast<char>(EOF);
        if (Answer[0] != 'Y')
            break;
        // Each send starts no sooner than the interval after the one before;
        // an interrupt ends the pause, and the run, at once.
        if (Given.IntervalMilliseconds > 0 && LastSendStart >= 0) {
            long long left = LastSendStart + Given.IntervalMilliseconds * 1000LL - MonotonicMicroseconds();
            if (left > 0)
                ReportsOut();
            if (left > 0 && !Pause(static_cast<int>((left + 999) / 1000)))
                break;
        }
        // What came late is shown before the next send. When nothing shows it
        // and each datagram carries its arrival, the next wait takes it and
        // tells by the stamp which send it answers: a pass of a quiet series
        // is then its send, its wait and its receive.
        bool speaking = Speaking();
        if (Given.WaitMilliseconds > 0 && (speaking || Given.JsonLines || !ReceiveStamped))
            ShowLateReplies(AddressRecordSize);

        MessageLength = MakeDatagram(ServerAddress, SendNumber + 1);
        SentCount = 0;
        if (speaking)
            Say(MsgServerInfo, Family(ServerAddress), RecordPort(ServerAddress), AddressText(ServerAddress));

        // The local address before and after the send, where it is shown or
        // recorded: a quiet pass asks for neither.
        bool local_told = speaking || Given.MachineOutput;
        AddressLength = AddressRecordSize;
        bool known_before = local_told && getsockname(ClientSocket, Record(LocalAddress), &AddressLength) == 0;
        if (local_told && !known_before)
            ReportLocalQueryFailure(SendNumber + 1);
        else if (speaking)
            Say(MsgLocalBefore, Family(LocalAddress), RecordPort(LocalAddress));
        AddressRecord before = LocalAddress;
        std::memset(&LocalAddress, 0, sizeof LocalAddress);
        AddressLength = AddressRecordSize;

        if (Given.IntervalMilliseconds > 0)
            LastSendStart = MonotonicMicroseconds();
        if (Given.WaitMilliseconds > 0 || Given.ShowRoundTrip || Given.MachineOutput)
            StartExchangeClock();
        SentCount = sendto(ClientSocket, SendBuffer, MessageLength, 0,
                           reinterpret_cast<const sockaddr*>(&ServerAddress), AddressRecordSize);
        ++SendNumber;
        int SendError = SentCount == SOCKET_ERROR ? WSAGetLastError() : 0;

        bool known_after = local_told && getsockname(ClientSocket, Record(LocalAddress), &AddressLength) == 0;
        if (local_told && !known_after)
            ReportLocalQueryFailure(SendNumber);
        else if (speaking)
            Say(MsgLocalAfter, Family(LocalAddress), RecordPort(LocalAddress), AddressText(LocalAddress));

        if (SentCount == SOCKET_ERROR) {
            SayFailure(MsgSendError, SendError);
            ShowPathReport(SendError);
            ReportError("sendto", SendError, false, SendNumber);
            continue;
        }
        ReportSend(SendNumber, SendBuffer, MessageLength, known_before ? &before : nullptr,
                   known_after ? &LocalAddress : nullptr, nullptr,
                   ProbeInUse != nullptr ? ProbeRequestLine() : nullptr);
        if (speaking) {
            Say(MsgSent, SentCount, AddressText(ServerAddress), RecordPort(ServerAddress));
            if (Given.DatagramLength < 0 && ProbeInUse == nullptr && !Given.ShowDumps)
                Say(MsgMessageSent, SendBuffer); // the test message shows as it is everywhere, and has no dump
            else
                ShowDatagram(SendBuffer, MessageLength, MsgMessageSent);
        }
        if (ProbeInUse != nullptr)
            ShowProbeRequest();
        RecordSend(SendBuffer, MessageLength);

        if (Given.WaitMilliseconds > 0) {
            ReceiveWithinTheWait(AddressRecordSize, ReceivedCount);
            continue;
        }
        // The wait has no bound: another request's reply is shown, and the
        // receive goes on for this one's answer (until an interrupt).
        do {
            ReceivedCount = ReceiveReply(FromAddress, AddressRecordSize);
            ReportWaitEnd();
        } while (!ShowReply(ReplyAnswer, ReceivedCount, FromAddress, Given.ShowRoundTrip));
    }
    // Before the stop banner of the operator's stop, what came late.
    if (Given.WaitMilliseconds > 0)
        ShowLateReplies(AddressRecordSize);
    ReportLoopEnd(Given.SendsToMake > 0 && AnsweredPrompts > Given.SendsToMake ? EndCount : EndOperator);
    return Given.SendsToMake > 0 ? ShowSummary() : 0;
}
