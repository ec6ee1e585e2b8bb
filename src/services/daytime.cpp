// The daytime service: an empty datagram, answered with the server's date
// and time as a line of text of no set form; where it reads as one of the
// common forms with its zone, its difference from the local clock.
#include <cstdio>

#include "../items/lines.h"
#include "../wire/text_lines.h"
#include "../wire/timestamps.h"
#include "services.h"

namespace {

int Build(unsigned char*, int, char* line, const ProbeTarget&, Request&)
{
    std::snprintf(line, RequestLineSize, "an empty datagram");
    return 0;
}

// A date read from the text: its fields (0 where none came) and its zone's
// offset east of UTC in seconds, where one was named.
struct Date {
    int year, month, day, hour, minute, second;
    bool zoned;
    long long offset;
};

bool Letter(unsigned byte)
{
    return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
}

bool Digit(unsigned byte)
{
    return byte >= '0' && byte <= '9';
}

// The number of the digits from the place, at most count of them; the place moves past them.
int Number(const Reader& word, int& at, int count, int& digits)
{
    int value = 0;
    for (digits = 0; digits < count && at < word.Size() && Digit(word.Peek(at)); ++digits)
        value = value * 10 + static_cast<int>(word.Peek(at++) - '0');
    return value;
}

// A month's or a weekday's name by its first three letters (1 to 12, or 13 for a weekday), else 0.
int NameNumber(const Reader& word)
{
    static const char Names[] = "janfebmaraprmayjunjulaugsepoctnovdecmontuewedthufrisatsun";
    if (word.Size() < 3 || !Letter(word.Peek(0)) || !Letter(word.Peek(1)) || !Letter(word.Peek(2)))
        return 0;
    for (int index = 0; index < 19; ++index)
        if ((word.Peek(0) | 0x20) == static_cast<unsigned>(Names[3 * index]) &&
            (word.Peek(1) | 0x20) == static_cast<unsigned>(Names[3 * index + 1]) &&
            (word.Peek(2) | 0x20) == static_cast<unsigned>(Names[3 * index + 2]))
            return index < 12 ? index + 1 : 13;
    return 0;
}

// A zone from the place to the word's end: UTC, GMT, UT or Z, or +HHMM, -HH:MM; false for any other.
bool ReadZone(const Reader& word, int at, Date& date)
{
    Reader zone = word.At(at);
    if (SameText(zone, "UTC") || SameText(zone, "GMT") || SameText(zone, "UT") || SameText(zone, "Z") ||
        SameText(zone, "utc") || SameText(zone, "gmt")) {
        date.zoned = true;
        date.offset = 0;
        return true;
    }
    if (zone.Size() < 5 || (zone.Peek(0) != '+' && zone.Peek(0) != '-'))
        return false;
    int place = 1, digits = 0, more = 0;
    int hours = Number(zone, place, 2, digits);
    if (digits != 2)
        return false;
    if (place < zone.Size() && zone.Peek(place) == ':')
        ++place;
    int minutes = Number(zone, place, 2, more);
    if (more != 2 || place != zone.Size() || hours > 23 || minutes > 59)
        return false;
    date.zoned = true;
    date.offset = (zone.Peek(0) == '-' ? -1 : 1) * (hours * 3600LL + minutes * 60);
    return true;
}

// One word of the text into the date: a name, a time, a date of digits, a year, a day or a zone.
void ReadWord(const Reader& word, Date& date)
{
    int name = NameNumber(word);
    if (name > 0) {
        if (name <= 12 && date.month == 0)
            date.month = name; // a weekday's name says nothing that the date does not
        return;
    }
    int at = 0, digits = 0;
    int first = Number(word, at, 4, digits);
    if (digits == 0) {
        ReadZone(word, 0, date);
        return;
    }
    if (at < word.Size() && word.Peek(at) == ':' && digits <= 2) { // HH:MM:SS and a zone after it
        int minute_digits = 0, second_digits = 0;
        ++at;
        int minute = Number(word, at, 2, minute_digits);
        if (minute_digits != 2)
            return;
        if (at < word.Size() && word.Peek(at) == ':') {
            ++at;
            date.second = Number(word, at, 2, second_digits);
        }
        date.hour = first, date.minute = minute;
        while (at < word.Size() && (word.Peek(at) == '.' || Digit(word.Peek(at))))
            ++at; // a fraction of the second
        if (at + 1 < word.Size() && word.Peek(at) == '-' && Letter(word.Peek(at + 1)))
            ++at; // RFC 867's example, "17:37:43-PST": the zone's name after a hyphen
        if (at < word.Size())
            ReadZone(word, at, date);
        return;
    }
    if (at < word.Size() && word.Peek(at) == '-' && digits == 4) { // YYYY-MM-DD, and THH:MM:SS after it
        int month_digits = 0, day_digits = 0;
        ++at;
        int month = Number(word, at, 2, month_digits);
        if (at >= word.Size() || word.Peek(at) != '-')
            return;
        ++at;
        int day = Number(word, at, 2, day_digits);
        date.year = first, date.month = month, date.day = day;
        if (at < word.Size() && (word.Peek(at) == 'T' || word.Peek(at) == 't'))
            ReadWord(word.At(at + 1), date);
        return;
    }
    if (at != word.Size())
        return;
    if (digits == 4)
        date.year = first;
    else if (date.day == 0)
        date.day = first;
    else if (date.year == 0 && digits == 2)
        date.year = first < 50 ? 2000 + first : 1900 + first;
}

// The date of the text's words, separated by blanks and commas; false when it names no whole date and time.
bool ReadDate(Reader text, Date& date)
{
    date = Date{};
    date.minute = -1;
    while (!text.AtEnd()) {
        int length = 0;
        while (length < text.Left()) {
            unsigned byte = text.Peek(text.Offset() + length);
            if (byte == ' ' || byte == ',' || byte == '\t')
                break;
            ++length;
        }
        Reader word = text.Part(length);
        if (!text.AtEnd())
            text.Skip(1);
        if (word.Size() > 0)
            ReadWord(word, date);
    }
    return date.year > 0 && date.month >= 1 && date.day >= 1 && date.minute >= 0;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (reply.Size() == 0) {
        NotAReply(out, "it holds no text");
        return;
    }
    int length = reply.Size();
    while (length > 0 && (reply.Peek(length - 1) == '\n' || reply.Peek(length - 1) == '\r'))
        --length;
    Reader text = reply.At(0, length);
    StartReplyLine(out, MatchNone);
    Append(out, "\"");
    TextBytes shown = BytesOf(text);
    ItemEscaped(out, "text", shown.text, shown.length);
    Append(out, "\"");
    EndLine(out);
    Date date;
    if (!ReadDate(text, date))
        return;
    // Written as a GeneralizedTime, the reader of which checks every field.
    char generalized[32];
    std::snprintf(generalized, sizeof generalized, "%04d%02d%02d%02d%02d%02dZ", date.year % 10000, date.month % 100,
                  date.day % 100, date.hour % 100, date.minute % 100, date.second % 100);
    long long seconds = 0;
    if (!ReadGeneralizedTime(reinterpret_cast<const unsigned char*>(generalized), 15, seconds))
        return;
    char utc[UtcTextSize];
    if (!date.zoned) {
        FormatUtc(seconds * 1000000, false, utc);
        utc[19] = '\0'; // no zone was named: the time is the server's own
        ItemText(out, "local_time", utc, "Korrapin: Date %s, its zone not named\n");
        return;
    }
    seconds -= date.offset;
    FormatUtc(seconds * 1000000, false, utc);
    ItemText(out, "time", utc, "Korrapin: Date %s");
    Item(out, "difference_s", seconds - facts.arrival / 1000000, ", %+lld s from the local clock\n");
}

} // namespace

extern const Service DaytimeService = {"daytime",
                                       "Daytime",
                                       "a",
                                       13,
                                       nullptr,
                                       nullptr,
                                       "an empty datagram; the server's date text and its difference from ours",
                                       NoArgument,
                                       Build,
                                       Describe,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       {{"text", "difference_s"}}};
