// Random bytes on Windows: RtlGenRandom (exported by ADVAPI32.dll as
// SystemFunction036 since Windows XP), the system's own generator.
#include <windows.h>

#include "random.h"

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

bool PlatformRandomBytes(unsigned char* bytes, int count)
{
    return SystemFunction036(bytes, static_cast<ULONG>(count)) != FALSE;
}
