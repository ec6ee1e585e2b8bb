// The replies to a send: received, shown with their dump and round trip, and
// with a time limit, every one within the wait and the late ones after it.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../socket/clock.h"
#include "../socket/interrupts.h"
#include "../report/report.h"
#include "../services/services.h"
#include "exchange.h"
#include "messages.h"

namespace {

const int MaxLateReplies = 100; // shown at one point, so that a flood can't hold the run

char ShownText[ReplyTextSize]; // a datagram's text as shown, sent or received
char DumpText[DumpTextSize];   // a datagram's dump
char RoundTripText[32];        // milliseconds with three decimals

// A failed receive ends the run. However the platform cuts a receive or a
// wait short for an interrupt, it is reported as an interrupted blocking call.
[[noreturn]] void FailReceive(int error)
{
    OutputMuted = false;
    ReportWaitEnd();
    error = Interrupted() ? WSAEINTR : error;
    if (error == WSAETIMEDOUT)
        ReportTimeout();
    SayFailure(MsgRecvError, error);
    if (!Interrupted())
        ShowPathReport(error);
    Fail("recvfrom", error);
}

// In a series, a closed port, an expired time to live and an unreachable
// host are counted as the send's failure, and the run goes on.
bool CountedFailure(int error)
{
    return Given.SendsToMake > 0 && (error == WSAECONNRESET || error == WSAENETRESET || error == WSAEHOSTUNREACH);
}

// Shows a reply that came, in a series, as the send it answers says: the
// wait's own reply as received, any other as late with the send's number.
// Whether it is the wait's own.
bool ShowSeriesReply(int ReceivedCount, const AddressRecord& FromAddress, bool within_wait)
{
    int number = 0;
    int kind = ClassifyReply(ReceiveBuffer, ReceivedCount, within_wait, number);
    bool own = kind == ReplyAnswer || kind == ReplyFurther;
    ShowReply(kind, ReceivedCount, FromAddress, (own || kind == ReplyMismatch) && Given.ShowRoundTrip, number);
    return own;
}

// The report line of a reply of the kind: the received one, or a late one
// to a send, to no send known, or (outside a series) to the last.
const char* ReportLine(int kind, int send)
{
    if (kind == ReplyAnswer || kind == ReplyFurther || kind == ReplyMismatch)
        return MsgReceived;
    if (kind == ReplyStray)
        return MsgStrayReply;
    return send > 0 ? MsgLateReplyTo : MsgLateReply;
}

// The milliseconds of the wait that remain after the send, rounded up, so
// that no wait ends before its limit.
int WaitLeft()
{
    long long passed = MicrosecondsSinceStart();
    long long left = Given.WaitMilliseconds * 1000LL - passed;
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

const int EarlierSendFailed = -3; // a counted failure of a send before the last

// A receive that failed: in a series, a counted failure of the send that
// the ICMP error concerns (its destination, a receive's sender record, is
// all zero where the platform does not tell it): SOCKET_ERROR for the last
// send, EarlierSendFailed for another; else the end of the run.
int ReceiveFailed(int error, const AddressRecord& concerned)
{
    if (!CountedFailure(error))
        FailReceive(error);
    int send = ConcernedSend(concerned);
    SayFailure(MsgRecvErrorCounted, error);
    ShowPathReport(error);
    ReportError("recvfrom", error, false, SendRecordOf(send).request.number);
    return send == SendRecordOf(0).number ? SOCKET_ERROR : EarlierSendFailed;
}

const int NoDatagram = -2; // none came within the wait, or an interrupt ended a series' wait

// Takes the datagram that comes within the milliseconds into ReceiveBuffer
// and its sender into FromAddress: its length; NoDatagram; or SOCKET_ERROR
// or EarlierSendFailed for a failure that a series counts. An interrupt fails
// the receive, but in a series it ends the wait, and the run ends as the
// operator's stop does.
int ReplyWithin(int milliseconds, AddressRecord& FromAddress, int AddressRecordSize)
{
    if (milliseconds > 0)
        ReportsOut();
    int AddressLength = AddressRecordSize;
    FromAddress = AddressRecord{};
    int received = ReceiveWithin(ClientSocket, ReceiveBuffer, ReceiveBufferSize,
                                 reinterpret_cast<sockaddr*>(&FromAddress), &AddressLength,
                                 milliseconds < 0 ? 0 : milliseconds);
    if (received == ReceiveTimedOut)
        return NoDatagram;
    if (received != SOCKET_ERROR)
        return received;
    int error = WSAGetLastError();
    if (Interrupted() && Given.SendsToMake > 0)
        return NoDatagram;
    return ReceiveFailed(Interrupted() ? WSAEINTR : error, FromAddress);
}

} // namespace

int ReceiveReply(AddressRecord& FromAddress, int AddressRecordSize)
{
    ReportsOut(); // the receive may wait
    int AddressLength = AddressRecordSize;
    FromAddress = AddressRecord{};
    int ReceivedCount = recvfrom(ClientSocket, ReceiveBuffer, ReceiveBufferSize, 0,
                                 reinterpret_cast<sockaddr*>(&FromAddress), &AddressLength);
    if (ReceivedCount != SOCKET_ERROR)
        return ReceivedCount;
    ReceiveFailed(WSAGetLastError(), FromAddress);
    return SOCKET_ERROR;
}

void ShowDatagram(const char* bytes, int count, const char* message)
{
    FormatReply(ShownText, bytes, count, OutputIsTerminal, TerminalShowsUtf8);
    Say(message, ShownText);
    if (!Given.ShowDumps || count <= 0)
        return;
    FormatDump(DumpText, bytes, count);
    Say(MsgDump, DumpText);
}

bool HoldsExpectedBytes(const char* reply, int length)
{
    if (Given.ExpectedLength < 0)
        return true;
    for (int at = 0; at + Given.ExpectedLength <= length; ++at)
        if (std::memcmp(reply + at, Given.ExpectedBytes, static_cast<size_t>(Given.ExpectedLength)) == 0)
            return true;
    return false;
}

namespace {

// The last answer's follow-up is a request whose answer the wait goes on for;
// the last reply is a part of an answer whose other parts it goes on for.
bool AwaitingFollowUp = false;
bool AwaitingParts = false;

} // namespace

bool ShowReply(int kind, int ReceivedCount, const AddressRecord& FromAddress, bool timed, int send)
{
    bool own = kind == ReplyAnswer || kind == ReplyFurther || kind == ReplyMismatch;
    long long trip = own ? TripTo(SendRecordOf(send)) : -1;
    bool speaking = Speaking();
    if (speaking)
        Say(ReportLine(kind, send), ReceivedCount, AddressText(FromAddress), RecordPort(FromAddress), send);
    if (timed && speaking) {
        std::snprintf(RoundTripText, sizeof RoundTripText, "%lld.%03d", trip / 1000, static_cast<int>(trip % 1000));
        Say(MsgRoundTrip, RoundTripText);
    }
    if (speaking)
        ShowDatagram(ReceiveBuffer, ReceivedCount, MsgMessageReceived);
    const Description* description = ProbeInUse != nullptr ? DescribeProbeReply(ReceiveBuffer, ReceivedCount, send)
                                                           : nullptr;
    // Outside a series the reply is judged here; a series judged it when it
    // told which send it answers. A probe's answer is a reply to this request.
    if (kind == ReplyAnswer && Given.SendsToMake == 0 && Given.ExpectedLength >= 0 &&
        (!HoldsExpectedBytes(ReceiveBuffer, ReceivedCount) ||
         (description != nullptr && description->match != MatchThis)))
        kind = ReplyMismatch;
    if (kind == ReplyMismatch)
        Say(MsgNotExpected);
    ReportReply(kind, send, FromAddress, ReceiveBuffer, ReceivedCount, trip, description);
    // A follow-up that is a request of its own (RPC's NULL call after
    // GETPORT): the wait goes on for its answer, a further reply.
    if (description != nullptr && SendFollowUp(FromAddress) && Given.SendsToMake == 0 && kind == ReplyAnswer)
        AwaitingFollowUp = true;
    if (kind == ReplyAnswer || kind == ReplyFurther)
        AwaitingParts = description != nullptr && description->awaits_more && Given.SendsToMake == 0;
    return Given.SendsToMake > 0 || !AnswersAnEarlierSend(ReceiveBuffer, ReceivedCount);
}

void ReceiveWithinTheWait(int AddressRecordSize, int& ReceivedCount)
{
    AddressRecord FromAddress;
    int replies = 0;
    bool failed = false;
    for (;;) {
        int received = ReplyWithin(WaitLeft(), FromAddress, AddressRecordSize);
        if (received == NoDatagram)
            break;
        if (received == EarlierSendFailed) // not this send's: the wait goes on
            continue;
        ReceivedCount = received;
        failed = ReceivedCount == SOCKET_ERROR;
        if (failed) // counted in a series: this send's wait is over
            break;
        if (Given.SendsToMake > 0 && !ShowSeriesReply(ReceivedCount, FromAddress, true))
            continue; // another send's reply: the wait goes on
        // Another request's reply (xl2tpd's acknowledgement of the last
        // StopCCN) is shown, and the wait goes on for this one's answer.
        if (Given.SendsToMake == 0 &&
            !ShowReply(replies == 0 ? ReplyAnswer : ReplyFurther, ReceivedCount, FromAddress, Given.ShowRoundTrip) &&
            !Given.ShowEveryReply)
            continue;
        ++replies;
        if ((AwaitingFollowUp && replies == 1) || AwaitingParts)
            continue;
        if (!Given.ShowEveryReply)
            break;
    }
    ReportWaitEnd();
    if (AwaitingFollowUp && replies == 1 && !Interrupted())
        Say(MsgFollowUpUnanswered, Given.ProbeService->title, Given.WaitText);
    else if (AwaitingParts && !Interrupted())
        Say(MsgPartsUnanswered, Given.ProbeService->title, Given.WaitText);
    AwaitingFollowUp = AwaitingParts = false;
    if (Given.SendsToMake > 0) {
        if (!LastSendAnswered() && !failed && !Interrupted()) {
            Say(MsgNoReply, Given.WaitText);
            ReportTimeout();
        }
        if (!Given.ShowEveryReply || Interrupted())
            return;
    } else if (replies > 0 && !Given.ShowEveryReply) {
        return;
    }
    if (!Given.ShowEveryReply)
        FailReceive(WSAETIMEDOUT);
    if (replies == 1)
        Say(MsgOneReply, Given.WaitText);
    else
        Say(MsgReplies, replies, Given.WaitText);
}

void ShowLateReplies(int AddressRecordSize)
{
    AddressRecord FromAddress;
    for (int shown = 0; shown < MaxLateReplies && !Interrupted(); ++shown) {
        if (WaitForDatagram(ClientSocket, 0) != WaitReady)
            return;
        int ReceivedCount = ReceiveReply(FromAddress, AddressRecordSize);
        if (ReceivedCount == SOCKET_ERROR)
            continue;
        if (Given.SendsToMake > 0)
            ShowSeriesReply(ReceivedCount, FromAddress, false);
        else
            ShowReply(ReplyLate, ReceivedCount, FromAddress, false);
    }
}
