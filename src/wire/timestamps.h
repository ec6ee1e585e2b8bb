// Times as NTP and the time service carry them: seconds since 1900 in 32
// bits, which wrap in 2036, so each is read in the era nearest the local
// clock; and UTC texts written here, the same on every build.
#pragma once

const int UtcTextSize = 40;

// An NTP timestamp (seconds and 2^-32 fractions since 1900) for the Unix time.
void UnixToNtp(long long unix_microseconds, unsigned long& seconds, unsigned long& fraction);

// The Unix time of an NTP timestamp, in the era that puts it nearest to nearby.
long long NtpToUnix(unsigned long seconds, unsigned long fraction, long long nearby);

// "2026-12-17 14:30:12.123456 UTC" (without the fraction when decimals is 0).
void FormatUtc(long long unix_microseconds, bool decimals, char* text);

// Reads a GeneralizedTime as Kerberos writes it, "YYYYMMDDHHMMSSZ" (UTC,
// no fraction), into the Unix time in seconds; false when it is none.
bool ReadGeneralizedTime(const unsigned char* text, int length, long long& unix_seconds);

// Reads a certificate's time: a UTCTime ("YYMMDDHHMMSSZ", the years 1950
// to 2049) or a GeneralizedTime, by the tag of its BER item (0x17, 0x18).
bool ReadCertificateTime(unsigned tag, const unsigned char* text, int length, long long& unix_seconds);
