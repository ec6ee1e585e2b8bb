// Random bytes from the platform's own source (never the time), for the
// identifiers of requests, so that a reply can't be guessed and is matched
// to its own send.
#pragma once

// Fills the bytes. The platform is read in blocks, so that most calls make
// no system call. Returns false only when the platform gives no random bytes.
bool RandomBytes(unsigned char* bytes, int count);

// Fills the bytes straight from the platform; whether it could.
bool PlatformRandomBytes(unsigned char* bytes, int count);
