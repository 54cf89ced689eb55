// Str library: memory, lengths, new texts from old ones, growing texts, copies into
// caller buffers and trimming.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/str_chars.h"
#include "platform/text/str_lib.h"

using namespace strlib;

namespace {

// Upper limit on any block in bytes; an eighth of the size range leaves room for StrAlloc's
// rounding and for multiplying by the character size without overflow.
constexpr size_t kMaxBlock = std::numeric_limits<size_t>::max() / 8;

// Bytes for n characters plus the terminator; 0 when that would overflow.
template <class C>
size_t BlockBytes(size_t n)
{
    // Rejects counts whose (n + 1) * sizeof(C) could exceed kMaxBlock, so the multiplication below
    // cannot overflow; callers treat the 0 as an allocation failure.
    if (n >= kMaxBlock / sizeof(C))
        return 0;
    return (n + 1) * sizeof(C);
}

// Allocates a block for n characters plus the terminator through StrAlloc, or resizes old when it
// is non-null. Returns null on overflow or allocation failure. Nothing is terminated here, so each
// caller writes its own terminator.
template <class C>
C* AllocChars(size_t n, C* old)
{
    size_t bytes = BlockBytes<C>(n);
    if (bytes == 0)
        return nullptr;
    return static_cast<C*>(StrAlloc(bytes, static_cast<void*>(old)));
}

// Zeroes only the characters before the first terminator; bytes past it in the block stay as they
// are. Null is ignored.
template <class C>
void Wipe(C* text)
{
    if (!text)
        return;
    // volatile so that the wipe of a block about to be freed is not optimised away.
    volatile C* p = text;
    while (*p)
        *p++ = 0;
}

// Copies the first n characters, or the whole text when n exceeds its length: "abc" with n = 5
// gives "abc", and n = 0 gives an empty text.
template <class C>
C* LeftT(const C* text, size_t n)
{
    if (!text)
        return nullptr;
    size_t length = Length(text);
    return NewCopy(text, n < length ? n : length);
}

// Copies from first up to but not including last. A null last, or one not after first, gives an
// empty text rather than null.
template <class C>
C* LeftRangeT(const C* first, const C* last)
{
    if (!first)
        return nullptr;
    if (!last || last <= first)
        return NewCopy(first, 0);
    // Never read beyond the terminator, even when last points past it.
    size_t n = 0;
    size_t wanted = static_cast<size_t>(last - first);
    while (n < wanted && first[n])
        ++n;
    return NewCopy(first, n);
}

// Copies the half-open range [start, end) after clamping end to the length, so an empty or
// inverted range gives an empty text. For example, "abcdef" with 2 and 4 gives "cd". StrRight
// passes the largest size_t as end to take everything from start.
template <class C>
C* MidT(const C* text, size_t start, size_t end)
{
    if (!text)
        return nullptr;
    size_t length = Length(text);
    if (end > length)
        end = length;
    if (start >= end)
        return NewCopy(text, 0);
    return NewCopy(text + start, end - start);
}

// A text longer than max becomes exactly max characters, the last three of them dots: "abcdefgh"
// with max 6 gives "abc...". Texts that fit come back as unchanged copies, and so does every text
// when max is 3 or less.
template <class C>
C* LimitLengthT(const C* text, size_t max)
{
    if (!text)
        return nullptr;
    size_t length = Length(text);
    if (length <= max || max <= 3)
        return NewCopy(text, length);
    C* result = NewCopy(text, max);
    if (result) {
        result[max - 3] = C('.');
        result[max - 2] = C('.');
        result[max - 1] = C('.');
    }
    return result;
}

// Wraps the text in double quotes unless it already starts and ends with one. For "abc" it
// allocates length + 2 = 5 characters, with the closing quote at index 4 and the terminator at 5.
// A lone quote character counts as unquoted.
template <class C>
C* QuoteT(const C* text)
{
    if (!text)
        return nullptr;
    size_t length = Length(text);
    if (length >= 2 && text[0] == C('"') && text[length - 1] == C('"'))
        return NewCopy(text, length);
    C* result = AllocChars<C>(length + 2, static_cast<C*>(nullptr));
    if (!result)
        return nullptr;
    result[0] = C('"');
    std::memcpy(result + 1, text, length * sizeof(C));
    result[length + 1] = C('"');
    result[length + 2] = 0;
    return result;
}

// Appends by resizing text through StrAlloc, so text must be a block from this library, and the
// returned pointer replaces it. On allocation failure the original text is freed and null is
// returned. An empty suffix returns text untouched.
template <class C>
C* AddT(C* text, const C* suffix, size_t suffixLength)
{
    if (!text)
        return nullptr;
    if (suffixLength == 0)
        return text;
    size_t length = Length(text);
    // The suffix may be a part of the text itself, which the reallocation can move.
    const auto at = reinterpret_cast<uintptr_t>(suffix), first = reinterpret_cast<uintptr_t>(text);
    // The range includes the terminator's position. The offset is kept in characters so that it
    // can be applied to the block after it moves.
    const bool inside = at >= first && at <= first + length * sizeof(C);
    const size_t offset = inside ? (at - first) / sizeof(C) : 0;
    C* grown = AllocChars<C>(length + suffixLength, text);
    if (!grown) {
        StrFree(text);
        return nullptr;
    }
    std::memmove(grown + length, inside ? grown + offset : suffix, suffixLength * sizeof(C));
    grown[length + suffixLength] = 0;
    return grown;
}

// Converts one code unit between char and wchar_t. Narrowing keeps values up to 0xFF and turns
// larger ones into '?'. Widening goes through unsigned char, so bytes above 0x7F become 0x80 to
// 0xFF rather than sign-extended values.
template <class D, class S>
inline D Unit(S c)
{
    if constexpr (sizeof(D) < sizeof(S)) {
        // Only ASCII is meaningful here; a wide unit that a byte cannot hold must not turn
        // into an unrelated byte (a NUL, a slash).
        return static_cast<unsigned long>(c) > 0xFF ? D('?') : static_cast<D>(c);
    } else if constexpr (sizeof(D) > sizeof(S)) {
        return static_cast<D>(static_cast<unsigned char>(c));
    } else {
        return c;
    }
}

// Copies src into a caller buffer of size units, converting each unit, and terminates whenever dst
// is non-null and size is at least 1: "hello" with size 4 leaves "hel". Returns 1 when src had any
// characters, even if it was cut, and 0 for a null or empty src.
template <class D, class S>
int SetT(D* dst, const S* src, size_t size)
{
    if (!dst || size == 0)
        return 0;
    size_t i = 0;
    if (src) {
        for (; i + 1 < size && src[i]; ++i)
            dst[i] = Unit<D>(src[i]);
    }
    dst[i] = 0;
    return (src && src[0]) ? 1 : 0;
}

// Appends src after the terminated text in dst, stopping so that the terminator still fits in size
// units. If no terminator appears within the first size units, dst is returned untouched.
template <class C>
C* CatT(C* dst, const C* src, size_t size)
{
    if (!dst || !src || size == 0)
        return dst;
    size_t length = 0;
    while (length < size && dst[length])
        ++length;
    if (length >= size)
        return dst;
    size_t i = 0;
    while (length + 1 < size && src[i])
        dst[length++] = src[i++];
    dst[length] = 0;
    return dst;
}

// Shifts the rest of the text, terminator included, over the leading IsTrimSpace characters in the
// same buffer.
template <class C>
C* TrimLeftT(C* text)
{
    if (!text)
        return nullptr;
    size_t skip = 0;
    while (IsTrimSpace(text[skip]))
        ++skip;
    if (skip)
        std::memmove(text, text + skip, (Length(text + skip) + 1) * sizeof(C));
    return text;
}

// Moves the terminator back over trailing IsTrimSpace characters; a text made only of them becomes
// empty.
template <class C>
C* TrimRightT(C* text)
{
    if (!text)
        return nullptr;
    size_t length = Length(text);
    while (length > 0 && IsTrimSpace(text[length - 1]))
        --length;
    text[length] = 0;
    return text;
}

}  // namespace

namespace strlib {

// Allocates n + 1 characters and copies exactly n, so text need not be terminated within them;
// text is not read when n is 0. Returns null on overflow or allocation failure.
template <class C>
C* NewCopy(const C* text, size_t n)
{
    C* result = AllocChars<C>(n, static_cast<C*>(nullptr));
    if (!result)
        return nullptr;
    if (n)
        std::memcpy(result, text, n * sizeof(C));
    result[n] = 0;
    return result;
}

// The explicit instantiations let other files call NewCopy for both character types without seeing
// its body.
template char* NewCopy<char>(const char*, size_t);
template wchar_t* NewCopy<wchar_t>(const wchar_t*, size_t);

}  // namespace strlib

// Rounds each request up to a multiple of 16 bytes (17 becomes 32) and gives 16 for 0, so a block
// always exists. old is resized with realloc; otherwise malloc provides a new block. Requests
// above kMaxBlock fail with null, which also keeps the + 15 from overflowing.
void* StrAlloc(size_t bytes, void* old)
{
    if (bytes > kMaxBlock)
        return nullptr;
    size_t rounded = (bytes + 15) & ~static_cast<size_t>(15);
    if (rounded == 0)
        rounded = 16;
    return old ? std::realloc(old, rounded) : std::malloc(rounded);
}

// In these overloads n counts characters without the terminator, which AllocChars adds.
char* StrAlloc(size_t n, char* old) { return AllocChars<char>(n, old); }
wchar_t* StrAlloc(size_t n, wchar_t* old) { return AllocChars<wchar_t>(n, old); }
wchar_t* StrAlloc(size_t n) { return AllocChars<wchar_t>(n, static_cast<wchar_t*>(nullptr)); }

void StrFree(char* text) { std::free(text); }
void StrFree(wchar_t* text) { std::free(text); }
// Wipes the characters before the block is released.
void StrWipeAndFree(char* text) { Wipe(text), std::free(text); }
void StrWipeAndFree(wchar_t* text) { Wipe(text), std::free(text); }
void StrZero(char* text) { Wipe(text); }
void StrZero(wchar_t* text) { Wipe(text); }
size_t StrLen(const char* text) { return Length(text); }
size_t StrLen(const wchar_t* text) { return Length(text); }

char* StrNew(const char* text) { return text ? NewCopy(text, Length(text)) : nullptr; }
wchar_t* StrNew(const wchar_t* text) { return text ? NewCopy(text, Length(text)) : nullptr; }
char* StrLeft(const char* text, size_t n) { return LeftT(text, n); }
wchar_t* StrLeft(const wchar_t* text, size_t n) { return LeftT(text, n); }
char* StrLeft(const char* first, const char* last) { return LeftRangeT(first, last); }
wchar_t* StrLeft(const wchar_t* first, const wchar_t* last) { return LeftRangeT(first, last); }
char* StrMid(const char* text, size_t start, size_t end) { return MidT(text, start, end); }
wchar_t* StrMid(const wchar_t* text, size_t start, size_t end) { return MidT(text, start, end); }
char* StrRight(const char* text, size_t index) { return MidT(text, index, static_cast<size_t>(-1)); }
wchar_t* StrRight(const wchar_t* text, size_t index) { return MidT(text, index, static_cast<size_t>(-1)); }
char* StrLimitLength(const char* text, size_t max) { return LimitLengthT(text, max); }
wchar_t* StrLimitLength(const wchar_t* text, size_t max) { return LimitLengthT(text, max); }
char* StrQuoteString(const char* text) { return QuoteT(text); }
wchar_t* StrQuoteString(const wchar_t* text) { return QuoteT(text); }

char* StrAdd(char* text, const char* suffix) { return AddT(text, suffix, Length(suffix)); }
wchar_t* StrAdd(wchar_t* text, const wchar_t* suffix) { return AddT(text, suffix, Length(suffix)); }
char* StrAdd(char* text, char character) { return AddT(text, &character, 1); }
wchar_t* StrAdd(wchar_t* text, wchar_t character) { return AddT(text, &character, 1); }

int StrSet(char* dst, const char* src, size_t size) { return SetT(dst, src, size); }
int StrSet(wchar_t* dst, const wchar_t* src, size_t size) { return SetT(dst, src, size); }
int StrSet(char* dst, const wchar_t* src, size_t size) { return SetT(dst, src, size); }
int StrSet(wchar_t* dst, const char* src, size_t size) { return SetT(dst, src, size); }

// Works like StrSet, but each character found in from is replaced by the character at the same
// index in to: from "ab" with to "xy" turns "abc" into "xyc". A null or empty from or to makes it
// a plain StrSet.
int StrSetReplaceChars(char* dst, const char* src, size_t size, const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
        return StrSet(dst, src, size);
    if (!dst || size == 0)
        return 0;
    // A character of from without a partner in to is copied unchanged.
    size_t pairs = std::min(Length(from), Length(to));
    size_t i = 0;
    if (src) {
        for (; i + 1 < size && src[i]; ++i) {
            char c = src[i];
            // Only the first pairs characters of from are searched, and when from repeats a
            // character its first position wins.
            const void* hit = std::memchr(from, c, pairs);
            dst[i] = hit ? to[static_cast<const char*>(hit) - from] : c;
        }
    }
    dst[i] = 0;
    return (src && src[0]) ? 1 : 0;
}

char* StrCat(char* dst, const char* src, size_t size) { return CatT(dst, src, size); }
wchar_t* StrCat(wchar_t* dst, const wchar_t* src, size_t size) { return CatT(dst, src, size); }

char* StrTrimLeft(char* text) { return TrimLeftT(text); }
wchar_t* StrTrimLeft(wchar_t* text) { return TrimLeftT(text); }
char* StrTrimRight(char* text) { return TrimRightT(text); }
wchar_t* StrTrimRight(wchar_t* text) { return TrimRightT(text); }
