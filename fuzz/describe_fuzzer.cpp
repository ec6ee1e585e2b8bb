// Any datagram through every service's description: the first byte picks
// the service, the rest is the reply, described against a request built as
// a send builds it. No read may go past the reply (the sanitizers see to
// that), the room is never exceeded, and what comes out is whole lines of
// printable ASCII, each beginning with "Korrapin: ", so that no reply can
// end a line early, drive a terminal or fake a line of its own. The same
// description's JSON object is one well-formed value, and each of its
// texts stands in the lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../src/services/stamp_reflector.h"
#include "../src/services/services.h"
#include "json_reader.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

Description Out;
unsigned char Request[32000];
char Line[RequestLineSize];

const SentPath& Sent()
{
    static const SentPath path = {"192.0.2.2", 5000, 64, 0xb8, {192, 0, 2, 2}, 4};
    return path;
}

// The description's lines and its JSON, as every describer must leave them.
void CheckDescription()
{
    Check(!Out.json.overflow);
    JsonReader reader(Out.json.text, Out.json.length, [](const std::string& text) {
        Check(std::strstr(Out.text, text.c_str()) != nullptr);
    });
    Check(reader.Whole());
    Check(!Out.overflow);
    Check(Out.length == static_cast<int>(std::strlen(Out.text)));
    Check(Out.length == 0 || Out.text[Out.length - 1] == '\n');
    for (int at = 0; at < Out.length;) {
        Check(std::strncmp(Out.text + at, "Korrapin: ", 10) == 0);
        const char* end = std::strchr(Out.text + at, '\n');
        for (const char* byte = Out.text + at; byte < end; ++byte)
            Check(*byte >= 0x20 && *byte <= 0x7E);
        at = static_cast<int>(end - Out.text) + 1;
    }
}

// A test packet through the STAMP reflector: its reflection is as long as
// the packet, and its line is whole.
void Reflect(const std::vector<unsigned char>& packet)
{
    TestArrival arrival = {};
    arrival.ipv6 = !packet.empty() && (packet[0] & 1) != 0;
    arrival.source[0] = 198;
    arrival.source_port = 5000;
    arrival.destination_known = packet.size() > 1 && (packet[1] & 1) != 0;
    arrival.destination_port = 862;
    arrival.ttl = 63;
    arrival.tos = 0xb8;
    arrival.arrival = 1797000000LL * 1000000;
    static unsigned char reflection[32000];
    int dscp = 0;
    Out.json_asked = true;
    int length = ReflectTestPacket(packet.data(), static_cast<int>(packet.size()), arrival, reflection,
                                   sizeof reflection, dscp, Out);
    Check(length == (packet.size() < 44 ? 0 : static_cast<int>(packet.size())));
    Check(dscp >= -1 && dscp < 64);
    Check(Out.length > 0);
    CheckDescription();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % (ServiceCount + 1) == ServiceCount) {
        Reflect(std::vector<unsigned char>(data + 1, data + size));
        return 0;
    }
    const Service& service = *Services[data[0] % (ServiceCount + 1)];
    // A service whose argument has no default (RADIUS's secret) is given one.
    Check(service.Prepare(service.default_argument) == nullptr ||
          service.Prepare("korrapin-secret/korrapin/probe") == nullptr);
    static const unsigned char Destination[4] = {198, 51, 100, 2};
    const ProbeTarget target = {"198.51.100.2", service.port, false, 1, 0xb8, Sent, Destination, 4};
    static ::Request sent;
    sent = ::Request{};
    Check(service.Build(Request, sizeof Request, Line, target, sent) >= 0);
    // The reply in a block of its own size, so that a read past it is caught.
    std::vector<unsigned char> reply(data + 1, data + size);
    ReplyFacts facts = {1797000000LL * 1000000 + (size > 1 ? data[1] : 0), Sent, sent};
    Out.json_asked = true;
    DescribeDatagram(service, reply.data(), static_cast<int>(reply.size()), facts, Out);
    Check(Out.length > 0);
    CheckDescription();
    Check(Out.follow_up_length >= 0 && Out.follow_up_length <= FollowUpSize);
    if (service.Summarize != nullptr) { // what a series of such replies says
        DescribeSeries(service, SeriesFacts{size > 2 ? data[2] : 0, size > 3 ? data[3] : 0}, Out);
        CheckDescription();
    }
    return 0;
}
