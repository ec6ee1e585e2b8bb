// The spread of a series' round trips: percentiles from a histogram of fixed
// size, the jitter between consecutive answers and the longest run of sends
// without one.
#include "record.h"

namespace {

// Below 128 us a bucket a microsecond; above, each octave in 128 buckets,
// each at most 1/128 of its lower bound wide, up to 2^41 us (25 days).
const int ExactBuckets = 128;
const int Octaves = 34;
const int BucketCount = ExactBuckets + Octaves * 128;

unsigned Buckets[BucketCount]; // untouched, and so never resident, but in a series
long long Count = 0, PreviousTrip = -1, JitterSum = 0, Least = 0, Most = 0;
int LossRun = 0, Longest = 0;

int BucketOf(long long trip)
{
    if (trip < ExactBuckets)
        return trip < 0 ? 0 : static_cast<int>(trip);
    int octave = 7;
    while (octave < 7 + Octaves - 1 && (trip >> (octave + 1)) != 0)
        ++octave;
    long long sub = (trip >> (octave - 7)) - 128;
    return ExactBuckets + (octave - 7) * 128 + static_cast<int>(sub > 127 ? 127 : sub);
}

// The middle of the bucket's values.
long long MiddleOf(int bucket)
{
    if (bucket < ExactBuckets)
        return bucket;
    int octave = 7 + (bucket - ExactBuckets) / 128;
    long long lower = static_cast<long long>(128 + (bucket - ExactBuckets) % 128) << (octave - 7);
    return lower + ((1LL << (octave - 7)) - 1) / 2;
}

} // namespace

void SpreadAnswer(long long trip)
{
    ++Buckets[BucketOf(trip)];
    Least = Count == 0 || trip < Least ? trip : Least;
    Most = Count == 0 || trip > Most ? trip : Most;
    if (PreviousTrip >= 0)
        JitterSum += trip > PreviousTrip ? trip - PreviousTrip : PreviousTrip - trip;
    PreviousTrip = trip;
    ++Count;
}

void SpreadSendEnded(bool answered)
{
    LossRun = answered ? 0 : LossRun + 1;
    Longest = LossRun > Longest ? LossRun : Longest;
}

long long SpreadPercentile(int percent)
{
    long long rank = (Count * percent + 99) / 100; // the nearest rank
    rank = rank < 1 ? 1 : rank;
    if (rank == 1 || rank >= Count) // the least and the most are kept exactly
        return rank == 1 ? Least : Most;
    long long seen = 0;
    for (int bucket = 0; bucket < BucketCount; ++bucket) {
        seen += Buckets[bucket];
        if (seen >= rank) {
            long long middle = MiddleOf(bucket);
            return middle < Least ? Least : middle > Most ? Most : middle;
        }
    }
    return Most;
}

long long SpreadJitter()
{
    return Count > 1 ? JitterSum / (Count - 1) : 0;
}

int SpreadLongestLoss()
{
    return Longest;
}

long long SpreadAnswers()
{
    return Count;
}
