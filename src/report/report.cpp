// The record of a run for machines, and its JSON lines.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "../control/control.h"
#include "../wire/timestamps.h"
#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../socket/interrupts.h"
#include "record.h"
#include "report.h"

// Keeps the record of a run and, for JSON output, writes its steps as one object a line. The
// Report functions update Run and then build an event in the shared Event: Open begins it with its
// type and time, Member and its kin add to it, and Emit closes it and passes it to WriteLine. One
// event must be emitted before the next is opened, as they share EventRoom. Open sees to it that
// the start event comes first, and Ending keeps the end from being told twice. With --check the
// same record is kept without events and becomes one line in ReportEnd.
RunRecord Run;

namespace {

const int EventRoomSize = JsonRoomSize + 4 * SendBufferSize + 8 * ReceiveBufferSize + 8192;

char EventRoom[EventRoomSize]; // the event being written: one JSON object and its line end
JsonText Event;
long long StartedAt = -1;        // monotonic microseconds at the run's start (-1: not yet read)
bool Started = false;            // the start event is out
bool Ending = false;             // the end is being reported: nothing more after it
const char* ExpiredAt = nullptr; // what the ICMP report of the next error said
int PathMtu = 0, DataBytes = 0;

const Description* (*SeriesDescriber)(int sent, int answered) = nullptr;

// A sweep's: the destination of the events to come, and the summary's states.
const char* SweepGiven = nullptr;
AddressRecord SweepAddress;
bool SweepAddressKnown = false;
int SweepPort = 0;
const char* const* SweepStates = nullptr;
const int* SweepCounts = nullptr;
int SweepStateCount = 0;
long long SweepDuration = 0;
SweepCheck SweepFigures;
bool SweepChecked = false;

// Indexed by the kind that ReportReply is given, so the order must follow the Reply constants.
const char* const Kinds[] = {"answer", "further", "late", "duplicate", "stray", "mismatch"};
// Indexed by the End constants of report.h, EndOperator (0) to EndWait (5). A new reason needs its
// word at the same place.
const char* const Reasons[] = {"operator", "count", "interrupt", "failure", "usage", "wait"};

void Key(const char* key)
{
    JsonKey(Event, key);
}

// Callers cast an int to long long, because a plain int converts equally well to this overload and
// to the bool one, and the call would be ambiguous.
void Member(const char* key, long long value)
{
    Key(key);
    JsonNumber(Event, value);
}

void Member(const char* key, const char* text)
{
    Key(key);
    JsonText0(Event, text);
}

void Member(const char* key, bool value)
{
    Key(key);
    JsonBool(Event, value);
}

// The last argument of JsonDecimal is the number of decimals, so 12045 microseconds go out as
// 12.045 ms with no floating point involved.
void Milliseconds(const char* key, long long microseconds)
{
    Key(key);
    JsonDecimal(Event, microseconds, 3);
}

// "2026-12-17T19:35:14.123456Z" for the Unix time.
void Time(const char* key, long long unix_microseconds)
{
    char text[UtcTextSize];
    FormatUtc(unix_microseconds, true, text); // "2026-12-17 19:35:14.123456 UTC"
    // The date fills places 0 to 9 and the time ends at place 25, so T replaces the space at 10
    // and Z replaces " UTC" from 26 on. Both places depend on the form that FormatUtc writes.
    text[10] = 'T';
    std::strcpy(text + 26, "Z");
    Member(key, text);
}

// An address and its port as an object.
void Address(const char* key, const AddressRecord& record, bool with_address = true)
{
    Key(key);
    JsonOpen(Event, '{');
    // The family is read through the ipv4 member for both families, and then decides between 6 and
    // 4.
    Member("family", static_cast<long long>(record.ipv4.sin_family == AF_INET6 ? 6 : 4));
    if (with_address)
        Member("address", AddressText(record));
    Member("port", static_cast<long long>(RecordPort(record)));
    JsonClose(Event, '}');
}

// The options of every datagram's way that were given.
void WayOptions()
{
    if (Given.TimeToLive > 0)
        Member("ttl", static_cast<long long>(Given.TimeToLive));
    if (Given.TypeOfService >= 0)
        Member("tos", static_cast<long long>(Given.TypeOfService));
    if (Given.DontFragment)
        Member("dont_fragment", true);
}

// The run's start on the monotonic clock, read the first time it is asked
// for: only the output for machines tells it, and a run without it never
// reads the clock before its first send.
long long RunStart()
{
    // The first call fixes the zero point of every t_s, and later calls return the same value.
    // ReportBegin makes that call early, so that the time spent before the first event is counted.
    if (StartedAt < 0)
        StartedAt = MonotonicMicroseconds();
    return StartedAt;
}

void Open(const char* type)
{
    if (!Started && std::strcmp(type, "start") != 0)
        ReportStart(nullptr);
    JsonBegin(Event, EventRoom, sizeof EventRoom - 1);
    JsonOpen(Event, '{');
    Member("type", type);
    Key("t_s");
    JsonDecimal(Event, MonotonicMicroseconds() - RunStart(), 6);
    bool concerns = std::strcmp(type, "send") == 0 || std::strcmp(type, "reply") == 0 ||
                    std::strcmp(type, "timeout") == 0 || std::strcmp(type, "error") == 0 ||
                    std::strcmp(type, "verdict") == 0;
    if (SweepGiven == nullptr || !concerns)
        return;
    Key("destination");
    JsonOpen(Event, '{');
    Member("given", SweepGiven);
    if (SweepAddressKnown) {
        Member("address", AddressText(SweepAddress));
        Member("family", static_cast<long long>(SweepAddress.ipv4.sin_family == AF_INET6 ? 6 : 4));
    }
    Member("port", static_cast<long long>(SweepPort));
    JsonClose(Event, '}');
}

// A standard output that can't be written ends the run, with nothing more
// written.
void Written(bool written)
{
    // Ending is set before StopClient is called: should the stop lead to ReportEnd, that returns
    // at once and does not write to the broken output again.
    if (!written && !Ending) {
        Ending = true;
        StopClient(1);
    }
}

// Ends the event's object and hands its line to standard output, which
// writes it out by the next wait (ReportsOut) at the latest.
void Emit()
{
    JsonClose(Event, '}');
    Event.text[Event.length++] = '\n';
    // The last argument false lets the line wait with others; ReportsOut passes true to push them
    // out.
    Written(WriteLine(Event.text, Event.length, false));
}

// The bytes as hex, and as text where they are UTF-8.
void Bytes(const char* bytes, int length, bool with_text)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    Member("bytes", static_cast<long long>(length));
    if (length == 0)
        return;
    Key("hex");
    JsonHex(Event, data, length);
    // JSON strings hold Unicode text, so other bytes appear as hex alone. The hex is written in
    // either case and keeps the exact bytes.
    if (with_text && ValidUtf8(data, length)) {
        Key("text");
        JsonString(Event, bytes, length);
    }
}

// The message the transcript would have shown, without its "Korrapin: ",
// its line ends and its "Program Aborting".
void Trimmed(char* text)
{
    // Works in place: "\nKorrapin: Send failed. Program Aborting!\n" loses its line ends, the ten
    // characters of the prefix and the tail, and "Send failed." is left.
    char* start = text;
    while (*start == '\n')
        ++start;
    if (std::strncmp(start, "Korrapin: ", 10) == 0)
        start += 10;
    int length = static_cast<int>(std::strlen(start));
    while (length > 0 && (start[length - 1] == '\n' || start[length - 1] == ' '))
        --length;
    // At most one tail is removed, and the length test keeps the comparison from starting before
    // the text.
    for (const char* tail : {" Program Aborting!", " Program Aborting.", " Program Aborting"}) {
        int size = static_cast<int>(std::strlen(tail));
        if (length >= size && std::strncmp(start + length - size, tail, static_cast<size_t>(size)) == 0) {
            length -= size;
            break;
        }
    }
    // memmove, because source and target overlap in the same buffer.
    std::memmove(text, start, static_cast<size_t>(length));
    text[length] = '\0';
}

// For a listener Run.sent counts what it sent back, hence replies_sent. The duration is the one
// handed to ReportListenEnd, not the time up to now.
void ListenSummary()
{
    Open("summary");
    Member("datagrams", static_cast<long long>(Run.datagrams));
    Member("bytes", Run.bytes);
    Member("senders", static_cast<long long>(Run.senders));
    Member("replies_sent", static_cast<long long>(Run.sent));
    Key("duration_s");
    JsonDecimal(Event, Run.spent, 6);
    Emit();
}

// The spread of a series' answers, and the service's own summary.
void Spread()
{
    if (Given.SendsToMake == 0 || SpreadAnswers() < 2)
        return;
    Key("rtt_spread_ms");
    JsonOpen(Event, '{');
    Milliseconds("median", SpreadPercentile(50));
    Milliseconds("p90", SpreadPercentile(90));
    Milliseconds("p99", SpreadPercentile(99));
    Milliseconds("jitter", SpreadJitter());
    JsonClose(Event, '}');
    Member("longest_loss", static_cast<long long>(SpreadLongestLoss()));
}

void SweepSummary()
{
    Open("summary");
    Member("sent", static_cast<long long>(Run.sent));
    Key("states");
    JsonOpen(Event, '{');
    for (int index = 0; index < SweepStateCount; ++index)
        Member(SweepStates[index], static_cast<long long>(SweepCounts[index]));
    JsonClose(Event, '}');
    Key("duration_s");
    JsonDecimal(Event, SweepDuration, 6);
    Emit();
}

void Summary()
{
    if (Run.listening) {
        ListenSummary();
        return;
    }
    if (SweepStates != nullptr) {
        SweepSummary();
        return;
    }
    Open("summary");
    Member("sent", static_cast<long long>(Run.sent));
    Member("answered", static_cast<long long>(Run.answered));
    Key("lost_pct");
    char lost[32];
    LostPercent(lost, sizeof lost);
    JsonRaw(Event, lost);
    Member("late", static_cast<long long>(Run.late));
    Member("duplicate", static_cast<long long>(Run.duplicate));
    Member("failed", static_cast<long long>(Run.failed));
    Member("mismatched", static_cast<long long>(Run.mismatched)); // 0 without --expect: every count is always there
    if (Given.ShowEveryReply)
        Member("replies", static_cast<long long>(Run.replies));
    Key("duration_s");
    JsonDecimal(Event, TimeSpent(), 6);
    if (Run.answered > 0) {
        Key("rtt_ms");
        JsonOpen(Event, '{');
        Milliseconds("min", Run.trip_least);
        char text[32];
        TripText(text, sizeof text, TripMean());
        Key("avg");
        JsonRaw(Event, text);
        Milliseconds("max", Run.trip_most);
        TripText(text, sizeof text, TripDeviation());
        Key("mdev");
        JsonRaw(Event, text);
        JsonClose(Event, '}');
    }
    Spread();
    if (Given.SendsToMake > 0 && Given.ProbeService != nullptr && Given.ProbeService->Summarize != nullptr &&
        SeriesDescriber != nullptr) {
        const Description* series = SeriesDescriber(Run.sent, Run.answered);
        Key("service");
        JsonRaw(Event, series->json.text);
    }
    Emit();
}

// The start event's first fields, once and with --json alone; whether it was opened.
bool OpenStart()
{
    if (!Given.JsonLines || Started)
        return false;
    Started = true;
    Open("start");
    Member("schema", 1LL);
    Member("version", KORRAPIN_VERSION);
    Time("time", UnixMicrosecondsNow() - (MonotonicMicroseconds() - RunStart()));
    return true;
}

} // namespace

void SetSeriesDescriber(const Description* (*describe)(int sent, int answered))
{
    SeriesDescriber = describe;
}

void ReportsOut()
{
    if (Given.JsonLines)
        Written(WriteLine("", 0, true));
}

void ReportBegin()
{
    if (Given.MachineOutput)
        RunStart();
}

void ReportStart(const AddressRecord* destination)
{
    if (!OpenStart())
        return;
    if (Given.ListenText != nullptr) {
        if (destination != nullptr)
            Address("listen", *destination);
        Member("kind", "listen");
        if (Given.GroupText != nullptr)
            Member("group", Given.GroupText);
        if (Given.EchoBack || Given.Reflecting || Given.DatagramLength >= 0)
            Member("replies", Given.Reflecting         ? "reflect"
                              : Given.EchoBack         ? "echo"
                              : Given.DatagramFromFile ? "file"
                                                       : "data");
        if (Given.WaitMilliseconds > 0) {
            Key("wait_s");
            JsonDecimal(Event, Given.WaitMilliseconds, 3);
        }
        if (Given.SendsToMake > 0)
            Member("count", static_cast<long long>(Given.SendsToMake));
        WayOptions();
        if (Given.SendInterface != 0)
            Member("interface", Given.SendInterfaceName);
        Emit();
        return;
    }
    Key("destination");
    JsonOpen(Event, '{');
    if (Given.IpAddr[0] != '\0')
        Member("given", Given.IpAddr);
    if (destination != nullptr) {
        Member("address", AddressText(*destination));
        Member("family", static_cast<long long>(destination->ipv4.sin_family == AF_INET6 ? 6 : 4));
    }
    if (Given.PortNumber >= 1)
        Member("port", static_cast<long long>(Given.PortNumber & 0xFFFF));
    JsonClose(Event, '}');
    Member("kind", Given.ProbeService != nullptr ? "probe"
                   : Given.DatagramLength < 0    ? "test"
                   : Given.DatagramFromFile      ? "file"
                                                 : "data");
    if (Given.ProbeService != nullptr)
        Member("probe", Given.ProbeService->name);
    if (Given.WaitMilliseconds > 0) {
        Key("wait_s");
        JsonDecimal(Event, Given.WaitMilliseconds, 3);
    }
    if (Given.ShowEveryReply)
        Member("all", true);
    if (Given.SendsToMake > 0)
        Member("count", static_cast<long long>(Given.SendsToMake));
    if (Given.IntervalMilliseconds >= 0) {
        Key("interval_s");
        JsonDecimal(Event, Given.IntervalMilliseconds, 3);
    }
    if (Given.ExpectedLength >= 0) {
        Key("expect_hex");
        JsonHex(Event, reinterpret_cast<const unsigned char*>(Given.ExpectedBytes), Given.ExpectedLength);
    }
    if (Given.SourceAddress != nullptr)
        Member("source", Given.SourceAddress);
    if (Given.SourcePort != 0)
        Member("source_port", static_cast<long long>(Given.SourcePort));
    WayOptions();
    if (Given.DatagramSize >= 0)
        Member("size", static_cast<long long>(Given.DatagramSize));
    if (Given.SendInterface != 0)
        Member("interface", Given.SendInterfaceName);
    if (Given.FamilyAsked != 0)
        Member(Given.FamilyAsked == AF_INET ? "ipv4" : "ipv6", true);
    Emit();
}

void ReportBound(const AddressRecord& bound)
{
    // Only stored here, with no event of its own: ReportSocket writes it, and is_bound tells a
    // bound address from the zeroed record.
    Run.bound = bound;
    Run.is_bound = true;
}

void ReportSocket()
{
    Run.socket_open = true;
    if (!Given.JsonLines)
        return;
    Open("socket");
    Member("handle", static_cast<long long>(ClientSocket));
    Member("broadcast", true);
    Member("dont_route", true);
    if (Run.is_bound)
        Address("bound", Run.bound);
    WayOptions();
    if (Given.SendInterface != 0) {
        Key("interface");
        JsonOpen(Event, '{');
        Member("name", Given.SendInterfaceName);
        Member("index", static_cast<long long>(Given.SendInterface));
        JsonClose(Event, '}');
    }
    if (Given.WaitMilliseconds > 0) {
        Key("wait_s");
        JsonDecimal(Event, Given.WaitMilliseconds, 3);
    }
    Emit();
}

void ReportSend(int seq, const char* bytes, int length, const AddressRecord* before, const AddressRecord* after,
                const AddressRecord* to, const char* request_line)
{
    ++Run.sent;
    Run.last_send = seq;
    if (Run.first_send == 0)
        Run.first_send = MonotonicMicroseconds();
    if (!Given.JsonLines)
        return;
    Open("send");
    Member("seq", static_cast<long long>(seq));
    Time("time", UnixMicrosecondsNow());
    Bytes(bytes, length, false);
    if (before != nullptr)
        Address("local_before", *before, false);
    if (after != nullptr)
        Address("local_after", *after);
    if (to != nullptr)
        Address("to", *to);
    if (ProbeInUse != nullptr && request_line != nullptr) {
        Key("request");
        JsonOpen(Event, '{');
        Member("service", ProbeInUse->name);
        Member("line", request_line);
        JsonClose(Event, '}');
    }
    Emit();
}

void ReportReply(int kind, int seq, const AddressRecord& from, const char* bytes, int length, long long trip,
                 const Description* description)
{
    bool own = kind == ReplyAnswer || kind == ReplyFurther || kind == ReplyMismatch;
    if (kind == ReplyAnswer) {
        ++Run.answered;
        Run.trip_sum += trip;
        Run.trip_squares += static_cast<double>(trip) * trip;
        Run.trip_least = Run.answered == 1 || trip < Run.trip_least ? trip : Run.trip_least;
        Run.trip_most = trip > Run.trip_most ? trip : Run.trip_most;
        Run.last_from = from;
        // By value: the next reply's description takes the place of this one's.
        const char* verdict = description != nullptr && description->verdict != nullptr ? description->verdict : "";
        std::snprintf(Run.verdict, sizeof Run.verdict, "%s", verdict);
        Run.fault = description != nullptr && description->fault != nullptr;
        Run.offset_known = description != nullptr && description->offset_known;
        Run.offset = Run.offset_known ? description->offset : 0;
    }
    Run.replies += kind == ReplyAnswer || kind == ReplyFurther;
    Run.late += kind == ReplyLate;
    Run.duplicate += kind == ReplyDuplicate;
    Run.mismatched += kind == ReplyMismatch;
    if (!Given.JsonLines)
        return;
    Open("reply");
    seq = own && seq == 0 ? Run.last_send : seq;
    if (seq > 0)
        Member("seq", static_cast<long long>(seq));
    Member("match", Kinds[kind]);
    Address("from", from);
    Bytes(bytes, length, true);
    if (own && trip >= 0)
        Milliseconds("rtt_ms", trip);
    if (description != nullptr && description->not_reply) {
        Key("not_reply");
        JsonString(Event, description->reason, static_cast<int>(std::strcspn(description->reason, "\n")));
    } else if (description != nullptr) {
        Key("service");
        JsonRaw(Event, description->json.text);
        if (description->fault != nullptr)
            Member("service_fault", description->fault);
    }
    Emit();
}

void ReportDatagram(int seq, const AddressRecord& from, const Arrival& arrival, const char* interface_name,
                    const char* bytes, int length, const Description* carried)
{
    if (!Given.JsonLines)
        return;
    Open("datagram");
    Member("seq", static_cast<long long>(seq));
    Time("time", ArrivalUnixMicroseconds());
    Address("from", from);
    if (arrival.to_family != 0) {
        AddressRecord to = {};
        to.ipv4.sin_family = static_cast<short>(arrival.to_family);
        std::memcpy(arrival.to_family == AF_INET6 ? to.ipv6.sin6_addr.s6_addr
                                                  : reinterpret_cast<unsigned char*>(&to.ipv4.sin_addr),
                    arrival.to, arrival.to_family == AF_INET6 ? 16 : 4);
        Member("to", AddressText(to));
    }
    if (interface_name[0] != '\0')
        Member("interface", interface_name);
    if (arrival.ttl >= 0)
        Member("ttl", static_cast<long long>(arrival.ttl));
    if (arrival.tos >= 0)
        Member("tos", static_cast<long long>(arrival.tos));
    Bytes(bytes, length, true);
    if (carried != nullptr && carried->not_reply) {
        Key("not_test_packet");
        JsonString(Event, carried->reason, static_cast<int>(std::strcspn(carried->reason, "\n")));
    } else if (carried != nullptr) {
        Key("stamp");
        JsonRaw(Event, carried->json.text);
    }
    Emit();
}

void ReportListenEnd(int reason, int datagrams, long long bytes, int senders, long long spent)
{
    // This flag makes ReportEnd choose the listener's summary, so the figures have to be in Run
    // before the end is reported.
    Run.listening = true;
    Run.datagrams = datagrams;
    Run.bytes = bytes;
    Run.senders = senders;
    Run.spent = spent;
    ReportLoopEnd(reason);
}

void ReportFollowUp(const char* what, const AddressRecord& to, int error)
{
    if (!Given.JsonLines)
        return;
    Open("follow_up");
    Member("what", what);
    Address("to", to);
    Member("sent", error == 0);
    if (error != 0)
        Member("code", static_cast<long long>(error));
    Emit();
}

void ReportTimeout()
{
    if (!Given.MachineOutput)
        return;
    Run.last_failure = nullptr;
    ReportTimeout(Run.last_send);
}

void ReportPathDetails(const char* expired_at, int path_mtu, int data_bytes)
{
    // Only held for the next ReportError, so this has to be called before it.
    ExpiredAt = expired_at;
    PathMtu = path_mtu;
    DataBytes = data_bytes;
}

void ReportError(const char* call, int code, bool fatal, int seq)
{
    bool receive = std::strcmp(call, "recvfrom") == 0;
    Run.failed += receive && !fatal;
    if (!Given.MachineOutput)
        return;
    Trimmed(LastSaid);
    std::memcpy(Run.failure_text, LastSaid, sizeof Run.failure_text);
    Run.failure_text[sizeof Run.failure_text - 1] = '\0';
    Run.last_failure = Run.failure_text;
    seq = receive && seq == 0 ? Run.last_send : seq;
    if (Given.JsonLines) {
        Open("error");
        if (seq > 0)
            Member("seq", static_cast<long long>(seq));
        Member("call", call);
        if (code != 0)
            Member("code", static_cast<long long>(code));
        Member("text", LastSaid);
        Member("fatal", fatal);
        if (ExpiredAt != nullptr)
            Member("ttl_expired_at", ExpiredAt);
        if (PathMtu > 0) {
            Member("path_mtu", static_cast<long long>(PathMtu));
            Member("data_bytes", static_cast<long long>(DataBytes));
        }
        Emit();
    }
    // Why a send got no reply, in the words of the plugin line.
    const char* why = code == WSAECONNRESET     ? "the port is closed"
                      : code == WSAENETRESET    ? "the time to live ran out"
                      : code == WSAEHOSTUNREACH ? "the host is unreachable"
                                                : nullptr;
    if (why != nullptr)
        std::snprintf(Run.failure_text, sizeof Run.failure_text, "%s%s%s (%d)", why, ExpiredAt != nullptr ? " at " : "",
                      ExpiredAt != nullptr ? ExpiredAt : "", code);
    ExpiredAt = nullptr;
    PathMtu = DataBytes = 0;
}

void ReportWaitEnd()
{
    Run.last_wait_end = MonotonicMicroseconds();
}

void ReportLoopEnd(int reason)
{
    Run.loop_ended = true;
    Run.loop_reason = reason;
}

int ReportEnd(int status)
{
    if (!Given.MachineOutput || Ending)
        return status;
    Ending = true;
    int reason = Interrupted() ? EndInterrupt : Run.loop_ended ? Run.loop_reason : EndFailure;
    if (Given.CheckRun && SweepChecked)
        return WriteSweepCheckLine(SweepFigures);
    if (Given.CheckRun)
        return WriteCheckLine(Run.socket_open);
    if (Run.socket_open)
        Summary();
    Open("end");
    Member("status", static_cast<long long>(status));
    Member("reason", Reasons[reason]);
    Emit();
    ReportsOut();
    return status;
}

int ReportRefusal(const char* call, const char* text)
{
    if (!Given.MachineOutput)
        return 1;
    std::snprintf(LastSaid, sizeof LastSaid, "%s", text);
    Trimmed(LastSaid);
    if (Given.CheckRun) {
        Ending = true;
        return WriteUnknownLine(LastSaid);
    }
    Open("error");
    Member("call", call);
    Member("text", LastSaid);
    Member("fatal", true);
    Emit();
    Ending = true;
    Open("end");
    Member("status", 1LL);
    Member("reason", Reasons[EndUsage]);
    Emit();
    ReportsOut();
    return 1;
}

void ReportSweepStart(const SweepStart& start)
{
    if (!OpenStart())
        return;
    Member("sweep", true);
    Member("destinations", static_cast<long long>(start.destinations));
    if (start.hosts != nullptr)
        Member("hosts", start.hosts);
    if (start.ports != nullptr)
        Member("ports", start.ports);
    if (start.targets != nullptr)
        Member("targets", start.targets);
    if (start.exclude != nullptr)
        Member("exclude", start.exclude);
    Key("shard");
    JsonOpen(Event, '{');
    Member("index", static_cast<long long>(start.shard));
    Member("of", static_cast<long long>(start.shards));
    JsonClose(Event, '}');
    bool probe = start.auto_probe || Given.ProbeService != nullptr;
    Member("kind", probe ? "probe" : Given.DatagramLength < 0 ? "test" : Given.DatagramFromFile ? "file" : "data");
    if (probe)
        Member("probe", start.auto_probe ? "auto" : Given.ProbeService->name);
    Member("rate", static_cast<long long>(start.rate));
    Member("tries", static_cast<long long>(start.tries));
    Key("wait_s");
    JsonDecimal(Event, Given.WaitMilliseconds, 3);
    if (Given.SendsToMake > 0) {
        Member("count", static_cast<long long>(Given.SendsToMake));
        Key("interval_s");
        JsonDecimal(Event, Given.IntervalMilliseconds, 3);
    }
    WayOptions();
    Emit();
}

void ReportDestination(const char* given, const AddressRecord* address, int port)
{
    SweepGiven = given;
    SweepAddressKnown = address != nullptr;
    if (address != nullptr)
        SweepAddress = *address;
    SweepPort = port;
}

void ReportVerdict(const SweepVerdict& verdict)
{
    if (!Given.JsonLines)
        return;
    Open("verdict");
    if (verdict.service != nullptr)
        Member("service", verdict.service);
    Member("state", verdict.state);
    if (verdict.reason != nullptr)
        Member("reason", verdict.reason);
    if (verdict.reporter != nullptr)
        Member("reporter", verdict.reporter);
    Member("sent", static_cast<long long>(verdict.sent));
    Member("answered", static_cast<long long>(verdict.answered));
    if (verdict.least >= 0) {
        Key("rtt_ms");
        JsonOpen(Event, '{');
        Milliseconds("min", verdict.least);
        Milliseconds("avg", verdict.mean);
        Milliseconds("max", verdict.most);
        JsonClose(Event, '}');
    }
    if (verdict.summary != nullptr)
        Member("summary", verdict.summary);
    Emit();
}

void ReportSweepSummary(const char* const* states, const int* counts, int state_count, long long duration)
{
    SweepStates = states;
    SweepCounts = counts;
    SweepStateCount = state_count;
    SweepDuration = duration;
}

void ReportTimeout(int seq)
{
    if (!Given.JsonLines)
        return;
    Open("timeout");
    Member("seq", static_cast<long long>(seq));
    Key("wait_s");
    JsonDecimal(Event, Given.WaitMilliseconds, 3);
    Emit();
}

void ReportSweepCheck(const SweepCheck& check)
{
    SweepFigures = check;
    SweepChecked = true;
}
