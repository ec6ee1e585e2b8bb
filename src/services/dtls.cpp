// DTLS: a DTLS 1.2 ClientHello (the ECDHE suites with AES-GCM and the PSK
// suites that CoAP uses), which a server answers with a HelloVerifyRequest
// and its cookie; the ClientHello then goes again with the cookie, as the
// next message in the next record, so that the server's ServerHello, its
// Certificate and ServerHelloDone come (shown with --all). Each record,
// handshake message and certificate is read within the one that holds it;
// a certificate that comes whole is read as X.509. Nothing of the request
// comes back in the clear to match: the first line says "reply".
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../wire/certificate.h"
#include "../items/lines.h"
#include "services.h"
#include "../wire/timestamps.h"

namespace {

const int RecordHeaderSize = 13, HandshakeHeaderSize = 12;
const unsigned Dtls12 = 0xFEFD;

// What the request was: its random, which the ClientHello that answers a
// cookie carries again.
struct DtlsState {
    unsigned char random[32];
};

const NumberName Suites[] = {
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"}, {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},   {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
    {0xC0AE, "TLS_ECDHE_ECDSA_WITH_AES_128_CCM_8"},      {0xC0A8, "TLS_PSK_WITH_AES_128_CCM_8"},
    {0x00A8, "TLS_PSK_WITH_AES_128_GCM_SHA256"}};

// Writes the ClientHello of the random with the cookie given, as the
// handshake message and record of those sequence numbers; its length.
int WriteHello(unsigned char* datagram, const unsigned char* random, const unsigned char* cookie, int cookie_length,
               unsigned message_seq, unsigned record_seq)
{
    static const unsigned char Extensions[] = {0x00, 0x0a, 0x00, 0x08, 0x00, 0x06, 0x00, 0x1d,
                                               0x00, 0x17, 0x00, 0x18, // supported_groups: x25519, P-256, P-384
                                               0x00, 0x0b, 0x00, 0x02, 0x01, 0x00, // ec_point_formats: uncompressed
                                               0x00, 0x0d, 0x00, 0x0c, 0x00, 0x0a, 0x04, 0x03,
                                               0x05, 0x03, 0x08, 0x04, 0x04, 0x01, 0x05, 0x01, // signature_algorithms
                                               0x00, 0x17, 0x00, 0x00};                        // extended_master_secret
    unsigned char* body = datagram + RecordHeaderSize + HandshakeHeaderSize;
    unsigned char* at = body;
    Write16(at, Dtls12);
    std::memcpy(at + 2, random, 32);
    at += 34;
    *at++ = 0; // no session ID
    *at++ = static_cast<unsigned char>(cookie_length);
    if (cookie_length > 0)
        std::memcpy(at, cookie, static_cast<size_t>(cookie_length));
    at += cookie_length;
    Write16(at, 2 * (sizeof Suites / sizeof Suites[0]));
    at += 2;
    for (const auto& suite : Suites) {
        Write16(at, static_cast<unsigned>(suite.number));
        at += 2;
    }
    *at++ = 1, *at++ = 0; // the null compression alone
    Write16(at, sizeof Extensions);
    std::memcpy(at + 2, Extensions, sizeof Extensions);
    at += 2 + sizeof Extensions;
    int body_length = static_cast<int>(at - body);
    unsigned char* handshake = datagram + RecordHeaderSize;
    handshake[0] = 1; // ClientHello
    handshake[1] = static_cast<unsigned char>(body_length >> 16);
    Write16(handshake + 2, static_cast<unsigned>(body_length & 0xFFFF));
    Write16(handshake + 4, message_seq);
    std::memset(handshake + 6, 0, 3); // the fragment's offset: all of it
    std::memcpy(handshake + 9, handshake + 1, 3);
    datagram[0] = 22;                // handshake
    Write16(datagram + 1, 0xFEFF);   // the record version of a first flight: DTLS 1.0
    std::memset(datagram + 3, 0, 8); // epoch 0, the record's sequence number
    Write16(datagram + 9, record_seq);
    Write16(datagram + 11, static_cast<unsigned>(HandshakeHeaderSize + body_length));
    return RecordHeaderSize + HandshakeHeaderSize + body_length;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned char* random = RequestState<DtlsState>(request).random;
    if (room < 512)
        return -1;
    if (!RandomBytes(random, 32))
        return NoRandomBytes;
    int length = WriteHello(datagram, random, nullptr, 0, 0, 0);
    std::snprintf(line, RequestLineSize,
                  "ClientHello, DTLS 1.2, random 0x%02x%02x%02x%02x..., %d cipher suites (ECDHE with AES-GCM, PSK), "
                  "groups x25519, P-256, P-384",
                  random[0], random[1], random[2], random[3], static_cast<int>(sizeof Suites / sizeof Suites[0]));
    return length;
}

const char* SuiteName(unsigned id)
{
    static const NumberName More[] = {{0x1301, "TLS_AES_128_GCM_SHA256"},
                                      {0x1302, "TLS_AES_256_GCM_SHA384"},
                                      {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
                                      {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256"}};
    const char* name = NameOf(Suites, id);
    return name != nullptr ? name : NameOf(More, id);
}

const char* VersionName(unsigned version)
{
    return version == 0xFEFD ? "DTLS 1.2" : version == 0xFEFF ? "DTLS 1.0" : version == 0xFEFC ? "DTLS 1.3" : nullptr;
}

// A version with a name goes out under "version", another as a number under "version_number", so
// an unknown version is still shown.
void PutVersion(unsigned version, Description& out)
{
    const char* name = VersionName(version);
    if (name != nullptr)
        ItemText(out, "version", name, ", %s");
    else
        Item(out, "version_number", version, ", version 0x%04llx");
}

void PutServerHello(Reader& body, Description& out)
{
    PutVersion(body.U16(), out);
    body.Skip(32);                          // the random
    body.Skip(static_cast<int>(body.U8())); // the session ID
    unsigned suite = body.U16();
    body.Skip(1); // the compression
    const char* name = SuiteName(suite);
    if (name != nullptr)
        ItemText(out, "cipher_suite", name, ", %s");
    Item(out, "cipher_suite_id", suite, name != nullptr ? " (0x%04llx)" : ", cipher suite 0x%04llx");
    if (body.AtEnd()) // no extensions
        return;
    Reader extensions = body.Part(static_cast<int>(body.U16()));
    static const NumberName Extensions[] = {{0, "server_name"},
                                            {10, "supported_groups"},
                                            {11, "ec_point_formats"},
                                            {13, "signature_algorithms"},
                                            {16, "alpn"},
                                            {22, "encrypt_then_mac"},
                                            {23, "extended_master_secret"},
                                            {35, "session_ticket"},
                                            {0xFF01, "renegotiation_info"}};
    Append(out, ", extensions");
    OpenList(out, "extensions");
    bool first = true;
    while (!extensions.AtEnd()) {
        unsigned type = extensions.U16();
        extensions.Skip(static_cast<int>(extensions.U16()));
        const char* extension = NameOf(Extensions, type);
        char number[16];
        std::snprintf(number, sizeof number, "%u", type);
        ItemText(out, nullptr, extension != nullptr ? extension : number, first ? " %s" : ", %s");
        first = false;
    }
    CloseList(out);
    if (first)
        Append(out, " none");
}

// A Name as "CN=korrapin, O=Korrapin": each attribute by its short name
// where it has one, else its OID, and its value escaped.
void PutName(const BerItem& name, const char* key, const char* text, Description& out)
{
    Append(out, text);
    StartValue(out);
    NameReader attributes(name);
    BerItem type(name.value), value(name.value);
    bool first = true;
    while (attributes.Next(type, value)) {
        if (!first)
            Append(out, ", ");
        first = false;
        const char* label = AttributeShortName(type);
        if (label != nullptr)
            Append(out, label);
        else
            PutOid(out, type);
        Append(out, "=");
        PutEscaped(out, BerBytes(value), value.value.Size());
    }
    if (first)
        Append(out, "(empty)");
    EndValue(out, key);
}

void PutTime(bool readable, long long seconds, const char* key, const char* text, Description& out)
{
    char utc[UtcTextSize];
    if (!readable) {
        ItemText(out, key, "unreadable", text);
        return;
    }
    FormatUtc(seconds * 1000000, false, utc);
    ItemText(out, key, utc, text);
}

void PutKey(const Certificate& certificate, Description& out)
{
    switch (certificate.key) {
    case KeyUnsaid: return;
    case KeyRsa:
        ItemText(out, "key", "RSA", ", key %s");
        if (certificate.key_bits >= 0)
            Item(out, "key_bits", certificate.key_bits, " %lld bits");
        return;
    case KeyEcdsa:
        ItemText(out, "key", "ECDSA", ", key %s");
        if (certificate.curve != nullptr)
            ItemText(out, "curve", certificate.curve, " %s");
        return;
    case KeyEd25519: ItemText(out, "key", "Ed25519", ", key %s"); return;
    case KeyOther:
        Append(out, ", key ");
        StartValue(out);
        PutOid(out, certificate.key_oid);
        EndValue(out, "key_oid");
        return;
    }
}

// The certificate's line (its number in the list given): subject, issuer,
// validity, key; a certificate that can't be read says why in its line.
void PutCertificate(Reader& der, int number, Description& out)
{
    Item(out, "number", number, "Certificate %lld: ");
    Certificate certificate(der);
    const char* unreadable = nullptr;
    if (!ReadCertificate(der, certificate, unreadable)) {
        ItemText(out, "unreadable", unreadable, "unreadable, %s");
        return;
    }
    PutName(certificate.subject, "subject", "subject ", out);
    PutName(certificate.issuer, "issuer", ", issuer ", out);
    PutTime(certificate.from_readable, certificate.not_before, "not_before", ", valid from %s", out);
    PutTime(certificate.until_readable, certificate.not_after, "not_after", " to %s", out);
    PutKey(certificate, out);
}

// A Certificate message's list: each certificate within the list, the
// list within the message.
void PutCertificates(Reader& body, Description& out)
{
    Reader list = body.Part(static_cast<int>(body.U24()));
    EndLine(out);
    OpenList(out, "certificates");
    for (int number = 1; !list.AtEnd(); ++number) {
        Reader der = list.Part(static_cast<int>(list.U24()));
        if (StartItem(out)) {
            OpenEntry(out);
            PutCertificate(der, number, out);
            CloseEntry(out);
            EndLine(out);
        }
    }
    CloseList(out);
}

const char* AlertName(unsigned description)
{
    static const NumberName Names[] = {{0, "close_notify"},
                                       {10, "unexpected_message"},
                                       {20, "bad_record_mac"},
                                       {22, "record_overflow"},
                                       {40, "handshake_failure"},
                                       {42, "bad_certificate"},
                                       {43, "unsupported_certificate"},
                                       {46, "certificate_unknown"},
                                       {47, "illegal_parameter"},
                                       {48, "unknown_ca"},
                                       {50, "decode_error"},
                                       {51, "decrypt_error"},
                                       {70, "protocol_version"},
                                       {71, "insufficient_security"},
                                       {80, "internal_error"},
                                       {86, "inappropriate_fallback"},
                                       {90, "user_canceled"},
                                       {109, "missing_extension"},
                                       {110, "unsupported_extension"},
                                       {112, "unrecognized_name"},
                                       {115, "unknown_psk_identity"}};
    return NameOf(Names, description);
}

// A record: its type, whether it is in the clear (epoch 0), and its bytes.
struct Record {
    unsigned type;
    bool plain;
    Reader body;
};

// Reads the next record of the datagram; false with the reason it is none
// of DTLS's (the datagram then left where the record began).
bool ReadRecord(Reader& datagram, Record& record, const char*& reason)
{
    if (!datagram.Holds(RecordHeaderSize)) {
        reason = datagram.Offset() == 0 ? "the record header needs 13 bytes" : "a record runs past the end";
        return false;
    }
    Reader header = datagram.At(datagram.Offset(), RecordHeaderSize);
    record.type = header.U8();
    unsigned version = header.U16();
    record.plain = header.U16() == 0;
    header.Skip(6); // the sequence number
    int length = static_cast<int>(header.U16());
    if (!datagram.Holds(RecordHeaderSize + length)) {
        reason = "a record runs past the end";
        return false;
    }
    if (record.type < 20 || record.type > 25 || version >> 8 != 0xFE) {
        reason = version >> 8 != 0xFE ? "its record is of no DTLS version" : "its record type is none of DTLS's";
        return false;
    }
    datagram.Skip(RecordHeaderSize);
    record.body = datagram.Part(length);
    return true;
}

// A handshake message's header, and the fragment of its body that came.
struct Handshake {
    unsigned type, message_seq;
    int length, offset;
    Reader fragment;
};

// Reads the next handshake message of a record; false when it runs past
// the record.
bool ReadHandshake(Reader& record, Handshake& message)
{
    if (!record.Holds(HandshakeHeaderSize))
        return false;
    Reader header = record.At(record.Offset(), HandshakeHeaderSize);
    message.type = header.U8();
    message.length = static_cast<int>(header.U24());
    message.message_seq = header.U16();
    message.offset = static_cast<int>(header.U24());
    int fragment = static_cast<int>(header.U24());
    if (!record.Holds(HandshakeHeaderSize + fragment))
        return false;
    record.Skip(HandshakeHeaderSize);
    message.fragment = record.Part(fragment);
    return true;
}

// A handshake message: its type, and what it holds when it came whole; a
// fragment is named with its offset and length. A HelloVerifyRequest's
// cookie is kept for the ClientHello that answers it.
void PutHandshake(Handshake& message, Description& out, bool& asks_again, const unsigned char*& cookie,
                  int& cookie_length)
{
    static const NumberName Types[] = {{1, "ClientHello"},         {2, "ServerHello"},      {3, "HelloVerifyRequest"},
                                       {4, "NewSessionTicket"},    {11, "Certificate"},     {12, "ServerKeyExchange"},
                                       {13, "CertificateRequest"}, {14, "ServerHelloDone"}, {15, "CertificateVerify"},
                                       {16, "ClientKeyExchange"},  {20, "Finished"}};
    const char* name = NameOf(Types, message.type);
    if (name != nullptr)
        ItemText(out, "handshake", name, "%s");
    else
        Item(out, "handshake_type", message.type, "handshake message %lld");
    Item(out, "message_seq", message.message_seq, ", message %lld");
    Reader& body = message.fragment;
    int fragment = body.Size();
    if (message.offset != 0 || fragment != message.length) {
        Item(out, "fragment_offset", message.offset, ", fragment at %lld");
        Item(out, "fragment_length", fragment, " of %lld bytes");
        Item(out, "length", message.length, " (of %lld)");
        return;
    }
    if (message.type == 3) {
        PutVersion(body.U16(), out);
        cookie_length = static_cast<int>(body.U8());
        Item(out, "cookie_bytes", cookie_length, ", cookie of %lld bytes");
        cookie = body.Take(cookie_length);
        asks_again = cookie != nullptr;
    } else if (message.type == 2) {
        PutServerHello(body, out);
    } else if (message.type == 11) {
        Item(out, "length", message.length, ", %lld bytes");
        PutCertificates(body, out);
    } else if (message.type != 14) {
        Item(out, "length", message.length, ", %lld bytes");
    }
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    // every record within the datagram, and every handshake message within
    // its record, before any line: the first line counts the records
    const char* reason = nullptr;
    int records = 0;
    for (Reader datagram = bytes.At(0); !datagram.AtEnd(); ++records) {
        Record record = {0, false, datagram};
        if (!ReadRecord(datagram, record, reason)) {
            NotAReply(out, "%s", reason);
            return;
        }
        Handshake message = {0, 0, 0, 0, datagram};
        while (record.type == 22 && record.plain && !record.body.AtEnd())
            if (!ReadHandshake(record.body, message)) {
                NotAReply(out, "a handshake message runs past its record");
                return;
            }
    }
    StartReplyLine(out, MatchNone);
    Item(out, "records", records, records == 1 ? "%lld record" : "%lld records");
    EndLine(out);
    Verdict(out, "handshake", false);
    bool asks_again = false;
    const unsigned char* cookie = nullptr;
    int cookie_length = 0;
    OpenList(out, "messages");
    for (Record record = {0, false, bytes}; ReadRecord(bytes, record, reason);) { // each as read above
        if (record.type == 22 && record.plain) {
            Handshake message = {0, 0, 0, 0, bytes};
            while (ReadHandshake(record.body, message)) {
                if (StartItem(out)) {
                    OpenEntry(out);
                    PutHandshake(message, out, asks_again, cookie, cookie_length);
                    CloseEntry(out);
                    if (out.length > 0 && out.text[out.length - 1] != '\n')
                        EndLine(out);
                }
            }
        } else if (StartItem(out)) {
            OpenEntry(out);
            int length = record.body.Size();
            if (record.type == 21 && record.plain && length >= 2) { // an alert whole, not in fragments
                unsigned level = record.body.U8(), description = record.body.U8();
                const char* name = AlertName(description);
                ItemText(out, "alert_level", level == 2 ? "fatal" : level == 1 ? "warning" : "unknown", "Alert, %s");
                if (name != nullptr)
                    ItemText(out, "alert", name, " %s");
                Item(out, "alert_code", description, name != nullptr ? " (%lld)" : " %lld");
                if (level == 2)
                    Verdict(out, name != nullptr ? name : "fatal alert", true);
            } else {
                static const char* const Kinds[] = {"ChangeCipherSpec", "Alert",     "Handshake",
                                                    "Application data", "Heartbeat", "ACK"};
                ItemText(out, "record", Kinds[record.type - 20], "%s record");
                ItemFlag(out, "encrypted", !record.plain, ", encrypted");
                Item(out, "length", length, ", %lld bytes");
            }
            CloseEntry(out);
            EndLine(out);
        }
    }
    CloseList(out);
    EndItems(out, "messages");
    if (asks_again) {
        Verdict(out, "HelloVerifyRequest", false);
        if (cookie_length <= 255 && RecordHeaderSize + HandshakeHeaderSize + 300 + cookie_length <= FollowUpSize) {
            out.follow_up_length = WriteHello(out.follow_up, RequestState<DtlsState>(facts.request).random, cookie,
                                              cookie_length, 1, 1);
            out.follow_up_line = "the ClientHello with the cookie";
        }
    }
}

} // namespace

extern const Service DtlsService = {"dtls",
                                    "DTLS",
                                    "a",
                                    443,
                                    nullptr,
                                    nullptr,
                                    "a DTLS 1.2 ClientHello, again with the cookie: the server's hello and certificate",
                                    NoArgument,
                                    Build,
                                    Describe,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    {{"version", "cipher_suite"}}};
