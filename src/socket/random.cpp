// The block of random bytes that the requests take their identifiers from.
#include <cstring>

#include "random.h"

namespace {

const int RandomBlockSize = 4096;
unsigned char RandomBlock[RandomBlockSize]; // read from the platform, used from the front
int RandomUsed = RandomBlockSize;           // bytes of the block already given out

} // namespace

bool RandomBytes(unsigned char* bytes, int count)
{
    if (count > RandomBlockSize)
        return PlatformRandomBytes(bytes, count);
    if (RandomUsed + count > RandomBlockSize) {
        if (!PlatformRandomBytes(RandomBlock, RandomBlockSize))
            return false;
        RandomUsed = 0;
    }
    std::memcpy(bytes, RandomBlock + RandomUsed, static_cast<size_t>(count));
    RandomUsed += count;
    return true;
}
