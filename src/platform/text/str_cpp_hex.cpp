// C escapes and hexadecimal digits of the Str library.
#include <cstring>
#include <cwchar>

#include "platform/text/str_chars.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

// A narrow char is widened through unsigned char, so bytes 0x80..0xFF give 128..255 rather than
// sign-extended values that would index past kHexDigits.
inline uint32_t Value(char c) { return static_cast<unsigned char>(c); }
inline uint32_t Value(wchar_t c) { return static_cast<uint32_t>(c); }

// The letter after the backslash for the named escapes, or 0.
inline char NamedEscape(uint32_t c)
{
    switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

// Writes the escaped form of c to out (room for 4 units); returns its length.
template <class C>
size_t EscapeOne(C c, C* out)
{
    uint32_t v = Value(c);
    // Named escapes take precedence over hex: a tab gives \t, not \x09. Other units below 32 and
    // the angle brackets take the four-unit \xHH form, so 0x01 becomes \x01 and '<' becomes \x3C.
    if (char named = NamedEscape(v)) {
        out[0] = C('\\');
        out[1] = C(named);
        return 2;
    }
    if (v < 32 || v == '<' || v == '>') {
        out[0] = C('\\');
        out[1] = C('x');
        out[2] = C(strlib::kHexDigits[v >> 4]);
        out[3] = C(strlib::kHexDigits[v & 15]);
        return 4;
    }
    // Everything else, including wide units above 0x7F, is copied unchanged.
    out[0] = c;
    return 1;
}

// Reads one unit or escape at text[i]; stores the character and returns the units read.
template <class C>
size_t UnescapeOne(const C* text, size_t i, size_t n, C* character)
{
    if (text[i] != C('\\') || i + 1 >= n) {
        *character = text[i];  // a backslash at the end stays
        return 1;
    }
    C next = text[i + 1];
    switch (Value(next)) {
    case '0': *character = 0; return 2;
    case 'a': *character = 7; return 2;
    case 'b': *character = 8; return 2;
    case 'f': *character = 12; return 2;
    case 'n': *character = 10; return 2;
    case 'r': *character = 13; return 2;
    case 't': *character = 9; return 2;
    case 'v': *character = 11; return 2;
    // \x needs two hex digits inside the text. Input such as \xg1, or \x4 at the end, falls
    // through and yields the letter x after consuming two units, so the units after it are read as
    // plain characters.
    case 'x':
        if (i + 3 < n) {
            BYTE high = StrC2X(static_cast<wchar_t>(Value(text[i + 2])));
            BYTE low = StrC2X(static_cast<wchar_t>(Value(text[i + 3])));
            if (high != 255 && low != 255) {
                *character = static_cast<C>(high << 4 | low);
                return 4;
            }
        }
        break;
    default: break;
    }
    *character = next;
    return 2;
}

// Into a buffer, whole units only: the length when everything fit, else the size needed
// including the terminator. `Step` produces the output of the unit(s) at i.
template <class C, class Step>
size_t IntoBuffer(const C* text, C* buffer, size_t size, Step step)
{
    size_t n = strlib::Length(text);
    // A null buffer counts as size 0, so the call only measures and writes nothing.
    if (!buffer)
        size = 0;
    size_t room = size ? size - 1 : 0;
    size_t written = 0, total = 0;
    bool fits = true;
    C piece[4];
    for (size_t i = 0; i < n;) {
        size_t produced = 0;
        i += step(text, i, n, piece, &produced);
        // Once one piece fails to fit, nothing more is copied, even if a later and shorter piece
        // would fit. The buffer therefore holds a prefix of whole escapes, while total keeps
        // counting toward the size needed.
        if (fits && written + produced <= room) {
            std::memcpy(buffer + written, piece, produced * sizeof(C));
            written += produced;
        } else {
            fits = false;
        }
        total += produced;
    }
    if (size)
        buffer[written] = 0;
    // Example: encoding "a", tab, "b" (escaped length 4) with size 4 writes a\t, cannot fit b, and
    // returns 5; with size 5 it returns 4.
    return fits && size ? written : total + 1;
}

template <class C>
size_t EncodeStep(const C* text, size_t i, size_t, C* piece, size_t* produced)
{
    *produced = EscapeOne(text[i], piece);
    return 1;
}

template <class C>
size_t DecodeStep(const C* text, size_t i, size_t n, C* piece, size_t* produced)
{
    *produced = 1;
    return UnescapeOne(text, i, n, piece);
}

template <class C>
size_t EncodeIntoBuffer(const C* text, C* buffer, size_t size)
{
    return IntoBuffer(text, buffer, size, EncodeStep<C>);
}

template <class C>
size_t DecodeIntoBuffer(const C* text, C* buffer, size_t size)
{
    return IntoBuffer(text, buffer, size, DecodeStep<C>);
}

template <class C>
C* EncodeNew(const C* text)
{
    if (!text)
        return nullptr;
    size_t needed = EncodeIntoBuffer<C>(text, nullptr, 0);
    // needed counts the terminator and the typed StrAlloc adds room for one itself, hence needed -
    // 1; the second pass then fits exactly.
    C* result = StrAlloc(needed - 1, static_cast<C*>(nullptr));
    if (result)
        EncodeIntoBuffer(text, result, needed);
    return result;
}

template <class C>
C* DecodeNew(const C* text)
{
    if (!text)
        return nullptr;
    // Decoding never lengthens the text.
    size_t n = strlib::Length(text);
    // n units plus the terminator always hold the result, so the decode into n + 1 units never
    // cuts.
    C* result = StrAlloc(n, static_cast<C*>(nullptr));
    if (result)
        DecodeIntoBuffer(text, result, n + 1);
    return result;
}

}  // namespace

char* StrEncodeCPP(const char* text) { return EncodeNew(text); }
wchar_t* StrEncodeCPP(const wchar_t* text) { return EncodeNew(text); }
char* StrDecodeCPP(const char* text) { return DecodeNew(text); }
wchar_t* StrDecodeCPP(const wchar_t* text) { return DecodeNew(text); }
size_t StrEncodeCPP(const char* text, char* buffer, size_t size) { return EncodeIntoBuffer(text, buffer, size); }
size_t StrEncodeCPP(const wchar_t* text, wchar_t* buffer, size_t size) { return EncodeIntoBuffer(text, buffer, size); }
size_t StrDecodeCPP(const char* text, char* buffer, size_t size) { return DecodeIntoBuffer(text, buffer, size); }
size_t StrDecodeCPP(const wchar_t* text, wchar_t* buffer, size_t size) { return DecodeIntoBuffer(text, buffer, size); }

size_t Hex2Str(const BYTE* data, size_t n, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    size_t out = 0;
    if (data) {
        // out + 3 <= size keeps room for a whole digit pair and the terminator: size 5 takes two
        // bytes as four digits. A null data writes only the terminator.
        for (size_t i = 0; i < n && out + 3 <= size; ++i) {
            buffer[out++] = strlib::kHexDigits[data[i] >> 4];
            buffer[out++] = strlib::kHexDigits[data[i] & 15];
        }
    }
    buffer[out] = 0;
    return out;
}

size_t Str2Hex(const char* hex, BYTE* out, size_t size)
{
    size_t length = strlib::Length(hex);
    size_t i = 0, written = 0;
    // A null out never enters the loop, so the call just returns the pair count of the whole text,
    // (length + 1) / 2.
    while (i < length && written < size && out) {
        BYTE high = StrC2X(static_cast<unsigned char>(hex[i]));
        BYTE low = i + 1 < length ? StrC2X(static_cast<unsigned char>(hex[i + 1])) : 255;
        if (high == 255 || low == 255)
            break;
        out[written++] = static_cast<BYTE>(high << 4 | low);
        i += 2;
    }
    // Example: "0A1" with room for 4 bytes writes 0x0A, stops at the unpaired 1 and returns (3 - 2
    // + 1) / 2 = 1.
    if (i >= length)
        return written;
    return (length - i + 1) / 2;
}

char StrX2C(unsigned value) { return value < 16 ? strlib::kHexDigits[value] : '?'; }

BYTE StrC2X(wchar_t character)
{
    if (character >= L'0' && character <= L'9')
        return static_cast<BYTE>(character - L'0');
    if (character >= L'A' && character <= L'F')
        return static_cast<BYTE>(character - L'A' + 10);
    if (character >= L'a' && character <= L'f')
        return static_cast<BYTE>(character - L'a' + 10);
    return 255;
}
