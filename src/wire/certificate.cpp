// X.509 certificates: each field read as a child of the item that holds
// it, so that no length can reach past its parent.
#include "certificate.h"

#include "timestamps.h"

namespace {

bool ReadTime(const BerItem& time, long long& seconds)
{
    return ReadCertificateTime(time.tag, BerBytes(time), time.value.Size(), seconds);
}

// The key's kind and size: an RSA modulus's bits, an elliptic curve's name.
void ReadKey(const BerItem& info, Certificate& certificate)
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
    Reader parts = info.value.At(0);
    BerItem algorithm(parts), key(parts), oid(parts), parameters(parts);
    if (!NextBerChild(parts, algorithm) || !NextBerChild(parts, key))
        return;
    Reader names = algorithm.value;
    if (!NextBerChild(names, oid))
        return;
    bool has_parameters = NextBerChild(names, parameters);
    if (BerSame(oid, Rsa, sizeof Rsa)) {
        certificate.key = KeyRsa;
        // the BIT STRING's bytes after its count of unused bits: a SEQUENCE of the modulus and exponent
        Reader bits = key.value.At(0);
        bits.Skip(1);
        BerItem sequence(bits), modulus(bits);
        if (NextBerChild(bits, sequence)) {
            Reader numbers = sequence.value;
            if (NextBerChild(numbers, modulus) && modulus.value.Size() > 0) {
                Reader digits = modulus.value;
                int size = digits.Size();
                while (!digits.AtEnd() && digits.U8() == 0)
                    --size;
                certificate.key_bits = size * 8;
            }
        }
    } else if (BerSame(oid, Ec, sizeof Ec)) {
        certificate.key = KeyEcdsa;
        for (const auto& known : Curves)
            if (has_parameters && BerSame(parameters, known.oid, known.size))
                certificate.curve = known.name;
    } else if (BerSame(oid, Ed25519, sizeof Ed25519)) {
        certificate.key = KeyEd25519;
    } else {
        certificate.key = KeyOther;
        certificate.key_oid = oid;
    }
}

} // namespace

bool ReadCertificate(Reader& der, Certificate& certificate, const char*& unreadable)
{
    BerItem whole(der), tbs(der), field(der), validity(der), key(der), from(der), until(der);
    if (!ReadBerItem(der, whole) || whole.tag != 0x30) {
        unreadable = "it is no SEQUENCE";
        return false;
    }
    Reader parts = whole.value;
    if (!NextBerChild(parts, tbs) || tbs.tag != 0x30) {
        unreadable = "it has no to-be-signed part";
        return false;
    }
    Reader fields = tbs.value;
    bool ok = NextBerChild(fields, field);
    if (ok && field.tag == 0xA0) // the version
        ok = NextBerChild(fields, field);
    // the serial number is read; then the signature's algorithm, the issuer, validity, subject and key
    ok = ok && NextBerChild(fields, field) && NextBerChild(fields, certificate.issuer) &&
         NextBerChild(fields, validity) && NextBerChild(fields, certificate.subject) && NextBerChild(fields, key) &&
         certificate.issuer.tag == 0x30 && validity.tag == 0x30 && certificate.subject.tag == 0x30 && key.tag == 0x30;
    Reader times = validity.value;
    if (!ok || !NextBerChild(times, from) || !NextBerChild(times, until)) {
        unreadable = "its fields are cut short or malformed";
        return false;
    }
    certificate.from_readable = ReadTime(from, certificate.not_before);
    certificate.until_readable = ReadTime(until, certificate.not_after);
    ReadKey(key, certificate);
    return true;
}

bool NameReader::Next(BerItem& type, BerItem& value)
{
    for (;;) {
        BerItem pair(pairs_);
        while (NextBerChild(pairs_, pair)) {
            Reader parts = pair.value;
            if (NextBerChild(parts, type) && type.tag == 0x06 && NextBerChild(parts, value))
                return true;
        }
        BerItem set(sets_);
        if (!NextBerChild(sets_, set))
            return false;
        pairs_ = set.value;
    }
}

const char* AttributeShortName(const BerItem& type)
{
    static const struct {
        unsigned char oid[3];
        const char* name;
    } Short[] = {{{0x55, 4, 3}, "CN"}, {{0x55, 4, 6}, "C"},  {{0x55, 4, 7}, "L"},
                 {{0x55, 4, 8}, "ST"}, {{0x55, 4, 10}, "O"}, {{0x55, 4, 11}, "OU"}};
    const char* label = nullptr;
    for (const auto& known : Short)
        if (BerSame(type, known.oid, 3))
            label = known.name;
    return label;
}
