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

// Build draws three such parts at once, for the branch, the From tag and the Call-ID. Written as
// hex, one takes 16 digits and a terminator, 17 bytes: exactly what tag holds, while LastCallId
// has 20 and LastBranch 25 after its prefix of 7. A larger size needs larger arrays.
const int RandomSize = 8; // bytes of each random part, written as 16 hex digits

const char* Uri = nullptr; // from the argument, or nullptr: sip:korrapin@DESTINATION

// What a reply is read against: the request's Via branch and Call-ID.
struct SipState {
    char branch[32];  // "z9hG4bK" and 16 hex digits
    char call_id[48]; // 16 hex digits and "@korrapin.invalid"
};

const char* Prepare(const char* argument)
{
    // The pointer is kept, not a copy, so the argument's text must outlive the requests built from
    // it. With nullptr the choice is left to Build, which knows the destination.
    Uri = argument;
    return nullptr;
}

void WriteHex(const unsigned char* bytes, int count, char* text)
{
    // sprintf ends the text after each pair of digits, so text needs 2 * count + 1 bytes; the next
    // pair overwrites the terminator.
    for (int index = 0; index < count; ++index)
        std::sprintf(text + 2 * index, "%02x", bytes[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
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
    SipState& state = RequestState<SipState>(request);
    std::memcpy(state.branch, "z9hG4bK", 7);
    WriteHex(random, RandomSize, state.branch + 7);
    WriteHex(random + RandomSize, RandomSize, tag);
    WriteHex(random + 2 * RandomSize, RandomSize, state.call_id);
    std::strcpy(state.call_id + 2 * RandomSize, "@korrapin.invalid");
    int length = std::snprintf(reinterpret_cast<char*>(datagram), static_cast<size_t>(room),
                               "OPTIONS %s%s SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP korrapin.invalid;branch=%s;rport\r\n"
                               "Max-Forwards: 70\r\n"
                               "From: <sip:korrapin@korrapin.invalid>;tag=%s\r\n"
                               "To: <%s%s>\r\n"
                               "Call-ID: %s\r\n"
                               "CSeq: 1 OPTIONS\r\n"
                               "Accept: application/sdp\r\n"
                               "User-Agent: korrapin/" KORRAPIN_VERSION "\r\n"
                               "Content-Length: 0\r\n\r\n",
                               scheme, to, state.branch, tag, scheme, to, state.call_id);
    if (length < 0 || length >= room)
        return -1;
    int written = std::snprintf(line, RequestLineSize, "OPTIONS %s", scheme);
    written += WriteEscapedText(line + written, RequestLineSize - written, to, static_cast<int>(std::strlen(to)));
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), ", branch %s, Call-ID %s",
                  state.branch, state.call_id);
    return length;
}

// The Via header's branch parameter, if it has one.
bool ViaBranch(const Reader& message, Reader& branch)
{
    Reader via = message;
    if (!HeaderValue(message, "Via", "v", via))
        return false;
    for (int at = 0; at + 8 <= via.Size(); ++at) {
        if (via.Peek(at) != ';' || !StartsWith(via.At(at + 1), "branch="))
            continue;
        int start = at + 8, end = start;
        while (end < via.Size() && via.Peek(end) != ';' && via.Peek(end) != ',' && via.Peek(end) != ' ')
            ++end;
        branch = via.At(start, end - start);
        return true;
    }
    return false;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    static const struct {
        const char* name;
        const char* short_name;
        const char* key;
    } Headers[] = {{"Server", nullptr, "server"},
                   {"User-Agent", nullptr, "user_agent"},
                   {"Allow", nullptr, "allow"},
                   {"Supported", "k", "supported"},
                   {"Contact", "m", "contact"}};
    Reader text = bytes.At(0), status = bytes.At(0, 0);
    bool any = NextLine(text, status);
    if (!any || !StartsWith(status, "SIP/2.0 ") || !HasStatusCode(status)) {
        bool other = status.Size() > 0 && any && !StartsWith(status, "SIP/");
        NotAReply(out, "%s", other ? "it does not begin with a status line" : "its status line is malformed");
        return;
    }
    const SipState& state = RequestState<SipState>(facts.request);
    Reader branch = status, call = status;
    bool has_branch = ViaBranch(bytes, branch), has_call = HeaderValue(bytes, "Call-ID", "i", call);
    bool branch_ours = has_branch && SameText(branch, state.branch);
    bool call_ours = has_call && SameText(call, state.call_id);
    StartReplyLine(out, branch_ours && call_ours ? MatchThis : MatchOther);
    TextBytes line = BytesOf(status);
    ItemEscaped(out, "status", line.text, line.length);
    EndLine(out);
    // The status code and its reason: a code of 4xx to 6xx is the server's failure.
    Reader code = status.At(8);
    char verdict[4 * 15 + 1]; // each byte escaped at most
    TextBytes reason = BytesOf(code.At(0, code.Size() < 15 ? code.Size() : 15));
    WriteEscapedText(verdict, sizeof verdict, reinterpret_cast<const char*>(reason.text), reason.length);
    Verdict(out, verdict, code.Peek(0) >= '4' && code.Peek(0) <= '6');
    ItemText(out, "via_branch",
             !has_branch   ? "none"
             : branch_ours ? "this request's"
                           : "another",
             "Korrapin: Via branch: %s");
    ItemText(out, "call_id", !has_call ? "none" : call_ours ? "this request's" : "another", ", Call-ID: %s\n");
    for (const auto& header : Headers) {
        Reader value = status;
        if (!HeaderValue(bytes, header.name, header.short_name, value))
            continue;
        Put(out, "Korrapin: %s: ", header.name);
        TextBytes shown = BytesOf(value);
        ItemEscaped(out, header.key, shown.text, shown.length);
        EndLine(out);
    }
}

// A reply carries its request's Via branch.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes), branch(bytes);
    if (!ViaBranch(message, branch) || branch.Size() == 0 || branch.Size() > IdentifierSize)
        return 0;
    int size = branch.Size();
    branch.Copy(id, size);
    return size;
}

} // namespace

extern const Service SipService = {"sip",
                                   "SIP",
                                   "a",
                                   5060,
                                   "URI",
                                   nullptr,
                                   "an OPTIONS request to URI (default sip:korrapin@DESTINATION)",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"server"}}};
