// SIP: an OPTIONS request, the standard health check, with a random branch,
// From tag and Call-ID; the reply's status line, whether its Via branch and
// Call-ID are the request's, and what the server says it is and can do.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/text_lines.h"

namespace {

const int RandomSize = 8; // bytes of each random part, written as 16 hex digits

const char* Uri = nullptr; // from the argument, or nullptr: sip:korrapin@DESTINATION
char LastBranch[32];       // "z9hG4bK" and 16 hex digits
char LastCallId[20];

const char* Prepare(const char* argument)
{
    Uri = argument;
    return nullptr;
}

void WriteHex(const unsigned char* bytes, int count, char* text)
{
    for (int index = 0; index < count; ++index)
        std::sprintf(text + 2 * index, "%02x", bytes[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    unsigned char random[3 * RandomSize];
    if (!RandomBytes(random, sizeof random))
        return NoRandomBytes;
    char uri[120], tag[2 * RandomSize + 1];
    if (target.port == 5060)
        std::snprintf(uri, sizeof uri, "sip:korrapin@%s", target.address);
    else
        std::snprintf(uri, sizeof uri, "sip:korrapin@%s:%d", target.address, target.port);
    const char* to = Uri != nullptr ? Uri : uri;
    // A URI given without its scheme is a sip: one ("--probe sip:ping@host").
    const char* scheme = std::strncmp(to, "sip:", 4) == 0 || std::strncmp(to, "sips:", 5) == 0 ? "" : "sip:";
    std::memcpy(LastBranch, "z9hG4bK", 7);
    WriteHex(random, RandomSize, LastBranch + 7);
    WriteHex(random + RandomSize, RandomSize, tag);
    WriteHex(random + 2 * RandomSize, RandomSize, LastCallId);
    int length = std::snprintf(reinterpret_cast<char*>(datagram), static_cast<size_t>(room),
                               "OPTIONS %s%s SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP korrapin.invalid;branch=%s;rport\r\n"
                               "Max-Forwards: 70\r\n"
                               "From: <sip:korrapin@korrapin.invalid>;tag=%s\r\n"
                               "To: <%s%s>\r\n"
                               "Call-ID: %s@korrapin.invalid\r\n"
                               "CSeq: 1 OPTIONS\r\n"
                               "Accept: application/sdp\r\n"
                               "User-Agent: korrapin/" KORRAPIN_VERSION "\r\n"
                               "Content-Length: 0\r\n\r\n",
                               scheme, to, LastBranch, tag, scheme, to, LastCallId);
    if (length < 0 || length >= room)
        return -1;
    int written = std::snprintf(line, RequestLineSize, "OPTIONS %s", scheme);
    written += WriteEscapedText(line + written, RequestLineSize - written, to, static_cast<int>(std::strlen(to)));
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), ", branch %s, Call-ID %s@korrapin.invalid",
                  LastBranch, LastCallId);
    return length;
}

// The Via header's branch parameter, if it has one.
bool ViaBranch(const unsigned char* reply, int length, TextLine& branch)
{
    TextLine via;
    if (!HeaderValue(reply, length, "Via", "v", via))
        return false;
    for (int at = 0; at + 7 <= via.length; ++at) {
        TextLine rest = {via.text + at, via.length - at};
        if (via.text[at] != ';' || !StartsWith({rest.text + 1, rest.length - 1}, "branch="))
            continue;
        int start = at + 8, end = start;
        while (end < via.length && via.text[end] != ';' && via.text[end] != ',' && via.text[end] != ' ')
            ++end;
        branch = {via.text + start, end - start};
        return true;
    }
    return false;
}

bool Same(const TextLine& text, const char* expected)
{
    size_t size = std::strlen(expected);
    return static_cast<size_t>(text.length) == size && std::memcmp(text.text, expected, size) == 0;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    static const struct {
        const char* name;
        const char* short_name;
        const char* key;
    } Headers[] = {{"Server", nullptr, "server"},      {"User-Agent", nullptr, "user_agent"}, {"Allow", nullptr, "allow"},
                   {"Supported", "k", "supported"}, {"Contact", "m", "contact"}};
    TextLine status = {reply, 0};
    int at = 0;
    if (!NextLine(reply, length, at, status) || !StartsWith(status, "SIP/2.0 ") || !HasStatusCode(status)) {
        NotAReply(out, "%s", status.length > 0 && at > 0 && !StartsWith(status, "SIP/") ? "it does not begin with a status line"
                                                                                      : "its status line is malformed");
        return;
    }
    TextLine branch = {nullptr, 0}, call = {nullptr, 0};
    bool has_branch = ViaBranch(reply, length, branch), has_call = HeaderValue(reply, length, "Call-ID", "i", call);
    char call_id[48];
    std::snprintf(call_id, sizeof call_id, "%s@korrapin.invalid", LastCallId);
    bool branch_ours = has_branch && Same(branch, LastBranch), call_ours = has_call && Same(call, call_id);
    StartReplyLine(out, branch_ours && call_ours ? MatchThis : MatchOther);
    ItemEscaped(out, "status", status.text, status.length);
    EndLine(out);
    // The status code and its reason: a code of 4xx to 6xx is the server's failure.
    char verdict[4 * 15 + 1]; // each byte escaped at most
    WriteEscapedText(verdict, sizeof verdict, reinterpret_cast<const char*>(status.text) + 8,
                     status.length - 8 < 15 ? status.length - 8 : 15);
    Verdict(out, verdict, status.text[8] >= '4' && status.text[8] <= '6');
    ItemText(out, "via_branch", !has_branch ? "none" : branch_ours ? "this request's" : "another",
             "Korrapin: Via branch: %s");
    ItemText(out, "call_id", !has_call ? "none" : call_ours ? "this request's" : "another", ", Call-ID: %s\n");
    for (const auto& header : Headers) {
        TextLine value;
        if (!HeaderValue(reply, length, header.name, header.short_name, value))
            continue;
        Put(out, "Korrapin: %s: ", header.name);
        ItemEscaped(out, header.key, value.text, value.length);
        EndLine(out);
    }
}

// A reply carries its request's Via branch.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    TextLine branch;
    if (!ViaBranch(datagram, length, branch) || branch.length == 0 || branch.length > IdentifierSize)
        return 0;
    std::memcpy(id, branch.text, static_cast<size_t>(branch.length));
    return branch.length;
}

} // namespace

extern const Service SipService = {"sip", "SIP", "a", 5060, "URI", nullptr,
                                   "an OPTIONS request to URI (default sip:korrapin@DESTINATION)", Prepare, Build,
                                   Describe, Identify, nullptr, nullptr};
