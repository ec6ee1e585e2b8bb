// X.509 certificates as DTLS and TLS carry them in DER: the subject, the
// issuer, the validity and the public key, read with the BER reader within
// the certificate's own bytes.
#pragma once

#include "../services/services.h"

// Writes the certificate's lines (its number in the list given): subject,
// issuer, validity, key; a certificate that can't be read says why in its
// line.
void PutCertificate(const unsigned char* der, int length, int number, Description& out);
