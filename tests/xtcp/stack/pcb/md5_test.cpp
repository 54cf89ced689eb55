// MD5 against the RFC 1321 test suite, fed whole and in chunks across block boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xtcp/stack/pcb/md5.h"

namespace {

// Vector: one input string and its expected digest, written as 32 lowercase hex characters so it
// can be compared directly with what Hex returns.
struct Vector {
    const char* input;
    const char* digest;
};

const Vector kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Turns each of the 16 bytes into two lowercase hex digits, so the result is always 32 characters;
// `two` holds both digits plus the terminator, and the zero pad keeps a byte such as 0x0c as "0c"
// rather than "c".
std::string Hex(const unsigned char digest[16])
{
    std::string out;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        out += two;
    }
    return out;
}

// Feeds the input in pieces of `chunk` bytes, with a shorter last piece: 26 bytes in chunks of 7
// go in as 7, 7, 7 and 5. Empty input makes no update call, so the empty vector only exercises
// Init and Final. `chunk` must not be zero, or `at` never advances.
std::string Digest(const std::string& input, size_t chunk)
{
    MD5Context context;
    MD5Init(&context);
    for (size_t at = 0; at < input.size(); at += chunk)
        MD5Update(&context, input.data() + at, static_cast<unsigned>(std::min(chunk, input.size() - at)));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return Hex(digest);
}

}  // namespace

TEST(Md5, Rfc1321SuiteWholeAndInChunks)
{
    for (const Vector& v : kSuite) {
        // 1 << 20 is longer than every vector, so the whole input goes in through one update.
        EXPECT_EQ(Digest(v.input, 1u << 20), v.digest) << '"' << v.input << '"';
        // Chunks of 63, 64 and 65 put piece edges just before, on and just after a 64-byte block
        // edge; 1, 3 and 7 split inside blocks.
        for (size_t chunk : {1u, 3u, 7u, 63u, 64u, 65u})
            EXPECT_EQ(Digest(v.input, chunk), v.digest) << '"' << v.input << "\" in chunks of " << chunk;
    }
}

TEST(Md5, SplitsAtEveryPointOfTwoBlocks)
{
    // 64 and 128 byte inputs cut once anywhere: the split never changes the digest.
    for (size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        std::string input;
        for (size_t i = 0; i < size; ++i)
            input += static_cast<char>('a' + i % 26);
        // A chunk of size + 1 bytes is one update of the whole input, the reference for every cut
        // below.
        const std::string whole = Digest(input, size + 1);
        // The cut runs from 0 to size inclusive, so one of the two updates may be given zero
        // bytes.
        for (size_t cut = 0; cut <= size; ++cut) {
            MD5Context context;
            MD5Init(&context);
            MD5Update(&context, input.data(), static_cast<unsigned>(cut));
            MD5Update(&context, input.data() + cut, static_cast<unsigned>(size - cut));
            unsigned char digest[16];
            MD5Final(digest, &context);
            ASSERT_EQ(Hex(digest), whole) << size << " cut at " << cut;
        }
    }
    // A million 'a's: the 64-bit length carries past one word of bytes.
    EXPECT_EQ(Digest(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, FinalWipesTheContext)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, "secret", 6);
    unsigned char digest[16];
    MD5Final(digest, &context);
    // Compares every byte of the finished context with a value-initialized one, so any state or
    // message byte left behind fails.
    const MD5Context zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}
