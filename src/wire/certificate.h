// X.509 certificates as DTLS and TLS carry them in DER: the subject, the
// issuer, the validity and the public key, read as values with the BER
// reader, each item within the one that holds it.
#pragma once

#include "ber.h"

enum CertificateKey {
    KeyUnsaid, // the key's information has no algorithm to name: nothing is said of it
    KeyRsa,
    KeyEcdsa,
    KeyEd25519,
    KeyOther // named by its algorithm's OID
};

struct Certificate {
    BerItem subject, issuer; // Names, read with NameReader
    bool from_readable, until_readable;
    long long not_before, not_after; // seconds since 1970 UTC, where readable
    CertificateKey key;
    int key_bits;      // an RSA modulus's bits, or -1: it gives none
    const char* curve; // an ECDSA key's curve ("P-256"), or nullptr: another or none
    BerItem key_oid;   // the algorithm of a KeyOther
    explicit Certificate(const Reader& within)
        : subject(within), issuer(within), from_readable(false), until_readable(false), not_before(0), not_after(0),
          key(KeyUnsaid), key_bits(-1), curve(nullptr), key_oid(within)
    {}
};

// Reads the certificate at the start of the part (its DER bytes); false
// with the reason it cannot be read ("it is no SEQUENCE", "it has no
// to-be-signed part", "its fields are cut short or malformed"). A length
// in it that runs past the item that holds it marks the datagram cut.
bool ReadCertificate(Reader& der, Certificate& certificate, const char*& unreadable);

// The attributes of a Name, one at a time, in the order that its sets
// hold them.
class NameReader {
  public:
    explicit NameReader(const BerItem& name) : sets_(name.value.At(0)), pairs_(name.value.At(0, 0)) {}
    // The next attribute's type (an OID) and value; false at the Name's
    // end. A pair that is not a type and a value is passed over.
    bool Next(BerItem& type, BerItem& value);

  private:
    Reader sets_, pairs_;
};

// An attribute type's short name ("CN", "O"), or nullptr: it has none.
const char* AttributeShortName(const BerItem& type);
