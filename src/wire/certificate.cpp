#include "certificate.h"

#include <cstring>

#include "ber.h"
#include "../items/lines.h"
#include "timestamps.h"

namespace {

bool Same(const BerItem& item, const unsigned char* bytes, int count)
{
    return item.length == count && std::memcmp(item.value, bytes, static_cast<size_t>(count)) == 0;
}

// The children of a constructed item, read in order.
struct Children {
    const BerItem& parent;
    int at = 0;
    bool Next(BerItem& child)
    {
        const char* reason = nullptr;
        return at < parent.length && ReadBerItem(parent.value, at, parent.length, child, reason);
    }
};

// A Name as "CN=korrapin, O=Korrapin": each attribute by its short name
// where it has one, else its OID, and its value escaped.
void PutName(const BerItem& name, const char* key, const char* text, Description& out)
{
    static const struct {
        unsigned char oid[3];
        const char* name;
    } Short[] = {{{0x55, 4, 3}, "CN"}, {{0x55, 4, 6}, "C"},   {{0x55, 4, 7}, "L"},
                 {{0x55, 4, 8}, "ST"}, {{0x55, 4, 10}, "O"}, {{0x55, 4, 11}, "OU"}};
    Append(out, text);
    StartValue(out);
    Children sets{name};
    BerItem set, pair, oid, value;
    bool first = true;
    while (sets.Next(set)) {
        Children pairs{set};
        while (pairs.Next(pair)) {
            Children parts{pair};
            if (!parts.Next(oid) || oid.tag != 0x06 || !parts.Next(value))
                continue;
            if (!first)
                Append(out, ", ");
            first = false;
            const char* label = nullptr;
            for (const auto& known : Short)
                if (Same(oid, known.oid, 3))
                    label = known.name;
            if (label != nullptr)
                Append(out, label);
            else
                PutOid(out, oid);
            Append(out, "=");
            PutEscaped(out, value.value, value.length);
        }
    }
    if (first)
        Append(out, "(empty)");
    EndValue(out, key);
}

void PutTime(const BerItem& time, const char* key, const char* text, Description& out)
{
    long long seconds = 0;
    char utc[UtcTextSize];
    if (!ReadCertificateTime(time.tag, time.value, time.length, seconds)) {
        ItemText(out, key, "unreadable", text);
        return;
    }
    FormatUtc(seconds * 1000000, false, utc);
    ItemText(out, key, utc, text);
}

// The key's kind and size: an RSA modulus's bits, an elliptic curve's name.
void PutKey(const BerItem& info, Description& out)
{
    static const unsigned char Rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    static const unsigned char Ec[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    static const unsigned char Ed25519[] = {0x2B, 0x65, 0x70};
    static const struct {
        unsigned char oid[8];
        int size;
        const char* name;
    } Curves[] = {{{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, 8, "P-256"},
                  {{0x2B, 0x81, 0x04, 0x00, 0x22}, 5, "P-384"},
                  {{0x2B, 0x81, 0x04, 0x00, 0x23}, 5, "P-521"}};
    Children parts{info};
    BerItem algorithm, key, oid, parameters;
    if (!parts.Next(algorithm) || !parts.Next(key))
        return;
    Children names{algorithm};
    if (!names.Next(oid))
        return;
    bool has_parameters = names.Next(parameters);
    if (Same(oid, Rsa, sizeof Rsa)) {
        // the BIT STRING's bytes after its count of unused bits: a SEQUENCE of the modulus and exponent
        BerItem inner = {0x30, key.value + 1, key.length - 1}, sequence, modulus;
        int at = 0;
        const char* reason = nullptr;
        if (key.length > 1 && ReadBerItem(inner.value, at, inner.length, sequence, reason)) {
            Children numbers{sequence};
            if (numbers.Next(modulus) && modulus.length > 0) {
                int bits = modulus.length * 8;
                for (int index = 0; index < modulus.length && modulus.value[index] == 0; ++index)
                    bits -= 8;
                ItemText(out, "key", "RSA", ", key %s");
                Item(out, "key_bits", bits, " %lld bits");
                return;
            }
        }
        ItemText(out, "key", "RSA", ", key %s");
    } else if (Same(oid, Ec, sizeof Ec)) {
        const char* curve = nullptr;
        for (const auto& known : Curves)
            if (has_parameters && Same(parameters, known.oid, known.size))
                curve = known.name;
        ItemText(out, "key", "ECDSA", ", key %s");
        if (curve != nullptr)
            ItemText(out, "curve", curve, " %s");
    } else if (Same(oid, Ed25519, sizeof Ed25519)) {
        ItemText(out, "key", "Ed25519", ", key %s");
    } else {
        Append(out, ", key ");
        StartValue(out);
        PutOid(out, oid);
        EndValue(out, "key_oid");
    }
}

} // namespace

void PutCertificate(const unsigned char* der, int length, int number, Description& out)
{
    Item(out, "number", number, "Certificate %lld: ");
    const char* reason = nullptr;
    BerItem certificate, tbs, field, issuer, validity, subject, key, from, until;
    int at = 0;
    if (!ReadBerItem(der, at, length, certificate, reason) || certificate.tag != 0x30) {
        ItemText(out, "unreadable", reason != nullptr ? reason : "it is no SEQUENCE", "unreadable, %s");
        return;
    }
    Children parts{certificate};
    if (!parts.Next(tbs) || tbs.tag != 0x30) {
        ItemText(out, "unreadable", "it has no to-be-signed part", "unreadable, %s");
        return;
    }
    Children fields{tbs};
    bool ok = fields.Next(field);
    if (ok && field.tag == 0xA0) // the version
        ok = fields.Next(field);
    // the serial number is read; then the signature's algorithm, the issuer, validity, subject and key
    ok = ok && fields.Next(field) && fields.Next(issuer) && fields.Next(validity) && fields.Next(subject) &&
         fields.Next(key) && issuer.tag == 0x30 && validity.tag == 0x30 && subject.tag == 0x30 && key.tag == 0x30;
    Children times{validity};
    if (!ok || !times.Next(from) || !times.Next(until)) {
        ItemText(out, "unreadable", "its fields are cut short or malformed", "unreadable, %s");
        return;
    }
    PutName(subject, "subject", "subject ", out);
    PutName(issuer, "issuer", ", issuer ", out);
    PutTime(from, "not_before", ", valid from %s", out);
    PutTime(until, "not_after", " to %s", out);
    PutKey(key, out);
}
