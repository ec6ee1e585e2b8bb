// IKE: IKEv2's IKE_SA_INIT (two proposals, a Curve25519 key, a nonce) or
// IKEv1's first Main Mode message, which a VPN gateway answers with its
// choice, an error notify (NO_PROPOSAL_CHOSEN, INVALID_KE_PAYLOAD with the
// group it wants) or a COOKIE to send again. To port 4500 the non-ESP
// marker comes first. The initiator's SPI (cookie) is the match.
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int HeaderSize = 28;
const int NatTraversalPort = 4500;
bool Version1 = false;
unsigned char LastSpi[8];

const char* Prepare(const char* argument)
{
    if (std::strcmp(argument, "v2") != 0 && std::strcmp(argument, "v1") != 0)
        return "has an IKE version that is neither v2 nor v1";
    Version1 = argument[1] == '1';
    return nullptr;
}

// A transform of IKEv2's SA payload: more after it or not, its type and ID,
// and a key length where given.
unsigned char* Transform(unsigned char* at, bool last, unsigned type, unsigned id, unsigned key_bits)
{
    int length = key_bits != 0 ? 12 : 8;
    at[0] = last ? 0 : 3;
    at[1] = 0;
    Write16(at + 2, static_cast<unsigned>(length));
    at[4] = static_cast<unsigned char>(type);
    at[5] = 0;
    Write16(at + 6, id);
    if (key_bits != 0) {
        Write16(at + 8, 0x800E); // Key Length, in the short form
        Write16(at + 10, key_bits);
    }
    return at + length;
}

// A proposal of the cipher (with integrity where it needs it) and the three groups.
unsigned char* Proposal(unsigned char* at, bool last, int number, unsigned cipher, unsigned integrity)
{
    unsigned char* start = at;
    at += 8;
    at = Transform(at, false, 1, cipher, 256);
    at = Transform(at, false, 2, 5, 0); // PRF_HMAC_SHA2_256
    if (integrity != 0)
        at = Transform(at, false, 3, integrity, 0);
    at = Transform(at, false, 4, 31, 0);
    at = Transform(at, false, 4, 19, 0);
    at = Transform(at, true, 4, 14, 0);
    start[0] = last ? 0 : 2;
    start[1] = 0;
    Write16(start + 2, static_cast<unsigned>(at - start));
    start[4] = static_cast<unsigned char>(number);
    start[5] = 1; // IKE
    start[6] = 0; // no SPI
    start[7] = static_cast<unsigned char>(integrity != 0 ? 6 : 5);
    return at;
}

unsigned char* GenericHeader(unsigned char* at, unsigned next, int length)
{
    at[0] = static_cast<unsigned char>(next);
    at[1] = 0;
    Write16(at + 2, static_cast<unsigned>(length));
    return at + 4;
}

int BuildVersion2(unsigned char* datagram)
{
    unsigned char* at = datagram + HeaderSize;
    unsigned char* sa = at;
    at = Proposal(at + 4, false, 1, 20, 0); // AES-GCM-16: a combined mode, no integrity
    at = Proposal(at, true, 2, 12, 12);     // AES-CBC with HMAC-SHA2-256-128
    GenericHeader(sa, 34, static_cast<int>(at - sa));
    at = GenericHeader(at, 40, 4 + 4 + 32); // KE of group 31, 32 bytes
    Write16(at, 31);
    Write16(at + 2, 0);
    if (!RandomBytes(at + 4, 32))
        return NoRandomBytes;
    at += 36;
    at = GenericHeader(at, 0, 4 + 32); // the nonce
    if (!RandomBytes(at, 32))
        return NoRandomBytes;
    at += 32;
    datagram[16] = 33; // the first payload: SA
    datagram[17] = 0x20;
    datagram[18] = 34; // IKE_SA_INIT
    datagram[19] = 0x08; // the initiator
    return static_cast<int>(at - datagram);
}

int BuildVersion1(unsigned char* datagram)
{
    static const unsigned char Attributes[] = {0x80, 0x01, 0x00, 0x07,  // encryption: AES-CBC
                                               0x80, 0x0E, 0x01, 0x00,  // key length 256
                                               0x80, 0x02, 0x00, 0x04,  // hash: SHA2-256
                                               0x80, 0x03, 0x00, 0x01,  // authentication: pre-shared key
                                               0x80, 0x04, 0x00, 0x0E,  // group 14
                                               0x80, 0x0B, 0x00, 0x01,  // life type: seconds
                                               0x80, 0x0C, 0x70, 0x80}; // life: 28,800 s
    unsigned char* at = datagram + HeaderSize;
    int transform = 8 + static_cast<int>(sizeof Attributes), proposal = 8 + transform, sa = 12 + proposal;
    at = GenericHeader(at, 0, sa);
    Write32(at, 1); // the IPsec DOI
    Write32(at + 4, 1); // identity only
    at = GenericHeader(at + 8, 0, proposal);
    at[0] = 1, at[1] = 1, at[2] = 0, at[3] = 1; // proposal 1, ISAKMP, no SPI, one transform
    at = GenericHeader(at + 4, 0, transform);
    at[0] = 1, at[1] = 1, at[2] = 0, at[3] = 0; // transform 1, KEY_IKE
    std::memcpy(at + 4, Attributes, sizeof Attributes);
    at += 4 + sizeof Attributes;
    datagram[16] = 1; // SA
    datagram[17] = 0x10;
    datagram[18] = 2; // Identity Protection (Main Mode)
    datagram[19] = 0;
    return static_cast<int>(at - datagram);
}

void WriteSpi(const unsigned char* spi, char* text)
{
    for (int index = 0; index < 8; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", spi[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request&)
{
    if (room < 512)
        return -1;
    bool marker = target.port == NatTraversalPort;
    unsigned char* message = datagram + (marker ? 4 : 0);
    std::memset(datagram, 0, 512);
    if (!RandomBytes(LastSpi, 8))
        return NoRandomBytes;
    std::memcpy(message, LastSpi, 8);
    int length = Version1 ? BuildVersion1(message) : BuildVersion2(message);
    if (length < 0)
        return length;
    Write32(message + 24, static_cast<unsigned long>(length));
    char spi[17];
    WriteSpi(LastSpi, spi);
    if (Version1)
        std::snprintf(line, RequestLineSize,
                      "IKEv1 Main Mode, initiator cookie 0x%s, AES-CBC-256, SHA2-256, pre-shared key, group 14%s", spi,
                      marker ? ", after the non-ESP marker" : "");
    else
        std::snprintf(line, RequestLineSize,
                      "IKEv2 IKE_SA_INIT, initiator SPI 0x%s, AES-GCM-16-256 or AES-CBC-256 with SHA2-256, "
                      "groups 31, 19 and 14, KE of group 31%s",
                      spi, marker ? ", after the non-ESP marker" : "");
    return length + (marker ? 4 : 0);
}

const NumberName Groups[] = {{2, "MODP-1024"},  {5, "MODP-1536"}, {14, "MODP-2048"}, {15, "MODP-3072"}, {16, "MODP-4096"},
                       {19, "ECP-256"},   {20, "ECP-384"},  {21, "ECP-521"},   {31, "Curve25519"}, {32, "Curve448"}};

void PutGroup(unsigned group, const char* key, const char* format, Description& out)
{
    Item(out, key, group, format);
    const char* name = NameOf(Groups, group);
    if (name != nullptr)
        Put(out, " (%s)", name);
}

// A transform's name by its type and ID.
void PutTransform(unsigned type, unsigned id, Description& out)
{
    static const NumberName Ciphers[] = {{3, "ENCR_3DES"},       {12, "ENCR_AES_CBC"},    {13, "ENCR_AES_CTR"},
                                   {14, "ENCR_AES_CCM_8"},  {16, "ENCR_AES_CCM_16"}, {18, "ENCR_AES_GCM_8"},
                                   {19, "ENCR_AES_GCM_12"}, {20, "ENCR_AES_GCM_16"}, {28, "ENCR_CHACHA20_POLY1305"}};
    static const NumberName Prfs[] = {{2, "PRF_HMAC_SHA1"},    {4, "PRF_AES128_XCBC"},  {5, "PRF_HMAC_SHA2_256"},
                                {6, "PRF_HMAC_SHA2_384"}, {7, "PRF_HMAC_SHA2_512"}};
    static const NumberName Integrities[] = {{2, "AUTH_HMAC_SHA1_96"},
                                       {12, "AUTH_HMAC_SHA2_256_128"},
                                       {13, "AUTH_HMAC_SHA2_384_192"},
                                       {14, "AUTH_HMAC_SHA2_512_256"}};
    const char* name = type == 1   ? NameOf(Ciphers, id)
                       : type == 2 ? NameOf(Prfs, id)
                       : type == 3 ? NameOf(Integrities, id)
                                   : nullptr;
    if (type == 4) {
        PutGroup(id, "group", "DH %lld", out);
        return;
    }
    if (name != nullptr)
        ItemText(out, "name", name, "%s");
    else
        Put(out, "type %u ID %u", type, id);
}

// The SA payload's proposals, each a line of its transforms.
bool PutProposals(const unsigned char* body, int size, Description& out)
{
    OpenList(out, "proposals");
    for (int at = 0; at < size;) {
        if (at + 8 > size || Read16(body + at + 2) < 8 || at + static_cast<int>(Read16(body + at + 2)) > size)
            return false;
        int end = at + static_cast<int>(Read16(body + at + 2));
        int place = at + 8 + body[at + 6]; // after its SPI
        {
            OpenEntry(out);
            Item(out, "number", body[at + 4], at == 0 ? "proposal %lld:" : "; proposal %lld:");
            OpenList(out, "transforms");
            bool first = true;
            while (place + 8 <= end) {
                int length = static_cast<int>(Read16(body + place + 2));
                if (length < 8 || place + length > end)
                    return false;
                Append(out, first ? " " : ", ");
                OpenEntry(out);
                PutTransform(body[place + 4], Read16(body + place + 6), out);
                if (length >= 12 && Read16(body + place + 8) == 0x800E)
                    Item(out, "key_bits", Read16(body + place + 10), " (%lld bits)");
                CloseEntry(out);
                first = false;
                place += length;
            }
            CloseList(out);
            CloseEntry(out);
        }
        at = end;
    }
    CloseList(out);
    return true;
}

const NumberName Notifies[] = {{1, "UNSUPPORTED_CRITICAL_PAYLOAD"},
                         {4, "INVALID_IKE_SPI"},
                         {5, "INVALID_MAJOR_VERSION"},
                         {7, "INVALID_SYNTAX"},
                         {9, "INVALID_MESSAGE_ID"},
                         {14, "NO_PROPOSAL_CHOSEN"},
                         {17, "INVALID_KE_PAYLOAD"},
                         {24, "AUTHENTICATION_FAILED"},
                         {34, "SINGLE_PAIR_REQUIRED"},
                         {35, "NO_ADDITIONAL_SAS"},
                         {36, "INTERNAL_ADDRESS_FAILURE"},
                         {37, "FAILED_CP_REQUIRED"},
                         {38, "TS_UNACCEPTABLE"},
                         {43, "TEMPORARY_FAILURE"},
                         {16388, "NAT_DETECTION_SOURCE_IP"},
                         {16389, "NAT_DETECTION_DESTINATION_IP"},
                         {16390, "COOKIE"},
                         {16404, "MULTIPLE_AUTH_SUPPORTED"},
                         {16406, "REDIRECT_SUPPORTED"},
                         {16418, "CHILDLESS_IKEV2_SUPPORTED"},
                         {16430, "IKEV2_FRAGMENTATION_SUPPORTED"},
                         {16431, "SIGNATURE_HASH_ALGORITHMS"},
                         {16435, "USE_PPK"}};

// A notify: its type by name, and its data where it means something.
void PutNotify(unsigned type, const unsigned char* data, int size, Description& out)
{
    const char* name = NameOf(Notifies, type);
    Append(out, "Notify ");
    if (name != nullptr)
        ItemText(out, "notify", name, "%s ");
    Item(out, "notify_type", type, "(%lld)");
    if (type == 17 && size == 2) {
        PutGroup(Read16(data), "wanted_group", ": the group wanted is %lld", out);
    } else if (type == 16431) {
        static const NumberName Hashes[] = {{1, "SHA1"}, {2, "SHA2-256"}, {3, "SHA2-384"}, {4, "SHA2-512"}, {5, "Identity"}};
        OpenList(out, "hashes");
        for (int at = 0; at + 2 <= size; at += 2) {
            const char* hash = NameOf(Hashes, Read16(data + at));
            char number[16];
            std::snprintf(number, sizeof number, "hash %u", Read16(data + at));
            ItemText(out, nullptr, hash != nullptr ? hash : number, at == 0 ? ": %s" : ", %s");
        }
        CloseList(out);
    } else if (size > 0) {
        Item(out, "data_bytes", size, ", %lld bytes of data");
    }
    // The errors are the failures, but those that ask to send again.
    if (type < 16384)
        Verdict(out, name != nullptr ? name : "error notify", type != 17);
    else if (type == 16390)
        Verdict(out, "COOKIE", false);
}

void PutVendor(const unsigned char* data, int size, Description& out)
{
    static const struct {
        unsigned char id[16];
        int size;
        const char* name;
    } Vendors[] = {{{0x88, 0x2f, 0xe5, 0x6d, 0x6f, 0xd2, 0x0d, 0xbc, 0x22, 0x51, 0x61, 0x3b, 0x2e, 0xbe, 0x5b, 0xeb}, 16, "strongSwan"},
                   {{0x4a, 0x13, 0x1c, 0x81, 0x07, 0x03, 0x58, 0x45, 0x5c, 0x57, 0x28, 0xf2, 0x0e, 0x95, 0x45, 0x2f}, 16, "RFC 3947 NAT-T"},
                   {{0xaf, 0xca, 0xd7, 0x13, 0x68, 0xa1, 0xf1, 0xc9, 0x6b, 0x86, 0x96, 0xfc, 0x77, 0x57, 0x01, 0x00}, 16, "Dead Peer Detection"},
                   {{0x09, 0x00, 0x26, 0x89, 0xdf, 0xd6, 0xb7, 0x12}, 8, "XAUTH"},
                   {{0x40, 0x48, 0xb7, 0xd5, 0x6e, 0xbc, 0xe8, 0x85, 0x25, 0xe7, 0xde, 0x7f, 0x00, 0xd6, 0xc2, 0xd3}, 16, "IKE fragmentation"},
                   {{0x12, 0xf5, 0xf2, 0x8c, 0x45, 0x71, 0x68, 0xa9, 0x70, 0x2d, 0x9f, 0xe2, 0x74, 0xcc, 0x01, 0x00}, 16, "Cisco Unity"}};
    Append(out, "Vendor ID ");
    StartValue(out);
    for (int index = 0; index < size && index < 32; ++index)
        Put(out, "%02x", data[index]);
    if (size > 32)
        Append(out, "...");
    EndValue(out, "vendor_id");
    for (const auto& known : Vendors)
        if (size >= known.size && std::memcmp(data, known.id, static_cast<size_t>(known.size)) == 0) {
            ItemText(out, "vendor", known.name, " (%s)");
            break;
        }
}

// One payload of IKEv2's chain; false when it is malformed.
bool PutPayload2(unsigned type, const unsigned char* body, int size, Description& out)
{
    if (type == 33) {
        Append(out, "SA ");
        return PutProposals(body, size, out);
    }
    if (type == 34 && size >= 4) {
        PutGroup(Read16(body), "ke_group", "KE group %lld", out);
        Item(out, "ke_bytes", size - 4, ", %lld bytes");
    } else if (type == 40) {
        Item(out, "nonce_bytes", size, "Nonce of %lld bytes");
    } else if (type == 41 && size >= 4 && 4 + body[1] <= size) {
        PutNotify(Read16(body + 2), body + 4 + body[1], size - 4 - body[1], out);
    } else if (type == 38 && size >= 1) {
        Item(out, "certreq_encoding", body[0], "Certificate request, encoding %lld");
        Item(out, "certreq_bytes", size - 1, ", %lld bytes of authorities");
    } else if (type == 43) {
        PutVendor(body, size, out);
    } else {
        Item(out, "payload_type", type, "Payload %lld");
        Item(out, "bytes", size, " of %lld bytes");
    }
    return true;
}

// One payload of IKEv1's chain; false when it is malformed.
bool PutPayload1(unsigned type, const unsigned char* body, int size, Description& out)
{
    static const NumberName Attributes[] = {{1, "encryption"}, {2, "hash"}, {3, "authentication"}, {4, "group"},
                                      {11, "life type"}, {12, "life"}, {14, "key length"}};
    if (type == 1 && size >= 8 + 8 + 8) { // SA, its first proposal's first transform
        const unsigned char* proposal = body + 8;
        const unsigned char* transform = proposal + 8 + proposal[6];
        if (transform + 8 > body + size)
            return false;
        int transform_size = static_cast<int>(Read16(transform + 2));
        if (transform_size < 8 || transform + transform_size > body + size)
            return false;
        Append(out, "SA, transform");
        OpenList(out, "attributes");
        bool first = true;
        for (const unsigned char* at = transform + 8; at + 4 <= transform + transform_size;) {
            unsigned kind = Read16(at) & 0x7FFF;
            bool short_form = (Read16(at) & 0x8000) != 0;
            int value_size = short_form ? 0 : static_cast<int>(Read16(at + 2));
            if (!short_form && at + 4 + value_size > transform + transform_size)
                return false;
            OpenEntry(out);
            const char* name = NameOf(Attributes, kind);
            if (name != nullptr)
                ItemText(out, "attribute", name, first ? " %s" : ", %s");
            else
                Item(out, "attribute_type", kind, first ? " attribute %lld" : ", attribute %lld");
            if (short_form)
                Item(out, "value", Read16(at + 2), " %lld");
            CloseEntry(out);
            first = false;
            at += 4 + value_size;
        }
        CloseList(out);
    } else if (type == 11 && size >= 8) {
        PutNotify(Read16(body + 6), body + 8 + body[5], size - 8 - body[5] > 0 ? size - 8 - body[5] : 0, out);
    } else if (type == 13) {
        PutVendor(body, size, out);
    } else {
        Item(out, "payload_type", type, "Payload %lld");
        Item(out, "bytes", size, " of %lld bytes");
    }
    return true;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    static const unsigned char Marker[4] = {};
    if (length >= 4 + HeaderSize && std::memcmp(reply, Marker, 4) == 0) { // the non-ESP marker: IKE follows
        reply += 4;
        length -= 4;
    }
    if (length < HeaderSize) {
        NotAReply(out, "the header needs 28 bytes, %d came", length);
        return;
    }
    unsigned version = reply[17] >> 4;
    unsigned long size = Read32(reply + 24);
    if ((version != 1 && version != 2) || size < static_cast<unsigned long>(HeaderSize) ||
        size > static_cast<unsigned long>(length)) {
        NotAReply(out, "%s", version != 1 && version != 2 ? "its major version is neither 1 nor 2"
                             : size < static_cast<unsigned long>(HeaderSize) ? "its length is shorter than its header"
                                                                             : "its length runs past the end");
        return;
    }
    int end = static_cast<int>(size);
    // The payload chain, each within the message, before any line.
    for (int at = HeaderSize, next = reply[16]; next != 0;) {
        if (at + 4 > end || Read16(reply + at + 2) < 4 || at + static_cast<int>(Read16(reply + at + 2)) > end) {
            NotAReply(out, "a payload runs past the end");
            return;
        }
        next = reply[at];
        at += static_cast<int>(Read16(reply + at + 2));
    }
    bool ours = std::memcmp(reply, LastSpi, 8) == 0;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    static const NumberName Exchanges[] = {{2, "Main Mode"}, {4, "Aggressive Mode"}, {5, "Informational"},
                                     {34, "IKE_SA_INIT"}, {35, "IKE_AUTH"}, {37, "INFORMATIONAL"}};
    const char* exchange = NameOf(Exchanges, reply[18]);
    Item(out, "version", version, "IKEv%lld ");
    if (exchange != nullptr)
        ItemText(out, "exchange", exchange, "%s");
    else
        Item(out, "exchange_type", reply[18], "exchange %lld");
    if (version == 2)
        ItemFlag(out, "response", (reply[19] & 0x20) != 0, " response");
    char spi[17];
    WriteSpi(reply + 8, spi);
    ItemText(out, "responder_spi", spi, version == 2 ? ", responder SPI 0x%s" : ", responder cookie 0x%s");
    Item(out, "message_id", static_cast<long long>(Read32(reply + 20)), ", message ID %lld");
    EndLine(out);
    Verdict(out, exchange != nullptr ? exchange : "IKE", false); // unless a notify says otherwise
    OpenList(out, "payloads");
    for (int at = HeaderSize, type = reply[16]; type != 0;) {
        int payload = static_cast<int>(Read16(reply + at + 2));
        if (StartItem(out)) {
            OpenEntry(out);
            bool ok = version == 2 ? PutPayload2(type, reply + at + 4, payload - 4, out)
                                   : PutPayload1(type, reply + at + 4, payload - 4, out);
            CloseEntry(out);
            if (!ok) {
                out.length = 0;
                out.items = 0;
                NotAReply(out, "a proposal or transform runs past its payload");
                return;
            }
            EndLine(out);
        }
        type = reply[at];
        at += payload;
    }
    CloseList(out);
    EndItems(out, "payloads");
}

// The initiator's SPI, the first 8 bytes of a request and its answer (after a marker).
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    static const unsigned char Marker[4] = {};
    int place = length >= 4 + HeaderSize && std::memcmp(datagram, Marker, 4) == 0 ? 4 : 0;
    return IdentifierAt(datagram, length, place, 8, id);
}

} // namespace

extern const Service IkeService = {"ike", "IKE", "an", 500, "v2|v1", "v2",
                                   "IKE_SA_INIT (v2) or Main Mode (v1): the gateway's choice or its error notify",
                                   Prepare, Build, Describe, Identify, nullptr, nullptr};
