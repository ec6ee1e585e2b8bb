// DTLS: a DTLS 1.2 ClientHello (the ECDHE suites with AES-GCM and the PSK
// suites that CoAP uses), which a server answers with a HelloVerifyRequest
// and its cookie; the ClientHello then goes again with the cookie, as the
// next message in the next record, so that the server's ServerHello, its
// Certificate and ServerHelloDone come (shown with --all). Each record and
// handshake message is read within its bounds; a certificate that comes
// whole is read as X.509. Nothing of the request comes back in the clear
// to match: the first line says "reply".
#include <cstdio>
#include <cstring>

#include "../socket/random.h"
#include "../wire/certificate.h"
#include "../items/lines.h"
#include "services.h"

namespace {

const int RecordHeaderSize = 13, HandshakeHeaderSize = 12;
const unsigned Dtls12 = 0xFEFD;
unsigned char LastRandom[32];

const NumberName Suites[] = {{0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
              {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
              {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
              {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
              {0xC0AE, "TLS_ECDHE_ECDSA_WITH_AES_128_CCM_8"},
              {0xC0A8, "TLS_PSK_WITH_AES_128_CCM_8"},
              {0x00A8, "TLS_PSK_WITH_AES_128_GCM_SHA256"}};

// Writes the ClientHello with the cookie given, as the handshake message
// and record of those sequence numbers; its length.
int WriteHello(unsigned char* datagram, const unsigned char* cookie, int cookie_length, unsigned message_seq,
               unsigned record_seq)
{
    static const unsigned char Extensions[] = {
        0x00, 0x0a, 0x00, 0x08, 0x00, 0x06, 0x00, 0x1d, 0x00, 0x17, 0x00, 0x18, // supported_groups: x25519, P-256, P-384
        0x00, 0x0b, 0x00, 0x02, 0x01, 0x00,                                     // ec_point_formats: uncompressed
        0x00, 0x0d, 0x00, 0x0c, 0x00, 0x0a, 0x04, 0x03, 0x05, 0x03, 0x08, 0x04, 0x04, 0x01, 0x05, 0x01, // signature_algorithms
        0x00, 0x17, 0x00, 0x00};                                                // extended_master_secret
    unsigned char* body = datagram + RecordHeaderSize + HandshakeHeaderSize;
    unsigned char* at = body;
    Write16(at, Dtls12);
    std::memcpy(at + 2, LastRandom, 32);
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
    datagram[0] = 22; // handshake
    Write16(datagram + 1, 0xFEFF); // the record version of a first flight: DTLS 1.0
    std::memset(datagram + 3, 0, 8); // epoch 0, the record's sequence number
    Write16(datagram + 9, record_seq);
    Write16(datagram + 11, static_cast<unsigned>(HandshakeHeaderSize + body_length));
    return RecordHeaderSize + HandshakeHeaderSize + body_length;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < 512)
        return -1;
    if (!RandomBytes(LastRandom, 32))
        return NoRandomBytes;
    int length = WriteHello(datagram, nullptr, 0, 0, 0);
    std::snprintf(line, RequestLineSize,
                  "ClientHello, DTLS 1.2, random 0x%02x%02x%02x%02x..., %d cipher suites (ECDHE with AES-GCM, PSK), "
                  "groups x25519, P-256, P-384",
                  LastRandom[0], LastRandom[1], LastRandom[2], LastRandom[3],
                  static_cast<int>(sizeof Suites / sizeof Suites[0]));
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

void PutVersion(unsigned version, Description& out)
{
    const char* name = VersionName(version);
    if (name != nullptr)
        ItemText(out, "version", name, ", %s");
    else
        Item(out, "version_number", version, ", version 0x%04llx");
}

void PutServerHello(const unsigned char* body, int size, Description& out)
{
    if (size < 38 || 35 + body[34] + 3 > size) {
        Append(out, ", cut short");
        return;
    }
    PutVersion(Read16(body), out);
    int at = 35 + body[34];
    unsigned suite = Read16(body + at);
    const char* name = SuiteName(suite);
    if (name != nullptr)
        ItemText(out, "cipher_suite", name, ", %s");
    Item(out, "cipher_suite_id", suite, name != nullptr ? " (0x%04llx)" : ", cipher suite 0x%04llx");
    at += 3;
    if (at + 2 > size)
        return;
    int end = at + 2 + static_cast<int>(Read16(body + at));
    end = end < size ? end : size;
    static const NumberName Extensions[] = {{0, "server_name"},    {10, "supported_groups"}, {11, "ec_point_formats"},
                      {13, "signature_algorithms"}, {16, "alpn"},       {22, "encrypt_then_mac"},
                      {23, "extended_master_secret"}, {35, "session_ticket"}, {0xFF01, "renegotiation_info"}};
    Append(out, ", extensions");
    OpenList(out, "extensions");
    bool first = true;
    for (at += 2; at + 4 <= end; at += 4 + static_cast<int>(Read16(body + at + 2))) {
        unsigned type = Read16(body + at);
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

void PutCertificates(const unsigned char* body, int size, Description& out)
{
    if (size < 3) {
        Append(out, ", cut short");
        return;
    }
    int end = 3 + (body[0] << 16 | body[1] << 8 | body[2]);
    end = end < size ? end : size;
    EndLine(out);
    OpenList(out, "certificates");
    int number = 1;
    for (int at = 3; at + 3 <= end; ++number) {
        int length = body[at] << 16 | body[at + 1] << 8 | body[at + 2];
        if (at + 3 + length > end)
            break;
        if (StartItem(out)) {
            OpenEntry(out);
            PutCertificate(body + at + 3, length, number, out);
            CloseEntry(out);
            EndLine(out);
        }
        at += 3 + length;
    }
    CloseList(out);
}

const char* AlertName(unsigned description)
{
    static const NumberName Names[] = {{0, "close_notify"},           {10, "unexpected_message"},
                                       {20, "bad_record_mac"},         {22, "record_overflow"},
                                       {40, "handshake_failure"},      {42, "bad_certificate"},
                                       {43, "unsupported_certificate"}, {46, "certificate_unknown"},
                                       {47, "illegal_parameter"},      {48, "unknown_ca"},
                                       {50, "decode_error"},           {51, "decrypt_error"},
                                       {70, "protocol_version"},       {71, "insufficient_security"},
                                       {80, "internal_error"},         {86, "inappropriate_fallback"},
                                       {90, "user_canceled"},          {109, "missing_extension"},
                                       {110, "unsupported_extension"}, {112, "unrecognized_name"},
                                       {115, "unknown_psk_identity"}};
    return NameOf(Names, description);
}

// A handshake message of a record: its type, and what it holds when it
// came whole; a fragment is named with its offset and length.
void PutHandshake(const unsigned char* message, int fragment, Description& out, bool& asks_again,
                  const unsigned char*& cookie, int& cookie_length)
{
    static const NumberName Types[] = {{1, "ClientHello"},       {2, "ServerHello"},        {3, "HelloVerifyRequest"},
                 {4, "NewSessionTicket"},  {11, "Certificate"},       {12, "ServerKeyExchange"},
                 {13, "CertificateRequest"}, {14, "ServerHelloDone"}, {15, "CertificateVerify"},
                 {16, "ClientKeyExchange"}, {20, "Finished"}};
    unsigned type = message[0];
    int length = message[1] << 16 | message[2] << 8 | message[3];
    int offset = message[6] << 16 | message[7] << 8 | message[8];
    const char* name = NameOf(Types, type);
    if (name != nullptr)
        ItemText(out, "handshake", name, "%s");
    else
        Item(out, "handshake_type", type, "handshake message %lld");
    Item(out, "message_seq", Read16(message + 4), ", message %lld");
    const unsigned char* body = message + HandshakeHeaderSize;
    if (offset != 0 || fragment != length) {
        Item(out, "fragment_offset", offset, ", fragment at %lld");
        Item(out, "fragment_length", fragment, " of %lld bytes");
        Item(out, "length", length, " (of %lld)");
        return;
    }
    if (type == 3 && fragment >= 3 && 3 + body[2] <= fragment) {
        PutVersion(Read16(body), out);
        Item(out, "cookie_bytes", body[2], ", cookie of %lld bytes");
        asks_again = true;
        cookie = body + 3;
        cookie_length = body[2];
    } else if (type == 2) {
        PutServerHello(body, fragment, out);
    } else if (type == 11) {
        Item(out, "length", length, ", %lld bytes");
        PutCertificates(body, fragment, out);
        return;
    } else if (type != 14) {
        Item(out, "length", length, ", %lld bytes");
    }
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    // every record within the datagram, and every handshake message within its record, before any line
    for (int at = 0; at < length;) {
        if (at + RecordHeaderSize > length || at + RecordHeaderSize + static_cast<int>(Read16(reply + at + 11)) > length) {
            NotAReply(out, "%s", at == 0 && length < RecordHeaderSize ? "the record header needs 13 bytes"
                                                                       : "a record runs past the end");
            return;
        }
        unsigned type = reply[at];
        if ((type < 20 || type > 25) || (reply[at + 1] != 0xFE)) {
            NotAReply(out, "%s", reply[at + 1] != 0xFE ? "its record is of no DTLS version" : "its record type is none of DTLS's");
            return;
        }
        int end = at + RecordHeaderSize + static_cast<int>(Read16(reply + at + 11));
        bool plain = Read16(reply + at + 3) == 0; // epoch 0
        for (int place = at + RecordHeaderSize; type == 22 && plain && place < end;) {
            int fragment = place + HandshakeHeaderSize <= end
                               ? reply[place + 9] << 16 | reply[place + 10] << 8 | reply[place + 11]
                               : -1;
            if (fragment < 0 || place + HandshakeHeaderSize + fragment > end) {
                NotAReply(out, "a handshake message runs past its record");
                return;
            }
            place += HandshakeHeaderSize + fragment;
        }
        at = end;
    }
    StartReplyLine(out, MatchNone);
    int records = 0;
    for (int at = 0; at < length; at += RecordHeaderSize + static_cast<int>(Read16(reply + at + 11)))
        ++records;
    Item(out, "records", records, records == 1 ? "%lld record" : "%lld records");
    EndLine(out);
    Verdict(out, "handshake", false);
    bool asks_again = false;
    const unsigned char* cookie = nullptr;
    int cookie_length = 0;
    OpenList(out, "messages");
    for (int at = 0; at < length;) {
        unsigned type = reply[at];
        int end = at + RecordHeaderSize + static_cast<int>(Read16(reply + at + 11));
        bool plain = Read16(reply + at + 3) == 0;
        if (type == 22 && plain) {
            for (int place = at + RecordHeaderSize; place < end;) {
                int fragment = reply[place + 9] << 16 | reply[place + 10] << 8 | reply[place + 11];
                if (StartItem(out)) {
                    OpenEntry(out);
                    PutHandshake(reply + place, fragment, out, asks_again, cookie, cookie_length);
                    CloseEntry(out);
                    if (out.length > 0 && out.text[out.length - 1] != '\n')
                        EndLine(out);
                }
                place += HandshakeHeaderSize + fragment;
            }
        } else if (StartItem(out)) {
            OpenEntry(out);
            if (type == 21 && plain && end - at - RecordHeaderSize >= 2) {
                unsigned level = reply[at + RecordHeaderSize], description = reply[at + RecordHeaderSize + 1];
                const char* name = AlertName(description);
                ItemText(out, "alert_level", level == 2 ? "fatal" : level == 1 ? "warning" : "unknown", "Alert, %s");
                if (name != nullptr)
                    ItemText(out, "alert", name, " %s");
                Item(out, "alert_code", description, name != nullptr ? " (%lld)" : " %lld");
                if (level == 2)
                    Verdict(out, name != nullptr ? name : "fatal alert", true);
            } else {
                static const char* const Kinds[] = {"ChangeCipherSpec", "Alert", "Handshake", "Application data",
                                                    "Heartbeat", "ACK"};
                ItemText(out, "record", Kinds[type - 20], "%s record");
                ItemFlag(out, "encrypted", !plain, ", encrypted");
                Item(out, "length", end - at - RecordHeaderSize, ", %lld bytes");
            }
            CloseEntry(out);
            EndLine(out);
        }
        at = end;
    }
    CloseList(out);
    EndItems(out, "messages");
    if (asks_again) {
        Verdict(out, "HelloVerifyRequest", false);
        if (cookie_length <= 255 && RecordHeaderSize + HandshakeHeaderSize + 300 + cookie_length <= FollowUpSize) {
            out.follow_up_length = WriteHello(out.follow_up, cookie, cookie_length, 1, 1);
            out.follow_up_line = "the ClientHello with the cookie";
        }
    }
}

} // namespace

extern const Service DtlsService = {"dtls", "DTLS", "a", 443, nullptr, nullptr,
                                    "a DTLS 1.2 ClientHello, again with the cookie: the server's hello and certificate",
                                    NoArgument, Build, Describe, nullptr, nullptr, nullptr};
