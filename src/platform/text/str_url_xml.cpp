// Percent-encoding for URLs and the XML and HTML entities of the Str library. Every
// function measures first and fills one exactly-sized block in a second linear pass.
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/text/str_chars.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

inline bool IsAsciiAlnum(uint32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A StrC2X result of 255 marks a character that is not a hex digit and becomes -1.
inline int HexValue(char c)
{
    BYTE v = StrC2X(static_cast<unsigned char>(c));
    return v == 255 ? -1 : v;
}

// Percent and plus decoding of n bytes into out (room for n bytes); returns the length.
size_t UnescapeUrl(const char* text, size_t n, char* out)
{
    // The output is never longer than the input. '+' becomes a space, and '%' with two hex digits
    // becomes one byte; any other '%' is kept as it is, so "a%41+b%zz" gives "aA b%zz".
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < n) {
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<char>(high << 4 | low);
                i += 2;
            }
        }
        out[w++] = c;
    }
    return w;
}

// Unescapes into a temporary byte block, decodes that as UTF-8 into a new wide text, and frees the
// bytes on both paths.
wchar_t* DecodeUrlBytes(const char* text, size_t n)
{
    char* bytes = StrAlloc(n, static_cast<char*>(nullptr));
    if (!bytes)
        return nullptr;
    size_t length = UnescapeUrl(text, n, bytes);
    // One byte never gives more than one character.
    wchar_t* result = StrAlloc(length);
    if (result) {
        size_t count = 0;
        StrDecodeUTF8(bytes, length, result, length + 1, &count);
    }
    StrFree(bytes);
    return result;
}

// Pairs one character with its entity spelling.
struct Entity {
    wchar_t character;
    std::wstring_view text;  // with '&' and ';'
};

constexpr Entity kXmlEntities[] = {
    {L'"', L"&quot;"}, {L'&', L"&amp;"}, {L'\'', L"&apos;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"},
};
constexpr Entity kHtmlEntities[] = {
    {L'"', L"&quot;"}, {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'\u00A0', L"&nbsp;"},
};
// What StrDecodeXML understands; &nbsp; gives a blank, as it always has.
constexpr Entity kDecodedEntities[] = {
    {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'&', L"&amp;"}, {L'"', L"&quot;"}, {L'\'', L"&apos;"}, {L' ', L"&nbsp;"},
};

template <size_t N>
const Entity* EntityFor(const Entity (&table)[N], wchar_t c)
{
    // Linear scan; the first entry with that character wins.
    for (const Entity& entity : table) {
        if (entity.character == c)
            return &entity;
    }
    return nullptr;
}

// Uses two passes over the same table: "a<b" with the XML table counts 1 + 4 + 1 = 6 characters,
// then writes "a&lt;b".
template <size_t N>
wchar_t* EncodeEntities(const wchar_t* text, const Entity (&table)[N])
{
    if (!text)
        return nullptr;
    size_t n = std::wcslen(text), total = 0;
    for (size_t i = 0; i < n; ++i) {
        const Entity* entity = EntityFor(table, text[i]);
        total += entity ? entity->text.size() : 1;
    }
    wchar_t* result = StrAlloc(total);
    if (!result)
        return nullptr;
    wchar_t* out = result;
    for (size_t i = 0; i < n; ++i) {
        if (const Entity* entity = EntityFor(table, text[i])) {
            std::wmemcpy(out, entity->text.data(), entity->text.size());
            out += entity->text.size();
        } else {
            *out++ = text[i];
        }
    }
    *out = 0;
    return result;
}

// The entity that starts at text (which begins with '&'), compared ignoring letter case.
const Entity* DecodedEntityAt(const wchar_t* text)
{
    // k starts at 1 because text[0] is the '&'. Only the text side is lowered, and the spellings
    // include the ';', so "&LT;" decodes but "&lt" without a ';' does not.
    for (const Entity& entity : kDecodedEntities) {
        size_t k = 1;
        while (k < entity.text.size() && text[k] && strlib::Lower(text[k]) == entity.text[k])
            ++k;
        if (k == entity.text.size())
            return &entity;
    }
    return nullptr;
}

}  // namespace

char* StrEncodeURL(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t n = std::wcslen(text);
    // Percent-encode the UTF-8 form: three output bytes per byte except letters and digits.
    size_t total = 0;
    char bytes[kUtf8MaxBytesPerChar + 1];
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        total += IsAsciiAlnum(c) ? 1 : 3 * StrEncodeUTF8(text + i, 1, bytes, sizeof bytes);
    }
    char* result = StrAlloc(total, static_cast<char*>(nullptr));
    if (!result)
        return nullptr;
    char* out = result;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (IsAsciiAlnum(c)) {
            *out++ = static_cast<char>(c);
            continue;
        }
        // Each UTF-8 byte becomes '%' and two hex digits, high nibble first; a space (byte 0x20)
        // gives "%20".
        size_t count = StrEncodeUTF8(text + i, 1, bytes, sizeof bytes);
        for (size_t k = 0; k < count; ++k) {
            unsigned char b = static_cast<unsigned char>(bytes[k]);
            *out++ = '%';
            *out++ = strlib::kHexDigits[b >> 4];
            *out++ = strlib::kHexDigits[b & 15];
        }
    }
    *out = 0;
    return result;
}

wchar_t* StrDecodeURL(const char* text, size_t n)
{
    if (!text)
        return nullptr;
    // Reads at most n characters and stops early at a terminator.
    size_t length = 0;
    while (length < n && text[length])
        ++length;
    return DecodeUrlBytes(text, length);
}

wchar_t* StrDecodeURL(const wchar_t* text, size_t n)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (length < n && text[length])
        ++length;
    // Wide input is turned into UTF-8 first so both overloads unescape bytes the same way. The
    // first call, given no buffer, supplies the size that the second call fills.
    size_t needed = StrEncodeUTF8(text, length, nullptr, 0);
    char* bytes = StrAlloc(needed, static_cast<char*>(nullptr));
    if (!bytes)
        return nullptr;
    size_t written = StrEncodeUTF8(text, length, bytes, needed);
    wchar_t* result = DecodeUrlBytes(bytes, written);
    StrFree(bytes);
    return result;
}

// Unescapes into a byte text no longer than the input, without converting to wide characters.
char* StrURL2UTF8(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char* result = StrAlloc(n, static_cast<char*>(nullptr));
    if (result)
        result[UnescapeUrl(text, n, result)] = 0;
    return result;
}

wchar_t* StrEncodeXML(const wchar_t* text) { return EncodeEntities(text, kXmlEntities); }
wchar_t* StrEncodeHTML(const wchar_t* text) { return EncodeEntities(text, kHtmlEntities); }

wchar_t* StrDecodeXML(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t n = std::wcslen(text);
    // Decoding only shrinks the text.
    wchar_t* result = StrAlloc(n);
    if (!result)
        return nullptr;
    // One pass, and decoded characters are not rescanned, so "&amp;lt;" gives "&lt;". A '&' that
    // starts no known entity is copied unchanged, and "&nbsp;" gives a plain space.
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        if (text[i] == L'&') {
            if (const Entity* entity = DecodedEntityAt(text + i)) {
                result[w++] = entity->character;
                i += entity->text.size();
                continue;
            }
        }
        result[w++] = text[i++];
    }
    result[w] = 0;
    return result;
}
