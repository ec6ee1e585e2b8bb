// CoAP: a confirmable GET for a path, with a random message ID and token;
// the reply's type, code, options by name and payload, and the links of a
// link-format payload one a line.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "../socket/random.h"
#include "../items/lines.h"
#include "messages.h"
#include "services.h"

namespace {

const int TokenSize = 4;
// The first two are option numbers, the third a value of the Content-Format option.
const unsigned UriPath = 11, ContentFormat = 12, LinkFormat = 40;

const char* Path = ".well-known/core";

// What a reply is compared with: the request's message ID and token.
struct State {
    bool sent;
    unsigned message_id;
    unsigned char token[TokenSize];
};

const char* Prepare(const char* argument)
{
    // The leading slash is dropped, else the loops over the segments would see an empty segment
    // before it.
    Path = argument[0] == '/' ? argument + 1 : argument;
    for (const char* segment = Path; *segment != '\0';) {
        const char* end = std::strchr(segment, '/');
        size_t size = end != nullptr ? static_cast<size_t>(end - segment) : std::strlen(segment);
        // A Uri-Path option holds at most 255 bytes. This also keeps a segment's length below 269,
        // so its header needs no more than one extra byte.
        if (size > 255)
            return MsgBadCoapPath;
        // Steps over the slash if there was one; after the last segment it lands on the
        // terminator, which ends the loop.
        segment += size + (end != nullptr ? 1 : 0);
    }
    return nullptr;
}

// Writes an option's header for the delta and length; returns its size.
int OptionHeader(unsigned char* at, unsigned delta, unsigned size)
{
    // Values up to 12 stand in the nibble itself; 13 announces one more byte and 14 two more.
    auto nibble = [](unsigned value) { return value < 13 ? value : value < 269 ? 13u : 14u; };
    int length = 1;
    at[0] = static_cast<unsigned char>(nibble(delta) << 4 | nibble(size));
    // The delta's extra bytes must come before the length's. With a delta of 11 and a length of
    // 20, the first byte is 0xBD and one byte of 7 (20 - 13) follows.
    for (unsigned value : {delta, size}) {
        if (value >= 269)
            Write16(at + length, value - 269), length += 2;
        else if (value >= 13)
            at[length++] = static_cast<unsigned char>(value - 13);
    }
    return length;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    int path = static_cast<int>(std::strlen(Path));
    if (4 + TokenSize + path * 2 + 8 > room)
        return -1;
    unsigned char random[2 + TokenSize];
    if (!RandomBytes(random, sizeof random))
        return NoRandomBytes;
    State& state = RequestState<State>(request);
    state.sent = true;
    state.message_id = static_cast<unsigned>(random[0] << 8 | random[1]);
    std::memcpy(state.token, random + 2, TokenSize);
    datagram[0] = 0x40 | TokenSize; // version 1, confirmable
    datagram[1] = 0x01;             // GET
    Write16(datagram + 2, state.message_id);
    std::memcpy(datagram + 4, state.token, TokenSize);
    int length = 4 + TokenSize;
    unsigned last = 0;
    for (const char* segment = Path; *segment != '\0';) {
        const char* end = std::strchr(segment, '/');
        unsigned size = static_cast<unsigned>(end != nullptr ? end - segment : static_cast<long>(std::strlen(segment)));
        length += OptionHeader(datagram + length, UriPath - last, size);
        std::memcpy(datagram + length, segment, size);
        length += static_cast<int>(size);
        last = UriPath;
        segment += size + (end != nullptr ? 1 : 0);
    }
    int written = std::snprintf(line, RequestLineSize, "CON GET /");
    written += WriteEscapedText(line + written, RequestLineSize - written, Path, path);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written),
                  ", message ID 0x%04x, token 0x%02x%02x%02x%02x", state.message_id, state.token[0], state.token[1],
                  state.token[2], state.token[3]);
    return length;
}

const char* CodeName(unsigned code)
{
    static const struct {
        unsigned code;
        const char* name;
    } Codes[] = {{0x41, "Created"},
                 {0x42, "Deleted"},
                 {0x43, "Valid"},
                 {0x44, "Changed"},
                 {0x45, "Content"},
                 {0x5F, "Continue"},
                 {0x80, "Bad Request"},
                 {0x81, "Unauthorized"},
                 {0x82, "Bad Option"},
                 {0x83, "Forbidden"},
                 {0x84, "Not Found"},
                 {0x85, "Method Not Allowed"},
                 {0x86, "Not Acceptable"},
                 {0x88, "Request Entity Incomplete"},
                 {0x8C, "Precondition Failed"},
                 {0x8D, "Request Entity Too Large"},
                 {0x8F, "Unsupported Content-Format"},
                 {0xA0, "Internal Server Error"},
                 {0xA1, "Not Implemented"},
                 {0xA2, "Bad Gateway"},
                 {0xA3, "Service Unavailable"},
                 {0xA4, "Gateway Timeout"},
                 {0xA5, "Proxying Not Supported"}};
    for (const auto& known : Codes)
        if (known.code == code)
            return known.name;
    return nullptr;
}

struct OptionName {
    unsigned number;
    const char* name;
    bool text; // its value is a text, else a number
};

const OptionName Options[] = {
    {1, "If-Match", false},        {3, "Uri-Host", true},      {4, "ETag", false},         {5, "If-None-Match", false},
    {6, "Observe", false},         {7, "Uri-Port", false},     {8, "Location-Path", true}, {11, "Uri-Path", true},
    {12, "Content-Format", false}, {14, "Max-Age", false},     {15, "Uri-Query", true},    {17, "Accept", false},
    {20, "Location-Query", true},  {23, "Block2", false},      {27, "Block1", false},      {28, "Size2", false},
    {35, "Proxy-Uri", true},       {39, "Proxy-Scheme", true}, {60, "Size1", false}};

const char* FormatName(unsigned long format)
{
    static const struct {
        unsigned long number;
        const char* name;
    } Formats[] = {{0, "text/plain"}, {40, "link-format"}, {41, "xml"}, {42, "octet-stream"},
                   {47, "exi"},       {50, "json"},        {60, "cbor"}};
    for (const auto& known : Formats)
        if (known.number == format)
            return known.name;
    return nullptr;
}

// An option's delta or length of 13 or 14 takes one or two more bytes, 15
// none; false when it is 15 or its bytes are not there.
bool Extended(Reader& options, unsigned& value)
{
    int more = value == 13 ? 1 : value == 14 ? 2 : value == 15 ? -1 : 0;
    if (!options.Holds(more))
        return false;
    if (more == 1)
        value = 13 + options.U8();
    else if (more == 2)
        value = 269 + options.U16();
    return true;
}

void PutOption(Description& out, unsigned number, Reader value)
{
    unsigned size = static_cast<unsigned>(value.Size());
    const OptionName* known = nullptr;
    for (const OptionName& option : Options)
        if (option.number == number)
            known = &option;
    unsigned long numeric = 0;
    for (unsigned index = 0; index < size && index < 8; ++index)
        numeric = numeric << 8 | value.Peek(static_cast<int>(index));
    if (known == nullptr) {
        Item(out, "number", number, "option %lld");
        Item(out, "bytes", size, ", %lld bytes");
        return;
    }
    ItemText(out, "name", known->name, "%s: ");
    if (known->text) {
        Put(out, "\"");
        ItemEscaped(out, "value", value.Rest(), static_cast<int>(size));
        Put(out, "\"");
    } else if (number == ContentFormat || number == 17) {
        ItemText(out, "format", FormatName(numeric) != nullptr ? FormatName(numeric) : "unknown");
        Item(out, "value", static_cast<long long>(numeric), " (%lld)");
    } else if (number == 1 || number == 4 || size > 4) {
        Put(out, "0x");
        StartValue(out);
        for (unsigned index = 0; index < size; ++index)
            Put(out, "%02x", value.U8());
        EndValue(out, "hex");
    } else {
        Item(out, "value", static_cast<long long>(numeric), "%lld");
    }
}

// The links of a link-format payload, each "<...>" with its attributes, one
// a line: split at the commas outside quotes and angle brackets.
void PutLinks(Description& out, Reader payload)
{
    OpenList(out, "links");
    int size = payload.Size();
    for (int start = 0, at = 0; start < size; start = ++at) {
        bool quoted = false, bracketed = false;
        for (unsigned byte = 0; at < size && ((byte = payload.Peek(at)) != ',' || quoted || bracketed); ++at) {
            if (byte == '"')
                quoted = !quoted;
            else if (byte == '<' && !quoted)
                bracketed = true;
            else if (byte == '>' && !quoted)
                bracketed = false;
        }
        if (StartItem(out)) {
            Put(out, "link ");
            ItemEscaped(out, nullptr, payload.At(start, at - start).Rest(), at - start);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "links");
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    static const char* const Types[] = {"CON", "NON", "ACK", "RST"};
    unsigned first = reply.Holds(4) ? reply.Peek(0) : 0;
    int token_size = static_cast<int>(first & 0xF);
    if (!reply.Holds(4) || first >> 6 != 1 || token_size > 8 || !reply.Holds(4 + token_size)) {
        NotAReply(out, "%s",
                  !reply.Holds(4)   ? "the header needs 4 bytes"
                  : first >> 6 != 1 ? "its version is not 1"
                  : token_size > 8  ? "its token is longer than 8 bytes"
                                    : "its token runs past the end");
        return;
    }
    reply.Skip(1);
    int type = static_cast<int>(first >> 4 & 3);
    unsigned code = reply.U8(), id = reply.U16();
    unsigned char token[8];
    reply.Copy(token, token_size);
    const State& state = RequestState<State>(facts.request);
    bool ours = state.sent && token_size == TokenSize && std::memcmp(token, state.token, TokenSize) == 0 &&
                (type != 2 || id == state.message_id);
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    ItemText(out, "type", Types[type], "%s ");
    char code_text[16], verdict[64];
    std::snprintf(code_text, sizeof code_text, "%u.%02u", code >> 5, code & 0x1F);
    ItemText(out, "code", code_text);
    if (CodeName(code) != nullptr)
        ItemText(out, "code_name", CodeName(code), " %s");
    std::snprintf(verdict, sizeof verdict, "%s%s%s", code_text, CodeName(code) != nullptr ? " " : "",
                  CodeName(code) != nullptr ? CodeName(code) : "");
    Verdict(out, verdict, code >> 5 == 4 || code >> 5 == 5);
    Item(out, "message_id", id, ", message ID 0x%04llx");
    Put(out, ", token 0x");
    StartValue(out);
    for (int index = 0; index < token_size; ++index)
        Put(out, "%02x", token[index]);
    EndValue(out, "token");
    EndLine(out);
    OpenList(out, "options");
    unsigned number = 0;
    unsigned long format = ~0UL;
    while (!reply.AtEnd() && reply.Peek(reply.Offset()) != 0xFF) {
        unsigned header = reply.U8(), delta = header >> 4, size = header & 0xF;
        if (!Extended(reply, delta) || !Extended(reply, size) || !reply.Holds(static_cast<int>(size))) {
            NotAReply(out, "%s", "an option runs past the end or is malformed");
            return;
        }
        Reader value = reply.Part(static_cast<int>(size));
        number += delta;
        if (number == ContentFormat) {
            format = 0;
            for (unsigned index = 0; index < size && index < 4; ++index)
                format = format << 8 | value.Peek(static_cast<int>(index));
        }
        if (StartItem(out)) {
            OpenEntry(out);
            PutOption(out, number, value);
            CloseEntry(out);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "options");
    if (reply.AtEnd())
        return;
    reply.Skip(1);       // the payload marker
    if (reply.AtEnd()) { // a marker with no payload is a message format error
        NotAReply(out, "%s", "its payload marker has no payload after it");
        return;
    }
    Reader payload = reply.Part(reply.Left());
    OpenObject(out, "payload");
    Item(out, "bytes", payload.Size(), "Korrapin: Payload of %lld bytes\n");
    if (format == LinkFormat)
        PutLinks(out, payload);
    CloseEntry(out);
}

// A reply carries its request's token.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes);
    int size = message.Holds(4) ? static_cast<int>(message.Peek(0) & 0xF) : 0;
    if (size == 0 || size > 8 || !message.Holds(4 + size))
        return 0;
    message.Skip(4);
    message.Copy(id, size);
    return size;
}

} // namespace

extern const Service CoapService = {"coap",
                                    "CoAP",
                                    "a",
                                    5683,
                                    "PATH",
                                    ".well-known/core",
                                    "a confirmable GET of PATH (default .well-known/core)",
                                    Prepare,
                                    Build,
                                    Describe,
                                    Identify,
                                    nullptr,
                                    nullptr,
                                    {{"type", "format"}}};
