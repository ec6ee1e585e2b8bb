// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104), for RADIUS's authenticators and
// its hidden password: nothing here needs more.
#pragma once

const int Md5Size = 16;

// The digest of the parts, one after another (nullptr ends the list
// early where a count is 0).
void Md5(const unsigned char* const* parts, const int* counts, int part_count, unsigned char digest[Md5Size]);

// The digest of one run of bytes.
void Md5Of(const unsigned char* bytes, int count, unsigned char digest[Md5Size]);

// HMAC-MD5 of the message under the key.
void HmacMd5(const unsigned char* key, int key_length, const unsigned char* message, int length,
             unsigned char digest[Md5Size]);
