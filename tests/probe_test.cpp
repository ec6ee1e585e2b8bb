// Probes of services (--probe) against peers of the case's own on loopback:
// the refusals, the service's port, a new identifier for every send, the
// matching of a reply to its request, hostile replies, and TFTP's end of a
// transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "harness.h"
#include "hostile_replies.h"

namespace {

using Maker = std::function<std::string(const std::string& request)>;

// What one run of the program left behind, as the peer and the caller saw it.
struct Probed {
    // In the order received. It is shorter than the list of makers when a request did not come in
    // time, so a test checks the size before it takes an element by index.
    std::vector<Datagram> requests;
    Outcome outcome;
};

// Runs a probe of as many sends as makers, each request answered with what
// its maker makes of it (the requests so far given, so that a maker can
// answer an earlier one).
Probed Probe(const Args& options, const std::vector<std::function<std::string(const std::vector<Datagram>&)>>& makers)
{
    Peer peer;
    Args args = {"-i", "127.0.0.1", "-p", Text(peer.Port()), "--wait", "5"};
    args.insert(args.end(), options.begin(), options.end());
    // DHCP's and BACnet's own client ports are taken by one case at a time only: these send from a free one.
    for (size_t at = 0; at + 1 < options.size(); ++at)
        if (options[at] == "--probe" &&
            (options[at + 1].rfind("dhcp", 0) == 0 || options[at + 1].rfind("bacnet", 0) == 0))
            args.insert(args.end(), {"--source-port", Text(ClosedPort())});
    Program program(args);
    std::string input;
    for (size_t index = 0; index < makers.size(); ++index)
        input += "y\n";
    program.Write(input + "n\n");
    Probed probed;
    for (const auto& make : makers) {
        Datagram datagram;
        if (!peer.Receive(datagram))
            break;
        probed.requests.push_back(datagram);
        peer.Answer(datagram, make(probed.requests));
    }
    probed.outcome = program.Finish();
    return probed;
}

// Answers that a server of each protocol would give, for the request.
std::string DnsAnswer(const std::string& request)
{
    // Cuts the question out of the middle. For probe.test/A the request has 39 bytes: 12 of
    // header, 16 of question (12 for the name, 4 for type and class) and 11 of EDNS record, so 39
    // - 12 - 11 leaves 16. The request must hold at least those 23 bytes, since the subtraction is
    // unsigned and would wrap.
    std::string question = request.substr(12, request.size() - 12 - 11); // without the EDNS record
    // The request's ID comes back in the first two bytes, which is what ties the reply to it. The
    // header then counts one question and one answer. The answer's name is the pointer 0xc0 0x0c
    // to offset 12, where the question's name begins. Its time to live is 0x0e10, the 3600 in the
    // expected line.
    return request.substr(0, 2) + Bytes({0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0}) + question +
           Bytes({0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0x0e, 0x10, 0, 4, 198, 51, 100, 7});
}

std::string NtpAnswer(const std::string& request)
{
    // The first 16 bytes of the header: 0x24 is leap 0, version 4 and mode 4 (server), 2 is the
    // stratum, and the last four bytes are the reference ID.
    std::string reply = Bytes({0x24, 2, 6, 0xe9, 0, 0, 0, 0, 0, 0, 0, 0, 198, 51, 100, 1});
    // Bytes 40 to 47 of the request are its transmit timestamp, which serves NTP as the
    // identifier. The four copies fill the reference, origin, receive and transmit fields and
    // bring the reply to 16 + 32 = 48 bytes. The copy at offset 24, the origin timestamp, is the
    // one that marks the reply as this request's.
    return reply + request.substr(40, 8) + request.substr(40, 8) + request.substr(40, 8) + request.substr(40, 8);
}

std::string SnmpAnswer(const std::string& request)
{
    // The request is copied whole, so the request ID and the OID come back as they were sent. The
    // value stays NULL too, and that is why the expected line reads "= NULL".
    std::string reply = request;
    // The first 0xa0 is the PDU's tag: before it stand only the outer header, the version and
    // "public", and the random request ID comes after it. The request must hold that byte, because
    // the result of find is used as an index unchecked.
    reply[reply.find('\xa0')] = '\xa2'; // the GetRequest's PDU as a Response
    return reply;
}

std::string StunAnswer(const std::string& request)
{
    // XOR-MAPPED-ADDRESS 192.0.2.2 port 5000, each XORed with the cookie
    return Bytes({1, 1, 0, 12}) + request.substr(4, 16) +
           Bytes(
               {0, 0x20, 0, 8, 0, 1, 5000 >> 8 ^ 0x21, (5000 & 0xff) ^ 0x12, 192 ^ 0x21, 0 ^ 0x12, 2 ^ 0xa4, 2 ^ 0x42});
}

std::string MemcachedAnswer(const std::string& request)
{
    // The first 8 bytes are memcached's UDP frame header. It is sent back as it came: it carries
    // the request ID, and its sequence 0 of 1 datagram is right for an answer that fits in one.
    return request.substr(0, 8) + "VERSION 1.6.18\r\n";
}

std::string NetbiosAnswer(const std::string& request)
{
    // The encoded name as it stands in the question: a length byte, 32 letters and the closing
    // zero byte make 34.
    std::string name = request.substr(12, 34);
    // One entry of 18 bytes: a name padded with spaces to 15, the suffix byte 0x00 and two bytes
    // of flags. The suffix is added as a char, because a string literal would stop being copied at
    // its zero byte. It is read back as KORRAPIN-ONE<00>, and the flags 0x04 0x00 as unique and
    // active.
    std::string entry = std::string("KORRAPIN-ONE   ") + '\0' + Bytes({0x04, 0x00});
    // The data length 1 + 18 + 6 = 25 covers the count of names, the one entry and the six bytes
    // after it. It has to change with them if an entry is added.
    return request.substr(0, 2) + Bytes({0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + name +
           Bytes({0, 0x21, 0, 1, 0, 0, 0, 0, 0, 1 + 18 + 6, 1}) + entry + Bytes({0x02, 0, 0, 0xaa, 0xbb, 0xcc});
}

std::string RpcAnswer(const std::string& request)
{
    return request.substr(0, 4) + Bytes({0, 0, 0, 1, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,   0, 0, 0, 0,
                                         0, 1, 0, 1, 0x86, 0xa0, 0, 0, 0, 2, 0, 0, 0, 17, 0, 0, 0, 111, 0, 0, 0, 0});
}

// A NULL call's SUCCESS, with the call's XID.
std::string RpcNullAnswer(const std::string& request)
{
    return request.substr(0, 4) + Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

// A mode 6 response of the system variables, with the request's sequence.
std::string NtpControlAnswer(const std::string& request)
{
    return Bytes({0x16, 0x82}) + request.substr(2, 2) + Bytes({0x06, 0x15, 0, 0, 0, 0, 0, 6}) + "tai=37" +
           Bytes({0, 0});
}

// A CLDAP searchResDone of success, with the request's message ID (the
// INTEGER after the message's header, which may have a long length).
std::string CldapAnswer(const std::string& request)
{
    size_t header = (static_cast<unsigned char>(request[1]) & 0x80) != 0 ? 2 + (request[1] & 0x7F) : 2;
    std::string id = request.substr(header, 2 + static_cast<unsigned char>(request[header + 1]));
    std::string body = id + Bytes({0x65, 7, 0x0a, 1, 0, 0x04, 0, 0x04, 0});
    return Bytes({0x30, static_cast<int>(body.size())}) + body;
}

// An SLP Service Type Reply of one type, with the request's XID.
std::string SlpAnswer(const std::string& request)
{
    return Bytes({2, 10, 0, 0, 29, 0, 0, 0, 0, 0}) + request.substr(10, 2) + Bytes({0, 2}) + "en" +
           Bytes({0, 0, 0, 9}) + "service:a";
}

// The six bytes taken from offset 2 are two of message ID and four of token, so the request's
// token must be four bytes long; the 4 in 0x64 says the same of the reply. The second link has a
// comma inside its quoted title, and the expected line keeps that title whole, so a split at every
// comma would fail the case.
std::string CoapAnswer(const std::string& request)
{
    // an ACK 2.05 with the request's message ID and token, Content-Format 40 and two links
    return Bytes({0x64, 0x45}) + request.substr(2, 6) + Bytes({0xc1, 40, 0xff}) + "</a>;ct=0,</b>;title=\"x,y\"";
}

// A SIP response is tied to its request by header lines that it repeats, so two of them are copied
// from the request as they stand.
std::string SipAnswer(const std::string& request)
{
    // Both headers must be in the request: a position of npos would make the substr calls below
    // throw.
    size_t via = request.find("Via: "), call = request.find("Call-ID: ");
    // Each line is cut from its name to its own line end, and the 2 added takes the "\r\n" along.
    // A Via line starting at 50 with its line end at 90 gives 90 + 2 - 50 = 42 characters.
    return "SIP/2.0 200 OK\r\n" + request.substr(via, request.find("\r\n", via) + 2 - via) +
           request.substr(call, request.find("\r\n", call) + 2 - call) +
           "Server: korrapin-test\r\nAllow: OPTIONS, INVITE\r\nContent-Length: 0\r\n\r\n";
}

// The time now as NTP writes it: seconds since 1900, then the fraction.
std::string NtpTimeNow()
{
    long long micro = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    unsigned long long ntp = static_cast<unsigned long long>(micro / 1000000 + 2208988800LL) << 32 |
                             (static_cast<unsigned long long>(micro % 1000000) << 32) / 1000000;
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += static_cast<char>(ntp >> shift & 0xff);
    return bytes;
}

// The reflection of a STAMP test packet as a stateless reflector writes it
// (its sequence is the sender's), without TLVs, its clock synchronised, the
// session given in its fourth word: -1 the sender's own; 0 from a reflector
// that knows no sessions, for which the field is MBZ.
std::string StampReflection(const std::string& test, int ssid)
{
    std::string session = ssid < 0 ? test.substr(14, 2) : Bytes({ssid >> 8, ssid & 0xff});
    std::string now = NtpTimeNow();
    return test.substr(0, 4) + now + Bytes({0x80, 1}) + session + now + test.substr(0, 14) + std::string(6, '\0');
}

// One service for the test of matching: what to ask for, how a server answers, and a line which
// proves that the answer was understood as well as matched.
struct Matching {
    // Becomes the last part of the test's name, where googletest takes letters, digits and
    // underscores, and no name twice.
    const char* name;
    const char* probe;
    // Gets the bytes of one request. The test passes it the first request in both rounds, so the
    // maker needs no notion of which round it is in.
    Maker answer;
    // The whole line with its "Korrapin: " and "\n"; the test turns it into the platform's line
    // end before the search.
    const char* answered; // a line of the description of the right answer
};

class ProbeMatchingTest : public testing::TestWithParam<Matching> {};

// The first send is answered with its own identifier, the second with the
// first's and then its own: "to this request", "to another request", and
// the second's wait goes on past the first's reply to its own answer.
TEST_P(ProbeMatchingTest, ReplyToThisAndToAnotherRequest)
{
    const Matching& c = GetParam();
    std::mutex lock;
    std::vector<std::string> requests;
    Responding responder([&](int, const std::string& request) {
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(request);
        if (requests.size() == 1)
            return std::vector<Answer>{{Seconds(0), c.answer(request)}};
        return std::vector<Answer>{{Seconds(0), c.answer(requests[0])}, {Seconds(0.05), c.answer(request)}};
    });
    // With a bounded wait, and with the unbounded one.
    for (const Args& wait : {Args{"--wait", "5"}, Args{}}) {
        {
            std::lock_guard<std::mutex> hold(lock);
            requests.clear();
        }
        Args args = {"-i", "127.0.0.1", "-p", Text(responder.Port()), "--probe", c.probe};
        args.insert(args.end(), wait.begin(), wait.end());
        Outcome outcome = RunProgram(args, "y\ny\nn\n", Seconds(20));
        const std::string& out = outcome.out;
        size_t first = out.find(" reply to this request: ");
        size_t second = out.find(" reply to another request: ");
        size_t third = out.find(" reply to this request: ", first + 1);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_NE(second, std::string::npos) << out;
        EXPECT_NE(third, std::string::npos) << out;
        EXPECT_LT(first, second);
        EXPECT_LT(second, third);
        EXPECT_EQ(out.find(" reply to", third + 1), std::string::npos) << out;
        EXPECT_EQ(out.find("Recv Error"), std::string::npos) << out;
        EXPECT_EQ(out.find("Late reply"), std::string::npos) << out; // the second send's own answer, in its wait
        EXPECT_NE(out.find(Eol(c.answered)), std::string::npos) << out;
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(requests.size(), 2u) << out;
        EXPECT_NE(requests[0], requests[1]) << "the identifier is new for each send";
        EXPECT_EQ(outcome.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeMatchingTest,
    testing::Values(
        Matching{"Dns", "dns:probe.test/A", DnsAnswer, "Korrapin: answer probe.test. 3600 IN A 198.51.100.7\n"},
        Matching{"Ntp", "ntp", NtpAnswer, "Korrapin: Origin timestamp: this request's\n"},
        Matching{"Snmp", "snmp", SnmpAnswer, "Korrapin: 1.3.6.1.2.1.1.1.0 = NULL\n"},
        Matching{"Stun", "stun", StunAnswer, "Korrapin: XOR-MAPPED-ADDRESS 192.0.2.2 port 5000\n"},
        Matching{"Memcached", "memcached", MemcachedAnswer, "Korrapin: VERSION 1.6.18\n"},
        Matching{"Netbios", "netbios", NetbiosAnswer, "Korrapin: KORRAPIN-ONE<00> UNIQUE active\n"},
        Matching{"Rpc", "rpc", RpcAnswer, "Korrapin: program 100000 version 2 udp port 111 (portmapper)\n"},
        Matching{"RpcNull", "rpc:portmapper", RpcNullAnswer,
                 "Korrapin: program 100000 (portmapper) version 2 ready and waiting\n"},
        Matching{"NtpControl", "ntp:control", NtpControlAnswer, "Korrapin: tai=37\n"},
        Matching{"Cldap", "cldap:korrapin.test", CldapAnswer, "Korrapin: searchResDone, result success (0)\n"},
        Matching{"CldapRootDse", "cldap", CldapAnswer, "Korrapin: searchResDone, result success (0)\n"},
        Matching{"Slp", "slp", SlpAnswer, "Korrapin: Service type service:a\n"},
        Matching{"Coap", "coap", CoapAnswer, "Korrapin: link </b>;title=\"x,y\"\n"},
        Matching{"Sip", "sip", SipAnswer, "Korrapin: Allow: OPTIONS, INVITE\n"},
        Matching{"StampWithoutSessions", "stamp", [](const std::string& test) { return StampReflection(test, 0); },
                 "Korrapin: STAMP reply to this request: reflector sequence 0, sender sequence 0, session 0x0000\n"}),
    [](const testing::TestParamInfo<Matching>& info) { return std::string(info.param.name); });

// A series of STAMP sends to reflectors of the case's own: one that returns
// the sender's session (RFC 8972), one that knows no sessions and returns 0
// there (RFC 8762), whose every reflection answers its request all the same,
// and one that returns a session of another sender's, which answers none.
TEST(ProbeSeries, StampReflectionsAreMatchedByTheirSession)
{
    struct Case {
        const char* name;
        int ssid;     // the session the reflector returns: -1 the sender's own
        int answered; // of the three sends
        const char* summary;
    };
    for (const Case& c : std::vector<Case>{
             {"its own session", -1, 3, "Korrapin: 3 sent, 3 answered, 0% lost, "},
             {"no session", 0, 3, "Korrapin: 3 sent, 3 answered, 0% lost, "},
             {"another session", 0x4242, 0, "Korrapin: 3 sent, 0 answered, 100% lost, "},
         }) {
        Responding reflector([&](int, const std::string& test) {
            return std::vector<Answer>{{Seconds(0), StampReflection(test, c.ssid)}};
        });
        Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(reflector.Port()), "--probe", "stamp", "--count",
                                      "3", "--interval", "0", "--wait", "0.5"},
                                     "", Seconds(20));
        const std::string& out = outcome.out;
        int ours = 0, trips = 0;
        for (size_t at = 0; (at = out.find("Korrapin: STAMP reply to this request: ", at)) != std::string::npos; ++at)
            ++ours;
        for (size_t at = 0; (at = out.find(" ms without the reflector's ", at)) != std::string::npos; ++at)
            ++trips;
        EXPECT_EQ(ours, c.answered) << c.name << "\n" << out;
        EXPECT_EQ(trips, c.answered) << c.name << "\n" << out; // the times of a reflection of this run's only
        EXPECT_NE(out.find(c.summary), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(out.find("Korrapin: Forward 0 lost, backward 0 lost") != std::string::npos, c.answered > 0)
            << c.name << "\n"
            << out;
    }
}

// Each send's identifier is new and unpredictable: 20 DNS queries carry 20
// IDs, and the request line names the one sent.
TEST(ProbeRequest, EachSendHasANewIdentifier)
{
    // Twenty copies of one maker. It answers the latest request, so no send is left waiting for
    // its reply.
    std::vector<std::function<std::string(const std::vector<Datagram>&)>> makers(
        20, [](const std::vector<Datagram>& sent) { return DnsAnswer(sent.back().bytes); });
    // The service in capitals and the type in a small letter must give the same request as
    // dns:probe.test/A. The comparison of bytes in the loop holds the program to that.
    Probed probed = Probe({"--probe", "DNS:probe.test/a"}, makers);
    ASSERT_EQ(probed.requests.size(), 20u);
    std::set<std::string> ids;
    for (const Datagram& request : probed.requests) {
        ids.insert(request.bytes.substr(0, 2));
        char line[64];
        // The casts to unsigned char matter: a plain char of 0x80 or more could be negative, and
        // "%02x" would then print eight digits for it. The line takes 48 characters, well within
        // the buffer.
        std::snprintf(line, sizeof line, "Korrapin: DNS request: ID 0x%02x%02x, probe.test. A\n",
                      static_cast<unsigned char>(request.bytes[0]), static_cast<unsigned char>(request.bytes[1]));
        EXPECT_NE(probed.outcome.out.find(Eol(line)), std::string::npos) << line;
        // All that follows the ID is fixed: the flags ask for recursion, the counts give one
        // question and one additional record, and the name, type and class follow. The last 11
        // bytes are the EDNS record that DnsAnswer cuts off, with a payload size of 0x04d0 = 1232.
        EXPECT_EQ(request.bytes.substr(2), Bytes({1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5}) + "probe" + Bytes({4}) + "test" +
                                               Bytes({0, 0, 1, 0, 1, 0, 0, 41, 4, 0xd0, 0, 0, 0, 0, 0, 0}));
    }
    EXPECT_GE(ids.size(), 19u); // two of 20 random IDs alike is a chance of 1 in 230
}

// The first request of a probe to a peer of the case's own, which never answers.
Datagram FirstRequest(Peer& peer, const char* address, const char* probe)
{
    Program program({"-i", address, "-p", Text(peer.Port()), "--probe", probe, "--wait", "0.2"});
    program.Write("y\nn\n");
    Datagram datagram;
    // Not an ASSERT, which can't be used in a function that returns a value. After a failure the
    // datagram handed back is empty, so callers that index into it check its size first.
    EXPECT_TRUE(peer.Receive(datagram)) << probe;
    // The output is dropped here, but the program is still seen to its end before the caller goes
    // on.
    program.Finish();
    return datagram;
}

// The requests of the services that take no argument, and of the others by
// their defaults, byte for byte but for their random parts.
TEST(ProbeRequest, DefaultsAreTheServicesOwnRequests)
{
    struct Case {
        const char* probe;
        int port;
        std::string bytes; // with the identifier's bytes as they came
        int random_from, random_to;
    };
    for (const Case& c : std::vector<Case>{
             {"dns", 53,
              Bytes({0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 0, 41, 4, 0xd0, 0, 0, 0, 0, 0, 0}), 0, 2},
             {"mdns", 5353,
              Bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 9}) + "_services" + Bytes({7}) + "_dns-sd" + Bytes({4}) +
                  "_udp" + Bytes({5}) + "local" + Bytes({0, 0, 12, 0x80, 1}),
              0, 2},
             {"snmp", 161, "", 0, 0},
             {"stun", 3478, Bytes({0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42}) + std::string(12, '\0'), 8, 20},
             {"tftp", 69, Bytes({0, 1}) + "korrapin-probe" + Bytes({0}) + "octet" + Bytes({0}), 0, 0},
             {"memcached", 11211, Bytes({0, 0, 0, 0, 0, 1, 0, 0}) + "version\r\n", 0, 2},
             {"time", 37, "", 0, 0},
         }) {
        Peer peer;
        std::string got = FirstRequest(peer, "127.0.0.1", c.probe).bytes;
        if (std::string(c.probe) == "snmp") {
            // version 2c, "public", GetRequest, a random ID of 1 to 4 bytes
            // (a small one is written short), no error, sysDescr.0 with NULL
            ASSERT_GT(got.size(), 16u);
            int id = static_cast<unsigned char>(got[16]);
            ASSERT_TRUE(id >= 1 && id <= 4) << id;
            ASSERT_EQ(got.size(), 39u + id);
            EXPECT_EQ(got.substr(0, 17),
                      Bytes({0x30, 37 + id, 2, 1, 1, 4, 6}) + "public" + Bytes({0xa0, 24 + id, 2, id}));
            EXPECT_EQ(got.substr(17 + id),
                      Bytes({2, 1, 0, 2, 1, 0, 0x30, 14, 0x30, 12, 6, 8, 0x2b, 6, 1, 2, 1, 1, 1, 0, 5, 0}));
            continue;
        }
        for (int at = c.random_from; at < c.random_to && at < static_cast<int>(got.size()); ++at)
            got[at] = 0;
        EXPECT_EQ(got, c.bytes) << c.probe;
    }
}

// An SSDP search names a unicast destination as its HOST, an IPv6 one in
// brackets.
TEST(ProbeRequest, SsdpHostIsTheDestination)
{
    Peer peer;
    EXPECT_EQ(FirstRequest(peer, "127.0.0.1", "ssdp:upnp:rootdevice").bytes,
              "M-SEARCH * HTTP/1.1\r\nHOST: 127.0.0.1:" + Text(peer.Port()) +
                  "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: upnp:rootdevice\r\n"
                  "USER-AGENT: korrapin/1.6.0 UPnP/1.1 korrapin/1.6.0\r\n\r\n");
    if (!HaveIpv6())
        GTEST_SKIP() << "::1 can't be bound here";
    Peer six("::1");
    Datagram datagram = FirstRequest(six, "::1", "ssdp");
    EXPECT_NE(datagram.bytes.find("\r\nHOST: [::1]:" + Text(six.Port()) + "\r\n"), std::string::npos) << datagram.bytes;
}

// An NTP request is a client's of version 4 whose transmit timestamp is
// the send's time, to within a second.
TEST(ProbeRequest, NtpTransmitTimestampIsTheSendsTime)
{
    Peer peer;
    Datagram datagram = FirstRequest(peer, "127.0.0.1", "ntp");
    // Fatal, because bytes 40 to 47 are read through a raw pointer below.
    ASSERT_EQ(datagram.bytes.size(), 48u);
    // 0x23 is leap 0, version 4 and mode 3 (client). The other 39 bytes up to the transmit
    // timestamp must be zero, so the request tells nothing else about the machine that sends it.
    EXPECT_EQ(datagram.bytes.substr(0, 40), Bytes({0x23}) + std::string(39, '\0'));
    // Read as unsigned bytes, so that a value from 0x80 up does not turn negative in the shifts.
    const unsigned char* stamp = reinterpret_cast<const unsigned char*>(datagram.bytes.data()) + 40;
    // The seconds are in network byte order. The first byte is widened before its shift, since 24
    // places would push a byte from 0x80 up into the sign bit of an int; the other three fit.
    long long seconds = static_cast<long long>(stamp[0]) << 24 | stamp[1] << 16 | stamp[2] << 8 | stamp[3];
    // 2208988800 is the number of seconds from 1900, where NTP begins to count, to 1970, where
    // time() does.
    long long now = static_cast<long long>(std::time(nullptr)) + 2208988800LL;
    // The clock is read here after the program has ended, so the second may have turned since the
    // send, and a difference of 1 is allowed. The mask cuts the local time to the 32 bits that the
    // field holds.
    EXPECT_LE(std::llabs((now & 0xFFFFFFFFLL) - seconds), 1);
}

// Without -p a probe goes to its service's port; -p wins; a datagram of the
// user's own given after --probe wins and needs -p again.
TEST(ProbeRequest, ServicesPortUnlessPortGiven)
{
    Outcome to_service = RunProgram({"-i", "127.0.0.1", "--probe", "Time"}, "n\n");
    EXPECT_NE(to_service.out.find(Eol("Korrapin: Attempting to connect to 127.0.0.1 - Port 37...\n")),
              std::string::npos)
        << to_service.out;
    EXPECT_EQ(to_service.status, 0);
    Outcome given = RunProgram({"--probe=ntp", "-p", "7123", "-i", "127.0.0.1"}, "n\n");
    EXPECT_NE(given.out.find(Eol("Korrapin: Attempting to connect to 127.0.0.1 - Port 7123...\n")), std::string::npos);
    for (const Args& args : {Args{"-i", "127.0.0.1", "--probe", "dns", "--data", "hi"},
                             Args{"-i", "127.0.0.1", "--probe", "dns", "--file", "/dev/null"}}) {
        Outcome outcome = RunProgram(args, "n\n");
        EXPECT_EQ(outcome.err, Eol(UsageError));
        EXPECT_EQ(outcome.status, 1);
    }
}

// A value to refuse and the end of the sentence that refuses it.
struct Refusal {
    Args args;
    // What follows "The --probe value " on standard error, without the closing ". Program
    // Aborting".
    const char* line;
};

// Bad --probe values are refused before any socket exists, with one line.
TEST(ProbeRequest, BadValuesAreRefused)
{
    const std::string long_label(64, 'a'), label(63, 'a');
    const std::string long_name = label + "." + label + "." + label + "." + label; // 256 bytes on the wire
    const std::string long_command(32000, 'x');
    for (const Refusal& c : std::vector<Refusal>{
             {{"--probe", "gopher"},
              "names no known service (dns, mdns, ntp, snmp, stun, tftp, memcached, time, ssdp, netbios, rpc, rip, "
              "coap, sip, stamp, snmpv3, snmptrap, natpmp, pcp, ipmi, rmcp, llmnr, dhcp, dhcp6, wsd, turn, quic, "
              "openvpn, l2tp, radius, kerberos, ike, dtls, daytime, chargen, qotd, mumble, raknet, quake3, a2s, "
              "ubiquiti, gtp, teredo, knx, bacnet, enip, mssql, xdmcp, cldap, slp)"},
             {{"--probe", ""},
              "names no known service (dns, mdns, ntp, snmp, stun, tftp, memcached, time, ssdp, netbios, rpc, rip, "
              "coap, sip, stamp, snmpv3, snmptrap, natpmp, pcp, ipmi, rmcp, llmnr, dhcp, dhcp6, wsd, turn, quic, "
              "openvpn, l2tp, radius, kerberos, ike, dtls, daytime, chargen, qotd, mumble, raknet, quake3, a2s, "
              "ubiquiti, gtp, teredo, knx, bacnet, enip, mssql, xdmcp, cldap, slp)"},
             {{"--probe", "dns:" + long_label}, "has a DNS label longer than 63 bytes"},
             {{"--probe", "dns:" + long_name}, "has a DNS name longer than 255 bytes"},
             {{"--probe", "dns:a..test"}, "has an empty DNS label"},
             {{"--probe", "mdns:.local"}, "has an empty DNS label"},
             {{"--probe", "dns:a\\1b"}, "has a bad escape in its DNS name"},
             {{"--probe", "dns:a\\256"}, "has a bad escape in its DNS name"},
             {{"--probe", "dns:probe.test/AAA"},
              "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/0"},
              "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/65536"},
              "has a DNS type that is none of A, NS, CNAME, SOA, PTR, MX, TXT, AAAA, SRV, ANY or 1 to 65535"},
             {{"--probe", "dns:probe.test/A/XX"}, "has a DNS class that is none of IN, CH, HS or ANY"},
             {{"--probe", "mdns:probe.local/A/IN"}, "has a DNS class that is none of IN, CH, HS or ANY"},
             {{"--probe", "snmp:public/1"},
              "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/3.1"},
              "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/1.3.4294967296"},
              "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "snmp:public/1.3..6"},
              "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"},
             {{"--probe", "ntp:fast"}, "has an NTP argument other than control (mode 6: the system variables)"},
             {{"--probe", "ntp:controls"}, "has an NTP argument other than control (mode 6: the system variables)"},
             {{"--probe", "stun:x"}, "gives an argument to stun, which takes none"},
             {{"--probe", "memcached:" + long_command}, "makes a datagram longer than 32000 bytes"},
             {{"--probe", "netbios:sixteen-letters-x"},
              "has a NetBIOS name that is not 1 to 15 characters, with <XX> after it for a suffix"},
             {{"--probe", "netbios:WG<1G>"},
              "has a NetBIOS name that is not 1 to 15 characters, with <XX> after it for a suffix"},
             {{"--probe", "coap:a/" + std::string(256, 'b')}, "has a CoAP path with a segment longer than 255 bytes"},
             {{"--probe", "rpc:x"},
              "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, portmapper, "
              "rquotad, ypserv, ypbind)"},
             {{"--probe", "rpc:100003x"},
              "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, portmapper, "
              "rquotad, ypserv, ypbind)"},
             {{"--probe", "rpc:4294967296"},
              "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, portmapper, "
              "rquotad, ypserv, ypbind)"},
             {{"--probe", "rpc:/3"},
              "has an RPC program that is neither a number nor a known name (nfs, mount, nlockmgr, status, portmapper, "
              "rquotad, ypserv, ypbind)"},
             {{"--probe", "rpc:nfs/"}, "has an RPC version that is no number"},
             {{"--probe", "rpc:nfs/3x"}, "has an RPC version that is no number"},
             {{"--probe", "rpc:nfs/-3"}, "has an RPC version that is no number"},
             {{"--probe", "rip:x"}, "gives an argument to rip, which takes none"},
             {{"--probe", "natpmp:x"}, "gives an argument to natpmp, which takes none"},
             {{"--probe", "ike:v3"}, "has an IKE version that is neither v2 nor v1"},
             {{"--probe", "kerberos:/korrapin"},
              "has a Kerberos realm or principal that is empty or longer than 128 bytes"},
             {{"--probe", "radius"},
              "has no RADIUS secret, or a part longer than 128 bytes: give SECRET[/USER[/PASSWORD]], or the secret in "
              "KORRAPIN_RADIUS_SECRET"},
             {{"--probe", "radius:/user"},
              "has no RADIUS secret, or a part longer than 128 bytes: give SECRET[/USER[/PASSWORD]], or the secret in "
              "KORRAPIN_RADIUS_SECRET"},
             {{"--probe", "dhcp:request"}, "has a DHCP request that is none of inform, discover or relay"},
             {{"--probe", "wsd:wsdp:Device<x>"},
              "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
             {{"--probe", "wsd:evil:Device"},
              "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
             {{"--probe", "wsd:wsdp:Device "},
              "has WS-Discovery types that are not PREFIX:NAME (the prefix wsdp, dn, tds or pub), separated by spaces"},
         }) {
        Args args = {"-i", "127.0.0.1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome outcome = RunProgram(args, "y\n");
        EXPECT_EQ(outcome.err, Eol(std::string("Korrapin: The --probe value ") + c.line + ". Program Aborting\n"))
            << c.args[1].substr(0, 40);
        EXPECT_EQ(outcome.out, Eol(StartBanner));
        EXPECT_EQ(outcome.status, 1);
    }
    Outcome missing = RunProgram({"-i", "127.0.0.1", "--probe"}, "y\n");
    EXPECT_EQ(missing.err, Eol("Korrapin: The --probe option needs a value. Program Aborting\n"));
}

// A RADIUS secret or password from the environment is held to the
// argument's rules: neither may be empty or longer than 128 bytes.
TEST(ProbeRequest, SecretsFromTheEnvironmentAreRefusedAsArguments)
{
    const std::string secret = "KORRAPIN_RADIUS_SECRET=", password = "KORRAPIN_RADIUS_PASSWORD=";
    for (const auto& [probe, environment] : std::vector<std::pair<std::string, Args>>{
             {"radius", {secret}},
             {"radius", {secret + std::string(129, 's')}},
             {"radius:/user", {password + "pass"}},
             {"radius:/user", {secret + "s", password + std::string(129, 'p')}},
             {"radius:s/user", {password + std::string(129, 'p')}},
         }) {
        Launch launch;
        launch.environment = environment;
        Program program({"-i", "127.0.0.1", "--probe", probe}, launch);
        program.Write("y\n");
        Outcome outcome = program.Finish();
        EXPECT_EQ(outcome.err,
                  Eol("Korrapin: The --probe value has no RADIUS secret, or a part longer than 128 bytes: "
                      "give SECRET[/USER[/PASSWORD]], or the secret in KORRAPIN_RADIUS_SECRET. Program Aborting\n"))
            << probe << " " << environment[0].substr(0, 30);
        EXPECT_EQ(outcome.status, 1);
    }
}

class HostileProbeReplyTest : public testing::TestWithParam<Hostile> {};

// A malformed reply says why it is none of the service's, and a text from a
// reply is escaped, so that no reply can end a line or make one of its own.
TEST_P(HostileProbeReplyTest, IsRefusedOrEscaped)
{
    const Hostile& c = GetParam();
    // A single send. The maker ignores the request and gives back the row's bytes.
    Probed probed = Probe({"--probe", c.probe}, {[&](const std::vector<Datagram>&) { return c.reply; }});
    const std::string& out = probed.outcome.out;
    // The search for the line begins here, so that the description of the request, printed
    // earlier, can't satisfy it by chance.
    size_t received = out.find("Korrapin: Message Received: ");
    ASSERT_NE(received, std::string::npos) << out;
    // The text shown stops at the reply's first zero byte, before any fake line here.
    std::string lines = out.substr(received);
    // The "\n" belongs to what is sought, so the line must end where the row says it does;
    // trailing text would fail the case.
    EXPECT_NE(lines.find(Eol(std::string("Korrapin: ") + c.line + "\n")), std::string::npos) << lines;
    // The words "Korrapin: fake" may well appear, escaped inside a line. What must not appear is a
    // line that begins with them, so the search includes the line end before.
    EXPECT_EQ(lines.find(Eol("\nKorrapin: fake")), std::string::npos) << lines;
    EXPECT_EQ(probed.outcome.status, 0);
    // The same reply in JSON: its lines hold to the schema, a datagram that is
    // no reply says why in not_reply, and every item of a reply stands in the
    // lines above (but the difference from this clock, which moves).
    Probed json = Probe({"--probe", c.probe, "--json"}, {[&](const std::vector<Datagram>&) { return c.reply; }});
    // The first run's text goes in as the measure for the second run's JSON, and the last argument
    // names the one field that is left out of that comparison.
    Lines checked = CheckJson(json.outcome, out, "difference_s");
    ASSERT_EQ(checked.fault, "");
    // A test for a prefix, as rfind may match at position 0 only. "Not a" also covers "Not an", so
    // the row's own line tells whether its reply counts as refused.
    bool refused = std::string(c.line).rfind("Not a", 0) == 0;
    // This check and the next tie the two outputs together: a refused reply has not_reply and no
    // service, an understood one has a service and no not_reply. "Not a Time reply: ..." is of the
    // first kind, "Reference ID ..." of the second.
    EXPECT_EQ(checked.digest.find(" not_reply") != std::string::npos, refused) << checked.digest;
    EXPECT_EQ(checked.digest.find(" service=") != std::string::npos, !refused) << checked.digest;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileProbeReplyTest, testing::ValuesIn(HostileReplies()),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// After a TFTP server's DATA, which comes from a port of its own, an ERROR
// goes back to that port, and a line says so.
TEST(ProbeTftp, DataIsAnsweredWithAnError)
{
    // Two sockets on two ports. A TFTP server answers from a new port, and the test has to tell
    // which of the two the program writes back to.
    Peer server, transfer;
    Program program({"-i", "127.0.0.1", "-p", Text(server.Port()), "--probe", "tftp:boot.img", "--wait", "5"});
    program.Write("y\nn\n");
    Datagram request;
    ASSERT_TRUE(server.Receive(request));
    // Opcode 1 asks to read; the file's name and the mode each end with a zero byte.
    EXPECT_EQ(request.bytes, Bytes({0, 1}) + "boot.img" + Bytes({0}) + "octet" + Bytes({0}));
    Peer& from = transfer;
    // Sent to the port that the request came from, but out of the second socket. Opcode 3 is DATA,
    // here block 1. Its 5 bytes are fewer than the 512 of a full block, which makes it the last.
    from.SendTo(request.from_port, Bytes({0, 3, 0, 1}) + "hello");
    Datagram ended;
    // Waits on the second socket: an ERROR sent to the server's first port would not be seen here,
    // and the test would fail.
    ASSERT_TRUE(transfer.Receive(ended));
    // Opcode 5 with code 0, the message and its closing zero byte.
    EXPECT_EQ(ended.bytes, Bytes({0, 5, 0, 0}) + "probe ended" + Bytes({0}));
    Outcome outcome = program.Finish();
    EXPECT_NE(outcome.out.find(Eol("Korrapin: TFTP request: read \"boot.img\", octet mode\n")), std::string::npos)
        << outcome.out;
    // Both lines are sought as one piece, so the notice of the end must follow the description of
    // the reply directly. The port in it is the second socket's.
    EXPECT_NE(outcome.out.find(Eol("Korrapin: TFTP reply: DATA block 1, 5 bytes, last block\n"
                                   "Korrapin: TFTP transfer ended: ERROR 0 \"probe ended\" sent to 127.0.0.1 - Port " +
                                   Text(transfer.Port()) + "\n")),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// A request as Debian's tshark reads it: the fields that it finds, and no
// malformed packet.
struct Dissected {
    // Also names the files that the case writes and goes into the shell command unquoted, so it
    // must be free of spaces and shell characters.
    const char* name;
    const char* probe;
    // The destination port written into the capture. The peer's port is a chance one, and tshark
    // picks the protocol by the port it sees.
    int port;
    // Separated by one space each; the loop that reads them would take a second space for an empty
    // name.
    const char* fields;   // tshark's, each after -e
    // A field that occurs more than once has its values joined by commas, as in "1,2". A field
    // without a value leaves its place between the tabs empty.
    const char* expected; // their values, tab-separated
};

class DissectedRequestTest : public testing::TestWithParam<Dissected> {};

TEST_P(DissectedRequestTest, TsharkReadsTheRequest)
{
    NATIVE_ONLY("the requests are the same bytes on every build");
    const Dissected& c = GetParam();
    Probed probed = Probe({"--probe", c.probe}, {[](const std::vector<Datagram>&) { return std::string(); }});
    ASSERT_EQ(probed.requests.size(), 1u) << probed.outcome.out;
    std::string base = testing::TempDir() + "korrapin-" + c.name + "-" + Text(getpid());
    std::string read = DissectedFields(probed.requests[0].bytes, c.port, Words(c.fields), base,
                                       "-o ipmi.dissect_bus_commands:TRUE");
    EXPECT_EQ(read, std::string(c.expected) + "\t\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DissectedRequestTest,
    testing::Values(
        Dissected{"Snmpv3", "snmpv3", 161,
                  "snmp.msgVersion snmp.msgMaxSize snmp.msgFlags snmp.msgSecurityModel "
                  "snmp.msgAuthoritativeEngineBoots snmp.error_status snmp.name",
                  "3\t65507\t04\t3\t0\t0\t"},
        Dissected{"Snmp", "snmp", 161, "snmp.version snmp.community snmp.name", "1\tpublic\t1.3.6.1.2.1.1.1.0"},
        Dissected{"Snmptrap", "snmptrap", 162, "snmp.version snmp.community snmp.name snmp.value.oid",
                  "1\tpublic\t1.3.6.1.2.1.1.3.0,1.3.6.1.6.3.1.1.4.1.0\t1.3.6.1.4.1.32473.0.1"},
        Dissected{"Natpmp", "natpmp", 5351, "nat-pmp.version nat-pmp.opcode", "0\t0"},
        Dissected{"Pcp", "pcp", 5351,
                  "portcontrol.version portcontrol.opcode portcontrol.lifetime_req portcontrol.client_ip",
                  "2\t0\t0\t::ffff:127.0.0.1"},
        Dissected{"Ipmi", "ipmi", 623,
                  "rmcp.class ipmi_session.authtype ipmi.header.command ipmi.app38.rq_ipmi20 "
                  "ipmi.app38.rq_chan ipmi.app38.rq_priv",
                  "0x07\t0x00\t0x38\t1\t14\t0x04"},
        Dissected{"Rmcp", "rmcp", 623, "rmcp.class asf.iana asf.type", "0x06\t4542\t0x80"},
        Dissected{"Llmnr", "llmnr:korrapin-probe", 5355, "dns.qry.name dns.qry.type", "korrapin-probe\t1"},
        Dissected{"Dhcp", "dhcp", 67, "dhcp.option.dhcp dhcp.ip.client dhcp.option.request_list_item",
                  "8\t127.0.0.1\t1,3,6,15,51,54,42"},
        Dissected{"DhcpDiscover", "dhcp:discover", 67, "dhcp.option.dhcp dhcp.flags.bc", "1\t1"},
        Dissected{"DhcpRelay", "dhcp:relay", 67, "dhcp.option.dhcp dhcp.ip.relay", "8\t127.0.0.1"},
        Dissected{"Dhcp6", "dhcp6", 547,
                  "dhcpv6.msgtype dhcpv6.duid.type dhcpv6.elapsed_time dhcpv6.requested_option_code",
                  "11\t3\t0\t23,24,56,31"},
        Dissected{"Turn", "turn", 3478, "stun.type.method stun.att.transp", "0x0003\t0x11"},
        Dissected{"Quic", "quic", 443, "quic.header_form quic.version quic.dcil quic.scil", "1\t0x1a2a3a4a\t8\t8"},
        Dissected{"Openvpn", "openvpn", 1194, "openvpn.opcode openvpn.keyid openvpn.mpid", "0x07\t0\t0"},
        Dissected{"L2tp", "l2tp", 1701, "l2tp.type l2tp.version l2tp.avp.message_type l2tp.avp.host_name",
                  "1\t2\t1\tkorrapin"},
        Dissected{"Radius", "radius:korrapin-secret/korrapin/probe-pass", 1812,
                  "radius.code radius.User_Name radius.NAS_IP_Address", "1\tkorrapin\t127.0.0.1"},
        Dissected{"RadiusStatus", "radius:korrapin-secret", 1812, "radius.code", "12"},
        Dissected{"Kerberos", "kerberos:KORRAPIN.TEST/korrapin", 88,
                  "kerberos.msg_type kerberos.realm kerberos.CNameString kerberos.ENCTYPE",
                  "10\tKORRAPIN.TEST\tkorrapin\t18,17,23"},
        Dissected{"Ike", "ike", 500,
                  "isakmp.version isakmp.exchangetype isakmp.prop.number isakmp.key_exchange.dh_group",
                  "0x20\t34\t1,2\t31"},
        Dissected{
            "IkeVersion1", "ike:v1", 500,
            "isakmp.version isakmp.exchangetype isakmp.ike.attr.encryption_algorithm isakmp.ike.attr.group_description",
            "0x10\t2\t7\t14"},
        Dissected{"Dtls", "dtls", 5684,
                  "dtls.handshake.type dtls.handshake.version dtls.handshake.cipher_suites_length", "1\t0xfefd\t14"},
        Dissected{"Dns", "dns:probe.test/A", 53, "dns.qry.name dns.qry.type dns.flags.recdesired", "probe.test\t1\t1"}),
    [](const testing::TestParamInfo<Dissected>& info) { return std::string(info.param.name); });

} // namespace

// A late reply is described against the request it answers, not the last
// one built: the first send's answer, arriving in the second's wait, is a
// reply to its own request, and the second's wait goes on for its own.
TEST(ProbeSeries, ALateReplyIsDescribedAgainstItsOwnRequest)
{
    Responding responder([](int n, const std::string& request) {
        return std::vector<Answer>{{Seconds(n == 1 ? 0.45 : 0), DnsAnswer(request)}}; // one after the other
    });
    Outcome outcome = RunProgram({"-i", "127.0.0.1", "-p", Text(responder.Port()), "--probe", "dns:probe.test/A",
                                  "--count", "2", "--wait", "0.3", "--interval", "0"},
                                 "", Seconds(20));
    const std::string& out = outcome.out;
    size_t first = out.find("Korrapin: DNS request: ID 0x"),
           second = out.find("Korrapin: DNS request: ID 0x", first + 1);
    ASSERT_NE(second, std::string::npos) << out;
    std::string first_id = out.substr(first + 28, 4), second_id = out.substr(second + 28, 4);
    size_t late = out.find("Korrapin: Late reply of 44 bytes from 127.0.0.1 - Port " + Text(responder.Port()) +
                           " to send 1...");
    ASSERT_NE(late, std::string::npos) << out;
    EXPECT_NE(out.find("Korrapin: DNS reply to this request: ID 0x" + first_id + ", NOERROR", late), std::string::npos)
        << out;
    EXPECT_NE(out.find("Korrapin: DNS reply to this request: ID 0x" + second_id + ", NOERROR", late), std::string::npos)
        << out;
    EXPECT_EQ(out.find("reply to another request"), std::string::npos) << out;
    EXPECT_NE(out.find("Korrapin: 2 sent, 1 answered, 50% lost, 1 late, 0 duplicate, 0 failed"), std::string::npos)
        << out;
}
