#include "md5.h"

#include <cstring>

namespace {

struct State {
    unsigned long a, b, c, d; // each kept to 32 bits
    unsigned char block[64];
    int filled;
    unsigned long long bytes;
};

unsigned long Rotate(unsigned long value, int bits)
{
    value &= 0xFFFFFFFFUL;
    return ((value << bits) | (value >> (32 - bits))) & 0xFFFFFFFFUL;
}

void Compress(State& state, const unsigned char* block)
{
    static const int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // floor(abs(sin(i + 1)) * 2^32), as the RFC lists them
    static const unsigned long Constants[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    unsigned long words[16];
    for (int index = 0; index < 16; ++index)
        words[index] = static_cast<unsigned long>(block[4 * index]) |
                       static_cast<unsigned long>(block[4 * index + 1]) << 8 |
                       static_cast<unsigned long>(block[4 * index + 2]) << 16 |
                       static_cast<unsigned long>(block[4 * index + 3]) << 24;
    unsigned long a = state.a, b = state.b, c = state.c, d = state.d;
    for (int step = 0; step < 64; ++step) {
        unsigned long f;
        int word;
        if (step < 16)
            f = (b & c) | (~b & d), word = step;
        else if (step < 32)
            f = (d & b) | (~d & c), word = (5 * step + 1) % 16;
        else if (step < 48)
            f = b ^ c ^ d, word = (3 * step + 5) % 16;
        else
            f = c ^ (b | ~d), word = (7 * step) % 16;
        unsigned long next = (b + Rotate(a + (f & 0xFFFFFFFFUL) + Constants[step] + words[word], Shifts[step])) &
                             0xFFFFFFFFUL;
        a = d, d = c, c = b, b = next;
    }
    state.a = (state.a + a) & 0xFFFFFFFFUL;
    state.b = (state.b + b) & 0xFFFFFFFFUL;
    state.c = (state.c + c) & 0xFFFFFFFFUL;
    state.d = (state.d + d) & 0xFFFFFFFFUL;
}

void Add(State& state, const unsigned char* bytes, int count)
{
    state.bytes += static_cast<unsigned long long>(count);
    for (int index = 0; index < count; ++index) {
        state.block[state.filled++] = bytes[index];
        if (state.filled == 64) {
            Compress(state, state.block);
            state.filled = 0;
        }
    }
}

} // namespace

void Md5(const unsigned char* const* parts, const int* counts, int part_count, unsigned char digest[Md5Size])
{
    State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, {}, 0, 0};
    for (int part = 0; part < part_count; ++part)
        if (counts[part] > 0)
            Add(state, parts[part], counts[part]);
    unsigned long long bits = state.bytes * 8;
    static const unsigned char Pad[64] = {0x80};
    int pad = state.filled < 56 ? 56 - state.filled : 120 - state.filled;
    Add(state, Pad, pad);
    unsigned char length[8];
    for (int index = 0; index < 8; ++index)
        length[index] = static_cast<unsigned char>(bits >> (8 * index));
    Add(state, length, 8);
    const unsigned long words[4] = {state.a, state.b, state.c, state.d};
    for (int index = 0; index < 16; ++index)
        digest[index] = static_cast<unsigned char>(words[index / 4] >> (8 * (index % 4)));
}

void Md5Of(const unsigned char* bytes, int count, unsigned char digest[Md5Size])
{
    Md5(&bytes, &count, 1, digest);
}

void HmacMd5(const unsigned char* key, int key_length, const unsigned char* message, int length,
             unsigned char digest[Md5Size])
{
    unsigned char short_key[Md5Size];
    if (key_length > 64) { // a long key is its digest
        Md5Of(key, key_length, short_key);
        key = short_key;
        key_length = Md5Size;
    }
    unsigned char inner_pad[64], outer_pad[64];
    for (int index = 0; index < 64; ++index) {
        unsigned char byte = index < key_length ? key[index] : 0;
        inner_pad[index] = static_cast<unsigned char>(byte ^ 0x36);
        outer_pad[index] = static_cast<unsigned char>(byte ^ 0x5c);
    }
    unsigned char inner[Md5Size];
    const unsigned char* inner_parts[2] = {inner_pad, message};
    const int inner_counts[2] = {64, length};
    Md5(inner_parts, inner_counts, 2, inner);
    const unsigned char* outer_parts[2] = {outer_pad, inner};
    const int outer_counts[2] = {64, Md5Size};
    Md5(outer_parts, outer_counts, 2, digest);
}
