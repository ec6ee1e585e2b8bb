// A series of sends (--count): which send each reply answers, and the
// summary of loss and round trips, as ping gives it.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../services/services.h"
#include "../socket/clock.h"
#include "../socket/way.h"
#include "../report/record.h"
#include "exchange.h"
#include "messages.h"

namespace {

SendRecord Sends[RememberedSends];
SendRecord Next;  // the send about to go, until it went
int LastSend = 0; // the number of the last send

// The bytes' hash, eight at a time: it is taken of every send and every reply.
unsigned long long HashOf(const char* bytes, int length)
{
    unsigned long long hash = 14695981039346656037ULL ^ static_cast<unsigned long long>(length);
    int index = 0;
    for (; index + 8 <= length; index += 8) {
        unsigned long long word;
        std::memcpy(&word, bytes + index, sizeof word);
        hash = (hash ^ word) * 1099511628211ULL;
        hash ^= hash >> 29;
    }
    for (; index < length; ++index)
        hash = (hash ^ static_cast<unsigned char>(bytes[index])) * 1099511628211ULL;
    return hash;
}

// A plain run keeps its last send alone, in the first slot, and so never
// touches the others' pages; but a probe of a service that identifies its
// replies remembers its sends as a series does, to tell an earlier one's
// reply from this one's.
SendRecord& SlotOf(int number)
{
    bool remembering = Given.SendsToMake > 0 || (ProbeInUse != nullptr && ProbeInUse->Identify != nullptr);
    return Sends[remembering ? (number - 1 + RememberedSends) % RememberedSends : 0];
}

// The send that the reply answers: the last one whose identifier it carries
// (a probe's), else whose datagram it is (an echo's), else the last send;
// 0 for an identifier of no send remembered.
int AnsweredSend(const char* reply, int length)
{
    unsigned char id[IdentifierSize];
    int id_length = ProbeInUse != nullptr && ProbeInUse->Identify != nullptr
                        ? ProbeInUse->Identify(reinterpret_cast<const unsigned char*>(reply), length, true, id)
                        : -1;
    unsigned long long hash = id_length < 0 ? HashOf(reply, length) : 0;
    int oldest = LastSend > RememberedSends ? LastSend - RememberedSends + 1 : 1;
    for (int number = LastSend; number >= oldest; --number) {
        const SendRecord& send = SlotOf(number);
        if (id_length > 0 && send.request.id_length == id_length &&
            std::memcmp(send.request.id, id, static_cast<size_t>(id_length)) == 0)
            return number;
        if (id_length < 0 && send.length == length && send.hash == hash)
            return number;
    }
    return id_length >= 0 ? 0 : LastSend;
}

bool SameDestination(const AddressRecord& one, const AddressRecord& other)
{
    if (one.ipv4.sin_family != other.ipv4.sin_family || one.ipv4.sin_port != other.ipv4.sin_port)
        return false;
    return one.ipv4.sin_family == AF_INET6
               ? std::memcmp(&one.ipv6.sin6_addr, &other.ipv6.sin6_addr, sizeof one.ipv6.sin6_addr) == 0
               : one.ipv4.sin_addr.s_addr == other.ipv4.sin_addr.s_addr;
}

} // namespace

int ConcernedSend(const AddressRecord& destination)
{
    const char* quoted = nullptr;
    int length = QuotedDatagram(&quoted);
    unsigned char id[IdentifierSize];
    int id_length = length >= 0 && ProbeInUse != nullptr && ProbeInUse->Identify != nullptr
                        ? ProbeInUse->Identify(reinterpret_cast<const unsigned char*>(quoted), length, false, id)
                        : -1;
    unsigned long long hash = length >= 0 && id_length < 0 ? HashOf(quoted, length) : 0;
    int oldest = LastSend > RememberedSends ? LastSend - RememberedSends + 1 : 1;
    for (int number = LastSend; number >= oldest; --number) {
        const SendRecord& send = SlotOf(number);
        if (id_length > 0 && send.request.id_length == id_length &&
            std::memcmp(send.request.id, id, static_cast<size_t>(id_length)) == 0)
            return number;
        if (length >= 0 && id_length < 0 && send.length == length && send.hash == hash)
            return number;
    }
    // A quote that tells no send apart (cut short, or none): the last send to its destination.
    for (int number = LastSend; destination.ipv4.sin_family != 0 && number >= oldest; --number)
        if (SameDestination(SlotOf(number).destination, destination))
            return number;
    return LastSend;
}

SendRecord& NextSendRecord(const AddressRecord& destination, int number)
{
    Next = SendRecord{};
    Next.destination = destination;
    Next.request.number = number;
    return Next;
}

bool AnswersAnEarlierSend(const char* reply, int length)
{
    if (ProbeInUse == nullptr || ProbeInUse->Identify == nullptr)
        return false;
    int number = AnsweredSend(reply, length);
    return number > 0 && number != LastSend;
}

SendRecord& SendRecordOf(int number)
{
    bool kept = Given.SendsToMake > 0 && number > 0 && number <= LastSend && number > LastSend - RememberedSends;
    return SlotOf(kept ? number : LastSend);
}

void RecordSend(const char* datagram, int length)
{
    if (LastSend > 0)
        SpreadSendEnded(SlotOf(LastSend).answered);
    SendRecord& send = SlotOf(++LastSend);
    send = Next;
    Next = SendRecord{};
    send.number = LastSend;
    send.length = length;
    send.hash = HashOf(datagram, length);
    send.request.sent_at = MonotonicMicroseconds();
    if (ProbeInUse != nullptr && ProbeInUse->Identify != nullptr)
        send.request.id_length = ProbeInUse->Identify(reinterpret_cast<const unsigned char*>(datagram), length, false,
                                                      send.request.id);
}

long long TripTo(const SendRecord& send)
{
    // The exchange's clock runs from the last send; an earlier send's trip is
    // longer by the time between the two.
    return RoundTripMicroseconds() + (SlotOf(LastSend).request.sent_at - send.request.sent_at);
}

int ClassifyReply(const char* reply, int length, bool within_wait, int& number)
{
    number = AnsweredSend(reply, length);
    // A reply that arrived before the last send (its receive stamp says so)
    // answers one before it, whatever its bytes.
    long long trip = TripTo(SlotOf(LastSend));
    if (number == LastSend && trip < 0)
        --number;
    if (number == 0)
        return ReplyStray;
    SendRecord& send = SlotOf(number);
    if (within_wait && number == LastSend && !send.answered && !HoldsExpectedBytes(reply, length))
        return ReplyMismatch;
    if (within_wait && number == LastSend) {
        if (send.answered)
            return ReplyFurther;
        send.answered = true;
        SpreadAnswer(trip);
        return ReplyAnswer;
    }
    if (!send.answered && !send.late) {
        send.late = true;
        return ReplyLate;
    }
    return ReplyDuplicate;
}

bool LastSendAnswered()
{
    return LastSend > 0 && SlotOf(LastSend).answered;
}


int ShowSummary()
{
    OutputMuted = false;
    long long spent = TimeSpent();
    char lost[32], replies[48] = "", mismatched[48] = "";
    LostPercent(lost, sizeof lost);
    if (Given.ShowEveryReply)
        std::snprintf(replies, sizeof replies, MsgRepliesInAll, Run.replies);
    if (Given.ExpectedLength >= 0)
        std::snprintf(mismatched, sizeof mismatched, MsgMismatched, Run.mismatched);
    if (LastSend > 0)
        SpreadSendEnded(SlotOf(LastSend).answered);
    Say(MsgSummary, Run.sent, Run.answered, lost, Run.late, Run.duplicate, Run.failed, spent / 1000000,
        static_cast<int>(spent / 1000 % 1000), replies, mismatched);
    if (Run.answered > 0) {
        char least[32], mean[32], most[32], deviation[32];
        TripText(least, sizeof least, static_cast<double>(Run.trip_least));
        TripText(mean, sizeof mean, TripMean());
        TripText(most, sizeof most, static_cast<double>(Run.trip_most));
        TripText(deviation, sizeof deviation, TripDeviation());
        Say(MsgRoundTrips, least, mean, most, deviation);
    }
    if (Run.answered > 1) {
        int longest = SpreadLongestLoss();
        Say(MsgSpread, SpreadPercentile(50) / 1000.0, SpreadPercentile(90) / 1000.0, SpreadPercentile(99) / 1000.0,
            SpreadJitter() / 1000.0, longest, longest == 1 ? "" : "s");
    }
    if (ProbeInUse != nullptr && ProbeInUse->Summarize != nullptr) {
        const Description* directions = DescribeProbeSeries(Run.sent, Run.answered);
        SayText(directions->text, directions->length);
    }
    return Run.answered > 0 ? 0 : 1;
}
