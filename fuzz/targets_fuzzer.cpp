// Any -i, -p, --exclude and --targets texts through the reading of a sweep's
// destinations. The input is the four texts, parted by 0xFF bytes, after
// three bytes that give the shard (K/N), --ipv4 or --ipv6, and which of the
// texts are given. Whatever they hold, the reading ends with a refusal of one
// line within 200 bytes, or with a list within the limit: every destination
// of a host of the list, at a port from 0 to 65535, each once, every host
// named by one, and the same list's shards cut from it.
//
// The process first moves into a network namespace of its own, so that a
// name's lookup fails at once instead of asking a name server outside; a
// --exclude of "@FILE" is never read, so that no input opens a file.
#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../src/sweep/targets.h"

namespace {

const int MaxKeyed = 100000; // the longest list whose destinations are compared one by one

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A destination as a key: its host's address (or name, unresolved) and its port.
std::string Key(const SweepList& list, const SweepDestination& destination)
{
    const SweepHost& host = list.hosts[destination.host];
    std::string key;
    if (host.address.ipv4.sin_family == AF_INET)
        key.assign(reinterpret_cast<const char*>(&host.address.ipv4.sin_addr), 4);
    else if (host.address.ipv6.sin6_family == AF_INET6)
        key.assign(reinterpret_cast<const char*>(&host.address.ipv6), sizeof host.address.ipv6);
    else
        key = std::string("name:") + host.given;
    return key + ":" + std::to_string(destination.port);
}

// The list's rules; its keys in order.
std::vector<std::string> Checked(const SweepList& list)
{
    Check(list.count >= 0 && list.count <= MaxSweepDestinations);
    Check(list.host_count >= 0 && list.host_count <= list.count);
    std::vector<bool> named(static_cast<size_t>(list.host_count), false);
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (int i = 0; i < list.count; ++i) {
        const SweepDestination& destination = list.destinations[i];
        Check(destination.host >= 0 && destination.host < list.host_count);
        Check(destination.port >= 0 && destination.port <= 65535);
        named[static_cast<size_t>(destination.host)] = true;
        if (list.count <= MaxKeyed) {
            keys.push_back(Key(list, destination));
            Check(seen.insert(keys.back()).second);
        }
    }
    for (int host = 0; host < list.host_count; ++host) {
        Check(named[static_cast<size_t>(host)]);
        Check(list.hosts[host].given != nullptr && std::strlen(list.hosts[host].given) <= MaxTargetsLine);
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (unshare(CLONE_NEWNET) != 0)
        std::abort(); // a lookup could ask a name server outside
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    int shards = 1 + data[0] % 8;
    int shard = 1 + data[1] % shards;
    if (data[0] == 0xFF) // now and then a share out of range
        shard = shards + 1;
    unsigned flags = data[2];
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFF && part < 3)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    // -i, -p and --exclude are command-line texts: up to their first zero byte.
    for (size_t i = 0; i < 3; ++i)
        parts[i] = parts[i].c_str();
    if (!parts[2].empty() && parts[2][0] == '@')
        parts[2][0] = ',';

    bool targets = (flags & 1) != 0;
    SweepInput input = {targets && (flags & 16) == 0 ? nullptr : parts[0].c_str(),
                        (flags & 2) != 0 ? parts[1].c_str() : nullptr,
                        targets ? "fuzz.txt" : nullptr,
                        (flags & 4) != 0 ? parts[2].c_str() : nullptr,
                        shard,
                        shards,
                        (flags & 8) != 0,
                        (flags & 32) != 0};
    bool sweep = IsSweep(input.hosts, input.ports, input.targets);
    Check(!targets || sweep);

    SweepList list;
    const char* refusal = ReadSweepListText(input, parts[3].data(), static_cast<long>(parts[3].size()), list);
    if (refusal != nullptr) {
        size_t length = std::strlen(refusal);
        Check(length > 0 && length <= 200 && std::strchr(refusal, '\n') == nullptr);
        return 0;
    }
    std::vector<std::string> keys = Checked(list);
    FreeSweepList(list);
    if (shards == 1 || keys.empty())
        return 0;

    // The shard is the K-th of every N of the whole list.
    SweepInput whole = input;
    whole.shard = whole.shards = 1;
    SweepList all;
    Check(ReadSweepListText(whole, parts[3].data(), static_cast<long>(parts[3].size()), all) == nullptr);
    std::vector<std::string> all_keys = Checked(all);
    bool listed = all.count <= MaxKeyed; // the keys of a longer list are not taken, to keep each run short
    FreeSweepList(all);
    if (!listed)
        return 0;
    std::vector<std::string> expected;
    for (size_t i = static_cast<size_t>(shard - 1); i < all_keys.size(); i += static_cast<size_t>(shards))
        expected.push_back(all_keys[i]);
    Check(keys == expected);
    return 0;
}
