// Random bytes on Linux: getrandom, or where the kernel lacks it, /dev/urandom.
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "random.h"

// Both loops advance one count of bytes filled, so the device supplies just what getrandom left
// missing, and success means the whole buffer is filled.
bool PlatformRandomBytes(unsigned char* bytes, int count)
{
    int got = 0;
    while (got < count) {
        ssize_t read_now = getrandom(bytes + got, static_cast<size_t>(count - got), 0);
        if (read_now < 0 && errno == EINTR)
            continue;
        if (read_now <= 0)
            break;
        // A call may give fewer bytes than asked: after 20 of 32, the next asks for 12 at offset
        // 20.
        got += static_cast<int>(read_now);
    }
    if (got == count)
        return true;
    int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device < 0)
        return false;
    while (got < count) {
        ssize_t read_now = read(device, bytes + got, static_cast<size_t>(count - got));
        if (read_now < 0 && errno == EINTR)
            continue;
        if (read_now <= 0)
            break;
        got += static_cast<int>(read_now);
    }
    // Reached after a failed read too, so the descriptor never leaks.
    close(device);
    return got == count;
}
