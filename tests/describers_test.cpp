// The describers in-process, without a socket: the hostile replies' table,
// which the built program is held to as well, and every service's shortest
// replies. Each reply is described against a request built as a send builds
// it, so that what a row checks is the description alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/json_reader.h"
#include "../src/services/services.h"
#include "hostile_replies.h"

namespace {

const SentPath& Sent()
{
    static const SentPath path = {"127.0.0.1", 5000, 64, 0, {127, 0, 0, 1}, 4};
    return path;
}

long long NowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// A reply described as the program describes it: the service prepared with
// the argument, one request built to 127.0.0.1, and the reply against it.
struct Described {
    std::string fault; // why it could not be described, or empty
    std::unique_ptr<Description> out = std::make_unique<Description>();
    std::string Text() const { return std::string(out->text, static_cast<size_t>(out->length)); }
};

Described Describe(const Service& service, const char* argument, const std::string& reply)
{
    Described described;
    const char* refused = service.Prepare(argument != nullptr ? argument : service.default_argument);
    if (refused != nullptr) {
        described.fault = std::string("Prepare refuses: ") + refused;
        return described;
    }
    static const unsigned char destination[4] = {127, 0, 0, 1};
    const ProbeTarget target = {"127.0.0.1", service.port, false, 1, 0, Sent, destination, 4};
    static unsigned char datagram[65536];
    static char line[RequestLineSize];
    static Request request;
    request = Request{};
    int built = service.Build(datagram, sizeof datagram, line, target, request);
    if (built < 0) {
        described.fault = "Build fails: " + std::to_string(built);
        return described;
    }
    // The reply in a block of its own size, so that a read past it is the sanitizers' to see.
    std::vector<unsigned char> bytes(reply.begin(), reply.end());
    ReplyFacts facts = {NowMicroseconds(), Sent, request};
    described.out->json_asked = true;
    DescribeDatagram(service, bytes.data(), static_cast<int>(bytes.size()), facts, *described.out);
    return described;
}

// What a description must be, whatever the reply: whole lines, each of
// "Korrapin: " and printable ASCII; its JSON one well-formed value whose
// every text stands in the lines. Empty when it is so, else what is wrong.
std::string Malformation(const Description& out)
{
    if (out.overflow || out.json.overflow)
        return "the room ran out";
    std::string text(out.text, static_cast<size_t>(out.length));
    if (text.empty() || text.back() != '\n')
        return "the lines are not whole: " + text;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (text.compare(at, 10, "Korrapin: ") != 0)
            return "a line begins otherwise: " + text.substr(at, end - at);
        for (size_t byte = at; byte < end; ++byte)
            if (text[byte] < 0x20 || text[byte] > 0x7e)
                return "a line holds a byte outside printable ASCII: " + text.substr(at, end - at);
        at = end + 1;
    }
    std::string missing;
    JsonReader reader(out.json.text, out.json.length, [&](const std::string& value) {
        if (text.find(value) == std::string::npos)
            missing = value;
    });
    if (!reader.Whole())
        return "the JSON is not one value: " + std::string(out.json.text, static_cast<size_t>(out.json.length));
    if (!missing.empty())
        return "a JSON text is in no line: " + missing;
    return "";
}

std::string NotALineStart(const Service& service)
{
    return std::string("Korrapin: Not ") + service.article + " " + service.title + " reply: ";
}

class HostileDescribedTest : public testing::TestWithParam<Hostile> {};

// Every row of the table describes in-process as the program shows it. A
// row's line is the description's alone (none of the table's lines is the
// request's line or one of the exchange's, such as a follow-up's), so no
// row is left out; the rows that ask a service by a name of its own
// (llmnr:NAME, radius:SECRET) are prepared with that argument.
TEST_P(HostileDescribedTest, GivesTheLine)
{
    const Hostile& row = GetParam();
    const char* colon = std::strchr(row.probe, ':');
    std::string name = colon != nullptr ? std::string(row.probe, colon) : row.probe;
    const Service* service = FindService(name.c_str(), static_cast<int>(name.size()));
    ASSERT_NE(service, nullptr) << row.probe;
    Described described = Describe(*service, colon != nullptr && colon[1] != '\0' ? colon + 1 : nullptr, row.reply);
    ASSERT_EQ(described.fault, "");
    std::string text = described.Text();
    EXPECT_NE(text.find(std::string("Korrapin: ") + row.line + "\n"), std::string::npos) << text;
    EXPECT_EQ(Malformation(*described.out), "");
    // A reply that is none of the service's is said to be none, in one line.
    bool refused = std::string(row.line).rfind("Not a", 0) == 0;
    EXPECT_EQ(described.out->not_reply, refused) << text;
    if (refused)
        EXPECT_EQ(text, std::string("Korrapin: ") + row.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDescribedTest, testing::ValuesIn(HostileReplies()),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// The shortest replies, for every service of the catalogue.
struct Shortest {
    const char* name;
    std::string reply;
};

class ShortestReplyTest : public testing::TestWithParam<Shortest> {};

bool Named(const Service& service, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(service.name, name) == 0)
            return true;
    return false;
}

// The services whose messages carry no length of their own: what came is
// the whole reply, however short, so that one of them may describe a byte or
// none as a reply of its own (of no lines, of one text line, of no entries).
bool Lengthless(const Service& service)
{
    return Named(service, {"memcached", "ssdp", "sip", "rip", "time", "daytime", "chargen", "qotd"});
}

// The services whose datagram is a list of records, each with its length,
// and nothing else: an empty datagram is a whole list of none.
bool RecordList(const Service& service)
{
    return Named(service, {"dtls"});
}

// The largest count of bytes that a line of the text names ("12 bytes"), or -1.
long MostBytesNamed(const std::string& text)
{
    long most = -1;
    for (size_t at = text.find(" byte"); at != std::string::npos; at = text.find(" byte", at + 1)) {
        size_t digits = at;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
            --digits;
        if (digits < at)
            most = std::max(most, std::stol(text.substr(digits, at - digits)));
    }
    return most;
}

// An empty reply, and a reply of one byte (a zero, a byte of all ones, a
// version 2, a response flag, a letter that begins a text), is none of a
// service's whose messages need more: the description is the one line that
// says why. Where the service's messages carry no length of their own (or
// its datagram is a list of records and none came), it may instead be a
// whole reply, whose lines then name no more bytes than came.
TEST_P(ShortestReplyTest, IsNoReplyOrAWholeOne)
{
    const Shortest& c = GetParam();
    for (int index = 0; index < ServiceCount; ++index) {
        const Service& service = *Services[index];
        Described described = Describe(service, nullptr, c.reply);
        if (described.fault.find("Prepare refuses") == 0) // a secret of its own, as the fuzz target gives it
            described = Describe(service, "korrapin-secret/korrapin/probe", c.reply);
        ASSERT_EQ(described.fault, "") << service.name;
        std::string text = described.Text();
        EXPECT_EQ(Malformation(*described.out), "") << service.name;
        if (described.out->not_reply) {
            EXPECT_EQ(text.rfind(NotALineStart(service), 0), 0u) << service.name << ": " << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << service.name << ": " << text;
            continue;
        }
        EXPECT_TRUE(Lengthless(service) || (c.reply.empty() && RecordList(service)))
            << service.name << " shows " << c.name << " as a reply:\n" << text;
        EXPECT_EQ(text.find(NotALineStart(service)), std::string::npos) << service.name << ": " << text;
        EXPECT_LE(MostBytesNamed(text), static_cast<long>(c.reply.size())) << service.name << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ShortestReplyTest,
                         testing::Values(Shortest{"Empty", ""}, Shortest{"Zero", Bytes({0})},
                                         Shortest{"AllOnes", Bytes({0xff})}, Shortest{"Version2Reply", Bytes({2})},
                                         Shortest{"ResponseFlag", Bytes({0x81})}, Shortest{"TextStart", "S"}),
                         [](const testing::TestParamInfo<Shortest>& info) { return std::string(info.param.name); });

} // namespace
