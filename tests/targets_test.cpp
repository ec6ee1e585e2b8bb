// A sweep's destination lists in-process: which runs are sweeps, the lists
// that -i, -p, --targets and --exclude give (their order, their duplicates,
// the blocks, the shards) and every refusal with its reason.
//
// The process first moves into a network namespace of its own, where no
// interface is up: a name that the hosts file does not hold fails at once
// there (no name server can be reached), so no row waits on outside DNS.
// Where that namespace can't be made, the rows that look such a name up are
// skipped.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../src/socket/address_text.h"
#include "../src/sweep/targets.h"

namespace {

const bool Isolated = unshare(CLONE_NEWNET) == 0;

// What one row gives to the reader.
struct Given {
    const char* hosts = nullptr;
    const char* ports = nullptr;
    const char* targets = nullptr; // --targets's lines themselves (read as the file "list.txt")
    long targets_length = -1;      // ... their length, where they hold a zero byte
    const char* exclude = nullptr;
    int shard = 1, shards = 1;
    bool ipv4 = false, ipv6 = false;
};

std::string AddressOf(const AddressRecord& record)
{
    char text[Ipv6TextSize];
    if (record.ipv4.sin_family == AF_INET) {
        WriteIpv4Text(reinterpret_cast<const unsigned char*>(&record.ipv4.sin_addr), text);
        return text;
    }
    if (record.ipv6.sin6_family == AF_INET6) {
        WriteIpv6Text(record.ipv6.sin6_addr.s6_addr, record.ipv6.sin6_scope_id, text);
        return text;
    }
    return "-";
}

// The list's destinations, each as "GIVEN ADDRESS PORT" ("-": no address),
// or the refusal; each list is first held to the list's own rules: every
// host named by a destination and every destination once.
struct Read {
    std::string refusal;
    std::vector<std::string> destinations;
    int host_count = 0;
};

Read ReadList(const Given& given)
{
    SweepInput input = {given.hosts,   given.ports, given.targets != nullptr ? "list.txt" : nullptr,
                        given.exclude, given.shard, given.shards,
                        given.ipv4,    given.ipv6};
    SweepList list;
    const char* refusal = given.targets != nullptr
                              ? ReadSweepListText(input, given.targets,
                                                  given.targets_length >= 0
                                                      ? given.targets_length
                                                      : static_cast<long>(std::strlen(given.targets)),
                                                  list)
                              : ReadSweepList(input, list);
    Read read;
    if (refusal != nullptr) {
        read.refusal = refusal;
        EXPECT_LE(read.refusal.size(), 200u) << read.refusal;
        return read;
    }
    read.host_count = list.host_count;
    std::vector<bool> named(static_cast<size_t>(list.host_count), false);
    std::set<std::pair<std::string, int>> seen;
    for (int i = 0; i < list.count; ++i) {
        const SweepDestination& destination = list.destinations[i];
        EXPECT_GE(destination.host, 0);
        EXPECT_LT(destination.host, list.host_count);
        EXPECT_GE(destination.port, 0);
        EXPECT_LE(destination.port, 65535);
        const SweepHost& host = list.hosts[destination.host];
        named[static_cast<size_t>(destination.host)] = true;
        std::string address = AddressOf(host.address);
        std::string key = address == "-" ? std::string("name ") + host.given : address;
        EXPECT_TRUE(seen.insert({key, destination.port}).second) << "twice: " << key << " " << destination.port;
        read.destinations.push_back(std::string(host.given) + " " + address + " " + std::to_string(destination.port));
    }
    for (int host = 0; host < list.host_count; ++host)
        EXPECT_TRUE(named[static_cast<size_t>(host)]) << "host " << list.hosts[host].given << " has no destination";
    FreeSweepList(list);
    return read;
}

struct SweepCase {
    const char* hosts;
    const char* ports;
    const char* targets;
    bool sweep;
};

TEST(Sweep, IsSweepOnlyForListsRangesBlocksOrTargets)
{
    const SweepCase cases[] = {
        {"192.0.2.1", "53", nullptr, false},     {"host.example", "53", nullptr, false},
        {"192.0.2.1", "53abc", nullptr, false}, // the one-destination conversion: 53
        {"192.0.2.1", "-5", nullptr, false},    // ... a sign, no range
        {"192.0.2.1", "5-", nullptr, false},     {"192.0.2.1", "53-x", nullptr, false},
        {"192.0.2.1", " 53 ", nullptr, false},   {"192.0.2.1", "", nullptr, false},
        {"a/b", "53", nullptr, false}, // a slash without a prefix is no block
        {"192.0.2.0/", "53", nullptr, false},    {"192.0.2.1,192.0.2.2", "53", nullptr, true},
        {"192.0.2.1,", "53", nullptr, true},     {"192.0.2.0/28", "53", nullptr, true},
        {"2001:db8::/120", "53", nullptr, true}, {"192.0.2.0/x9", "53", nullptr, false},
        {"192.0.2.0/3x", "53", nullptr, true}, // a block, then refused as malformed
        {"192.0.2.1", "53,123", nullptr, true},  {"192.0.2.1", "500-510", nullptr, true},
        {"192.0.2.1", "x5-6", nullptr, true}, // a dash between digits, then refused
        {"192.0.2.1", ",", nullptr, true},       {nullptr, nullptr, "list.txt", true},
        {"192.0.2.1", "53", "-", true},          {nullptr, "53", nullptr, false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const SweepCase& row : cases)
        EXPECT_EQ(IsSweep(row.hosts, row.ports, row.targets), row.sweep)
            << (row.hosts ? row.hosts : "(none)") << " / " << (row.ports ? row.ports : "(none)");
}

std::vector<std::string> Range(const std::string& prefix, int from, int to, const std::string& port)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(prefix + std::to_string(i) + " " + prefix + std::to_string(i) + " " + port);
    return out;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct ListCase {
    const char* name;
    Given given;
    std::vector<std::string> want; // the whole list, or with count its first and last
    int count = -1;
    bool needs_isolation = false;
};

// A blocklist file of --exclude's form, removed when the process ends.
std::string ExcludeFile()
{
    struct Removed {
        std::string path;
        ~Removed()
        {
            if (!path.empty())
                unlink(path.c_str());
        }
    };
    static Removed file;
    std::string& path = file.path;
    if (path.empty()) {
        char name[] = "/tmp/targets-exclude-XXXXXX";
        int descriptor = mkstemp(name);
        const char text[] = "# the blocklist\n\n192.0.2.3   # one host\r\n  192.0.2.5\n192.0.2.16/28\n";
        EXPECT_EQ(write(descriptor, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
        close(descriptor);
        path = name;
    }
    return path;
}

std::vector<ListCase> ListCases()
{
    static std::string exclude_file = "@" + ExcludeFile();
    Given g;
    std::vector<ListCase> cases;
    auto add = [&](const char* name, Given given, std::vector<std::string> want, int count = -1, bool iso = false) {
        cases.push_back(ListCase{name, given, std::move(want), count, iso});
    };
    g = Given{};
    g.hosts = "192.0.2.1";
    g.ports = "53";
    add("one host, one port", g, {"192.0.2.1 192.0.2.1 53"});
    g = Given{};
    g.hosts = "192.0.2.0/28";
    g.ports = "53";
    add("a /28 without its network and broadcast", g, Range("192.0.2.", 1, 14, "53"));
    g = Given{};
    g.hosts = "192.0.2.0/30";
    g.ports = "53";
    add("a /30: its two hosts", g, Range("192.0.2.", 1, 2, "53"));
    g = Given{};
    g.hosts = "192.0.2.6/31";
    g.ports = "53";
    add("a /31: both addresses", g, Range("192.0.2.", 6, 7, "53"));
    g = Given{};
    g.hosts = "192.0.2.9/32";
    g.ports = "53";
    add("a /32: the one", g, {"192.0.2.9 192.0.2.9 53"});
    g = Given{};
    g.hosts = "192.0.2.77/30";
    g.ports = "53";
    add("a block's host bits are its network's", g, Range("192.0.2.", 77, 78, "53"));
    g = Given{};
    g.hosts = "192.0.2.1";
    g.ports = "53,123,500-502";
    add("ports and a range in the order given", g,
        {"192.0.2.1 192.0.2.1 53", "192.0.2.1 192.0.2.1 123", "192.0.2.1 192.0.2.1 500", "192.0.2.1 192.0.2.1 501",
         "192.0.2.1 192.0.2.1 502"});
    g = Given{};
    g.hosts = "192.0.2.1";
    g.ports = " 53 ,50-54,53,1-1";
    add("a port given twice is kept at its first place", g,
        {"192.0.2.1 192.0.2.1 53", "192.0.2.1 192.0.2.1 50", "192.0.2.1 192.0.2.1 51", "192.0.2.1 192.0.2.1 52",
         "192.0.2.1 192.0.2.1 54", "192.0.2.1 192.0.2.1 1"});
    g = Given{};
    g.hosts = "192.0.2.1";
    g.ports = "65534-65535";
    add("the highest ports", g, {"192.0.2.1 192.0.2.1 65534", "192.0.2.1 192.0.2.1 65535"});
    g = Given{};
    g.hosts = "192.0.2.2, 192.0.2.0/30 ,192.0.2.2,192.0.2.9";
    g.ports = "7,8";
    add("host by host, each host's ports; a host once at its first place", g,
        {"192.0.2.2 192.0.2.2 7", "192.0.2.2 192.0.2.2 8", "192.0.2.1 192.0.2.1 7", "192.0.2.1 192.0.2.1 8",
         "192.0.2.9 192.0.2.9 7", "192.0.2.9 192.0.2.9 8"});
    g = Given{};
    g.hosts = "192.0.2.1,192.0.2.2";
    add("without -p: port 0, the service's own", g, {"192.0.2.1 192.0.2.1 0", "192.0.2.2 192.0.2.2 0"});
    g = Given{};
    g.hosts = "localhost,127.0.0.1,127.1";
    g.ports = "7";
    add("a name and its address are one host, named as first given", g, {"localhost 127.0.0.1 7"});
    g = Given{};
    g.hosts = "2001:db8::/127";
    g.ports = "53";
    add("an IPv6 /127: both addresses", g, {"2001:db8:: 2001:db8:: 53", "2001:db8::1 2001:db8::1 53"});
    g = Given{};
    g.hosts = "2001:DB8::5/128,2001:db8::5";
    g.ports = "53";
    add("an IPv6 /128 and the same address", g, {"2001:db8::5 2001:db8::5 53"});
    g = Given{};
    g.hosts = "2001:db8::1:0/112";
    g.ports = "53";
    add("an IPv6 /112: every address", g, {"2001:db8::1:0 2001:db8::1:0 53", "2001:db8::1:ffff 2001:db8::1:ffff 53"},
        65536);
    g = Given{};
    g.hosts = "::ffff:192.0.2.1,192.0.2.1,::ffff:192.0.2.4/126";
    g.ports = "9";
    add("an IPv4-mapped address or block is IPv4", g,
        {"::ffff:192.0.2.1 192.0.2.1 9", "192.0.2.5 192.0.2.5 9", "192.0.2.6 192.0.2.6 9"});
    g = Given{};
    g.hosts = "fe80::1%3,fe80::1";
    g.ports = "9";
    add("a zone makes another host", g, {"fe80::1%3 fe80::1%3 9", "fe80::1 fe80::1 9"});
    g = Given{};
    g.ports = "1,2";
    g.targets = "192.0.2.1\n# a comment\n\n   \t\n  192.0.2.2:53  # the resolver\n[2001:db8::1]:123\n2001:db8::2\n"
                "[2001:db8::3]\nlocalhost:7\n192.0.2.8/30:99\n";
    add("--targets lines with and without ports", g,
        {"192.0.2.1 192.0.2.1 1", "192.0.2.1 192.0.2.1 2", "192.0.2.2 192.0.2.2 53", "2001:db8::1 2001:db8::1 123",
         "2001:db8::2 2001:db8::2 1", "2001:db8::2 2001:db8::2 2", "2001:db8::3 2001:db8::3 1",
         "2001:db8::3 2001:db8::3 2", "localhost 127.0.0.1 7", "192.0.2.9 192.0.2.9 99", "192.0.2.10 192.0.2.10 99"});
    g = Given{};
    g.ports = "53,54";
    g.targets = "192.0.2.1:54\r\n192.0.2.1\r\n192.0.2.1:53\r\n127.0.0.1:5\nlocalhost:5\nlocalhost";
    add("--targets: a destination given twice is kept at its first place", g,
        {"192.0.2.1 192.0.2.1 54", "192.0.2.1 192.0.2.1 53", "127.0.0.1 127.0.0.1 5", "127.0.0.1 127.0.0.1 53",
         "127.0.0.1 127.0.0.1 54"});
    g = Given{};
    g.targets = "192.0.2.1\n192.0.2.1:53";
    add("--targets without -p: port 0 beside a line's port", g, {"192.0.2.1 192.0.2.1 0", "192.0.2.1 192.0.2.1 53"});
    {
        static std::string longest = "192.0.2.1:5 #" + std::string(512 - 13, 'x') + "\n";
        g = Given{};
        g.targets = longest.c_str();
        add("a --targets line of 512 bytes", g, {"192.0.2.1 192.0.2.1 5"});
    }
    g = Given{};
    g.hosts = "192.0.2.0/24";
    g.ports = "53";
    g.exclude = "192.0.2.0/28";
    add("--exclude a block", g, {"192.0.2.16 192.0.2.16 53", "192.0.2.254 192.0.2.254 53"}, 239);
    g = Given{};
    g.hosts = "192.0.2.0/29";
    g.ports = "53";
    g.exclude = "192.0.2.3, 192.0.2.5,198.51.100.0/24";
    add("--exclude addresses", g,
        {"192.0.2.1 192.0.2.1 53", "192.0.2.2 192.0.2.2 53", "192.0.2.4 192.0.2.4 53", "192.0.2.6 192.0.2.6 53"});
    g = Given{};
    g.hosts = "192.0.2.0/27";
    g.ports = "53";
    g.exclude = exclude_file.c_str();
    add("--exclude @FILE with comments", g,
        Join({Range("192.0.2.", 1, 2, "53"), Range("192.0.2.", 4, 4, "53"), Range("192.0.2.", 6, 15, "53"),
              Range("192.0.2.", 32, 30, "53")}));
    g = Given{};
    g.hosts = "192.0.2.0/24";
    g.ports = "53";
    g.exclude = "192.0.2.0/26,192.0.2.128/25,192.0.2.64/27";
    add("--exclude blocks that meet", g, Range("192.0.2.", 96, 127, "53"));
    g = Given{};
    g.hosts = "10.0.0.0/8";
    g.ports = "53";
    g.exclude = "10.0.0.0/9,10.128.0.0/10,10.192.0.0/11,10.224.0.0/12";
    add("--exclude most of a /8", g, {"10.240.0.0 10.240.0.0 53", "10.255.255.254 10.255.255.254 53"}, 1048575);
    g = Given{};
    g.hosts = "2001:db8::/125";
    g.ports = "53";
    g.exclude = "2001:db8::/126,2001:db8::7";
    add("--exclude an IPv6 block and address", g,
        {"2001:db8::4 2001:db8::4 53", "2001:db8::5 2001:db8::5 53", "2001:db8::6 2001:db8::6 53"});
    g = Given{};
    g.hosts = "2001:db8::1:0/112";
    g.ports = "1-16";
    g.exclude = "2001:db8::/32";
    add("--exclude an IPv6 block wider than a sweep's", g, {}, 0);
    g = Given{};
    g.hosts = "127.0.0.1,192.0.2.1";
    g.ports = "7";
    g.exclude = "localhost";
    add("--exclude a name's address", g, {"192.0.2.1 192.0.2.1 7"});
    g = Given{};
    g.ports = "7";
    g.targets = "127.0.0.1\n192.0.2.1:8\n";
    g.exclude = "127.0.0.0/8";
    add("--exclude in --targets", g, {"192.0.2.1 192.0.2.1 8"});
    g = Given{};
    g.hosts = "localhost,192.0.2.1";
    g.ports = "7";
    g.ipv4 = true;
    add("--ipv4: a name's IPv4 address", g, {"localhost 127.0.0.1 7", "192.0.2.1 192.0.2.1 7"});
    g = Given{};
    g.hosts = "10.0.0.0/12,10.16.0.1,10.16.0.2";
    g.ports = "53";
    add("the most destinations", g, {"10.0.0.1 10.0.0.1 53", "10.16.0.2 10.16.0.2 53"}, 1048576);
    g = Given{};
    g.hosts = "no-such-host.invalid,192.0.2.1,no-such-host.invalid";
    g.ports = "53";
    add("a name that does not resolve is kept, once", g, {"no-such-host.invalid - 53", "192.0.2.1 192.0.2.1 53"}, -1,
        true);
    g = Given{};
    g.targets = "one.invalid:1\ntwo.invalid:1\none.invalid:1\n";
    add("unresolved names are hosts by their names", g, {"one.invalid - 1", "two.invalid - 1"}, -1, true);
    g = Given{};
    g.hosts = "::1,2001:db8::/127";
    g.ports = "7";
    g.ipv6 = true;
    add("--ipv6: IPv6 addresses and blocks", g, {"::1 ::1 7", "2001:db8:: 2001:db8:: 7", "2001:db8::1 2001:db8::1 7"});
    g = Given{};
    g.hosts = "no-such-host.invalid";
    g.ports = "7,8";
    g.ipv6 = true;
    add("--ipv6: a name looked up for IPv6 alone", g, {"no-such-host.invalid - 7", "no-such-host.invalid - 8"}, -1,
        true);
    return cases;
}

TEST(Sweep, ListsGiveEveryHostByEveryPortOnceInOrder)
{
    for (const ListCase& row : ListCases()) {
        if (row.needs_isolation && !Isolated) {
            std::printf("skipped without a network namespace of its own: %s\n", row.name);
            continue;
        }
        Read read = ReadList(row.given);
        if (row.count == 0) {
            EXPECT_NE(read.refusal, "") << row.name;
            continue;
        }
        ASSERT_EQ(read.refusal, "") << row.name;
        if (row.count < 0) {
            EXPECT_EQ(read.destinations, row.want) << row.name;
            continue;
        }
        ASSERT_EQ(static_cast<int>(read.destinations.size()), row.count) << row.name;
        EXPECT_EQ(read.destinations.front(), row.want.front()) << row.name;
        EXPECT_EQ(read.destinations.back(), row.want.back()) << row.name;
    }
}

// The shards of a list, each read alone as another machine would: together
// the whole list in its order, every destination in exactly one shard, the
// K-th of every N in shard K.
TEST(Sweep, ShardsSplitTheListWithNoOverlapAndNoGap)
{
    Given whole_given;
    whole_given.hosts = "192.0.2.0/29,localhost,192.0.2.3,2001:db8::/127";
    whole_given.ports = "53,123,500-503";
    Read whole = ReadList(whole_given);
    ASSERT_EQ(whole.refusal, "");
    ASSERT_EQ(whole.destinations.size(), 9u * 6u);
    Given file_given;
    file_given.targets = "192.0.2.1:1\n192.0.2.2\n192.0.2.1:1\n[2001:db8::1]:9\n192.0.2.0/30:4\n";
    file_given.ports = "2,3";
    Read file = ReadList(file_given);
    ASSERT_EQ(file.refusal, "");
    for (const Read* list : {&whole, &file}) {
        Given given = list == &whole ? whole_given : file_given;
        for (int shards : {1, 2, 3, 5, 7, 53, 54, 55, 1000, 65536}) {
            std::vector<std::string> merged(list->destinations.size());
            std::vector<int> taken(list->destinations.size(), 0);
            for (int shard = 1; shard <= shards && shard <= 60; ++shard) {
                given.shard = shard;
                given.shards = shards;
                Read part = ReadList(given);
                ASSERT_EQ(part.refusal, "") << shard << "/" << shards;
                std::vector<std::string> expected;
                for (size_t i = static_cast<size_t>(shard - 1); i < list->destinations.size();
                     i += static_cast<size_t>(shards))
                    expected.push_back(list->destinations[i]), ++taken[i];
                EXPECT_EQ(part.destinations, expected) << shard << "/" << shards;
            }
            if (shards <= 60)
                for (size_t i = 0; i < taken.size(); ++i)
                    EXPECT_EQ(taken[i], 1)
                        << "destination " << i << " in " << taken[i] << " of " << shards << " shards";
        }
    }
    // The last shards of a wide split, past the list's end, ask nothing.
    whole_given.shard = 65536;
    whole_given.shards = 65536;
    Read empty = ReadList(whole_given);
    EXPECT_EQ(empty.refusal, "");
    EXPECT_TRUE(empty.destinations.empty());
    EXPECT_EQ(empty.host_count, 0);
}

struct RefusalCase {
    Given given;
    std::string reason;
};

std::vector<RefusalCase> RefusalCases()
{
    static std::string long_line = "192.0.2.1:5 #" + std::string(512 - 12, 'x') + "\n";
    static std::string many_lines = [] {
        std::string text;
        for (int i = 0; i < 17; ++i)
            text += "10.0.0.0/12:53\n";
        return text;
    }();
    static std::string nul_line = std::string("192.0.2.1\n192.0.2.2\0:53\n", 24);
    std::vector<RefusalCase> cases;
    auto add = [&](Given given, std::string reason) { cases.push_back(RefusalCase{given, std::move(reason)}); };
    Given g;
    const std::string shard = "The --shard value is not K/N, with K from 1 to N and N from 1 to 65536";
    for (auto [k, n] : {std::pair{0, 1}, {2, 1}, {1, 65537}, {0, 0}, {-1, 3}, {65537, 65537}}) {
        g = Given{};
        g.hosts = "192.0.2.1,192.0.2.2";
        g.shard = k;
        g.shards = n;
        add(g, shard);
    }
    g = Given{};
    g.hosts = "192.0.2.1";
    g.targets = "192.0.2.2\n";
    add(g, "The -i option can't be given with --targets, whose lines give the hosts");
    g = Given{};
    g.ports = "53,54";
    add(g, "The sweep has no hosts: -i or --targets gives them");

    const char* entries[] = {"", "53,", ",53", "5a", "-5", "1--5", "5-", "0x35", "+53", "5 3", "53-54-55"};
    for (const char* ports : entries) {
        g = Given{};
        g.hosts = "192.0.2.1,192.0.2.2";
        g.ports = ports;
        std::string entry = std::string(ports);
        std::string shown = entry == "53," ? "" : entry == ",53" ? "" : entry == "53-54-55" ? "53-54-55" : entry;
        add(g, "The -p list's entry \"" + shown + "\" is not a port or a range of ports (53 or 500-510)");
    }
    for (const char* ports : {"0", "0-5", "53,0", "000"}) {
        g = Given{};
        g.hosts = "192.0.2.1,192.0.2.2";
        g.ports = ports;
        std::string entry = std::string(ports) == "53,0" ? "0" : ports;
        add(g, "The -p list's entry \"" + entry + "\" holds port 0: a port is from 1 to 65535");
    }
    for (const char* ports : {"65536", "1-65536", "99999999999999999999", "70000-5"}) {
        g = Given{};
        g.hosts = "192.0.2.1,192.0.2.2";
        g.ports = ports;
        add(g, std::string("The -p list's entry \"") + ports + "\" holds a port over 65535");
    }
    g = Given{};
    g.hosts = "192.0.2.1,192.0.2.2";
    g.ports = "53,510-500";
    add(g, "The -p list's range \"510-500\" runs backward: its first port is the lower");

    g = Given{};
    g.hosts = "192.0.2.1";
    g.exclude = "@/nonexistent/blocklist";
    add(g, "The --exclude file /nonexistent/blocklist can't be read: No such file or directory");
    g = Given{};
    g.hosts = "192.0.2.1";
    g.exclude = "192.0.2.0/33";
    add(g, "The --exclude entry 192.0.2.0/33 is not a block: an IPv4 address and /0 to /32, or an IPv6 address and a "
           "prefix");
    g = Given{};
    g.hosts = "192.0.2.1";
    g.exclude = "192.0.2.9,,192.0.2.8";
    add(g, "The --exclude list has an empty entry");
    g = Given{};
    g.hosts = "192.0.2.1";
    g.exclude = "bad host";
    add(g, "The --exclude entry bad host is not an address, a name or a block");

    g = Given{};
    g.hosts = "192.0.2.1,,192.0.2.2";
    add(g, "The -i list has an empty entry");
    g = Given{};
    g.hosts = "192.0.2.1,";
    add(g, "The -i list has an empty entry");
    for (const char* host : {"bad!name", "two words", "under:colon"}) {
        g = Given{};
        g.hosts = host;
        g.ports = "1,2";
        add(g, std::string("The -i entry ") + host + " is not an address, a name or a block");
    }
    g = Given{};
    g.hosts = "a\tb";
    g.ports = "1,2";
    add(g, "The -i entry a?b is not an address, a name or a block");
    g = Given{};
    g.hosts = "192.0.2.1,bad\nname"; // a refusal stays one line, whatever the text it shows
    add(g, "The -i entry bad?name is not an address, a name or a block");
    g = Given{};
    g.hosts = "192.0.2.1";
    g.ports = "53,\x1b[2J";
    add(g, "The -p list's entry \"?[2J\" is not a port or a range of ports (53 or 500-510)");
    g = Given{};
    g.hosts = "192.0.2.1,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"; // shown cut
    add(g, "The -i entry aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa is not an address, a name or a "
           "block");
    for (const char* block : {"192.0.2.0/33", "192.0.2.0/", "192.0.2.0/3x", "name/24", "2001:db8::/129",
                              "192.0.2.0/0032", "192.0.2.0/24/24", "/24", "2001:db8::/-1"}) {
        g = Given{};
        g.hosts = block;
        g.ports = "53";
        add(g, std::string("The -i entry ") + block +
                   " is not a block: an IPv4 address and /0 to /32, or an IPv6 address and a prefix");
    }
    for (const char* block : {"2001:db8::/111", "2001:db8::/64", "::/0"}) {
        g = Given{};
        g.hosts = block;
        g.ports = "53";
        add(g, std::string("The -i entry ") + block + " is wider than /112: a sweep's IPv6 block is /112 to /128");
    }
    g = Given{};
    g.hosts = "::1,192.0.2.1";
    g.ipv6 = true;
    add(g, "The -i entry 192.0.2.1 is not an IPv6 address, which --ipv6 asks for");
    g = Given{};
    g.hosts = "192.0.2.0/30,2001:db8::/120";
    g.ipv4 = true;
    add(g, "The -i entry 2001:db8::/120 is not an IPv4 address, which --ipv4 asks for");
    g = Given{};
    g.hosts = "::ffff:192.0.2.1,192.0.2.2";
    g.ipv6 = true;
    add(g, "The -i entry ::ffff:192.0.2.1 is not an IPv6 address, which --ipv6 asks for");

    const char* lines[][2] = {
        {"192.0.2.1:0\n", "1"},
        {"192.0.2.1:65536\n", "1"},
        {"# c\n\n192.0.2.1:x\n", "3"},
        {"[::1\n", "1"},
        {"[::1]x\n", "1"},
        {"[192.0.2.1]:53\n", "1"},
        {":53\n", "1"},
        {"a b\n", "1"},
        {"192.0.2.1:53:54\n", "1"},
        {"192.0.2.1:\n", "1"},
        {"[]:53\n", "1"},
        {"192.0.2.7:5\nbad!\n", "2"},
        {"[::1]:\n", "1"},
        {"192.0.2.1:+5\n", "1"},
        {"\n\n\n\n192.0.2.1 192.0.2.2\n", "5"},
    };
    for (auto& line : lines) {
        g = Given{};
        g.targets = line[0];
        add(g, std::string("The --targets line ") + line[1] + " is not a destination (HOST, HOST:PORT or [IPV6]:PORT)");
    }
    g = Given{};
    g.targets = nul_line.c_str();
    g.targets_length = static_cast<long>(nul_line.size());
    add(g, "The --targets line 2 is not a destination (HOST, HOST:PORT or [IPV6]:PORT)");
    g = Given{};
    g.targets = long_line.c_str();
    add(g, "The --targets line 1 is longer than 512 bytes");
    g = Given{};
    g.targets = "192.0.2.1\n2001:db8::/64:53\n"; // an IPv6 block's port needs its brackets
    add(g, "The --targets line 2's host 2001:db8::/64:53 is not a block: an IPv4 address and /0 to /32, or an IPv6 "
           "address and a prefix");
    g = Given{};
    g.targets = "192.0.2.1\n[2001:db8::/64]:53\n";
    add(g, "The --targets line 2's host 2001:db8::/64 is wider than /112: a sweep's IPv6 block is /112 to /128");
    g = Given{};
    g.targets = "192.0.2.0/40\n";
    add(g, "The --targets line 1's host 192.0.2.0/40 is not a block: an IPv4 address and /0 to /32, or an IPv6 "
           "address and a prefix");
    g = Given{};
    g.targets = "[::1]:5\n192.0.2.1:5\n";
    g.ipv6 = true;
    add(g, "The --targets line 2's host 192.0.2.1 is not an IPv6 address, which --ipv6 asks for");
    g = Given{};
    g.targets = "";
    add(g, "The --targets file list.txt holds no destination");
    g = Given{};
    g.targets = "# nothing but comments\n\n  # and blanks\n";
    add(g, "The --targets file list.txt holds no destination");

    const std::string too_many = "The lists give more than 1048576 destinations, the most that one sweep asks";
    for (auto [hosts, ports] : {std::pair{"10.0.0.0/8", "53"},
                                {"0.0.0.0/0", "1-65535"},
                                {"10.0.0.0/12,10.16.0.1,10.16.0.2,10.16.0.3", "53"},
                                {"2001:db8::/112", "1-16,20"},
                                {"192.0.2.1,192.0.2.2,192.0.2.3,192.0.2.4,192.0.2.5,192.0.2.6,192.0.2.7,192.0.2.8,"
                                 "192.0.2.9,192.0.2.10,192.0.2.11,192.0.2.12,192.0.2.13,192.0.2.14,192.0.2.15,"
                                 "192.0.2.16,192.0.2.17",
                                 "1-65535"}}) {
        g = Given{};
        g.hosts = hosts;
        g.ports = ports;
        add(g, too_many);
    }
    g = Given{};
    g.targets = "10.0.0.0/12:53\n10.16.0.1:53\n10.16.0.2:53\n10.16.0.2:54\n";
    add(g, too_many);
    g = Given{};
    g.targets = many_lines.c_str();
    add(g, "The lists give more than 16777216 destinations before their duplicates are left out");
    g = Given{};
    g.hosts = "192.0.2.1,192.0.2.0/30";
    g.exclude = "192.0.2.0/24";
    add(g, "The --exclude list leaves no destination to ask");
    g = Given{};
    g.targets = "127.0.0.1:5\n";
    g.exclude = "localhost";
    add(g, "The --exclude list leaves no destination to ask");
    return cases;
}

TEST(Sweep, RefusalsNameTheirReason)
{
    for (const RefusalCase& row : RefusalCases()) {
        Read read = ReadList(row.given);
        std::string shown = std::string(row.given.hosts ? row.given.hosts : "(no -i)") + " -p " +
                            (row.given.ports ? row.given.ports : "(none)") + " --targets " +
                            (row.given.targets ? std::string(row.given.targets).substr(0, 40) : "(none)");
        EXPECT_EQ(read.refusal, row.reason) << shown;
        EXPECT_TRUE(read.destinations.empty()) << shown;
    }
}

// A list far past the limit is refused by its count alone, before any of it
// is made: at once, whatever its size.
TEST(Sweep, HugeListsAreRefusedAtOnce)
{
    const std::pair<const char*, const char*> huge[] = {
        {"0.0.0.0/0", "1-65535"}, {"10.0.0.0/8", "1-65535"}, {"10.0.0.0/8,11.0.0.0/8", "53"}};
    for (auto [hosts, ports] : huge) {
        Given given;
        given.hosts = hosts;
        given.ports = ports;
        auto start = std::chrono::steady_clock::now();
        Read read = ReadList(given);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(read.refusal, "") << hosts;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 200) << hosts << " -p " << ports;
    }
}

} // namespace

namespace {

// --targets's file read from its path and from standard input ("-"), as the
// program reads it; its path in the refusal of a file that can't be read.
TEST(Sweep, TargetsAreReadFromTheFileOrStandardInput)
{
    char path[] = "/tmp/targets-list-XXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    const char text[] = "# the resolvers\n192.0.2.1:53\n[2001:db8::1]:53\n192.0.2.2";
    ASSERT_EQ(write(descriptor, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(descriptor);
    const std::vector<std::string> want = {"192.0.2.1 192.0.2.1 53", "2001:db8::1 2001:db8::1 53",
                                           "192.0.2.2 192.0.2.2 123"};
    for (bool from_input : {false, true}) {
        FILE* saved = stdin;
        if (from_input)
            stdin = std::fopen(path, "rb");
        SweepInput input = {nullptr, "123", from_input ? "-" : path, nullptr, 1, 1, false, false};
        SweepList list;
        const char* refusal = ReadSweepList(input, list);
        if (from_input) {
            std::fclose(stdin);
            stdin = saved;
        }
        ASSERT_EQ(refusal, nullptr) << refusal;
        std::vector<std::string> got;
        for (int i = 0; i < list.count; ++i) {
            const SweepHost& host = list.hosts[list.destinations[i].host];
            got.push_back(std::string(host.given) + " " + AddressOf(host.address) + " " +
                          std::to_string(list.destinations[i].port));
        }
        EXPECT_EQ(got, want) << (from_input ? "standard input" : path);
        FreeSweepList(list);
    }
    unlink(path);
    SweepInput missing = {nullptr, nullptr, path, nullptr, 1, 1, false, false};
    SweepList list;
    const char* refusal = ReadSweepList(missing, list);
    EXPECT_EQ(std::string(refusal != nullptr ? refusal : ""),
              std::string("The --targets file ") + path + " can't be read: No such file or directory");
}

} // namespace
