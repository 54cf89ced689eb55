// UTF-8 between the system's 32-bit wide text and bytes. Both directions are single
// linear passes with an ASCII fast path; the allocating forms size their result exactly
// (encoding) or by the input length (decoding), never growing step by step.
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/text/str_chars.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

// Put substitutes this for any wide value above kMaxCodePoint, so EncodedSize has to count such
// values as 3 bytes.
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

inline uint32_t UnitValue(char c) { return static_cast<unsigned char>(c); }
inline uint32_t UnitValue(wchar_t c) { return static_cast<uint32_t>(c); }

// Unsigned wraparound turns this into a single compare: bytes 0x80..0xBF map to 0..0x3F and pass,
// while 0x7F wraps to a huge value and fails.
inline bool IsContinuation(uint32_t b) { return b - 0x80u < 0x40u; }

// Decodes n units; writes the first `capacity` characters to out (out may be null when
// capacity is 0) and returns how many characters the whole input gives.
template <class U>
size_t DecodeCore(const U* s, size_t n, wchar_t* out, size_t capacity, bool* valid)
{
    size_t count = 0;
    size_t i = 0;
    bool ok = true;
    // Every character is counted, but only those below capacity are stored, so a capacity of 0
    // still yields the full length for sizing.
    auto emit = [&](uint32_t c) {
        if (count < capacity)
            out[count] = static_cast<wchar_t>(c);
        ++count;
    };
    while (i < n) {
        if constexpr (sizeof(U) == 1) {
            // Eight ASCII bytes at a time while the buffer takes them.
            while (i + 8 <= n && count + 8 <= capacity) {
                uint64_t word;
                std::memcpy(&word, s + i, 8);
                // If any of the eight bytes has its high bit set, the whole word is left to the
                // byte-by-byte path below.
                if (word & 0x8080808080808080ull)
                    break;
                for (int k = 0; k < 8; ++k)
                    out[count + k] = static_cast<wchar_t>(static_cast<unsigned char>(s[i + k]));
                count += 8;
                i += 8;
            }
            // The fast loop can consume the final bytes, and without this check s[i] would be read
            // past n.
            if (i >= n)
                break;
        }
        // Wide units above 0xFF match no lead range, so they pass through unchanged but mark the
        // input invalid.
        uint32_t b0 = UnitValue(s[i]);
        if (b0 < 0x80) {
            emit(b0);
            ++i;
            continue;
        }
        size_t need = 0;
        uint32_t cp = 0, low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only start overlong two-byte forms; F5..FF and
        // stray continuation bytes keep need at 0 and fall through as invalid.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2, cp = b0 & 0x0F;
            if (b0 == 0xE0)
                low = 0xA0;  // shorter forms are overlong
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3, cp = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;  // above U+10FFFF otherwise
        }
        // Since i < n, n - i - 1 cannot wrap; a lead byte with too few bytes after it, such as E2
        // 82 at the end, fails here.
        bool complete = need > 0 && n - i - 1 >= need;
        if (complete) {
            uint32_t b1 = UnitValue(s[i + 1]);
            // Only the second byte has lead-specific bounds, and later bytes only have to be
            // continuations. Example: for E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
            complete = b1 >= low && b1 <= high;
            cp = (cp << 6) | (b1 & 0x3F);
            for (size_t k = 2; complete && k <= need; ++k) {
                uint32_t b = UnitValue(s[i + k]);
                complete = IsContinuation(b);
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        if (complete) {
            emit(cp);
            i += need + 1;
        } else {
            // Only the lead unit is consumed and its own value is emitted, so the next bytes are
            // retried as fresh leads: C3 41 yields U+00C3 and then 'A'.
            ok = false;
            emit(b0);
            ++i;
        }
    }
    if (valid)
        *valid = ok;
    return count;
}

template <class U>
bool DecodeIntoBuffer(const U* src, size_t n, wchar_t* buffer, size_t capacity, size_t* length)
{
    // A null buffer is treated as zero capacity, so the call only measures.
    if (!buffer)
        capacity = 0;
    bool valid = true;
    // One slot is kept back for the terminator; DecodeCore fills at most room characters, and
    // valid covers the whole input, including any part that did not fit.
    size_t room = capacity ? capacity - 1 : 0;
    size_t total = DecodeCore(src, n, buffer, room, &valid);
    if (capacity)
        buffer[total < room ? total : room] = 0;
    if (length)
        *length = total <= room && capacity ? total : total + 1;
    return valid;
}

inline size_t EncodedSize(uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return c <= kMaxCodePoint ? 4 : 3;  // U+FFFD stands in for a value beyond Unicode
}

inline size_t EncodedLength(const wchar_t* text, size_t n)
{
    size_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += EncodedSize(static_cast<uint32_t>(text[i]));
    return total;
}

// Returns the position after the last byte written. Example: U+00E9 gives C3 A9, from 0xC0 | (0xE9
// >> 6) and 0x80 | (0xE9 & 0x3F).
inline char* Put(char* out, uint32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        if (c > kMaxCodePoint)
            c = kReplacement;
        if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Encodes n characters into out, which must hold EncodedLength bytes.
inline char* EncodeAll(const wchar_t* text, size_t n, char* out)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        // ASCII is written inline so the common case skips the call to Put.
        if (c < 0x80)
            *out++ = static_cast<char>(c);
        else
            out = Put(out, c);
    }
    return out;
}

}  // namespace

wchar_t* StrDecodeUTF8(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    // A byte never gives more than one character.
    wchar_t* result = StrAlloc(n);
    if (!result)
        return nullptr;
    size_t count = DecodeCore(text, n, result, n, nullptr);
    result[count] = 0;
    // Example: 12 bytes of three-byte characters decode to 4 characters, which is below 6, so the
    // block is shrunk; if shrinking fails, the larger block is kept.
    if (count < n / 2) {
        // Mostly multi-byte text: give back the unused part of the block.
        if (wchar_t* smaller = StrAlloc(count, result))
            result = smaller;
    }
    return result;
}

bool StrDecodeUTF8(const char* src, wchar_t* buffer, size_t capacity, size_t* length)
{
    // A null source reads as empty text, so the buffer gets an empty string and the result is
    // valid.
    return DecodeIntoBuffer(src ? src : "", src ? std::strlen(src) : 0, buffer, capacity, length);
}

bool StrDecodeUTF8(const wchar_t* src, wchar_t* buffer, size_t capacity, size_t* length)
{
    return DecodeIntoBuffer(src ? src : L"", src ? std::wcslen(src) : 0, buffer, capacity, length);
}

// Exactly n bytes are decoded, so embedded zero bytes become zero characters in the output.
bool StrDecodeUTF8(const char* src, size_t n, wchar_t* buffer, size_t capacity, size_t* length)
{
    return DecodeIntoBuffer(src ? src : "", src ? n : 0, buffer, capacity, length);
}

char* StrEncodeUTF8(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t n = std::wcslen(text);
    char* result = StrAlloc(EncodedLength(text, n), static_cast<char*>(nullptr));
    if (!result)
        return nullptr;
    *EncodeAll(text, n, result) = 0;
    return result;
}

char* StrEncodeUTF8(const char* text)
{
    if (!text)
        return nullptr;
    // Invalid sequences come back re-encoded character by character: a lone E9 byte decodes to
    // U+00E9 and is written out as C3 A9.
    wchar_t* wide = StrDecodeUTF8(text);
    char* result = wide ? StrEncodeUTF8(wide) : nullptr;
    StrFree(wide);
    return result;
}

size_t StrEncodeUTF8(const wchar_t* text, size_t n, char* buffer, size_t size)
{
    if (!text)
        n = 0;
    if (!buffer)
        size = 0;
    size_t room = size ? size - 1 : 0;
    size_t written = 0;
    size_t i = 0;
    for (; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        size_t bytes = EncodedSize(c);
        // Stops before the first character that does not fit whole, so a multi-byte sequence is
        // never split.
        if (written + bytes > room)
            break;
        Put(buffer + written, c);
        written += bytes;
    }
    if (size)
        buffer[written] = 0;
    if (i == n && size)
        return written;
    // Gives the full size needed including the terminator; size 0 always lands here. Example:
    // L"aé" with size 3 writes "a", é's 2 bytes exceed room 2, so 1 + 2 + 1 = 4 is returned.
    return written + EncodedLength(text + i, n - i) + 1;
}

size_t StrEncodeUTF8(const wchar_t* text, char* buffer, size_t size)
{
    return StrEncodeUTF8(text, text ? std::wcslen(text) : 0, buffer, size);
}
