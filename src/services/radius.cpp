// RADIUS: with a secret alone, a Status-Server (RFC 5997); with a user, an
// Access-Request with the password hidden as RFC 2865 hides it. Each has a
// random identifier and Request Authenticator and a Message-Authenticator,
// HMAC-MD5 under the secret. The answer's Response Authenticator proves
// that the server holds the same secret. The secret and the password are
// never shown, in any line or item.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "../wire/md5.h"
#include "services.h"

namespace {

// Code, identifier, two bytes of length, then the 16-byte authenticator at offset 4; attributes
// start right after it.
const int HeaderSize = 20;
const int TextSize = 128;
const unsigned AttributeMessageAuthenticator = 80;

char Secret[TextSize + 1], User[TextSize + 1], Password[TextSize + 1];
int SecretLength = 0, UserLength = 0, PasswordLength = 0;

// What a request keeps for its reply: its identifier and Request
// Authenticator, which the answer's proofs are reckoned with.
struct RadiusState {
    unsigned char authenticator[16];
    unsigned identifier;
    bool built; // false in a record that nothing built, which no reply answers
};

// Copies the part of the text up to the separator (or its end) into to.
const char* TakePart(const char* text, char* to, int& length, bool last)
{
    // The last part takes the rest of the text, slashes included; an earlier one ends at the first
    // '/'. The returned pointer stands on the separator or on the terminating zero, which tells
    // the caller whether another part follows.
    const char* end = last ? text + std::strlen(text) : std::strchr(text, '/');
    if (end == nullptr)
        end = text + std::strlen(text);
    length = static_cast<int>(end - text);
    // Checked before the copy: 128 bytes still fit, with the zero at index 128. The length has
    // been set by then, so a caller has to give up on nullptr.
    if (length > TextSize)
        return nullptr;
    std::memcpy(to, text, static_cast<size_t>(length));
    to[length] = '\0';
    return end;
}

// A part left out of the argument, taken from the environment instead, so
// that it stands in no command line that the machine's other users can see.
bool TakeFromEnvironment(const char* name, char* to, int& length)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return true;
    const char* end = TakePart(value, to, length, true);
    return end != nullptr;
}

// SECRET[/USER[/PASSWORD]]: the rest may be left out (the password then
// empty). A password may hold '/'. A secret left out is
// KORRAPIN_RADIUS_SECRET's, and a password left out after a user is
// KORRAPIN_RADIUS_PASSWORD's, where they are set.
const char* Prepare(const char* argument)
{
    static const char* const Refusal = "has no RADIUS secret, or a part longer than 128 bytes: give "
                                       "SECRET[/USER[/PASSWORD]], or the secret in KORRAPIN_RADIUS_SECRET";
    SecretLength = UserLength = PasswordLength = 0;
    const char* at = argument != nullptr ? argument : "";
    if (*at == '\0' || *at == '/') {
        if (!TakeFromEnvironment("KORRAPIN_RADIUS_SECRET", Secret, SecretLength))
            return Refusal;
    } else {
        at = TakePart(at, Secret, SecretLength, false);
        if (at == nullptr)
            return Refusal;
    }
    if (SecretLength == 0)
        return Refusal;
    if (*at == '/') {
        at = TakePart(at + 1, User, UserLength, false);
        if (at == nullptr || UserLength == 0)
            return Refusal;
        if (*at == '/' ? TakePart(at + 1, Password, PasswordLength, true) == nullptr
                       : !TakeFromEnvironment("KORRAPIN_RADIUS_PASSWORD", Password, PasswordLength))
            return Refusal;
    }
    return nullptr;
}

const unsigned char* AsBytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

// Returns the place just past the attribute, so that calls can be chained. The length byte counts
// the type and itself too, so a value can have at most 253 bytes; the caller sees to the room.
unsigned char* WriteAttribute(unsigned char* at, unsigned type, const unsigned char* value, int size)
{
    at[0] = static_cast<unsigned char>(type);
    at[1] = static_cast<unsigned char>(2 + size);
    std::memcpy(at + 2, value, static_cast<size_t>(size));
    return at + 2 + size;
}

// User-Password: the password padded to blocks of 16, each XORed with the
// digest of the secret and the block before (the Request Authenticator
// first).
unsigned char* WritePassword(unsigned char* at, const unsigned char* request_authenticator)
{
    int blocks = PasswordLength == 0 ? 1 : (PasswordLength + 15) / 16;
    at[0] = 2;
    at[1] = static_cast<unsigned char>(2 + 16 * blocks);
    unsigned char* hidden = at + 2;
    const unsigned char* before = request_authenticator;
    for (int block = 0; block < blocks; ++block) {
        unsigned char digest[Md5Size];
        const unsigned char* parts[2] = {AsBytes(Secret), before};
        const int counts[2] = {SecretLength, 16};
        Md5(parts, counts, 2, digest);
        for (int index = 0; index < 16; ++index) {
            int place = 16 * block + index;
            unsigned char plain = place < PasswordLength ? static_cast<unsigned char>(Password[place]) : 0;
            hidden[place] = static_cast<unsigned char>(plain ^ digest[index]);
        }
        before = hidden + 16 * block;
    }
    return at + 2 + 16 * blocks;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    const int longest = HeaderSize + (2 + TextSize) + (2 + TextSize) + 6 + 18;
    if (room < longest)
        return -1;
    RadiusState& state = RequestState<RadiusState>(request);
    state.built = false;
    unsigned random = 0;
    if (!NewIdentifier(random) || !RandomBytes(state.authenticator, 16))
        return NoRandomBytes;
    state.identifier = random & 0xFF;
    state.built = true;
    bool access = UserLength > 0;
    datagram[0] = access ? 1 : 12; // Access-Request, or Status-Server
    datagram[1] = static_cast<unsigned char>(state.identifier);
    std::memcpy(datagram + 4, state.authenticator, 16);
    unsigned char* at = datagram + HeaderSize;
    if (access) {
        at = WriteAttribute(at, 1, AsBytes(User), UserLength);
        at = WritePassword(at, state.authenticator);
        const SentPath* path = target.Sent != nullptr ? &target.Sent() : nullptr;
        static const unsigned char Unknown[4] = {};
        at = WriteAttribute(at, 4, path != nullptr && path->source_size == 4 ? path->source_address : Unknown, 4);
    }
    unsigned char* authenticator = at + 2;
    static const unsigned char Zero[16] = {};
    at = WriteAttribute(at, AttributeMessageAuthenticator, Zero, 16);
    int length = static_cast<int>(at - datagram);
    Write16(datagram + 2, static_cast<unsigned>(length));
    HmacMd5(AsBytes(Secret), SecretLength, datagram, length, authenticator);
    char user[4 * 200 + 8];
    WriteEscapedText(user, sizeof user, User, UserLength);
    if (access)
        std::snprintf(line, RequestLineSize,
                      "Access-Request, identifier %u, User-Name \"%s\", User-Password hidden (%s), "
                      "Message-Authenticator, a secret given",
                      state.identifier, user, PasswordLength == 0 ? "empty" : "given");
    else
        std::snprintf(line, RequestLineSize, "Status-Server, identifier %u, Message-Authenticator, a secret given",
                      state.identifier);
    return length;
}

const char* CodeName(unsigned code)
{
    static const char* const Names[] = {nullptr,
                                        "Access-Request",
                                        "Access-Accept",
                                        "Access-Reject",
                                        "Accounting-Request",
                                        "Accounting-Response",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        "Access-Challenge",
                                        "Status-Server",
                                        "Status-Client"};
    return code < sizeof Names / sizeof Names[0] ? Names[code] : nullptr;
}

// Whether the Response Authenticator is MD5 over the message (its length's
// worth of the reply) with the Request Authenticator in its place, and the
// secret.
bool ResponseProven(Reader message, const unsigned char* request_authenticator)
{
    const unsigned char* header = message.Take(4);
    const unsigned char* authenticator = message.Take(16);
    int rest = message.Left();
    unsigned char digest[Md5Size];
    const unsigned char* parts[4] = {header, request_authenticator, message.Take(rest), AsBytes(Secret)};
    const int counts[4] = {4, 16, rest, SecretLength};
    Md5(parts, counts, 4, digest);
    return std::memcmp(digest, authenticator, Md5Size) == 0;
}

// Whether the Message-Authenticator at the place in the message is HMAC-MD5
// of the message with it zeroed and the Request Authenticator in the header.
bool MessageAuthenticatorProven(Reader message, int place, const unsigned char* request_authenticator)
{
    static unsigned char copy[4096];
    int length = message.Size();
    if (length > static_cast<int>(sizeof copy))
        return false;
    message.Copy(copy, length);
    unsigned char signature[Md5Size];
    std::memcpy(signature, copy + place, Md5Size);
    std::memcpy(copy + 4, request_authenticator, 16);
    std::memset(copy + place, 0, Md5Size);
    unsigned char digest[Md5Size];
    HmacMd5(AsBytes(Secret), SecretLength, copy, length, digest);
    return std::memcmp(digest, signature, Md5Size) == 0;
}

// An attribute's line, of its value as a part.
void PutAttribute(unsigned type, Reader& value, Description& out)
{
    static const struct {
        unsigned type;
        const char* name;
        int kind; // 0: bytes, 1: text, 2: a 32-bit number
    } Names[] = {{1, "User-Name", 1},        {6, "Service-Type", 2},  {18, "Reply-Message", 1},
                 {24, "State", 0},           {25, "Class", 0},        {26, "Vendor-Specific", 0},
                 {27, "Session-Timeout", 2}, {28, "Idle-Timeout", 2}, {80, "Message-Authenticator", 0}};
    const char* name = nullptr;
    int kind = 0;
    for (const auto& known : Names)
        if (known.type == type)
            name = known.name, kind = known.kind;
    int size = value.Size();
    OpenEntry(out);
    if (name != nullptr)
        ItemText(out, "attribute", name, "%s");
    else
        Item(out, "type", type, "attribute %lld");
    if (kind == 1) {
        ItemQuoted(out, "text", value.Take(size), size);
    } else if (kind == 2 && size == 4) {
        Item(out, "value", static_cast<long long>(value.U32()), " %lld");
    } else {
        Item(out, "length", size, ", %lld bytes");
    }
    CloseEntry(out);
}

// Walks the attributes for the place of a Message-Authenticator's value in
// the message (0: none, as no value stands inside the header); returns
// nullptr, or the reason that an attribute is malformed.
const char* FindMessageAuthenticator(Reader attributes, int& place)
{
    place = 0;
    while (!attributes.AtEnd()) {
        int length = attributes.Holds(2) ? static_cast<int>(attributes.Peek(attributes.Offset() + 1)) : 0;
        if (length < 2 && attributes.Holds(2))
            return "an attribute's length is less than 2";
        if (length < 2 || !attributes.Holds(length))
            return "an attribute runs past the end";
        int at = HeaderSize + attributes.Offset();
        Reader attribute = attributes.Part(length);
        if (attribute.U8() == AttributeMessageAuthenticator && length == 2 + Md5Size)
            place = at + 2;
    }
    return nullptr;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    int length = bytes.Left();
    unsigned size = bytes.Holds(4) ? bytes.At(2, 2).U16() : 0;
    const char* name = bytes.Holds(1) ? CodeName(bytes.Peek(0)) : nullptr;
    if (length < HeaderSize || static_cast<int>(size) > length || size < static_cast<unsigned>(HeaderSize) ||
        name == nullptr) {
        NotAReply(out, "%s",
                  length < HeaderSize                        ? "the header needs 20 bytes"
                  : static_cast<int>(size) > length          ? "its length runs past the end"
                  : size < static_cast<unsigned>(HeaderSize) ? "its length is shorter than its header"
                                                             : "its code is none of RADIUS's");
        return;
    }
    Reader message = bytes.Part(static_cast<int>(size));
    Reader attributes = message.At(HeaderSize);
    int message_authenticator = 0;
    const char* fault = FindMessageAuthenticator(attributes, message_authenticator);
    if (fault != nullptr) {
        NotAReply(out, "%s", fault);
        return;
    }
    unsigned code = message.U8(), identifier = message.U8();
    const RadiusState& sent = RequestState<RadiusState>(facts.request);
    bool ours = sent.built && identifier == sent.identifier;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    ItemText(out, "code", name, "%s");
    Item(out, "identifier", identifier, ", identifier %lld");
    EndLine(out);
    bool proven = ours && ResponseProven(message.At(0), sent.authenticator);
    Append(out, "Korrapin: Response Authenticator: ");
    ItemFlag(out, "secret_proven", proven, "proves the server holds the same secret");
    if (!proven)
        Append(out, "does not prove the same secret (another secret, or another request's answer)");
    EndLine(out);
    if (message_authenticator > 0) {
        bool signed_well = ours && MessageAuthenticatorProven(message.At(0), message_authenticator, sent.authenticator);
        ItemFlag(out, "message_authenticator_proven", signed_well, "Korrapin: Message-Authenticator: proven");
        if (!signed_well)
            Append(out, "Korrapin: Message-Authenticator: not proven");
        EndLine(out);
    }
    Verdict(out, !proven ? "secret not proven" : name, !proven || code == 3);
    OpenList(out, "attributes");
    while (!attributes.AtEnd()) {
        unsigned type = attributes.U8();
        Reader value = attributes.Part(static_cast<int>(attributes.U8()) - 2);
        if (StartItem(out)) {
            PutAttribute(type, value, out);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "attributes");
}

// The identifier is the one byte at offset 1, in request and reply alike.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 1, 1, id);
}

} // namespace

extern const Service RadiusService = {
    "radius",
    "RADIUS",
    "a",
    1812,
    "SECRET[/USER[/PASSWORD]]",
    nullptr,
    "Status-Server, or with USER an Access-Request; whether the answer proves the secret",
    Prepare,
    Build,
    Describe,
    Identify,
    nullptr,
    nullptr,
    {{"code", "secret_proven"}}};
