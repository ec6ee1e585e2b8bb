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

// What a request keeps for its reply: the initiator's SPI (cookie) it carries.
struct IkeState {
    unsigned char spi[8];
    bool built; // false in a record that nothing built, which no reply answers
};

// Returns nullptr for an argument it takes, or the rest of a sentence saying what is wrong with
// it. Since the whole text is compared first, argument[1] is known to be 1 or 2 when the version
// is set from it.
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
    // A key length adds one 4-byte attribute to the 8 fixed bytes. The ciphers pass 256 and take
    // 12; the PRF, integrity and group transforms pass 0 and take 8.
    int length = key_bits != 0 ? 12 : 8;
    // 3 says that another transform follows, 0 that this is the last, so just the final call for a
    // proposal may pass true.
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
    // The 8-byte header is left open and filled in at the end, when the length is known. The
    // AES-GCM proposal comes to 52 bytes (8 + 12 + 8 + 3 * 8) and the AES-CBC one to 60, with 8
    // more for integrity.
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
    // The count must agree with the calls above: a cipher, a PRF and three groups make 5,
    // integrity makes 6. Another group means raising both numbers.
    start[7] = static_cast<unsigned char>(integrity != 0 ? 6 : 5);
    return at;
}

// Writes the 4 bytes that head a payload and returns the place of its body. The type given is that
// of the payload after this one, 0 for none, and the length includes these 4 bytes. IKEv1's
// proposals and transforms begin the same way, so BuildVersion1 uses it for them too.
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
    datagram[18] = 34;   // IKE_SA_INIT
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
    Write32(at, 1);     // the IPsec DOI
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

// The text needs 17 bytes, 16 digits and the zero. Each pair is written with a zero of its own,
// which the next pair overwrites.
void WriteSpi(const unsigned char* spi, char* text)
{
    for (int index = 0; index < 8; ++index)
        std::snprintf(text + 2 * index, 3, "%02x", spi[index]);
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (room < 512)
        return -1;
    bool marker = target.port == NatTraversalPort;
    unsigned char* message = datagram + (marker ? 4 : 0);
    std::memset(datagram, 0, 512);
    IkeState& state = RequestState<IkeState>(request);
    state.built = false;
    if (!RandomBytes(state.spi, 8))
        return NoRandomBytes;
    state.built = true;
    std::memcpy(message, state.spi, 8);
    int length = Version1 ? BuildVersion1(message) : BuildVersion2(message);
    if (length < 0)
        return length;
    Write32(message + 24, static_cast<unsigned long>(length));
    char spi[17];
    WriteSpi(state.spi, spi);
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

const NumberName Groups[] = {{2, "MODP-1024"},   {5, "MODP-1536"}, {14, "MODP-2048"}, {15, "MODP-3072"},
                             {16, "MODP-4096"},  {19, "ECP-256"},  {20, "ECP-384"},   {21, "ECP-521"},
                             {31, "Curve25519"}, {32, "Curve448"}};

// The number is the item's value, and the name just follows it in the text, so a group missing
// from the table is still shown. Group 31 reads "31 (Curve25519)" after the format's own words.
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
    static const NumberName Ciphers[] = {
        {3, "ENCR_3DES"},        {12, "ENCR_AES_CBC"},    {13, "ENCR_AES_CTR"},
        {14, "ENCR_AES_CCM_8"},  {16, "ENCR_AES_CCM_16"}, {18, "ENCR_AES_GCM_8"},
        {19, "ENCR_AES_GCM_12"}, {20, "ENCR_AES_GCM_16"}, {28, "ENCR_CHACHA20_POLY1305"}};
    static const NumberName Prfs[] = {{2, "PRF_HMAC_SHA1"},
                                      {4, "PRF_AES128_XCBC"},
                                      {5, "PRF_HMAC_SHA2_256"},
                                      {6, "PRF_HMAC_SHA2_384"},
                                      {7, "PRF_HMAC_SHA2_512"}};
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

// The next structure of a chain (IKE's payloads, proposals and transforms),
// whose 16-bit length at its third byte counts its header of the size given
// too: the whole of it as a part, stepped over. False, with nothing read,
// where the header does not fit, or the length is shorter than the header
// or runs past the chain.
bool NextInChain(Reader& chain, int header, Reader& part)
{
    if (!chain.Holds(header))
        return false;
    int length = static_cast<int>(chain.At(chain.Offset() + 2, 2).U16());
    if (length < header || !chain.Holds(length))
        return false;
    part = chain.Part(length);
    return true;
}

// The SA payload's proposals, each a line of its transforms; false where a
// proposal or a transform runs past the one it is in.
bool PutProposals(Reader& body, Description& out)
{
    OpenList(out, "proposals");
    for (bool first = true; !body.AtEnd(); first = false) {
        Reader proposal = body;
        if (!NextInChain(body, 8, proposal))
            return false;
        proposal.Skip(4);
        unsigned number = proposal.U8();
        proposal.Skip(1); // the protocol
        int spi = static_cast<int>(proposal.U8());
        proposal.Skip(1); // the count of transforms, which their chain tells as well
        if (!proposal.Holds(spi))
            return false;
        proposal.Skip(spi);
        OpenEntry(out);
        Item(out, "number", number, first ? "proposal %lld:" : "; proposal %lld:");
        OpenList(out, "transforms");
        for (bool first_transform = true; !proposal.AtEnd(); first_transform = false) {
            Reader transform = proposal;
            if (!NextInChain(proposal, 8, transform))
                return false;
            transform.Skip(4);
            unsigned type = transform.U8();
            transform.Skip(1);
            unsigned id = transform.U16();
            Append(out, first_transform ? " " : ", ");
            OpenEntry(out);
            PutTransform(type, id, out);
            if (transform.Holds(4) && transform.U16() == 0x800E)
                Item(out, "key_bits", transform.U16(), " (%lld bits)");
            CloseEntry(out);
        }
        CloseList(out);
        CloseEntry(out);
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

// A notify: its type by name, and its data (after its SPI) where it means something.
void PutNotify(unsigned type, Reader& data, Description& out)
{
    const char* name = NameOf(Notifies, type);
    Append(out, "Notify ");
    if (name != nullptr)
        ItemText(out, "notify", name, "%s ");
    Item(out, "notify_type", type, "(%lld)");
    if (type == 17 && data.Size() == 2) {
        PutGroup(data.U16(), "wanted_group", ": the group wanted is %lld", out);
    } else if (type == 16431) {
        static const NumberName Hashes[] = {
            {1, "SHA1"}, {2, "SHA2-256"}, {3, "SHA2-384"}, {4, "SHA2-512"}, {5, "Identity"}};
        OpenList(out, "hashes");
        for (bool first = true; !data.AtEnd(); first = false) {
            unsigned hash = data.U16();
            const char* hash_name = NameOf(Hashes, hash);
            char number[16];
            std::snprintf(number, sizeof number, "hash %u", hash);
            ItemText(out, nullptr, hash_name != nullptr ? hash_name : number, first ? ": %s" : ", %s");
        }
        CloseList(out);
    } else if (data.Size() > 0) {
        Item(out, "data_bytes", data.Size(), ", %lld bytes of data");
    }
    // The errors are the failures, but those that ask to send again.
    if (type < 16384)
        Verdict(out, name != nullptr ? name : "error notify", type != 17);
    else if (type == 16390)
        Verdict(out, "COOKIE", false);
}

void PutVendor(Reader& data, Description& out)
{
    static const struct {
        unsigned char id[16];
        int size;
        const char* name;
    } Vendors[] = {{{0x88, 0x2f, 0xe5, 0x6d, 0x6f, 0xd2, 0x0d, 0xbc, 0x22, 0x51, 0x61, 0x3b, 0x2e, 0xbe, 0x5b, 0xeb},
                    16,
                    "strongSwan"},
                   {{0x4a, 0x13, 0x1c, 0x81, 0x07, 0x03, 0x58, 0x45, 0x5c, 0x57, 0x28, 0xf2, 0x0e, 0x95, 0x45, 0x2f},
                    16,
                    "RFC 3947 NAT-T"},
                   {{0xaf, 0xca, 0xd7, 0x13, 0x68, 0xa1, 0xf1, 0xc9, 0x6b, 0x86, 0x96, 0xfc, 0x77, 0x57, 0x01, 0x00},
                    16,
                    "Dead Peer Detection"},
                   {{0x09, 0x00, 0x26, 0x89, 0xdf, 0xd6, 0xb7, 0x12}, 8, "XAUTH"},
                   {{0x40, 0x48, 0xb7, 0xd5, 0x6e, 0xbc, 0xe8, 0x85, 0x25, 0xe7, 0xde, 0x7f, 0x00, 0xd6, 0xc2, 0xd3},
                    16,
                    "IKE fragmentation"},
                   {{0x12, 0xf5, 0xf2, 0x8c, 0x45, 0x71, 0x68, 0xa9, 0x70, 0x2d, 0x9f, 0xe2, 0x74, 0xcc, 0x01, 0x00},
                    16,
                    "Cisco Unity"}};
    int size = data.Left();
    const unsigned char* id = data.Take(size);
    Append(out, "Vendor ID ");
    StartValue(out);
    for (int index = 0; index < size && index < 32; ++index)
        Put(out, "%02x", id[index]);
    if (size > 32)
        Append(out, "...");
    EndValue(out, "vendor_id");
    for (const auto& known : Vendors)
        if (size >= known.size && std::memcmp(id, known.id, static_cast<size_t>(known.size)) == 0) {
            ItemText(out, "vendor", known.name, " (%s)");
            break;
        }
}

void PutOtherPayload(unsigned type, const Reader& body, Description& out)
{
    Item(out, "payload_type", type, "Payload %lld");
    Item(out, "bytes", body.Size(), " of %lld bytes");
}

// One payload of IKEv2's chain, its body after the generic header; false
// where a proposal or transform runs past the one it is in.
bool PutPayload2(unsigned type, Reader& body, Description& out)
{
    if (type == 33) {
        Append(out, "SA ");
        return PutProposals(body, out);
    }
    if (type == 34) {
        PutGroup(body.U16(), "ke_group", "KE group %lld", out);
        body.Skip(2);
        Item(out, "ke_bytes", body.Left(), ", %lld bytes");
    } else if (type == 40) {
        Item(out, "nonce_bytes", body.Size(), "Nonce of %lld bytes");
    } else if (type == 41) {
        body.Skip(1); // the protocol
        int spi = static_cast<int>(body.U8());
        unsigned notify = body.U16();
        body.Skip(spi);
        Reader data = body.Part(body.Left());
        PutNotify(notify, data, out);
    } else if (type == 38) {
        Item(out, "certreq_encoding", body.U8(), "Certificate request, encoding %lld");
        Item(out, "certreq_bytes", body.Left(), ", %lld bytes of authorities");
    } else if (type == 43) {
        PutVendor(body, out);
    } else {
        PutOtherPayload(type, body, out);
    }
    return true;
}

// One payload of IKEv1's chain, its body after the generic header; false
// where its proposal, transform or an attribute runs past the one it is in.
bool PutPayload1(unsigned type, Reader& body, Description& out)
{
    static const NumberName Attributes[] = {{1, "encryption"}, {2, "hash"},  {3, "authentication"}, {4, "group"},
                                            {11, "life type"}, {12, "life"}, {14, "key length"}};
    if (type == 1) {  // SA: its first proposal's first transform
        body.Skip(8); // the DOI and the situation
        Reader proposal = body;
        if (!NextInChain(body, 8, proposal))
            return false;
        proposal.Skip(6);
        int spi = static_cast<int>(proposal.U8());
        proposal.Skip(1);
        if (!proposal.Holds(spi))
            return false;
        proposal.Skip(spi);
        Reader transform = proposal;
        if (!NextInChain(proposal, 8, transform))
            return false;
        transform.Skip(8);
        Append(out, "SA, transform");
        OpenList(out, "attributes");
        for (bool first = true; !transform.AtEnd(); first = false) {
            unsigned word = transform.U16();
            unsigned kind = word & 0x7FFF;
            bool short_form = (word & 0x8000) != 0;
            unsigned value = transform.U16(); // in the long form, the length of the value after it
            if (!short_form) {
                if (!transform.Holds(static_cast<int>(value)))
                    return false;
                transform.Skip(static_cast<int>(value));
            }
            OpenEntry(out);
            const char* name = NameOf(Attributes, kind);
            if (name != nullptr)
                ItemText(out, "attribute", name, first ? " %s" : ", %s");
            else
                Item(out, "attribute_type", kind, first ? " attribute %lld" : ", attribute %lld");
            if (short_form)
                Item(out, "value", value, " %lld");
            CloseEntry(out);
        }
        CloseList(out);
    } else if (type == 11) {
        body.Skip(4 + 1); // the DOI and the protocol
        int spi = static_cast<int>(body.U8());
        unsigned notify = body.U16();
        body.Skip(spi);
        Reader data = body.Part(body.Left());
        PutNotify(notify, data, out);
    } else if (type == 13) {
        PutVendor(body, out);
    } else {
        PutOtherPayload(type, body, out);
    }
    return true;
}

// Steps over the non-ESP marker, where IKE follows one.
void SkipMarker(Reader& bytes)
{
    if (bytes.Holds(4 + HeaderSize) && bytes.At(bytes.Offset(), 4).U32() == 0)
        bytes.Skip(4);
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    SkipMarker(bytes);
    int length = bytes.Left();
    if (length < HeaderSize) {
        NotAReply(out, "the header needs 28 bytes, %d came", length);
        return;
    }
    const unsigned char* initiator = bytes.Take(8);
    const unsigned char* responder = bytes.Take(8);
    unsigned first = bytes.U8();
    unsigned version = bytes.U8() >> 4;
    unsigned exchange_type = bytes.U8();
    unsigned flags = bytes.U8();
    unsigned long message_id = bytes.U32();
    unsigned long size = bytes.U32();
    if ((version != 1 && version != 2) || size < static_cast<unsigned long>(HeaderSize) ||
        size > static_cast<unsigned long>(length)) {
        NotAReply(out, "%s",
                  version != 1 && version != 2                    ? "its major version is neither 1 nor 2"
                  : size < static_cast<unsigned long>(HeaderSize) ? "its length is shorter than its header"
                                                                  : "its length runs past the end");
        return;
    }
    Reader chain = bytes.Part(static_cast<int>(size) - HeaderSize);
    const IkeState& sent = RequestState<IkeState>(facts.request);
    bool ours = sent.built && std::memcmp(initiator, sent.spi, 8) == 0;
    StartReplyLine(out, ours ? MatchThis : MatchOther);
    static const NumberName Exchanges[] = {{2, "Main Mode"},    {4, "Aggressive Mode"}, {5, "Informational"},
                                           {34, "IKE_SA_INIT"}, {35, "IKE_AUTH"},       {37, "INFORMATIONAL"}};
    const char* exchange = NameOf(Exchanges, exchange_type);
    Item(out, "version", version, "IKEv%lld ");
    if (exchange != nullptr)
        ItemText(out, "exchange", exchange, "%s");
    else
        Item(out, "exchange_type", exchange_type, "exchange %lld");
    if (version == 2)
        ItemFlag(out, "response", (flags & 0x20) != 0, " response");
    char spi[17];
    WriteSpi(responder, spi);
    ItemText(out, "responder_spi", spi, version == 2 ? ", responder SPI 0x%s" : ", responder cookie 0x%s");
    Item(out, "message_id", static_cast<long long>(message_id), ", message ID %lld");
    EndLine(out);
    Verdict(out, exchange != nullptr ? exchange : "IKE", false); // unless a notify says otherwise
    // A payload that runs past the message outweighs a proposal that runs
    // past its payload, wherever each stands in the chain.
    const char* fault = nullptr;
    OpenList(out, "payloads");
    for (unsigned type = first; type != 0;) {
        Reader payload = chain;
        if (!NextInChain(chain, 4, payload)) {
            NotAReply(out, "%s", "a payload runs past the end");
            return;
        }
        unsigned next = payload.U8();
        payload.Skip(3);
        Reader body = payload.Part(payload.Left());
        if (fault == nullptr && StartItem(out)) {
            OpenEntry(out);
            bool whole = version == 2 ? PutPayload2(type, body, out) : PutPayload1(type, body, out);
            CloseEntry(out);
            if (!whole)
                fault = "a proposal or transform runs past its payload";
            EndLine(out);
        }
        type = next;
    }
    if (fault != nullptr) {
        NotAReply(out, "%s", fault);
        return;
    }
    CloseList(out);
    EndItems(out, "payloads");
}

// The initiator's SPI, the first 8 bytes of a request and its answer (after a marker).
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    WireBytes whole = WireBytesOf(datagram, length);
    Reader message(whole);
    SkipMarker(message);
    message.Copy(id, 8);
    return message.Cut() ? 0 : 8;
}

} // namespace

extern const Service IkeService = {"ike",
                                   "IKE",
                                   "an",
                                   500,
                                   "v2|v1",
                                   "v2",
                                   "IKE_SA_INIT (v2) or Main Mode (v1): the gateway's choice or its error notify",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"exchange", "proposals", "notify"}}};
