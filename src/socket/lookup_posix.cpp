// Winsock's name lookups over the host's resolver, with the platform's error
// numbers and records.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "layer_posix.h"

namespace {

using layer::Fail;

int LookupError(int code)
{
    switch (code) {
    case EAI_NONAME: return winsock::WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return winsock::WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return winsock::WSANO_DATA;
    case EAI_MEMORY: return winsock::WSAENOBUFS;
    case EAI_SYSTEM: return layer::WinsockNumber(errno);
    default: return winsock::WSANO_RECOVERY;
    }
}

char LocalHostName[256];

// The platform looks up the empty name as the local computer's standard host
// name, in each of its lookups; the host's resolver knows no such name.
const char* NameToLookUp(const char* name)
{
    if (name == nullptr || name[0] != '\0')
        return name;
    if (::gethostname(LocalHostName, sizeof LocalHostName) < 0) {
        Fail(layer::WinsockNumber(errno));
        return nullptr;
    }
    LocalHostName[sizeof LocalHostName - 1] = '\0';
    return LocalHostName;
}

} // namespace

namespace winsock {

// IPv4 only, from the lookup below. The entry lives until the next lookup, as
// on the platform.
hostent* gethostbyname(const char* name)
{
    enum { MaxAddresses = 16 };
    static char address_bytes[MaxAddresses][4];
    static char* address_list[MaxAddresses + 1];
    static char* no_aliases[1];
    static char host_name[256];
    static hostent entry;

    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return nullptr;
    int count = 0;
    for (addrinfo* item = found; item != nullptr && count < MaxAddresses; item = item->ai_next) {
        std::memcpy(address_bytes[count], &reinterpret_cast<const sockaddr_in*>(item->ai_addr)->sin_addr, 4);
        address_list[count] = address_bytes[count];
        ++count;
    }
    address_list[count] = nullptr;
    std::snprintf(host_name, sizeof host_name, "%s", name != nullptr && name[0] != '\0' ? name : LocalHostName);
    entry.h_name = host_name;
    entry.h_aliases = no_aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = address_list;
    return &entry;
}

// The platform's error numbers are its lookup's results. The list lives in
// the layer until the next lookup, so freeing it does nothing; only the
// families and the record of the platform are given.
int getaddrinfo(const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    enum { MaxAddresses = 16 };
    static addrinfo items[MaxAddresses];
    static sockaddr_storage records[MaxAddresses];
    if (result == nullptr) {
        Fail(WSAEINVAL);
        return WSAEINVAL;
    }
    *result = nullptr;
    const char* given = name;
    name = NameToLookUp(given);
    if (given != nullptr && name == nullptr)
        return WSAGetLastError();
    int family = hints != nullptr ? hints->ai_family : 0;
    ::addrinfo host_hints = {};
    host_hints.ai_family = family == AF_INET ? host::Inet : family == AF_INET6 ? host::Inet6 : AF_UNSPEC;
    host_hints.ai_socktype = hints != nullptr && hints->ai_socktype == SOCK_DGRAM ? host::Datagram : 0;
    ::addrinfo* found = nullptr;
    int code = ::getaddrinfo(name, service, &host_hints, &found);
    if (code != 0) {
        Fail(LookupError(code));
        return WSAGetLastError();
    }
    int count = 0;
    for (::addrinfo* item = found; item != nullptr && count < MaxAddresses; item = item->ai_next) {
        if (item->ai_addr == nullptr || (item->ai_family != host::Inet && item->ai_family != host::Inet6))
            continue;
        sockaddr_storage host_record = {};
        std::memcpy(&host_record, item->ai_addr, item->ai_addrlen);
        int length = sizeof records[count];
        layer::FromHost(host_record, reinterpret_cast<sockaddr*>(&records[count]), &length);
        items[count] = {};
        items[count].ai_family = item->ai_family == host::Inet6 ? AF_INET6 : AF_INET;
        items[count].ai_socktype = SOCK_DGRAM;
        items[count].ai_addrlen = static_cast<std::size_t>(length);
        items[count].ai_addr = reinterpret_cast<sockaddr*>(&records[count]);
        if (count > 0)
            items[count - 1].ai_next = &items[count];
        ++count;
    }
    ::freeaddrinfo(found);
    if (count == 0) {
        Fail(WSANO_DATA);
        return WSAGetLastError();
    }
    *result = items;
    return 0;
}

void freeaddrinfo(addrinfo*) {}

} // namespace winsock
