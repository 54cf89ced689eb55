// The MD5 message digest (RFC 1321), with which initial sequence numbers and SYN
// cookies are made unpredictable.
#pragma once

#include <cstdint>

extern "C" {

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits hashed, low word first
    unsigned char buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* data, unsigned length);
// Appends the padding and the bit count (the last block is processed).
void MD5Pad(MD5Context* context);
// Pads, writes the digest and wipes the context.
void MD5Final(unsigned char digest[16], MD5Context* context);

}  // extern "C"
