// The layer reads an IPv4 address text in every form the C library reads,
// and refuses every text it refuses, with the same address.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <string>

namespace winsock {
unsigned long inet_addr(const char* text);
}

namespace {

unsigned long CLibrarys(const char* text)
{
    in_addr address;
    return inet_aton(text, &address) != 0 ? address.s_addr : 0xFFFFFFFFul;
}

TEST(Ipv4Forms, EveryFormAsTheCLibraryReadsIt)
{
    const char* const texts[] = {"127.0.0.1", "127.1", "127.0.1", "10.1.65535", "1.16777215", "4294967294", "0x7f.1",
                                 "0X7F.0.0.1", "017.0.0.1", "0177.0.0.01", "0", "00", "0x0", "0x00000000000000ff",
                                 "00000000001.2.3.4", "1.2.3.4 anything", "1.2.3.4\tx", "1.2.3.4\n", "1.2.3.4\v",
                                 "255.255.255.255",
                                 // refused
                                 "", "08.1.1.1", "1.08", "1.2.3.4x", "1.2.3.", "1..2.3", ".1.2.3", "0x", "0x.1", "0xg",
                                 "1.0x", "4294967296", "256.1.1.1", "1.16777216", "1.2.65536", "1.2.3.256", "1.2.3.4.5",
                                 " 1.2.3.4", "+1.2.3.4", "-1", "999999999999999999999999", "1.2.3.4\x80", "localhost"};
    for (const char* text : texts)
        EXPECT_EQ(winsock::inet_addr(text), CLibrarys(text)) << '"' << text << '"';
}

// Texts made of the characters that matter, at random: a reader of our own
// that strays from the C library's somewhere is found here.
TEST(Ipv4Forms, RandomTextsAsTheCLibraryReadsThem)
{
    const std::string letters = "0123456789.xXaAfFg \t";
    std::mt19937 random(20261218);
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        for (int length = static_cast<int>(random() % 16); length > 0; --length)
            text += letters[random() % letters.size()];
        ASSERT_EQ(winsock::inet_addr(text.c_str()), CLibrarys(text.c_str())) << '"' << text << '"';
    }
}

} // namespace
