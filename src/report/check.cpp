// --check: the run's one line in the monitoring-plugin form, and its status.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../services/services.h"
#include "../socket/clock.h"
#include "record.h"
#include "report.h"

namespace {

// Turns the record of a finished run into a single line of status, words and performance data, and
// returns the status for the exit. WriteCheckLine chooses status and words from Run, fills the
// perfdata and passes them to Write, which composes the line in CheckLine. A run without a socket
// takes the shorter way through WriteUnknownLine. The status numbers also index StatusNames, so
// both must keep the same order.
const int StatusOk = 0, StatusWarning = 1, StatusCritical = 2, StatusUnknown = 3;
const char* const StatusNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

char CheckLine[1024];

// Milliseconds with three decimals.
void Ms(char* text, int size, long long microseconds)
{
    // Splitting in integers avoids rounding: 12045 becomes "12.045". It expects zero or more, as a
    // negative remainder would carry a sign of its own.
    std::snprintf(text, static_cast<size_t>(size), "%lld.%03lld", microseconds / 1000, microseconds % 1000);
}

// A threshold of the perfdata: the round trip in ms, or the loss; empty when none.
void Threshold(char* text, int size, long long trip, int loss, bool is_trip)
{
    // Emptied first, so that a limit not given (negative) leaves its field blank between the
    // semicolons. is_trip says which of the two limits counts.
    text[0] = '\0';
    if (is_trip && trip >= 0)
        Ms(text, size, trip);
    else if (!is_trip && loss >= 0)
        std::snprintf(text, static_cast<size_t>(size), "%d", loss);
}

// Whether the average or the loss reaches the threshold, and the words for
// the one that did.
bool Passed(double average, double loss, long long trip, int loss_limit, const char* name, char* words, int size)
{
    char limit[32];
    if (trip >= 0 && Run.answered > 0 && average >= trip) {
        Ms(limit, sizeof limit, trip);
        std::snprintf(words, static_cast<size_t>(size), ", round trip at or over the %s %s ms", name, limit);
        return true;
    }
    if (loss_limit >= 0 && loss >= loss_limit) {
        std::snprintf(words, static_cast<size_t>(size), ", loss at or over the %s %d%%", name, loss_limit);
        return true;
    }
    return false;
}

int Write(int status, const char* text, const char* perfdata)
{
    int length = std::snprintf(CheckLine, sizeof CheckLine, "KORRAPIN %s - %s%s%s\n", StatusNames[status], text,
                               perfdata[0] != '\0' ? "|" : "", perfdata);
    // snprintf returns the length the whole line needed, even when it was cut. Without this bound
    // WriteLine would be given bytes past the end of CheckLine.
    if (length >= static_cast<int>(sizeof CheckLine))
        length = static_cast<int>(sizeof CheckLine) - 1;
    WriteLine(CheckLine, length);
    return status;
}

} // namespace

double LossPercent()
{
    return Run.sent == 0 ? 0.0 : 100.0 * (Run.sent - Run.answered) / Run.sent;
}

void LostPercent(char* text, int size)
{
    std::snprintf(text, static_cast<size_t>(size), "%.3g", LossPercent());
}

double TripMean()
{
    return Run.answered == 0 ? 0 : static_cast<double>(Run.trip_sum) / Run.answered;
}

double TripDeviation()
{
    double mean = TripMean();
    return Run.answered == 0 ? 0 : SquareRoot(Run.trip_squares / Run.answered - mean * mean);
}

void TripText(char* text, int size, double microseconds)
{
    std::snprintf(text, static_cast<size_t>(size), "%.3f", microseconds / 1000.0);
}

long long TimeSpent()
{
    if (Run.first_send == 0)
        return 0;
    // A run that ends before its first wait does (a failed interval's pause, a stop) ends that wait.
    long long end = Run.last_wait_end >= Run.first_send ? Run.last_wait_end : MonotonicMicroseconds();
    return end - Run.first_send;
}

double SquareRoot(double value)
{
    if (!(value > 0)) // and a rounding below zero
        return 0;
    // Newton's steps from above the root: each halves the error or better,
    // until the next step no longer falls.
    double root = value > 1 ? value : 1;
    for (;;) {
        double next = (root + value / root) / 2;
        if (next >= root)
            return root;
        root = next;
    }
}

int WriteUnknownLine(const char* text)
{
    return Write(StatusUnknown, text, "");
}

int WriteCheckLine(bool socket_open)
{
    if (!socket_open)
        return WriteUnknownLine(Run.failure_text[0] != '\0' ? Run.failure_text
                                                            : "the run ended before its socket was opened");
    char lost[32], text[600], words[128] = "", perfdata[400] = "", value[32];
    LostPercent(lost, sizeof lost);
    double loss = LossPercent();
    double average = TripMean();
    int length = std::snprintf(text, sizeof text, "%d of %d answered, %s%% lost", Run.answered, Run.sent, lost);
    int status = StatusOk;
    if (Run.answered == 0 && Run.mismatched == 0) {
        status = StatusCritical;
        if (Run.last_failure == nullptr)
            std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", no reply within %s s",
                          Given.WaitText);
        else
            std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", %s", Run.last_failure);
    } else if (Run.answered == 0) {
        status = StatusWarning;
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                      Run.mismatched == 1 ? ", %d reply without the expected bytes"
                                          : ", %d replies without the expected bytes",
                      Run.mismatched);
    } else {
        TripText(value, sizeof value, average);
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                ", round trip avg %s ms, from %s - Port %d", value, AddressText(Run.last_from),
                                RecordPort(Run.last_from));
        if (Given.ProbeService != nullptr && Run.verdict[0] != '\0')
            length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", %s %s",
                                    Given.ProbeService->title, Run.verdict);
        if (Passed(average, loss, Given.CriticalTrip, Given.CriticalLoss, "critical", words, sizeof words))
            status = StatusCritical;
        else if (Passed(average, loss, Given.WarningTrip, Given.WarningLoss, "warning", words, sizeof words))
            status = StatusWarning;
        else if (Run.fault)
            status = StatusWarning;
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s", words);
    }
    char warn_trip[32], crit_trip[32], warn_loss[16], crit_loss[16];
    Threshold(warn_trip, sizeof warn_trip, Given.WarningTrip, -1, true);
    Threshold(crit_trip, sizeof crit_trip, Given.CriticalTrip, -1, true);
    Threshold(warn_loss, sizeof warn_loss, -1, Given.WarningLoss, false);
    Threshold(crit_loss, sizeof crit_loss, -1, Given.CriticalLoss, false);
    int at = 0;
    if (Run.answered > 0) {
        char least[32], most[32];
        TripText(value, sizeof value, average);
        Ms(least, sizeof least, Run.trip_least);
        Ms(most, sizeof most, Run.trip_most);
        at = std::snprintf(perfdata, sizeof perfdata, "rta=%sms;%s;%s;0; ", value, warn_trip, crit_trip);
        at += std::snprintf(perfdata + at, sizeof perfdata - static_cast<size_t>(at), "pl=%s%%;%s;%s;0;100 ", lost,
                            warn_loss, crit_loss);
        at += std::snprintf(perfdata + at, sizeof perfdata - static_cast<size_t>(at), "rtmin=%sms;;;0; rtmax=%sms;;;0;",
                            least, most);
        if (Run.offset_known)
            std::snprintf(perfdata + at, sizeof perfdata - static_cast<size_t>(at), " offset=%s%lld.%06llds",
                          Run.offset < 0 ? "-" : "", (Run.offset < 0 ? -Run.offset : Run.offset) / 1000000,
                          (Run.offset < 0 ? -Run.offset : Run.offset) % 1000000);
    } else {
        std::snprintf(perfdata, sizeof perfdata, "pl=%s%%;%s;%s;0;100", lost, warn_loss, crit_loss);
    }
    return Write(status, text, perfdata);
}

int WriteSweepCheckLine(const SweepCheck& check)
{
    int status = check.answered == 0 ? StatusCritical : check.not_ok > 0 ? StatusWarning : StatusOk;
    char text[700], perfdata[200], value[32], lost[32];
    int length = std::snprintf(text, sizeof text, "%d of %d destinations answered", check.answered, check.destinations);
    if (check.not_ok > 0)
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", not OK: %s", check.named);
    char warn_trip[32], crit_trip[32], warn_loss[16], crit_loss[16];
    Threshold(warn_trip, sizeof warn_trip, Given.WarningTrip, -1, true);
    Threshold(crit_trip, sizeof crit_trip, Given.CriticalTrip, -1, true);
    Threshold(warn_loss, sizeof warn_loss, -1, Given.WarningLoss, false);
    Threshold(crit_loss, sizeof crit_loss, -1, Given.CriticalLoss, false);
    int at = std::snprintf(perfdata, sizeof perfdata, "answered=%d;;;0;%d", check.answered, check.destinations);
    if (check.worst_trip >= 0) {
        TripText(value, sizeof value, static_cast<double>(check.worst_trip));
        at += std::snprintf(perfdata + at, sizeof perfdata - static_cast<size_t>(at), " rta=%sms;%s;%s;0;", value,
                            warn_trip, crit_trip);
    }
    std::snprintf(lost, sizeof lost, "%.3g", check.worst_loss);
    std::snprintf(perfdata + at, sizeof perfdata - static_cast<size_t>(at), " pl=%s%%;%s;%s;0;100", lost, warn_loss,
                  crit_loss);
    return Write(status, text, perfdata);
}
