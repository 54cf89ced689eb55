/*
 * Encodes bytes as Base64 text and decodes it back, either into caller buffers or into buffers
 * from malloc. Encoding packs each three input bytes into a 24-bit group and emits four 6-bit
 * alphabet characters, padding a short last group with '='. Decoding maps characters back through
 * a table built at compile time and stops at the first value outside the alphabet, so padding, a
 * stray character or the terminator ends it. The allocating decoder counts alphabet characters to
 * size its buffer, then hands that buffer to the buffer decoder.
 */
#include "base/base64.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 64 lies outside the 0..63 range of real values, so it marks every byte that is not in the
// alphabet, '=' and the terminator included.
constexpr unsigned char kInvalid = 64;
constexpr size_t kBytesPerLine = 48;

struct InverseTable {
    unsigned char value[256];
    // All 256 slots start invalid, then each of the 64 alphabet characters overwrites its own slot
    // with its position.
    constexpr InverseTable() : value()
    {
        for (unsigned char& v : value)
            v = kInvalid;
        for (unsigned char i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
};

constexpr InverseTable kInverse;

// The alphabet value of the character at text[i], or kInvalid at or after the terminator.
unsigned char ValueAt(const char* text, size_t i, bool& ended)
{
    if (ended || text[i] == '\0') {
        ended = true;
        return kInvalid;
    }
    return kInverse.value[static_cast<unsigned char>(text[i])];
}

}  // namespace

size_t UUEncodedSize(size_t n, bool lineBreaks)
{
    // Example: n = 48 with line breaks gives 16 groups of 4, so 64 characters, plus one line feed
    // and the terminator, for 66 bytes.
    return (n + 2) / 3 * 4 + (lineBreaks ? n / kBytesPerLine : 0) + 1;
}

bool UUEncode(const void* data, size_t n, char* buffer, size_t size, bool lineBreaks)
{
    if (!buffer)
        return false;
    // The cap on n keeps UUEncodedSize, which stays below 2n + 8, from wrapping around.
    if ((n > 0 && !data) || n > (SIZE_MAX - 8) / 2 || size < UUEncodedSize(n, lineBreaks)) {
        if (size > 0)
            buffer[0] = '\0';
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = in[i];
        const uint32_t b1 = i + 1 < n ? in[i + 1] : 0;
        const uint32_t b2 = i + 2 < n ? in[i + 2] : 0;
        const uint32_t group = b0 << 16 | b1 << 8 | b2;
        buffer[o++] = kAlphabet[group >> 18 & 63];
        buffer[o++] = kAlphabet[group >> 12 & 63];
        // A last group of one byte gives two real characters followed by "==", and a last group of
        // two bytes gives three followed by "=".
        buffer[o++] = i + 1 < n ? kAlphabet[group >> 6 & 63] : '=';
        buffer[o++] = i + 2 < n ? kAlphabet[group & 63] : '=';
        // A line feed follows each complete run of 48 input bytes, including the last run when n
        // is a multiple of 48; the i + 3 <= n test keeps a partial last group from getting one.
        if (lineBreaks && (i + 3) % kBytesPerLine == 0 && i + 3 <= n)
            buffer[o++] = '\n';
    }
    buffer[o] = '\0';
    return true;
}

char* UUEncode(const void* data, size_t n, bool lineBreaks)
{
    if (n > (SIZE_MAX - 8) / 2)
        return nullptr;
    const size_t size = UUEncodedSize(n, lineBreaks);
    auto* text = static_cast<char*>(std::malloc(size));
    if (text && !UUEncode(data, n, text, size, lineBreaks)) {
        std::free(text);
        return nullptr;
    }
    return text;
}

void UUDecode(const char* text, unsigned char* out, size_t* length)
{
    if (!length)
        return;
    // A null out gives a capacity of 0, so the room check stops the first group and length comes
    // back as 0.
    const size_t capacity = out ? *length : 0;
    size_t written = 0;
    size_t i = 0;
    if (text) {
        for (;;) {
            // Characters are skipped only before a group; a space inside a group is outside the
            // alphabet and ends decoding.
            while (text[i] != '\0' && static_cast<unsigned char>(text[i]) < '!')
                ++i;
            if (text[i] == '\0')
                break;
            bool ended = false;
            unsigned char v[4];
            size_t read = 0;
            for (; read < 4; ++read) {
                v[read] = ValueAt(text, i + read, ended);
                if (ended)
                    break;
            }
            for (size_t k = read; k < 4; ++k)
                v[k] = kInvalid;
            // Each output byte needs its two source values valid and room; the first
            // failing condition ends decoding (that is how padding ends it too).
            if (v[0] == kInvalid || v[1] == kInvalid || written >= capacity)
                break;
            // Example "TWE=": the values 19, 22, 4 and invalid give the bytes 77 and 97, then the
            // invalid fourth value stops decoding with two bytes written.
            out[written++] = static_cast<unsigned char>(v[0] << 2 | v[1] >> 4);
            if (v[2] == kInvalid || written >= capacity)
                break;
            out[written++] = static_cast<unsigned char>(v[1] << 4 | v[2] >> 2);
            if (v[3] == kInvalid || written >= capacity)
                break;
            out[written++] = static_cast<unsigned char>(v[2] << 6 | v[3]);
            i += 4;
        }
    }
    *length = written;
}

std::pair<unsigned char*, size_t> UUDecode(const char* text)
{
    size_t count = 0;
    if (text) {
        size_t i = 0;
        while (text[i] != '\0' && static_cast<unsigned char>(text[i]) < '!')
            ++i;
        for (; text[i] != '\0'; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < '!')
                continue;
            if (kInverse.value[c] == kInvalid)
                break;
            ++count;
        }
    }
    // Four characters yield at most three bytes; "TWE=" counts 3 alphabet characters and gets a
    // capacity of 3, of which 2 are used.
    size_t capacity = (count + 3) / 4 * 3;
    // At least one byte is requested, so an empty text still returns a buffer, with a length of 0.
    auto* out = static_cast<unsigned char*>(std::malloc(capacity > 0 ? capacity : 1));
    if (!out)
        return {nullptr, 0};
    UUDecode(text, out, &capacity);
    return {out, capacity};
}
