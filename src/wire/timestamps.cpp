// NTP timestamps and UTC texts.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "timestamps.h"

namespace {

const long long From1900To1970 = 2208988800LL; // seconds
const long long EraSeconds = 1LL << 32;
const long long Million = 1000000;

long long FloorDivide(long long value, long long by)
{
    return value / by - (value % by < 0 ? 1 : 0);
}

} // namespace

void UnixToNtp(long long unix_microseconds, unsigned long& seconds, unsigned long& fraction)
{
    long long whole = FloorDivide(unix_microseconds, Million);
    long long micro = unix_microseconds - whole * Million;
    seconds = static_cast<unsigned long>((whole + From1900To1970) & 0xFFFFFFFFLL);
    fraction = static_cast<unsigned long>((micro << 32) / Million);
}

long long NtpToUnix(unsigned long seconds, unsigned long fraction, long long nearby)
{
    long long near_seconds = FloorDivide(nearby, Million) + From1900To1970; // since 1900, no wrap
    long long era = FloorDivide(near_seconds, EraSeconds);
    long long best = era * EraSeconds + static_cast<long long>(seconds);
    for (long long other : {best - EraSeconds, best + EraSeconds})
        if ((other > near_seconds ? other - near_seconds : near_seconds - other) <
            (best > near_seconds ? best - near_seconds : near_seconds - best))
            best = other;
    long long micro = static_cast<long long>((static_cast<unsigned long long>(fraction) * Million) >> 32);
    return (best - From1900To1970) * Million + micro;
}

namespace {

// Writes the value (0 or more) in decimal, zero-padded to the width, which
// it fills; returns the place after it.
char* Digits(char* at, long long value, int width)
{
    for (int index = width - 1; index >= 0; --index, value /= 10)
        at[index] = static_cast<char>('0' + value % 10);
    return at + width;
}

} // namespace

void FormatUtc(long long unix_microseconds, bool decimals, char* text)
{
    long long seconds = FloorDivide(unix_microseconds, Million);
    long long micro = unix_microseconds - seconds * Million;
    long long days = FloorDivide(seconds, 86400), of_day = seconds - days * 86400;
    // The civil date of a day count since 1970-01-01, in eras of 400 years.
    long long shifted = days + 719468;
    long long era = FloorDivide(shifted, 146097);
    long long day_of_era = shifted - era * 146097;
    long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    long long month_index = (5 * day_of_year + 2) / 153;
    long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
    long long month = month_index < 10 ? month_index + 3 : month_index - 9;
    long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) { // never from a clock of this era, but a datagram may say anything
        int length = std::snprintf(text, UtcTextSize, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day,
                                   of_day / 3600, of_day / 60 % 60, of_day % 60);
        if (decimals)
            length += std::snprintf(text + length, static_cast<size_t>(UtcTextSize - length), ".%06lld", micro);
        std::snprintf(text + length, static_cast<size_t>(UtcTextSize - length), " UTC");
        return;
    }
    // Written digit by digit: a description may show several of these.
    char* at = Digits(text, year, 4);
    *at++ = '-';
    at = Digits(at, month, 2);
    *at++ = '-';
    at = Digits(at, day, 2);
    *at++ = ' ';
    at = Digits(at, of_day / 3600, 2);
    *at++ = ':';
    at = Digits(at, of_day / 60 % 60, 2);
    *at++ = ':';
    at = Digits(at, of_day % 60, 2);
    if (decimals) {
        *at++ = '.';
        at = Digits(at, micro, 6);
    }
    std::memcpy(at, " UTC", 5);
}

bool ReadGeneralizedTime(const unsigned char* text, int length, long long& unix_seconds)
{
    if (length != 15 || text[14] != 'Z')
        return false;
    long long fields[6] = {};
    static const int Widths[6] = {4, 2, 2, 2, 2, 2};
    for (int field = 0, at = 0; field < 6; at += Widths[field++])
        for (int digit = 0; digit < Widths[field]; ++digit) {
            unsigned char c = text[at + digit];
            if (c < '0' || c > '9')
                return false;
            fields[field] = fields[field] * 10 + (c - '0');
        }
    long long year = fields[0], month = fields[1], day = fields[2];
    if (month < 1 || month > 12 || day < 1 || day > 31 || fields[3] > 23 || fields[4] > 59 || fields[5] > 60)
        return false;
    // The day count since 1970-01-01 of the civil date, in eras of 400 years.
    year -= month <= 2 ? 1 : 0;
    long long era = FloorDivide(year, 400);
    long long year_of_era = year - era * 400;
    long long day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    long long days = era * 146097 + day_of_era - 719468;
    unix_seconds = days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
    return true;
}

bool ReadCertificateTime(unsigned tag, const unsigned char* text, int length, long long& unix_seconds)
{
    if (tag == 0x18)
        return ReadGeneralizedTime(text, length, unix_seconds);
    if (tag != 0x17 || length != 13 || text[0] < '0' || text[0] > '9')
        return false;
    unsigned char full[15];
    bool earlier = text[0] >= '5'; // 50 to 99: the 1900s
    full[0] = earlier ? '1' : '2';
    full[1] = earlier ? '9' : '0';
    std::memcpy(full + 2, text, 13);
    return ReadGeneralizedTime(full, 15, unix_seconds);
}
