// The interfaces by the host's names and numbers.
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "way.h"

namespace {

// The interface's first IPv4 address, or all zero.
void FirstIpv4Address(const char* name, unsigned char ipv4[4])
{
    std::memset(ipv4, 0, 4);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next)
        if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET &&
            std::strcmp(item->ifa_name, name) == 0) {
            std::memcpy(ipv4, &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr, 4);
            break;
        }
    freeifaddrs(list);
}

} // namespace

// Takes an index in digits or a name. On failure the index may have changed, but ipv4 and name are
// untouched.
bool FindInterface(const char* text, unsigned& index, unsigned char ipv4[4], char* name, int room)
{
    char found[IF_NAMESIZE] = "";
    bool digits = text[0] != '\0';
    unsigned long number = 0;
    for (const char* at = text; *at != '\0' && digits; ++at) {
        digits = *at >= '0' && *at <= '9';
        // For a character that is no digit this value is meaningless, but digits is already false
        // and the text is taken as a name.
        number = number * 10 + static_cast<unsigned long>(*at - '0');
        digits = digits && number <= 0xFFFFFFFFul;
    }
    index = digits ? static_cast<unsigned>(number) : if_nametoindex(text);
    // Index 0 means no interface; the reverse lookup also proves that a typed number exists.
    if (index == 0 || if_indextoname(index, found) == nullptr)
        return false;
    FirstIpv4Address(found, ipv4);
    std::snprintf(name, static_cast<size_t>(room), "%s", found);
    return true;
}
