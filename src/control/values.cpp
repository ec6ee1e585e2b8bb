// The readers of option values.
#include "values.h"

namespace {

const long long Most = 2147483647;

} // namespace

bool ReadSeconds(const char* text, bool zero_allowed, int& milliseconds)
{
    long long total = 0;
    int at = 0, fraction = -1;
    for (; text[at] >= '0' && text[at] <= '9' && total <= Most; ++at)
        total = total * 10 + (text[at] - '0');
    bool whole = at > 0;
    if (whole && text[at] == '.') {
        for (fraction = 0, ++at; fraction < 3 && text[at] >= '0' && text[at] <= '9'; ++fraction, ++at)
            total = total * 10 + (text[at] - '0');
    }
    for (int place = fraction < 0 ? 0 : fraction; place < 3; ++place)
        total *= 10;
    if (!whole || fraction == 0 || text[at] != '\0' || total < (zero_allowed ? 0 : 1) || total > Most)
        return false;
    milliseconds = static_cast<int>(total);
    return true;
}

bool ReadCount(const char* text, int& count)
{
    long long total = 0;
    int at = 0;
    for (; text[at] >= '0' && text[at] <= '9' && total <= Most; ++at)
        total = total * 10 + (text[at] - '0');
    if (at == 0 || text[at] != '\0' || total < 1 || total > Most)
        return false;
    count = static_cast<int>(total);
    return true;
}
