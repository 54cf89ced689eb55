// MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps, the
// state and the length stored little-endian.
#include "xtcp/stack/pcb/md5.h"

#include <cstring>

namespace {

uint32_t rotate_left(uint32_t x, int n)
{
    // Every shift in kShift lies between 4 and 23, so neither x << n nor x >> (32 - n) ever shifts
    // by 32.
    return (x << n) | (x >> (32 - n));
}

uint32_t load_le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void store_le32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The sine table T[i] = floor(2^32 * |sin(i + 1)|) and the shift amounts per round.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void md5_transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load_le32(block + 4 * i);
    // Working copies of the chaining state go through the 64 steps and are added back into the
    // state at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        // Each group of sixteen steps has its own mixing function and order of message words.
        // Round 1 takes words 0 to 15 in order, and round 2 takes word (5i+1) mod 16, so i = 16
        // gives 1 and i = 17 gives 6. Round 3 takes (3i+5) mod 16, and round 4 takes 7i mod 16.
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        // The step's sum is rotated by kShift[round][i % 4]. Then the registers shift along: d
        // moves to a, c to d, b to c, and b gains the rotated sum.
        const uint32_t rotated = rotate_left(a + f + x[k] + kT[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // The block words may be key material (sequence-number secrets).
    volatile uint32_t* wipe = x;
    for (int i = 0; i < 16; ++i)
        wipe[i] = 0;
}

}  // namespace

extern "C" {

void MD5Init(MD5Context* context)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5Context* context, const void* data, unsigned length)
{
    const auto* input = static_cast<const unsigned char*>(data);
    // index is the number of bytes already hashed modulo 64, which is how full buffer is, taken
    // from the bit count.
    unsigned index = (context->count[0] >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    context->count[0] += bits;
    // count[0] wrapped past 2^32 bits, so the carry goes into the high word.
    if (context->count[0] < bits)
        ++context->count[1];
    // length << 3 loses the top three bits of length; length >> 29 adds them to the high word.
    context->count[1] += length >> 29;

    const unsigned partLength = 64 - index;
    unsigned i = 0;
    // Example: with 60 bytes buffered and length 10, partLength is 4. Four bytes complete the
    // buffer for one transform, no whole block follows, and the six bytes left start the buffer
    // again at index 0.
    if (length >= partLength) {
        std::memcpy(&context->buffer[index], input, partLength);
        md5_transform(context->state, context->buffer);
        for (i = partLength; i + 63 < length; i += 64)
            md5_transform(context->state, &input[i]);
        index = 0;
    }
    // With fewer than partLength bytes, all of them are appended at index and no block is
    // processed.
    std::memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Pad(MD5Context* context)
{
    unsigned char bitCount[8];
    // The bit count is captured before padding because the MD5Update calls below advance it.
    store_le32(bitCount, context->count[0]);
    store_le32(bitCount + 4, context->count[1]);
    // One 0x80 byte followed by zeros.
    static const unsigned char kPadding[64] = {0x80};
    const unsigned index = (context->count[0] >> 3) & 0x3F;
    // Padding ends 56 bytes into a block, leaving 8 bytes for the count: index 55 pads 1 byte,
    // index 56 pads 64, and index 0 pads 56.
    const unsigned padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    MD5Update(context, bitCount, 8);
}

void MD5Final(unsigned char digest[16], MD5Context* context)
{
    MD5Pad(context);
    for (int i = 0; i < 4; ++i)
        store_le32(digest + 4 * i, context->state[i]);
    // The whole context is cleared, state and buffer included, so MD5Init must run again before
    // the context is reused.
    volatile unsigned char* wipe = reinterpret_cast<unsigned char*>(context);
    for (size_t i = 0; i < sizeof(*context); ++i)
        wipe[i] = 0;
}

}  // extern "C"
