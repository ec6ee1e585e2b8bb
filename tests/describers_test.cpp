// The describers in-process, without a socket: the hostile replies' table,
// which the built program is held to as well, and every service's shortest
// replies. Each reply is described against a request built as a send builds
// it, so that what a row checks is the description alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/json_reader.h"
#include "../src/services/services.h"
#include "../src/wire/md5.h"
#include "../src/wire/timestamps.h"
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
            << service.name << " shows " << c.name << " as a reply:\n"
            << text;
        EXPECT_EQ(text.find(NotALineStart(service)), std::string::npos) << service.name << ": " << text;
        EXPECT_LE(MostBytesNamed(text), static_cast<long>(c.reply.size())) << service.name << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ShortestReplyTest,
                         testing::Values(Shortest{"Empty", ""}, Shortest{"Zero", Bytes({0})},
                                         Shortest{"AllOnes", Bytes({0xff})}, Shortest{"Version2Reply", Bytes({2})},
                                         Shortest{"ResponseFlag", Bytes({0x81})}, Shortest{"TextStart", "S"}),
                         [](const testing::TestParamInfo<Shortest>& info) { return std::string(info.param.name); });

// The one-line summaries, as a sweep's verdict line gives them: a reply of
// every service (the fuzz corpus's seed of it, its first byte the service),
// described with the summary asked for.
std::string Seed(const std::string& name)
{
    std::string tests = ROUTED_NETWORK; // a file of the tests' folder
    tests.erase(tests.rfind('/'));
    std::ifstream file(tests + "/../fuzz/corpus/describe/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.empty() ? bytes : bytes.substr(1);
}

// A reply made to answer the request as it was built (its bytes), and the
// reply's arrival (microseconds since 1970 UTC), which it may set.
using Answer = std::function<std::string(const std::string& request, long long& arrival)>;

struct Summarised {
    std::string fault;
    std::unique_ptr<Description> out = std::make_unique<Description>();
    std::string Summary() const { return std::string(out->summary, static_cast<size_t>(out->summary_length)); }
};

Summarised Summarise(const Service& service, const char* argument, const Answer& answer, bool summary = true)
{
    Summarised summarised;
    const char* refused = service.Prepare(argument != nullptr ? argument : service.default_argument);
    if (refused != nullptr) {
        summarised.fault = std::string("Prepare refuses: ") + refused;
        return summarised;
    }
    static const unsigned char destination[4] = {127, 0, 0, 1};
    const ProbeTarget target = {"127.0.0.1", service.port, false, 1, 0, Sent, destination, 4};
    static unsigned char datagram[65536];
    static char line[RequestLineSize];
    static Request request;
    request = Request{};
    int built = service.Build(datagram, sizeof datagram, line, target, request);
    if (built < 0) {
        summarised.fault = "Build fails: " + std::to_string(built);
        return summarised;
    }
    long long arrival = NowMicroseconds();
    std::string reply = answer(std::string(reinterpret_cast<char*>(datagram), static_cast<size_t>(built)), arrival);
    std::vector<unsigned char> bytes(reply.begin(), reply.end());
    ReplyFacts facts = {arrival, Sent, request};
    summarised.out->json_asked = true;
    summarised.out->summary_asked = summary;
    DescribeDatagram(service, bytes.data(), static_cast<int>(bytes.size()), facts, *summarised.out);
    return summarised;
}

// A fixed reply, arriving at a fixed time (so that a difference from the
// local clock is the same in every run).
Answer Reply(const std::string& bytes)
{
    return [bytes](const std::string&, long long& arrival) {
        arrival = 1797000000LL * 1000000;
        return bytes;
    };
}

// A seed with some of its bytes put right (a length that the reader now holds it to).
Answer Mended(const std::string& name, std::initializer_list<std::pair<int, int>> bytes)
{
    std::string reply = Seed(name);
    for (const auto& [at, value] : bytes)
        if (static_cast<size_t>(at) < reply.size())
            reply[static_cast<size_t>(at)] = static_cast<char>(value);
    return Reply(reply);
}

// NTP's seed answering the request: the origin its transmit timestamp, the
// server's times one second later, arriving at once: an offset of a second.
std::string NtpAnswer(const std::string& request, long long& arrival)
{
    std::string reply = Seed("ntp");
    if (reply.size() < 48 || request.size() < 48)
        return reply;
    reply.replace(24, 8, request, 40, 8);
    auto word = [&](int at) {
        unsigned long value = 0;
        for (int index = 0; index < 4; ++index)
            value = value << 8 | static_cast<unsigned char>(request[static_cast<size_t>(at + index)]);
        return value;
    };
    unsigned long seconds = word(40) + 1, fraction = word(44);
    arrival = NtpToUnix(word(40), fraction, arrival);
    for (int at : {32, 40}) {
        for (int index = 0; index < 4; ++index) {
            reply[static_cast<size_t>(at + index)] = static_cast<char>(seconds >> (24 - 8 * index));
            reply[static_cast<size_t>(at + 4 + index)] = static_cast<char>(fraction >> (24 - 8 * index));
        }
    }
    return reply;
}

// An Access-Accept to the request, its Response Authenticator made with the secret.
std::string RadiusAccept(const std::string& request, long long&)
{
    std::string reply = Bytes({2, static_cast<unsigned char>(request[1]), 0, 20});
    std::string secret = "korrapin-secret";
    const unsigned char* parts[] = {reinterpret_cast<const unsigned char*>(reply.data()),
                                    reinterpret_cast<const unsigned char*>(request.data() + 4),
                                    reinterpret_cast<const unsigned char*>(secret.data())};
    const int counts[] = {4, 16, static_cast<int>(secret.size())};
    unsigned char digest[Md5Size];
    Md5(parts, counts, 3, digest);
    return reply + std::string(reinterpret_cast<char*>(digest), Md5Size);
}

struct SummaryCase {
    const char* name;
    const char* probe; // the service, and its argument after a colon
    Answer answer;
    const char* summary;
};

std::vector<SummaryCase> SummaryCases()
{
    std::string dns = Seed("dns");
    std::string rpc = Seed("rpc");
    std::string snmp = Seed("snmp");
    return {
        {"Bacnet", "bacnet", Reply(Seed("bacnet")), "BACnet Device 260001, BACnet Stack at SourceForge"},
        {"Coap", "coap", Reply(Seed("coap")), "CoAP 2.05 Content, ACK, link-format"},
        {"Dhcp", "dhcp", Reply(Seed("dhcp")), "DHCP DHCPACK, yiaddr 0.0.0.0, server 192.0.2.11"},
        {"Dhcp6", "dhcp6", Reply(Seed("dhcp6")), "DHCPv6 Success, Reply"},
        {"Dns", "dns", Reply(dns), "DNS NOERROR, 1 answer"},
        // The rcode that is the verdict is said once; a failure's rcode is the verdict.
        {"DnsNxdomain", "dns", Reply(dns.substr(0, 3) + "\x83" + dns.substr(4)), "DNS NXDOMAIN, 1 answer"},
        {"Dtls", "dtls", Reply(Seed("dtls")), "DTLS handshake, DTLS 1.2, TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
        {"Enip", "enip", Reply(Seed("enip")),
         "EtherNet/IP Success, 1756-EN2T/D, device type Communications Adapter, revision 5.28"},
        {"Gtp", "gtp", Reply(Seed("gtp")), "GTP GTPv2, Echo Response, Recovery: restart counter 42"},
        {"GtpU", "gtp:u", Reply(Seed("gtp-u")), "GTP GTPv1, Echo Response, Recovery: restart counter 0"},
        {"Teredo", "teredo", Reply(Seed("teredo")),
         "Teredo Origin (our address as the server saw it) 192.0.2.2, Prefix 2001:0:c633:6402"},
        {"Daytime", "daytime", Reply(Seed("daytime")),
         "Daytime 04 JAN 2027 20:29:04 UTC, +2094544 s from the local clock"},
        {"Chargen", "chargen", Reply(Seed("chargen")), "Chargen 148 bytes, the character generator's rotating pattern"},
        {"Qotd", "qotd", Reply(Seed("qotd")), "QOTD Measure twice, cut once."},
        {"Mumble", "mumble", Reply(Seed("mumble")), "Mumble version 1.3.4, 0 users, of 42"},
        {"Raknet", "raknet", Reply(Seed("raknet")), "RakNet Korrapin world, 1.14.60, 3"},
        {"Quake3", "quake3", Reply(Seed("quake3")), "Quake III 2 players"},
        {"A2s", "a2s", Reply(Seed("a2s")), "A2S Korrapin, de_dust2, Players 3"},
        {"Ubiquiti", "ubiquiti", Reply(Seed("ubiquiti")), "Ubiquiti korrapin-ap, NSM5"},
        {"Knx", "knx", Reply(Seed("knx")), "KNXnet/IP korrapin-knx, individual address 1.1.5"},
        // The LDAP ping's answer: the domain and its controller's name, the result the verdict alone.
        {"Cldap", "cldap:korrapin.test", Reply(Seed("cldap")), "CLDAP success, korrapin.test, dc1.korrapin.test"},
        {"NtpControl", "ntp:control", Reply(Seed("ntp-control")), "NTP leap_none, sync_ntp, 1 event, clock_sync"},
        // Another request's answer to a NULL call: its status alone.
        {"RpcNull", "rpc:portmapper", Reply(Seed("rpc-null")), "RPC SUCCESS, accepted"},
        {"Ike", "ike", Reply(Seed("ike")),
         "IKE INVALID_KE_PAYLOAD, IKE_SA_INIT, proposal 1: ENCR_AES_GCM_16 (256 bits)"},
        {"Ipmi", "ipmi", Reply(Seed("ipmi")),
         "IPMI Normal, IPMI 1.5, IPMI 2.0, This BMC takes a login without a user's name or password"},
        {"Kerberos", "kerberos", Reply(Seed("kerberos")),
         "Kerberos KDC_ERR_PREAUTH_REQUIRED, 573600.000 s from the local clock"},
        {"L2tp", "l2tp", Mended("l2tp", {{3, 0x30}}), "L2TP SCCRP, lns!!!"},
        {"Llmnr", "llmnr", Reply(Seed("llmnr")), "LLMNR NOERROR, 1 answer, 192.0.2.11"},
        {"Mdns", "mdns", Reply(Seed("mdns")), "mDNS NOERROR, 1 answer, _services._dns-sd._udp.local."},
        {"Memcached", "memcached", Reply(Seed("memcached")), "memcached VERSION 1.6.18"},
        {"Mssql", "mssql", Reply(Seed("mssql")), "SQL Server Browser MSSQLSERVER, 15.0.2000.5, port 1433"},
        {"Natpmp", "natpmp", Reply(Seed("natpmp")), "NAT-PMP Success, External address 203.0.113.9"},
        {"Netbios", "netbios", Reply(Seed("netbios")), "NetBIOS 1 name, KORRAPIN-ONE<00>"},
        // Another request's answer has no offset; this one's has.
        {"NtpOfAnother", "ntp", Reply(Seed("ntp")), "NTP stratum 2"},
        {"Ntp", "ntp", NtpAnswer, "NTP stratum 2, Clock offset 1000.000 ms"},
        {"Openvpn", "openvpn", Reply(Seed("openvpn")), "OpenVPN P_CONTROL_HARD_RESET_SERVER_V2"},
        {"Pcp", "pcp", Reply(Seed("pcp")), "PCP ADDRESS_MISMATCH, ANNOUNCE"},
        {"Quic", "quic", Reply(Seed("quic")),
         "QUIC Version Negotiation, 0x00000001 (QUIC v1), 0x6b3343cf (QUIC v2), 0xff00001d (draft-29)"},
        {"RadiusUnproven", "radius:korrapin-secret", Reply(Seed("radius")), "RADIUS secret not proven, Access-Accept"},
        {"RadiusProven", "radius:korrapin-secret", RadiusAccept,
         "RADIUS Access-Accept, proves the server holds the same secret"},
        {"Rip", "rip", Reply(Seed("rip")), "RIP 1 entry, 203.0.113.0/24 via 0.0.0.0 metric 1 tag 0"},
        {"Rmcp", "rmcp", Reply(Seed("rmcp")), "RMCP IPMI, ASF 1.0"},
        {"Rpc", "rpc", Reply(rpc), "RPC SUCCESS, accepted, program 1 version 100000 protocol 2 port 17"},
        // A list that runs past the end is forgotten, its first registration with it.
        {"RpcCutShort", "rpc", Reply(rpc.substr(0, 44) + Bytes({0, 0, 0, 1, 0, 0, 0, 2})),
         "Not an RPC reply: it is cut short at byte 52"},
        {"Sip", "sip", Reply(Seed("sip")), "SIP 200 OK, test"},
        {"Slp", "slp", Reply(Seed("slp")), "SLP no error, Service type service:printer:lpr"},
        {"Snmp", "snmp", Mended("snmp", {{1, 0x2b}, {14, 0x1e}}), "SNMP noError, hi"},
        {"Snmptrap", "snmptrap", Mended("snmptrap", {{1, 0x2b}, {14, 0x1e}}), "SNMP noError, hi"},
        {"Snmpv3", "snmpv3", Reply(Seed("snmpv3")), "SNMPv3 noError, usmStatsUnknownEngineIDs.0, net-snmp"},
        {"Ssdp", "ssdp", Reply(Seed("ssdp")), "SSDP upnp:rootdevice"},
        {"Stamp", "stamp", Reply(Seed("stamp-reflection")), "STAMP reflector sequence 3"},
        {"Stun", "stun", Reply(Seed("stun")), "STUN success response, 192.168.1.2 port 13094"},
        {"Tftp", "tftp", Reply(Seed("tftp")), "TFTP DATA, 5 bytes"},
        {"TftpOack", "tftp", Reply(Seed("tftp-oack")), "TFTP OACK"},
        {"TftpError", "tftp", Reply(Bytes({0, 5, 0, 1}) + "no such file" + std::string(1, '\0')),
         "TFTP File not found, ERROR, no such file"},
        {"Xdmcp", "xdmcp", Reply(Seed("xdmcp")), "XDMCP Willing, korrapin-xdm, korrapin-xdm takes logins"},
        {"Time", "time", Reply(Seed("time")), "Time 2024-12-08 11:22:40 UTC, -63343040 s from the local clock"},
        {"Turn", "turn", Reply(Seed("turn")), "TURN error 401, Unauthorized"},
        {"Wsd", "wsd", Reply(Seed("wsd")), "WS-Discovery 1 match, wsdp:Device"},
        // A first variable's long value is cut at a word, with "...".
        {"SnmpLongValue", "snmp",
         Reply(Bytes({0x30, 122, 2, 1, 1, 4, 6}) + "public" +
               Bytes({0xa2, 109,  2,  4, 1, 2,    3, 4, 2, 1, 0, 2, 1, 0, 0x30,
                      95,   0x30, 93, 6, 8, 0x2b, 6, 1, 2, 1, 1, 1, 0, 4, 81}) +
               "Linux korrapin-agent 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 x86_64"),
         "SNMP noError, Linux korrapin-agent 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian..."},
        // What is no reply is said in the Not-a line's words, whatever else was written.
        {"DnsQuery", "dns", Reply(dns.substr(0, 2) + std::string(1, '\0') + dns.substr(3)),
         "Not a DNS reply: it is a query (QR is 0), ID 0x1234"},
        {"DnsCutShort", "dns", Reply(dns.substr(0, dns.size() - 5)), "Not a DNS reply: a record runs past the end"},
        {"NtpShort", "ntp", Reply(Bytes({0x24, 2})), "Not an NTP reply: the header needs 48 bytes, 2 came"},
        {"SnmpUnmended", "snmp", Reply(snmp), "Not an SNMP reply: an item's length runs past the end"},
    };
}

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

// Each reply's summary is its line, one of printable ASCII, whose every item
// (the verdict first) stands in the description's lines as they show it.
TEST_P(SummaryTest, GivesTheLine)
{
    const SummaryCase& row = GetParam();
    const char* colon = std::strchr(row.probe, ':');
    std::string name = colon != nullptr ? std::string(row.probe, colon) : row.probe;
    const Service* service = FindService(name.c_str(), static_cast<int>(name.size()));
    ASSERT_NE(service, nullptr) << row.probe;
    Summarised summarised = Summarise(*service, colon != nullptr ? colon + 1 : nullptr, row.answer);
    ASSERT_EQ(summarised.fault, "");
    const Description& out = *summarised.out;
    std::string text(out.text, static_cast<size_t>(out.length));
    EXPECT_EQ(summarised.Summary(), row.summary) << text;
    EXPECT_EQ(Malformation(out), "");
    EXPECT_EQ(static_cast<int>(std::strlen(out.summary)), out.summary_length);
    EXPECT_LT(out.summary_length, SummarySize);
    for (char byte : summarised.Summary())
        EXPECT_TRUE(byte >= 0x20 && byte <= 0x7e) << summarised.Summary();
    if (out.not_reply) {
        EXPECT_EQ("Korrapin: " + summarised.Summary() + "\n", text);
        return;
    }
    EXPECT_EQ(summarised.Summary().rfind(out.title, 0), 0u);
    // The verdict (the first piece, where there is one) is in the service's words; the items are the lines'.
    for (int index = out.verdict != nullptr ? 1 : 0; index < out.piece_count; ++index) {
        std::string piece(out.summary + out.pieces[index].at, static_cast<size_t>(out.pieces[index].length));
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " is in no line of\n" << text;
    }
    // Not asked for, the summary is not made, and the lines are the same.
    Summarised plain = Summarise(*service, colon != nullptr ? colon + 1 : nullptr, row.answer, false);
    EXPECT_EQ(plain.out->summary_length, 0);
    // (Each run builds a request of its own, whose new identifier a fixed
    // reply may happen to carry: which request it answers is not compared.)
    auto either = [](std::string lines) {
        const std::string mine = " reply to this request: ", other = " reply to another request: ";
        for (size_t at = lines.find(mine); at != std::string::npos; at = lines.find(mine, at))
            lines.replace(at, mine.size(), other);
        return lines;
    };
    if (row.answer.target<std::string (*)(const std::string&, long long&)>() == nullptr)
        EXPECT_EQ(either(std::string(plain.out->text, static_cast<size_t>(plain.out->length))), either(text));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SummaryTest, testing::ValuesIn(SummaryCases()),
                         [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// Every service of the catalogue has a row above, and the empty datagram's
// summary is each service's own Not-a line, or a title of its own.
TEST(SummaryCatalogueTest, EveryServiceSummarises)
{
    std::vector<SummaryCase> rows = SummaryCases();
    for (int index = 0; index < ServiceCount; ++index) {
        const Service& service = *Services[index];
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const SummaryCase& row) {
                                    return std::string(row.probe).substr(0, std::string(row.probe).find(':')) ==
                                           service.name;
                                }))
            << service.name << " has no summary's row";
        EXPECT_NE(service.summary.key[0], nullptr) << service.name << " names no item for its summary";
        Summarised empty = Summarise(service, std::strcmp(service.name, "radius") == 0 ? "korrapin-secret" : nullptr,
                                     Reply(""));
        ASSERT_EQ(empty.fault, "") << service.name;
        std::string text(empty.out->text, static_cast<size_t>(empty.out->length));
        if (empty.out->not_reply)
            EXPECT_EQ("Korrapin: " + empty.Summary() + "\n", text) << service.name;
        else
            EXPECT_EQ(empty.Summary().rfind(service.title, 0), 0u) << service.name << ": " << empty.Summary();
    }
}

} // namespace
