// The interfaces by the host's names and numbers.
#include <cstdio>
#include <net/if.h>

#include "way.h"

bool FindInterface(const char* text, unsigned& index, char* name, int room)
{
    char found[IF_NAMESIZE] = "";
    bool digits = text[0] != '\0';
    unsigned long number = 0;
    for (const char* at = text; *at != '\0' && digits; ++at) {
        digits = *at >= '0' && *at <= '9';
        number = number * 10 + static_cast<unsigned long>(*at - '0');
        digits = digits && number <= 0xFFFFFFFFul;
    }
    index = digits ? static_cast<unsigned>(number) : if_nametoindex(text);
    if (index == 0 || if_indextoname(index, found) == nullptr)
        return false;
    std::snprintf(name, static_cast<size_t>(room), "%s", found);
    return true;
}
