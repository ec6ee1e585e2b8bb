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

const int HeaderSize = 20;
const int TextSize = 128;
const unsigned AttributeMessageAuthenticator = 80;

char Secret[TextSize + 1], User[TextSize + 1], Password[TextSize + 1];
int SecretLength = 0, UserLength = 0, PasswordLength = 0;
unsigned LastIdentifier = 0;
unsigned char LastAuthenticator[16];

// Copies the part of the text up to the separator (or its end) into to.
const char* TakePart(const char* text, char* to, int& length, bool last)
{
    const char* end = last ? text + std::strlen(text) : std::strchr(text, '/');
    if (end == nullptr)
        end = text + std::strlen(text);
    length = static_cast<int>(end - text);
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
unsigned char* WritePassword(unsigned char* at)
{
    int blocks = PasswordLength == 0 ? 1 : (PasswordLength + 15) / 16;
    at[0] = 2;
    at[1] = static_cast<unsigned char>(2 + 16 * blocks);
    unsigned char* hidden = at + 2;
    const unsigned char* before = LastAuthenticator;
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

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    const int longest = HeaderSize + (2 + TextSize) + (2 + TextSize) + 6 + 18;
    if (room < longest)
        return -1;
    unsigned random = 0;
    if (!NewIdentifier(random) || !RandomBytes(LastAuthenticator, 16))
        return NoRandomBytes;
    LastIdentifier = random & 0xFF;
    bool access = UserLength > 0;
    datagram[0] = access ? 1 : 12; // Access-Request, or Status-Server
    datagram[1] = static_cast<unsigned char>(LastIdentifier);
    std::memcpy(datagram + 4, LastAuthenticator, 16);
    unsigned char* at = datagram + HeaderSize;
    if (access) {
        at = WriteAttribute(at, 1, AsBytes(User), UserLength);
        at = WritePassword(at);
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
                      LastIdentifier, user, PasswordLength == 0 ? "empty" : "given");
    else
        std::snprintf(line, RequestLineSize, "Status-Server, identifier %u, Message-Authenticator, a secret given",
                      LastIdentifier);
    return length;
}

const char* CodeName(unsigned code)
{
    static const char* const Names[] = {nullptr,           "Access-Request",  "Access-Accept", "Access-Reject",
                                        "Accounting-Request", "Accounting-Response", nullptr, nullptr,
                                        nullptr,           nullptr,           nullptr,         "Access-Challenge",
                                        "Status-Server",   "Status-Client"};
    return code < sizeof Names / sizeof Names[0] ? Names[code] : nullptr;
}

// Whether the Response Authenticator is MD5 over the reply with the
// Request Authenticator in its place, and the secret.
bool ResponseProven(const unsigned char* reply, int length)
{
    unsigned char digest[Md5Size];
    const unsigned char* parts[4] = {reply, LastAuthenticator, reply + HeaderSize, AsBytes(Secret)};
    const int counts[4] = {4, 16, length - HeaderSize, SecretLength};
    Md5(parts, counts, 4, digest);
    return std::memcmp(digest, reply + 4, Md5Size) == 0;
}

// Whether the Message-Authenticator at the place is HMAC-MD5 of the reply
// with it zeroed and the Request Authenticator in the header.
bool MessageAuthenticatorProven(const unsigned char* reply, int length, int place)
{
    static unsigned char copy[4096];
    if (length > static_cast<int>(sizeof copy))
        return false;
    std::memcpy(copy, reply, static_cast<size_t>(length));
    std::memcpy(copy + 4, LastAuthenticator, 16);
    std::memset(copy + place, 0, 16);
    unsigned char digest[Md5Size];
    HmacMd5(AsBytes(Secret), SecretLength, copy, length, digest);
    return std::memcmp(digest, reply + place, Md5Size) == 0;
}

void PutAttribute(unsigned type, const unsigned char* value, int size, Description& out)
{
    static const struct {
        unsigned type;
        const char* name;
        int kind; // 0: bytes, 1: text, 2: a 32-bit number
    } Names[] = {{1, "User-Name", 1},      {6, "Service-Type", 2},    {18, "Reply-Message", 1},
                 {24, "State", 0},         {25, "Class", 0},          {26, "Vendor-Specific", 0},
                 {27, "Session-Timeout", 2}, {28, "Idle-Timeout", 2}, {80, "Message-Authenticator", 0}};
    const char* name = nullptr;
    int kind = 0;
    for (const auto& known : Names)
        if (known.type == type)
            name = known.name, kind = known.kind;
    OpenEntry(out);
    if (name != nullptr)
        ItemText(out, "attribute", name, "%s");
    else
        Item(out, "type", type, "attribute %lld");
    if (kind == 1) {
        ItemQuoted(out, "text", value, size);
    } else if (kind == 2 && size == 4) {
        Item(out, "value", static_cast<long long>(Read32(value)), " %lld");
    } else {
        Item(out, "length", size, ", %lld bytes");
    }
    CloseEntry(out);
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    unsigned size = length >= 4 ? Read16(reply + 2) : 0;
    const char* name = length >= 1 ? CodeName(reply[0]) : nullptr;
    if (length < HeaderSize || static_cast<int>(size) > length || size < static_cast<unsigned>(HeaderSize) ||
        name == nullptr) {
        NotAReply(out, "%s", length < HeaderSize ? "the header needs 20 bytes"
                             : static_cast<int>(size) > length ? "its length runs past the end"
                             : size < static_cast<unsigned>(HeaderSize) ? "its length is shorter than its header"
                                                                        : "its code is none of RADIUS's");
        return;
    }
    int message_authenticator = 0;
    for (int at = HeaderSize; at < static_cast<int>(size);) {
        if (at + 2 > static_cast<int>(size) || reply[at + 1] < 2 || at + reply[at + 1] > static_cast<int>(size)) {
            NotAReply(out, "%s", at + 2 <= static_cast<int>(size) && reply[at + 1] < 2 ? "an attribute's length is less than 2"
                                                                                      : "an attribute runs past the end");
            return;
        }
        if (reply[at] == AttributeMessageAuthenticator && reply[at + 1] == 18)
            message_authenticator = at + 2;
        at += reply[at + 1];
    }
    StartReplyLine(out, reply[1] == LastIdentifier ? MatchThis : MatchOther);
    ItemText(out, "code", name, "%s");
    Item(out, "identifier", reply[1], ", identifier %lld");
    EndLine(out);
    bool proven = reply[1] == LastIdentifier && ResponseProven(reply, static_cast<int>(size));
    ItemFlag(out, "secret_proven", proven, "Korrapin: Response Authenticator: proves the server holds the same secret");
    if (!proven)
        Append(out, "Korrapin: Response Authenticator: does not prove the same secret (another secret, or another request's answer)");
    EndLine(out);
    if (message_authenticator > 0) {
        bool signed_well = reply[1] == LastIdentifier &&
                           MessageAuthenticatorProven(reply, static_cast<int>(size), message_authenticator);
        ItemFlag(out, "message_authenticator_proven", signed_well, "Korrapin: Message-Authenticator: proven");
        if (!signed_well)
            Append(out, "Korrapin: Message-Authenticator: not proven");
        EndLine(out);
    }
    unsigned code = reply[0];
    Verdict(out, !proven ? "secret not proven" : name, !proven || code == 3);
    OpenList(out, "attributes");
    for (int at = HeaderSize; at < static_cast<int>(size); at += reply[at + 1])
        if (StartItem(out)) {
            PutAttribute(reply[at], reply + at + 2, reply[at + 1] - 2, out);
            EndLine(out);
        }
    CloseList(out);
    EndItems(out, "attributes");
}

int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 1, 1, id);
}

} // namespace

extern const Service RadiusService = {"radius", "RADIUS", "a", 1812, "SECRET[/USER[/PASSWORD]]", nullptr,
                                      "Status-Server, or with USER an Access-Request; whether the answer proves the secret",
                                      Prepare, Build, Describe, Identify, nullptr, nullptr};
