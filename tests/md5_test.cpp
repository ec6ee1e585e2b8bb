// MD5 and HMAC-MD5 against the test vectors of RFC 1321 and RFC 2202.
#include <gtest/gtest.h>

#include <string>

#include "../src/wire/md5.h"

namespace {

// Runs MD5 and HMAC-MD5 over published messages and compares the digests as lowercase hex text, so
// that a failure prints readable values. Both tests walk a table, pass each string on as a byte
// pointer and a length, and collect the digest in a local array of Md5Size bytes. The MD5 test
// also hashes one message whole and in parts, which must agree.
std::string Hex(const unsigned char* digest)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    // The high half of each byte comes first: 0xd4 gives 13 and 4, hence "d4".
    for (int index = 0; index < Md5Size; ++index)
        text += std::string(1, Digits[digest[index] >> 4]) + Digits[digest[index] & 0xF];
    return text;
}

// The pointer borrows the string's storage, so the string must outlive its use and stay unchanged.
const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Md5, MatchesTheVectorsOfRfc1321)
{
    // The lengths matter: 62 bytes leave no room in a 64-byte block for the padding and length, so
    // a second block follows, and 80 bytes fill one block and begin another.
    const struct {
        std::string message, digest;
    } Vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& vector : Vectors) {
        unsigned char digest[Md5Size];
        Md5Of(Bytes(vector.message), static_cast<int>(vector.message.size()), digest);
        EXPECT_EQ(Hex(digest), vector.digest) << vector.message;
    }
    // the same digest of a message given in parts, across a block's end
    std::string message(100, 'x');
    const unsigned char* parts[3] = {Bytes(message), Bytes(message) + 55, Bytes(message) + 64};
    // The parts cover bytes 0 to 54, 55 to 63 and 64 to 99: the second completes a block begun by
    // the first, and the third starts exactly on the boundary.
    const int counts[3] = {55, 9, 36};
    unsigned char whole[Md5Size], pieces[Md5Size];
    Md5Of(Bytes(message), 100, whole);
    Md5(parts, counts, 3, pieces);
    EXPECT_EQ(Hex(pieces), Hex(whole));
}

TEST(Md5, HmacMatchesTheVectorsOfRfc2202)
{
    const struct {
        std::string key, data, digest;
    } Vectors[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(
             "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
             25),
         std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto& vector : Vectors) {
        unsigned char digest[Md5Size];
        HmacMd5(Bytes(vector.key), static_cast<int>(vector.key.size()), Bytes(vector.data),
                static_cast<int>(vector.data.size()), digest);
        EXPECT_EQ(Hex(digest), vector.digest) << vector.data;
    }
}

} // namespace
