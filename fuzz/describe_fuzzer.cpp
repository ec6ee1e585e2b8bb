// Any datagram through every service's description: the first byte picks
// the service, the rest is the reply, described against a request built as
// a send builds it. No read may go past the reply (the sanitizers see to
// that), the room is never exceeded, and what comes out is whole lines of
// printable ASCII, each beginning with "Korrapin: ", so that no reply can
// end a line early, drive a terminal or fake a line of its own. The same
// description's JSON object is one well-formed value, and each of its
// texts stands in the lines, as each item of its one-line summary does.
//
// With KORRAPIN_TRUNCATIONS naming a folder of seeds, it fuzzes nothing and
// checks instead every truncation of each seed's reply, then exits: see
// CheckTruncations.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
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
unsigned char Room[32000]; // the request built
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
    JsonReader reader(Out.json.text, Out.json.length,
                      [](const std::string& text) { Check(std::strstr(Out.text, text.c_str()) != nullptr); });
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

// The one-line summary: printable ASCII, bounded, beginning with the title
// (or, for a datagram that is no reply, the Not-a line's text); each item
// after the verdict stands in the lines as it does in the summary.
void CheckSummary()
{
    Check(Out.summary_length >= 0 && Out.summary_length < SummarySize);
    Check(Out.summary_length == static_cast<int>(std::strlen(Out.summary)));
    for (int at = 0; at < Out.summary_length; ++at)
        Check(Out.summary[at] >= 0x20 && Out.summary[at] <= 0x7E);
    if (Out.not_reply) {
        Check(std::strncmp(Out.summary, "Not ", 4) == 0);
        Check(std::strstr(Out.text, Out.summary) != nullptr);
        return;
    }
    Check(std::strncmp(Out.summary, Out.title, std::strlen(Out.title)) == 0);
    Check(Out.piece_count >= 0 && Out.piece_count <= MaxSummaryKeys + 1);
    for (int index = Out.verdict != nullptr ? 1 : 0; index < Out.piece_count; ++index) {
        const SummaryPiece& piece = Out.pieces[index];
        Check(piece.at > 0 && piece.length > 0 && piece.length <= SummaryPieceSize);
        Check(piece.at + piece.length <= Out.summary_length);
        std::string text(Out.summary + piece.at, static_cast<size_t>(piece.length));
        Check(std::strstr(Out.text, text.c_str()) != nullptr);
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
    Out.summary_asked = false;
    int length = ReflectTestPacket(packet.data(), static_cast<int>(packet.size()), arrival, reflection,
                                   sizeof reflection, dscp, Out);
    Check(length == (packet.size() < 44 ? 0 : static_cast<int>(packet.size())));
    Check(dscp >= -1 && dscp < 64);
    Check(Out.length > 0);
    CheckDescription();
}

// The lines of the reply described as the service's, against the request,
// each without its line end; the description checked as the fuzzing checks it.
std::vector<std::string> DescribedLines(const Service& service, const std::vector<unsigned char>& reply,
                                        const Request& built)
{
    static Request sent;
    sent = built; // a describer may mark the record: each truncation meets it as it was built
    ReplyFacts facts = {1797000000LL * 1000000, Sent, sent};
    Out.json_asked = true;
    Out.summary_asked = true;
    DescribeDatagram(service, reply.data(), static_cast<int>(reply.size()), facts, Out);
    Check(Out.length > 0);
    CheckDescription();
    CheckSummary();
    std::vector<std::string> lines;
    for (const char* at = Out.text; *at != '\0';) {
        const char* end = std::strchr(at, '\n');
        lines.emplace_back(at, end);
        at = end + 1;
    }
    return lines;
}

bool Named(const Service& service, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(service.name, name) == 0)
            return true;
    return false;
}

// The services whose messages carry no length of their own (text lines: the
// daytime, the characters, the quote, a game server's status; RIP's entries,
// the Time's four bytes), and those whose message ends in a run of
// options, records, versions or data that goes on to the datagram's end with
// neither a length nor a count (CoAP's options and payload, DHCP's and
// DHCPv6's options, DTLS's records, PCP's options, QUIC's versions, STAMP's
// TLVs, TFTP's data, A2S's extra data after its flag): a reply cut short
// there is a shorter whole one.
bool Lengthless(const Service& service)
{
    return Named(service, {"memcached", "ssdp", "sip", "rip", "time", "daytime", "chargen", "qotd", "quake3"});
}
bool EndsInARun(const Service& service)
{
    return Named(service, {"coap", "dhcp", "dhcp6", "dtls", "pcp", "quic", "stamp", "tftp", "a2s"});
}

// Why the description of a cut reply is not what it must be, or an empty
// text: the lines of the whole reply up to some line, then the line that
// says it is no reply (or that line alone), or the whole reply's lines
// themselves (what was cut was past the message's end); for a service of
// either list above, any description of its own (a shorter whole reply).
std::string TruncationFault(const Service& service, const std::vector<std::string>& whole,
                            const std::vector<std::string>& cut)
{
    if (cut == whole) // what was cut off lay past the message's own length: its padding
        return "";
    std::string not_a = std::string("Korrapin: Not ") + service.article + " " + service.title + " reply: ";
    bool refused = !cut.empty() && cut.back().rfind(not_a, 0) == 0;
    size_t same = 0;
    while (same < cut.size() && same < whole.size() && cut[same] == whole[same])
        ++same;
    if (refused && same + 1 >= cut.size())
        return "";
    if (Lengthless(service) || EndsInARun(service))
        return "";
    if (refused)
        return "before the line that refuses it, a line the whole reply has not: " + cut[same];
    if (same == cut.size())
        return "shown as a whole reply, its lines the first " + std::to_string(cut.size()) + " of the whole's " +
               std::to_string(whole.size());
    return "shown as a whole reply, with a line the whole reply has not: " + cut[same] +
           (same < whole.size() ? " (the whole reply's: " + whole[same] + ")" : std::string());
}

// Every seed of the folder (its first byte the service, the rest the reply)
// described whole, then cut after each of its bytes from none on; a line
// for each seed whose truncations fault, with its first such truncation.
// Returns the exit status: 0 when none faults.
int CheckTruncations(const char* folder)
{
    std::vector<std::string> names;
    if (DIR* seeds = opendir(folder)) {
        while (dirent* entry = readdir(seeds))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(seeds);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "truncations: no seeds in %s\n", folder);
        return 2;
    }
    int faulty = 0, checked = 0;
    for (const std::string& name : names) {
        std::ifstream file(std::string(folder) + "/" + name, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (data.empty() || data[0] % (ServiceCount + 1) == ServiceCount)
            continue; // the reflector's seeds: a test packet, not a reply
        ++checked;
        const Service& service = *Services[data[0] % (ServiceCount + 1)];
        Check(service.Prepare(service.default_argument) == nullptr ||
              service.Prepare("korrapin-secret/korrapin/probe") == nullptr);
        static const unsigned char Destination[4] = {198, 51, 100, 2};
        const ProbeTarget target = {"198.51.100.2", service.port, false, 1, 0xb8, Sent, Destination, 4};
        Request built = {};
        Check(service.Build(Room, sizeof Room, Line, target, built) >= 0);
        std::vector<unsigned char> reply(data.begin() + 1, data.end());
        std::vector<std::string> whole = DescribedLines(service, reply, built);
        int faults = 0;
        std::string first;
        for (size_t length = 0; length < reply.size(); ++length) {
            std::vector<unsigned char> cut(reply.begin(), reply.begin() + static_cast<long>(length));
            std::string fault = TruncationFault(service, whole, DescribedLines(service, cut, built));
            if (!fault.empty() && faults++ == 0)
                first = "the first " + std::to_string(length) + " of " + std::to_string(reply.size()) +
                        " bytes: " + fault;
        }
        if (faults > 0) {
            ++faulty;
            std::printf("truncations: %s (%s): %d of %zu cuts fault; %s\n", name.c_str(), service.name, faults,
                        reply.size(), first.c_str());
        }
    }
    std::printf("truncations: %d of %d seeds fault\n", faulty, checked);
    return faulty == 0 ? 0 : 1;
}

} // namespace

// The truncation check in place of fuzzing, where KORRAPIN_TRUNCATIONS names the seeds' folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("KORRAPIN_TRUNCATIONS"))
        std::exit(CheckTruncations(folder));
    return 0;
}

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
    static Request sent;
    sent = Request{};
    Check(service.Build(Room, sizeof Room, Line, target, sent) >= 0);
    // The reply in a block of its own size, so that a read past it is caught.
    std::vector<unsigned char> reply(data + 1, data + size);
    ReplyFacts facts = {1797000000LL * 1000000 + (size > 1 ? data[1] : 0), Sent, sent};
    Out.json_asked = true;
    Out.summary_asked = true;
    DescribeDatagram(service, reply.data(), static_cast<int>(reply.size()), facts, Out);
    Check(Out.length > 0);
    CheckDescription();
    CheckSummary();
    Check(Out.follow_up_length >= 0 && Out.follow_up_length <= FollowUpSize);
    if (service.Summarize != nullptr) { // what a series of such replies says
        DescribeSeries(service, SeriesFacts{size > 2 ? data[2] : 0, size > 3 ? data[3] : 0}, Out);
        CheckDescription();
    }
    return 0;
}
