// The destinations of a sweep, read from -i, -p, --targets and --exclude.
// Hosts are kept once each (by address, or by the name where it does not
// resolve), so that a destination is two numbers; the count is held to the
// limit while the list grows, and a block that alone gives more is refused
// before any of it is made.
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../socket/address_text.h"
#include "targets.h"
#include "targets_messages.h"

namespace {

const long long MaxListedDestinations = 16LL * MaxSweepDestinations; // before the duplicates are left out
const int MaxNameLength = 255;
const int ShownEntry = 60; // the characters of an entry that a refusal shows

char Refusal[256];

// The refusal's text, made from the message and its values, in Refusal.

const char* Refuse(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    std::vsnprintf(Refusal, sizeof Refusal, format, values);
    va_end(values);
    Refusal[200] = '\0';
    // The texts shown come from the user: a control character in them would
    // break the one line that the refusal is.
    for (char* at = Refusal; *at != '\0'; ++at)
        if (static_cast<unsigned char>(*at) < 0x20 || *at == 0x7F)
            *at = '?';
    return Refusal;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// A text and its length, not zero-terminated.
struct Piece {
    const char* at;
    int length;
};

// The first place of the byte in the piece, or nullptr.
const char* Find(Piece piece, char c)
{
    for (int i = 0; i < piece.length; ++i)
        if (piece.at[i] == c)
            return piece.at + i;
    return nullptr;
}

Piece Trimmed(const char* at, int length)
{
    while (length > 0 && Blank(at[0]))
        ++at, --length;
    while (length > 0 && Blank(at[length - 1]))
        --length;
    return Piece{at, length};
}

// The digits' value, 65536 for any larger; -1 unless the piece is digits alone.
long DigitsValue(Piece piece)
{
    if (piece.length == 0)
        return -1;
    long value = 0;
    for (int i = 0; i < piece.length; ++i) {
        if (!Digit(piece.at[i]))
            return -1;
        value = value * 10 + (piece.at[i] - '0');
        if (value > 65536)
            value = 65536;
    }
    return value;
}

// An open-addressed table of indices (into the hosts or the destinations),
// each found again by the hash of what it indexes.
struct IndexTable {
    int* slots;
    unsigned mask;
    int used;
};

// The slot that holds the index for which same() holds, or the empty slot
// (-1) where it would go.
template <class Same>
int* FindSlot(IndexTable& table, unsigned hash, Same same)
{
    for (unsigned i = hash & table.mask;; i = (i + 1) & table.mask) {
        int index = table.slots[i];
        if (index < 0 || same(index))
            return &table.slots[i];
    }
}

// Room for one more index, at most half the slots full; false when memory
// runs out.
template <class Hash>
bool MakeRoom(IndexTable& table, Hash hash)
{
    unsigned size = table.slots == nullptr ? 0 : table.mask + 1;
    if (static_cast<unsigned>(table.used + 1) * 2 <= size)
        return true;
    unsigned grown = size == 0 ? 64 : size * 2;
    int* slots = static_cast<int*>(std::malloc(grown * sizeof(int)));
    if (slots == nullptr)
        return false;
    std::memset(slots, 0xFF, grown * sizeof(int));
    for (unsigned i = 0; i < size; ++i) {
        int index = table.slots[i];
        if (index < 0)
            continue;
        unsigned at = hash(index) & (grown - 1);
        while (slots[at] >= 0)
            at = (at + 1) & (grown - 1);
        slots[at] = index;
    }
    std::free(table.slots);
    table.slots = slots;
    table.mask = grown - 1;
    return true;
}

unsigned HashBytes(const void* data, int length, unsigned hash = 2166136261u)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash ^ (hash >> 15);
}

// An IPv4 range of excluded addresses, in host order, both ends in it.
struct Range4 {
    unsigned long low, high;
};

// An IPv6 block of excluded addresses.
struct Block6 {
    unsigned char base[16];
    int prefix;
};

// What one entry (of -i, of --exclude, or a --targets line's host) is.
struct Entry {
    enum { Name, Address, Ipv4Block, Ipv6Block } kind;
    AddressRecord address;               // Address: its record
    unsigned long low, high;             // Ipv4Block: its addresses to take, in host order
    unsigned long whole_low, whole_high; // ... and the whole block's, for an exclusion
    unsigned char base[16];              // Ipv6Block: its first address
    unsigned long zone;
    int prefix;
};

struct Build {
    const SweepInput* input;
    int family; // AF_INET or AF_INET6 asked by --ipv4 or --ipv6, or 0

    SweepHost* hosts;
    long* text_at; // each host's given text, as a place in texts until the end
    int host_count, host_room, text_at_room;
    char* texts;
    long text_used, text_room;
    SweepDestination* destinations;
    int count, room;

    IndexTable by_address, by_name, by_destination;
    int* name_hosts; // by_name's entries: a name's host, or -1: excluded
    long* name_at;   // ... and the name, as a place in texts
    int name_count, name_room, name_at_room;

    int ports[65536];
    int port_count; // -p's ports, each once, in the order given; {0} without -p
    Range4* ranges; // the exclusions, sorted and merged
    int range_count, range_room;
    Block6* blocks;
    int block_count, block_room;
    long long listed; // destinations made, duplicates among them
    int entries;      // hosts' entries read
    bool product;     // -i by -p: the destinations are made at the end, every host by every port
};

// Grows an array of the build by half again, to hold one more.
template <class Item>
bool Grow(Item*& items, int count, int& room)
{
    if (count < room)
        return true;
    int grown = room < 16 ? 16 : room + room / 2;
    Item* bigger = static_cast<Item*>(std::realloc(items, static_cast<size_t>(grown) * sizeof(Item)));
    if (bigger == nullptr)
        return false;
    items = bigger;
    room = grown;
    return true;
}

// Keeps a copy of the text, zero-terminated, among the build's texts; its place, or -1.
long KeepText(Build& build, const char* text, int length)
{
    if (build.text_used + length + 1 > build.text_room) {
        long grown = build.text_room < 4096 ? 4096 : build.text_room * 2;
        while (grown < build.text_used + length + 1)
            grown *= 2;
        char* bigger = static_cast<char*>(std::realloc(build.texts, static_cast<size_t>(grown)));
        if (bigger == nullptr)
            return -1;
        build.texts = bigger;
        build.text_room = grown;
    }
    long at = build.text_used;
    std::memcpy(build.texts + at, text, static_cast<size_t>(length));
    build.texts[at + length] = '\0';
    build.text_used += length + 1;
    return at;
}

unsigned long Ipv4Of(const AddressRecord& record)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record.ipv4.sin_addr);
    return (static_cast<unsigned long>(bytes[0]) << 24) | (static_cast<unsigned long>(bytes[1]) << 16) |
           (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
}

void SetIpv4(AddressRecord& record, unsigned long address)
{
    std::memset(&record, 0, sizeof record);
    record.ipv4.sin_family = AF_INET;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record.ipv4.sin_addr);
    bytes[0] = static_cast<unsigned char>(address >> 24);
    bytes[1] = static_cast<unsigned char>(address >> 16);
    bytes[2] = static_cast<unsigned char>(address >> 8);
    bytes[3] = static_cast<unsigned char>(address);
}

bool Mapped(const unsigned char* bytes)
{
    static const unsigned char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(bytes, MappedPrefix, sizeof MappedPrefix) == 0;
}

// An IPv6 address, or the IPv4 address that an IPv4-mapped one holds, as the
// one-destination run takes it.
void SetIpv6(AddressRecord& record, const unsigned char* bytes, unsigned long zone)
{
    if (Mapped(bytes)) {
        SetIpv4(record, (static_cast<unsigned long>(bytes[12]) << 24) | (static_cast<unsigned long>(bytes[13]) << 16) |
                            (static_cast<unsigned long>(bytes[14]) << 8) | bytes[15]);
        return;
    }
    std::memset(&record, 0, sizeof record);
    record.ipv6.sin6_family = AF_INET6;
    std::memcpy(record.ipv6.sin6_addr.s6_addr, bytes, 16);
    record.ipv6.sin6_scope_id = static_cast<std::uint32_t>(zone);
}

unsigned HashAddress(const AddressRecord& record)
{
    if (record.ipv4.sin_family == AF_INET)
        return HashBytes(&record.ipv4.sin_addr, 4);
    return HashBytes(record.ipv6.sin6_addr.s6_addr, 16, HashBytes(&record.ipv6.sin6_scope_id, 4));
}

bool SameAddress(const AddressRecord& one, const AddressRecord& other)
{
    if (one.ipv4.sin_family != other.ipv4.sin_family)
        return false;
    if (one.ipv4.sin_family == AF_INET)
        return std::memcmp(&one.ipv4.sin_addr, &other.ipv4.sin_addr, 4) == 0;
    return std::memcmp(one.ipv6.sin6_addr.s6_addr, other.ipv6.sin6_addr.s6_addr, 16) == 0 &&
           one.ipv6.sin6_scope_id == other.ipv6.sin6_scope_id;
}

bool PrefixMatches(const unsigned char* address, const unsigned char* base, int prefix)
{
    int whole = prefix / 8;
    if (std::memcmp(address, base, static_cast<size_t>(whole)) != 0)
        return false;
    int bits = prefix % 8;
    if (bits == 0)
        return true;
    unsigned mask = (0xFFu << (8 - bits)) & 0xFFu;
    return (address[whole] & mask) == (base[whole] & mask);
}

// The first of the merged exclusion ranges whose high end is at or past the address.
int FirstRangeFrom(const Build& build, unsigned long address)
{
    int low = 0, high = build.range_count;
    while (low < high) {
        int middle = (low + high) / 2;
        if (build.ranges[middle].high < address)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool Excluded(const Build& build, const AddressRecord& record)
{
    if (record.ipv4.sin_family == AF_INET) {
        unsigned long address = Ipv4Of(record);
        int at = FirstRangeFrom(build, address);
        return at < build.range_count && build.ranges[at].low <= address;
    }
    if (record.ipv6.sin6_family == AF_INET6) {
        for (int i = 0; i < build.block_count; ++i)
            if (PrefixMatches(record.ipv6.sin6_addr.s6_addr, build.blocks[i].base, build.blocks[i].prefix))
                return true;
    }
    return false;
}

// The addresses of the IPv4 range that no exclusion takes.
long long UnexcludedCount(const Build& build, unsigned long low, unsigned long high)
{
    long long count = static_cast<long long>(high) - static_cast<long long>(low) + 1;
    for (int i = FirstRangeFrom(build, low); i < build.range_count && build.ranges[i].low <= high; ++i) {
        unsigned long from = build.ranges[i].low > low ? build.ranges[i].low : low;
        unsigned long to = build.ranges[i].high < high ? build.ranges[i].high : high;
        count -= static_cast<long long>(to) - static_cast<long long>(from) + 1;
    }
    return count;
}

bool NameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Digit(c) || c == '-' || c == '.' || c == '_';
}

// Reads one entry: an IPv4 or IPv6 address, a host name, or a block
// (ADDRESS/PREFIX). A sweep's IPv4 block leaves out its network's and
// broadcast's addresses up to /30; an exclusion's takes the whole block, and
// its IPv6 block may be of any prefix. Returns nullptr or the refusal, which
// names the entry by the words of where; a --targets line's host that is no
// entry at all is refused as the line (its number, not 0).
const char* ReadEntry(const Build& build, Piece piece, const char* where, bool exclusion, long line, Entry& entry)
{
    char text[MaxTargetsLine + 1];
    if (piece.length > MaxTargetsLine)
        piece.length = MaxTargetsLine;
    std::memcpy(text, piece.at, static_cast<size_t>(piece.length));
    text[piece.length] = '\0';
    std::memset(&entry, 0, sizeof entry);
    for (int i = 0; i < piece.length; ++i)
        if (text[i] == '\0' || Blank(text[i]) || text[i] == '\n' || text[i] == '\v' || text[i] == '\f')
            return (line != 0 ? Refuse(MsgSweepTargetsLine, line) : Refuse(MsgSweepBadEntry, where, text));

    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr) {
        unsigned long converted = inet_addr(text);
        unsigned char bytes[16];
        unsigned long zone = 0;
        if (converted != INADDR_NONE) {
            entry.kind = Entry::Address;
            std::memset(&entry.address, 0, sizeof entry.address);
            entry.address.ipv4.sin_family = AF_INET;
            std::uint32_t address = static_cast<std::uint32_t>(converted);
            std::memcpy(&entry.address.ipv4.sin_addr, &address, 4);
        } else if (ReadIpv6Text(text, bytes, zone)) {
            entry.kind = Entry::Address;
            SetIpv6(entry.address, bytes, zone);
        } else {
            if (piece.length == 0 || piece.length > MaxNameLength)
                return (line != 0 ? Refuse(MsgSweepTargetsLine, line) : Refuse(MsgSweepBadEntry, where, text));
            for (int i = 0; i < piece.length; ++i)
                if (!NameCharacter(text[i]))
                    return (line != 0 ? Refuse(MsgSweepTargetsLine, line) : Refuse(MsgSweepBadEntry, where, text));
            entry.kind = Entry::Name;
            return nullptr;
        }
        if (!exclusion && build.family != 0 && entry.address.ipv4.sin_family != build.family)
            return Refuse(MsgSweepOtherFamily, where, text, build.family == AF_INET ? "IPv4" : "IPv6",
                          build.family == AF_INET ? "--ipv4" : "--ipv6");
        return nullptr;
    }

    Piece prefix_text = {slash + 1, static_cast<int>(std::strlen(slash + 1))};
    long prefix = prefix_text.length <= 3 ? DigitsValue(prefix_text) : -1;
    text[slash - text] = '\0';
    unsigned char bytes[16];
    unsigned long zone = 0;
    bool ipv4 = false;
    unsigned long base = 0;
    unsigned long converted = inet_addr(text);
    if (converted != INADDR_NONE || std::strcmp(text, "255.255.255.255") == 0) {
        std::uint32_t address = static_cast<std::uint32_t>(converted);
        std::memcpy(bytes, &address, 4);
        base = (static_cast<unsigned long>(bytes[0]) << 24) | (static_cast<unsigned long>(bytes[1]) << 16) |
               (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
        ipv4 = true;
    } else if (ReadIpv6Text(text, bytes, zone)) {
        if (Mapped(bytes) && prefix >= 96) { // an IPv4 block written as IPv6, taken as the IPv4 block it is
            base = (static_cast<unsigned long>(bytes[12]) << 24) | (static_cast<unsigned long>(bytes[13]) << 16) |
                   (static_cast<unsigned long>(bytes[14]) << 8) | bytes[15];
            prefix -= 96;
            ipv4 = true;
        }
    } else {
        text[slash - text] = '/';
        return Refuse(MsgSweepBadBlock, where, text);
    }
    text[slash - text] = '/';
    if (prefix < 0 || prefix > (ipv4 ? 32 : 128))
        return Refuse(MsgSweepBadBlock, where, text);
    if (!exclusion && build.family != 0 && (build.family == AF_INET) != ipv4)
        return Refuse(MsgSweepOtherFamily, where, text, build.family == AF_INET ? "IPv4" : "IPv6",
                      build.family == AF_INET ? "--ipv4" : "--ipv6");
    entry.prefix = static_cast<int>(prefix);
    if (ipv4) {
        unsigned long mask = prefix == 0 ? 0 : (0xFFFFFFFFUL << (32 - prefix)) & 0xFFFFFFFFUL;
        entry.kind = Entry::Ipv4Block;
        entry.whole_low = base & mask;
        entry.whole_high = entry.whole_low | (~mask & 0xFFFFFFFFUL);
        entry.low = entry.whole_low;
        entry.high = entry.whole_high;
        if (prefix <= 30) // the network's and the broadcast's addresses are no hosts (RFC 3021 keeps a /31's)
            ++entry.low, --entry.high;
        return nullptr;
    }
    if (!exclusion && prefix < 112)
        return Refuse(MsgSweepWideBlock, where, text);
    entry.kind = Entry::Ipv6Block;
    for (int bit = static_cast<int>(prefix); bit < 128; ++bit)
        bytes[bit / 8] &= static_cast<unsigned char>(~(0x80u >> (bit % 8)));
    std::memcpy(entry.base, bytes, 16);
    entry.zone = zone;
    return nullptr;
}

// Where the list of the option says which entry or line a refusal is about.
struct Where {
    char text[64];
};

Where EntryOf(const char* option)
{
    Where where;
    std::snprintf(where.text, sizeof where.text, "%s entry", option);
    return where;
}

Where LineOf(const char* option, long line)
{
    Where where;
    std::snprintf(where.text, sizeof where.text, "%s line %ld's host", option, line);
    return where;
}

// One line after another of a file, or of bytes given whole; a line's end is
// its newline, and a carriage return before it is left out.
struct LineSource {
    std::FILE* file;
    const char* bytes;
    long length, at;
    long number;
    char line[MaxTargetsLine + 2];
    int line_length;
    bool too_long;
};

// The next line into source.line (zero-terminated, possibly holding zeros of
// its own); false at the end.
bool NextLine(LineSource& source)
{
    source.line_length = 0;
    source.too_long = false;
    bool any = false;
    for (;;) {
        int c;
        if (source.file != nullptr) {
            c = std::getc(source.file);
            if (c == EOF)
                break;
        } else {
            if (source.at >= source.length)
                break;
            c = static_cast<unsigned char>(source.bytes[source.at++]);
        }
        any = true;
        if (c == '\n')
            break;
        if (source.line_length <= MaxTargetsLine)
            source.line[source.line_length++] = static_cast<char>(c);
    }
    if (!any)
        return false;
    ++source.number;
    if (source.line_length > 0 && source.line[source.line_length - 1] == '\r')
        --source.line_length;
    source.too_long = source.line_length > MaxTargetsLine;
    source.line[source.line_length] = '\0';
    return true;
}

// The line without its comment and its blanks around.
Piece LineContent(const LineSource& source)
{
    int length = source.line_length;
    for (int i = 0; i < length; ++i)
        if (source.line[i] == '#')
            length = i;
    return Trimmed(source.line, length);
}

// Opens the file ("-": standard input) as the source; nullptr or the refusal.
const char* OpenLines(LineSource& source, const char* option, const char* path)
{
    std::memset(&source, 0, sizeof source);
    if (std::strcmp(path, "-") == 0) {
        source.file = stdin;
        return nullptr;
    }
    source.file = std::fopen(path, "rb");
    if (source.file == nullptr)
        return Refuse(MsgSweepFileUnreadable, option, path, std::strerror(errno));
    return nullptr;
}

const char* CloseLines(LineSource& source, const char* option, const char* path, const char* refusal)
{
    if (source.file == nullptr)
        return refusal;
    bool failed = std::ferror(source.file) != 0;
    if (source.file != stdin)
        std::fclose(source.file);
    source.file = nullptr;
    if (refusal == nullptr && failed)
        return Refuse(MsgSweepFileUnreadable, option, path, "a read failed");
    return refusal;
}

// Adds an exclusion range, kept sorted and merged.
bool ExcludeRange(Build& build, unsigned long low, unsigned long high)
{
    int at = FirstRangeFrom(build, low > 0 ? low - 1 : 0);
    int end = at;
    while (end < build.range_count && (build.ranges[end].low == 0 || build.ranges[end].low - 1 <= high)) {
        if (build.ranges[end].low < low)
            low = build.ranges[end].low;
        if (build.ranges[end].high > high)
            high = build.ranges[end].high;
        ++end;
    }
    if (at == end) {
        if (!Grow(build.ranges, build.range_count, build.range_room))
            return false;
        std::memmove(build.ranges + at + 1, build.ranges + at,
                     static_cast<size_t>(build.range_count - at) * sizeof(Range4));
        ++build.range_count;
    } else {
        std::memmove(build.ranges + at + 1, build.ranges + end,
                     static_cast<size_t>(build.range_count - end) * sizeof(Range4));
        build.range_count -= end - at - 1;
    }
    build.ranges[at] = Range4{low, high};
    return true;
}

// A name looked up once, as the one-destination run looks it up.
const char* LookUp(const char* name, int family, AddressRecord& found)
{
    int error = 0;
    if (!LookUpHostName(name, family, found, error))
        return Refuse(MsgSweepLookupInterrupted, name);
    return nullptr;
}

const char* AddExclusion(Build& build, const Entry& entry, Piece piece)
{
    AddressRecord address = entry.address;
    if (entry.kind == Entry::Name) {
        char name[MaxNameLength + 1];
        std::memcpy(name, piece.at, static_cast<size_t>(piece.length));
        name[piece.length] = '\0';
        const char* refusal = LookUp(name, build.family, address);
        if (refusal != nullptr)
            return refusal;
    }
    bool room = true;
    if (entry.kind == Entry::Ipv4Block) {
        room = ExcludeRange(build, entry.whole_low, entry.whole_high);
    } else if (entry.kind == Entry::Ipv6Block || address.ipv6.sin6_family == AF_INET6) {
        room = Grow(build.blocks, build.block_count, build.block_room);
        if (room) {
            Block6& block = build.blocks[build.block_count++];
            std::memcpy(block.base, entry.kind == Entry::Ipv6Block ? entry.base : address.ipv6.sin6_addr.s6_addr, 16);
            block.prefix = entry.kind == Entry::Ipv6Block ? entry.prefix : 128;
        }
    } else if (address.ipv4.sin_family == AF_INET) {
        room = ExcludeRange(build, Ipv4Of(address), Ipv4Of(address));
    }
    return room ? nullptr : Refuse(MsgSweepNoMemory);
}

const char* ReadExclusions(Build& build, const char* text)
{
    if (text[0] == '@') {
        LineSource source;
        const char* refusal = OpenLines(source, "--exclude", text + 1);
        if (refusal != nullptr)
            return refusal;
        while (refusal == nullptr && NextLine(source)) {
            if (source.too_long) {
                refusal = Refuse(MsgSweepLineLong, "--exclude", source.number, MaxTargetsLine);
                break;
            }
            Piece piece = LineContent(source);
            if (piece.length == 0)
                continue;
            char where[64];
            std::snprintf(where, sizeof where, "--exclude line %ld's entry", source.number);
            Entry entry;
            refusal = ReadEntry(build, piece, where, true, 0, entry);
            if (refusal == nullptr)
                refusal = AddExclusion(build, entry, piece);
        }
        return CloseLines(source, "--exclude", text + 1, refusal);
    }
    Where where = EntryOf("--exclude");
    for (const char* at = text;;) {
        const char* comma = std::strchr(at, ',');
        int length = comma != nullptr ? static_cast<int>(comma - at) : static_cast<int>(std::strlen(at));
        Piece piece = Trimmed(at, length);
        if (piece.length == 0)
            return Refuse(MsgSweepEmptyEntry, "--exclude");
        Entry entry;
        const char* refusal = ReadEntry(build, piece, where.text, true, 0, entry);
        if (refusal == nullptr)
            refusal = AddExclusion(build, entry, piece);
        if (refusal != nullptr)
            return refusal;
        if (comma == nullptr)
            return nullptr;
        at = comma + 1;
    }
}

const char* ReadPorts(Build& build, const char* text)
{
    static unsigned char seen[65536 / 8];
    std::memset(seen, 0, sizeof seen);
    build.port_count = 0;
    for (const char* at = text;;) {
        const char* comma = std::strchr(at, ',');
        int length = comma != nullptr ? static_cast<int>(comma - at) : static_cast<int>(std::strlen(at));
        Piece piece = Trimmed(at, length);
        char shown[ShownEntry + 1];
        std::snprintf(shown, sizeof shown, "%.*s", piece.length, piece.at);
        const char* dash = Find(piece, '-');
        Piece first = dash != nullptr ? Piece{piece.at, static_cast<int>(dash - piece.at)} : piece;
        Piece last = dash != nullptr ? Piece{dash + 1, static_cast<int>(piece.at + piece.length - dash - 1)} : piece;
        long low = DigitsValue(first), high = DigitsValue(last);
        if (low < 0 || high < 0)
            return Refuse(MsgSweepPortEntry, shown);
        if (low == 0 || high == 0)
            return Refuse(MsgSweepPortZero, shown);
        if (low > 65535 || high > 65535)
            return Refuse(MsgSweepPortHigh, shown);
        if (low > high)
            return Refuse(MsgSweepPortReversed, shown);
        for (long port = low; port <= high; ++port) {
            if (seen[port / 8] & (1u << (port % 8)))
                continue;
            seen[port / 8] = static_cast<unsigned char>(seen[port / 8] | (1u << (port % 8)));
            build.ports[build.port_count++] = static_cast<int>(port);
        }
        if (comma == nullptr)
            return nullptr;
        at = comma + 1;
    }
}

// The host of the record (a new one, or the one that has its address or,
// unresolved, its name), or -1: excluded; -2: memory ran out. A new host
// is set *added.
int HostOf(Build& build, const AddressRecord& record, const char* given, int given_length, bool& added)
{
    added = false;
    if (record.ipv4.sin_family != 0 && Excluded(build, record))
        return -1;
    auto hash = [&](int index) {
        const AddressRecord& other = build.hosts[index].address;
        if (other.ipv4.sin_family == 0) {
            const char* name = build.texts + build.text_at[index];
            return HashBytes(name, static_cast<int>(std::strlen(name)));
        }
        return HashAddress(other);
    };
    if (!MakeRoom(build.by_address, hash))
        return -2;
    unsigned key = record.ipv4.sin_family != 0 ? HashAddress(record) : HashBytes(given, given_length);
    int* slot = FindSlot(build.by_address, key, [&](int index) {
        const AddressRecord& other = build.hosts[index].address;
        if (record.ipv4.sin_family != 0)
            return SameAddress(record, other);
        const char* name = build.texts + build.text_at[index];
        return other.ipv4.sin_family == 0 && std::strncmp(name, given, static_cast<size_t>(given_length)) == 0 &&
               name[given_length] == '\0';
    });
    if (*slot >= 0)
        return *slot;
    if (!Grow(build.hosts, build.host_count, build.host_room))
        return -2;
    if (!Grow(build.text_at, build.host_count, build.text_at_room))
        return -2;
    long at = KeepText(build, given, given_length);
    if (at < 0)
        return -2;
    int index = build.host_count++;
    build.hosts[index].given = nullptr;
    build.hosts[index].address = record;
    build.text_at[index] = at;
    *slot = index;
    ++build.by_address.used;
    added = true;
    return index;
}

// The host that a name gives, looked up the first time it is seen.
const char* NameHost(Build& build, Piece name, int& host, bool& added)
{
    added = false;
    auto hash = [&](int index) {
        const char* text = build.texts + build.name_at[index];
        return HashBytes(text, static_cast<int>(std::strlen(text)));
    };
    if (!MakeRoom(build.by_name, hash))
        return Refuse(MsgSweepNoMemory);
    int* slot = FindSlot(build.by_name, HashBytes(name.at, name.length), [&](int index) {
        const char* text = build.texts + build.name_at[index];
        return std::strncmp(text, name.at, static_cast<size_t>(name.length)) == 0 && text[name.length] == '\0';
    });
    if (*slot >= 0) {
        host = build.name_hosts[*slot];
        return nullptr;
    }
    char text[MaxNameLength + 1];
    std::memcpy(text, name.at, static_cast<size_t>(name.length));
    text[name.length] = '\0';
    AddressRecord found;
    const char* refusal = LookUp(text, build.family, found);
    if (refusal != nullptr)
        return refusal;
    host = HostOf(build, found, name.at, name.length, added);
    if (host == -2)
        return Refuse(MsgSweepNoMemory);
    if (!Grow(build.name_hosts, build.name_count, build.name_room))
        return Refuse(MsgSweepNoMemory);
    if (!Grow(build.name_at, build.name_count, build.name_at_room))
        return Refuse(MsgSweepNoMemory);
    long at = KeepText(build, name.at, name.length);
    if (at < 0)
        return Refuse(MsgSweepNoMemory);
    build.name_hosts[build.name_count] = host;
    build.name_at[build.name_count] = at;
    *slot = build.name_count++;
    ++build.by_name.used;
    return nullptr;
}

// Takes the host's destinations, at the port (0: at each of -p's ports, or
// the service's own): in the product of -i by -p, the new host alone counts
// (its ports come at the end); from a --targets line, each new destination.
const char* TakeHost(Build& build, int host, bool added, int port)
{
    if (host < 0)
        return nullptr;
    int ports = port != 0 ? 1 : build.port_count;
    build.listed += ports;
    if (build.product) {
        if (added && static_cast<long long>(build.host_count) * ports > MaxSweepDestinations)
            return Refuse(MsgSweepTooMany);
    } else {
        for (int i = 0; i < ports; ++i) {
            SweepDestination destination = {host, port != 0 ? port : build.ports[i]};
            auto hash = [&](int index) {
                const SweepDestination& other = build.destinations[index];
                return HashBytes(&other.port, sizeof other.port, HashBytes(&other.host, sizeof other.host));
            };
            if (!MakeRoom(build.by_destination, hash))
                return Refuse(MsgSweepNoMemory);
            unsigned key = HashBytes(&destination.port, sizeof destination.port,
                                     HashBytes(&destination.host, sizeof destination.host));
            int* slot = FindSlot(build.by_destination, key, [&](int index) {
                return build.destinations[index].host == destination.host &&
                       build.destinations[index].port == destination.port;
            });
            if (*slot >= 0)
                continue;
            if (build.count >= MaxSweepDestinations)
                return Refuse(MsgSweepTooMany);
            if (!Grow(build.destinations, build.count, build.room))
                return Refuse(MsgSweepNoMemory);
            build.destinations[build.count] = destination;
            *slot = build.count++;
            ++build.by_destination.used;
        }
    }
    if (build.listed > MaxListedDestinations)
        return Refuse(MsgSweepTooManyListed);
    return nullptr;
}

// Takes every host of the entry at the port (see TakeHost). A block that by
// itself gives more destinations than a sweep may ask is refused before any
// of its addresses is made.
const char* TakeEntry(Build& build, const Entry& entry, Piece piece, int port)
{
    int ports = port != 0 ? 1 : build.port_count;
    bool added = false;
    ++build.entries;
    if (entry.kind == Entry::Name) {
        int host = -1;
        const char* refusal = NameHost(build, piece, host, added);
        return refusal != nullptr ? refusal : TakeHost(build, host, added, port);
    }
    if (entry.kind == Entry::Address) {
        int host = HostOf(build, entry.address, piece.at, piece.length, added);
        return host == -2 ? Refuse(MsgSweepNoMemory) : TakeHost(build, host, added, port);
    }
    char text[Ipv6TextSize + 16];
    if (entry.kind == Entry::Ipv4Block) {
        if (entry.low > entry.high)
            return nullptr;
        if (UnexcludedCount(build, entry.low, entry.high) * ports > MaxSweepDestinations)
            return Refuse(MsgSweepTooMany);
        // Each exclusion is stepped over whole, so a block that exclusions
        // mostly cover costs only the addresses that they leave.
        int range = FirstRangeFrom(build, entry.low);
        for (unsigned long long address = entry.low; address <= entry.high; ++address) {
            while (range < build.range_count && build.ranges[range].high < address)
                ++range;
            if (range < build.range_count && build.ranges[range].low <= address) {
                address = build.ranges[range].high;
                continue;
            }
            AddressRecord record;
            SetIpv4(record, static_cast<unsigned long>(address));
            int length = WriteIpv4Text(reinterpret_cast<const unsigned char*>(&record.ipv4.sin_addr), text);
            int host = HostOf(build, record, text, length, added);
            const char* refusal = host == -2 ? Refuse(MsgSweepNoMemory) : TakeHost(build, host, added, port);
            if (refusal != nullptr)
                return refusal;
        }
        return nullptr;
    }
    long long addresses = 1LL << (128 - entry.prefix);
    if (addresses * ports > MaxSweepDestinations && build.block_count == 0)
        return Refuse(MsgSweepTooMany);
    unsigned char bytes[16];
    std::memcpy(bytes, entry.base, 16);
    for (long long i = 0; i < addresses; ++i) {
        bytes[14] = static_cast<unsigned char>(entry.base[14] | (i >> 8));
        bytes[15] = static_cast<unsigned char>(entry.base[15] | (i & 0xFF));
        AddressRecord record;
        SetIpv6(record, bytes, entry.zone);
        if (record.ipv6.sin6_family == AF_INET6)
            WriteIpv6Text(bytes, entry.zone, text);
        else
            WriteIpv4Text(reinterpret_cast<const unsigned char*>(&record.ipv4.sin_addr), text);
        int host = HostOf(build, record, text, static_cast<int>(std::strlen(text)), added);
        const char* refusal = host == -2 ? Refuse(MsgSweepNoMemory) : TakeHost(build, host, added, port);
        if (refusal != nullptr)
            return refusal;
    }
    return nullptr;
}

const char* ReadHosts(Build& build, const char* text)
{
    Where where = EntryOf("-i");
    for (const char* at = text;;) {
        const char* comma = std::strchr(at, ',');
        int length = comma != nullptr ? static_cast<int>(comma - at) : static_cast<int>(std::strlen(at));
        Piece piece = Trimmed(at, length);
        if (piece.length == 0)
            return Refuse(MsgSweepEmptyEntry, "-i");
        Entry entry;
        const char* refusal = ReadEntry(build, piece, where.text, false, 0, entry);
        if (refusal == nullptr)
            refusal = TakeEntry(build, entry, piece, 0);
        if (refusal != nullptr)
            return refusal;
        if (comma == nullptr)
            return nullptr;
        at = comma + 1;
    }
}

// One --targets line's host and port (0 where it gives none): HOST,
// HOST:PORT, [IPV6] or [IPV6]:PORT, where an IPv6 address without brackets
// (two colons or more) has no port.
bool SplitTarget(Piece line, Piece& host, int& port)
{
    port = 0;
    host = line;
    Piece port_text = {nullptr, 0};
    if (line.at[0] == '[') {
        const char* close = Find(line, ']');
        if (close == nullptr)
            return false;
        host = Piece{line.at + 1, static_cast<int>(close - line.at - 1)};
        int rest = static_cast<int>(line.at + line.length - close - 1);
        if (rest > 0) {
            if (close[1] != ':')
                return false;
            port_text = Piece{close + 2, rest - 1};
        }
        if (Find(host, ':') == nullptr)
            return false; // brackets hold an IPv6 address alone
    } else {
        const char* colon = Find(line, ':');
        if (colon != nullptr &&
            Find(Piece{colon + 1, static_cast<int>(line.at + line.length - colon - 1)}, ':') == nullptr) {
            host = Piece{line.at, static_cast<int>(colon - line.at)};
            port_text = Piece{colon + 1, static_cast<int>(line.at + line.length - colon - 1)};
        }
    }
    if (host.length == 0)
        return false;
    if (port_text.at != nullptr) {
        long value = DigitsValue(port_text);
        if (value < 1 || value > 65535)
            return false;
        port = static_cast<int>(value);
    }
    return true;
}

const char* ReadTargets(Build& build, LineSource& source)
{
    while (NextLine(source)) {
        if (source.too_long)
            return Refuse(MsgSweepLineLong, "--targets", source.number, MaxTargetsLine);
        if (Find(Piece{source.line, source.line_length}, '\0') != nullptr)
            return Refuse(MsgSweepTargetsLine, source.number);
        Piece line = LineContent(source);
        if (line.length == 0)
            continue;
        Piece host;
        int port = 0;
        if (!SplitTarget(line, host, port))
            return Refuse(MsgSweepTargetsLine, source.number);
        Where where = LineOf("--targets", source.number);
        Entry entry;
        const char* refusal = ReadEntry(build, host, where.text, false, source.number, entry);
        if (refusal == nullptr)
            refusal = TakeEntry(build, entry, host, port);
        if (refusal != nullptr)
            return refusal;
    }
    return nullptr;
}

void FreeBuild(Build& build)
{
    std::free(build.text_at);
    std::free(build.by_address.slots);
    std::free(build.by_name.slots);
    std::free(build.by_destination.slots);
    std::free(build.name_hosts);
    std::free(build.name_at);
    std::free(build.ranges);
    std::free(build.blocks);
}

// Makes the list from the build: the product's destinations, --shard's
// share of them, and the hosts that these name, each given its text.
const char* Finish(Build& build, SweepList& list)
{
    if (build.product) {
        build.count = build.host_count * build.port_count;
        build.destinations = static_cast<SweepDestination*>(
            std::malloc(static_cast<size_t>(build.count) * sizeof(SweepDestination)));
        if (build.destinations == nullptr && build.count > 0)
            return Refuse(MsgSweepNoMemory);
        for (int host = 0, at = 0; host < build.host_count; ++host)
            for (int i = 0; i < build.port_count; ++i)
                build.destinations[at++] = SweepDestination{host, build.ports[i]};
    }
    if (build.entries == 0)
        return Refuse(MsgSweepNoTargets, build.input->targets);
    if (build.count == 0)
        return Refuse(MsgSweepAllExcluded);
    int kept = 0;
    for (int i = 0; i < build.count; ++i)
        if (i % build.input->shards == build.input->shard - 1)
            build.destinations[kept++] = build.destinations[i];
    build.count = kept;
    // The hosts that the shard names, renumbered in the order of their first
    // destination, which a --targets line may give before an older host's.
    // The whole list names every host, each before the next one's first
    // destination: its hosts stay where they are.
    SweepHost* kept_hosts = build.hosts;
    int hosts = build.host_count;
    if (build.input->shards > 1) {
        int* renumbered = static_cast<int*>(std::malloc(static_cast<size_t>(build.host_count + 1) * sizeof(int)));
        if (renumbered == nullptr)
            return Refuse(MsgSweepNoMemory);
        for (int host = 0; host < build.host_count; ++host)
            renumbered[host] = -1;
        hosts = 0;
        for (int i = 0; i < build.count; ++i)
            if (renumbered[build.destinations[i].host] < 0)
                renumbered[build.destinations[i].host] = hosts++;
        kept_hosts = static_cast<SweepHost*>(std::malloc(static_cast<size_t>(hosts + 1) * sizeof(SweepHost)));
        if (kept_hosts == nullptr) {
            std::free(renumbered);
            return Refuse(MsgSweepNoMemory);
        }
        for (int host = 0; host < build.host_count; ++host)
            if (renumbered[host] >= 0) {
                kept_hosts[renumbered[host]] = build.hosts[host];
                kept_hosts[renumbered[host]].given = build.texts + build.text_at[host];
            }
        for (int i = 0; i < build.count; ++i)
            build.destinations[i].host = renumbered[build.destinations[i].host];
        std::free(renumbered);
        std::free(build.hosts);
    } else {
        for (int host = 0; host < hosts; ++host)
            kept_hosts[host].given = build.texts + build.text_at[host];
    }
    build.hosts = nullptr;
    list.hosts = kept_hosts;
    list.host_count = hosts;
    list.destinations = build.destinations;
    list.count = build.count;
    list.texts = build.texts;
    build.destinations = nullptr;
    build.texts = nullptr;
    return nullptr;
}

const char* ReadList(const SweepInput& input, const char* targets_text, long targets_length, SweepList& list)
{
    list = SweepList{};
    if (input.shard < 1 || input.shards < input.shard || input.shards > 65536)
        return Refuse(MsgSweepShard);
    if (input.hosts != nullptr && input.targets != nullptr)
        return Refuse(MsgSweepHostsTwice);
    if (input.hosts == nullptr && input.targets == nullptr)
        return Refuse(MsgSweepNoHosts);

    static Build build; // its room for -p's ports is large
    std::memset(&build, 0, sizeof build);
    build.input = &input;
    build.family = input.ipv4 ? AF_INET : input.ipv6 ? AF_INET6 : 0;
    build.product = input.targets == nullptr;
    WSADATA startup;
    WSAStartup(0x0202, &startup); // the lookups need the socket layer started, where it has to be

    const char* refusal = nullptr;
    if (input.ports != nullptr)
        refusal = ReadPorts(build, input.ports);
    else
        build.ports[build.port_count++] = 0;
    if (refusal == nullptr && input.exclude != nullptr)
        refusal = ReadExclusions(build, input.exclude);
    if (refusal == nullptr && input.hosts != nullptr) {
        refusal = ReadHosts(build, input.hosts);
    } else if (refusal == nullptr) {
        LineSource source;
        if (targets_text != nullptr) {
            std::memset(&source, 0, sizeof source);
            source.bytes = targets_text;
            source.length = targets_length;
        } else {
            refusal = OpenLines(source, "--targets", input.targets);
        }
        if (refusal == nullptr)
            refusal = CloseLines(source, "--targets", input.targets, ReadTargets(build, source));
    }
    if (refusal == nullptr)
        refusal = Finish(build, list);
    FreeBuild(build);
    std::free(build.hosts);
    std::free(build.destinations);
    std::free(build.texts);
    return refusal;
}

} // namespace

bool IsSweep(const char* hosts, const char* ports, const char* targets)
{
    if (targets != nullptr)
        return true;
    if (hosts != nullptr) {
        if (std::strchr(hosts, ',') != nullptr)
            return true;
        for (const char* slash = std::strchr(hosts, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/'))
            if (Digit(slash[1]))
                return true;
    }
    if (ports != nullptr) {
        if (std::strchr(ports, ',') != nullptr)
            return true;
        for (const char* dash = std::strchr(ports, '-'); dash != nullptr; dash = std::strchr(dash + 1, '-'))
            if (dash > ports && Digit(dash[-1]) && Digit(dash[1]))
                return true;
    }
    return false;
}

const char* ReadSweepList(const SweepInput& input, SweepList& list)
{
    return ReadList(input, nullptr, 0, list);
}

const char* ReadSweepListText(const SweepInput& input, const char* targets_text, long targets_length, SweepList& list)
{
    return ReadList(input, targets_text, targets_length, list);
}

void FreeSweepList(SweepList& list)
{
    std::free(list.hosts);
    std::free(list.destinations);
    std::free(list.texts);
    list = SweepList{};
}
