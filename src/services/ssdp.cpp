// SSDP: an M-SEARCH for a search target; each reply's status line and the
// headers that say what answered and where to find it.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"
#include "../wire/text_lines.h"

namespace {

// Sends one HTTP-like search over UDP and prints the chosen headers of each reply. Target links
// the steps: Prepare may replace it, and Build puts it into the ST header and into the line shown
// to the user. Describe needs nothing from Build, since a reply carries no number to match against
// the request.
const char* Target = "ssdp:all";

// Keeps the pointer and makes no copy, so the argument must outlive the later calls to Build.
const char* Prepare(const char* argument)
{
    Target = argument;
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    char host[80];
    bool ipv6 = target.address[0] == '[';
    if (target.multicast) // the group's own name, as every device expects it
        std::snprintf(host, sizeof host, ipv6 ? "[ff02::c]:1900" : "239.255.255.250:1900");
    else
        std::snprintf(host, sizeof host, "%s:%d", target.address, target.port);
    int length = std::snprintf(reinterpret_cast<char*>(datagram), static_cast<size_t>(room),
                               "M-SEARCH * HTTP/1.1\r\nHOST: %s\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: %s\r\n"
                               "USER-AGENT: korrapin/" KORRAPIN_VERSION " UPnP/1.1 korrapin/" KORRAPIN_VERSION
                               "\r\n\r\n",
                               host, Target);
    if (length < 0 || length >= room)
        return -1;
    int written = std::snprintf(line, RequestLineSize, "M-SEARCH for ST ");
    WriteEscapedText(line + written, RequestLineSize - written, Target, static_cast<int>(std::strlen(Target)));
    return length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    static const char* const Headers[] = {"ST", "USN", "LOCATION", "SERVER", "CACHE-CONTROL"};
    static const char* const Keys[] = {"st", "usn", "location", "server", "cache_control"};
    Reader text = bytes.At(0), status = bytes.At(0, 0);
    if (!NextLine(text, status) || !StartsWith(status, "HTTP/1.")) {
        NotAReply(out, "%s",
                  StartsWith(status, "NOTIFY ")     ? "it is a NOTIFY"
                  : StartsWith(status, "M-SEARCH ") ? "it is an M-SEARCH"
                                                    : "it does not begin with an HTTP status line");
        return;
    }
    if (!HasStatusCode(status)) {
        NotAReply(out, "its status line is malformed");
        return;
    }
    StartReplyLine(out, MatchNone);
    TextBytes line = BytesOf(status);
    ItemEscaped(out, "status", line.text, line.length);
    EndLine(out);
    for (int index = 0; index < static_cast<int>(sizeof Headers / sizeof Headers[0]); ++index) {
        Reader value = status;
        if (!HeaderValue(bytes, Headers[index], nullptr, value))
            continue;
        Put(out, "Korrapin: %s: ", Headers[index]);
        TextBytes shown = BytesOf(value);
        ItemEscaped(out, Keys[index], shown.text, shown.length);
        EndLine(out);
    }
}

} // namespace

extern const Service SsdpService = {
    "ssdp",  "SSDP", "an",     1900,    "TARGET", "ssdp:all", "an M-SEARCH for TARGET (default ssdp:all)",
    Prepare, Build,  Describe, nullptr, nullptr,  nullptr,    {{"st", "server"}}};
