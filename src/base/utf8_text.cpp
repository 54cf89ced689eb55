/*
 * Converts between UTF-8 and wide text one character at a time, replacing anything that is not a
 * scalar value with U+FFFD in both directions.
 */
#include "base/utf8_text.h"

namespace km {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

}  // namespace

std::wstring DecodeUtf8(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // The length comes from the lead byte. Continuation bytes, C0, C1 and leads above F4 get
        // 0, since no valid sequence starts with them.
        size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (lead > 0xF4)
            length = 0;
        char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        size_t n = 1;
        // Stops at the expected length, at the end of input or at the first byte that is not a
        // continuation byte.
        while (n < length && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + n]) & 0x3F);
            ++n;
        }
        // Example: E0 80 80 decodes to 0, below the 0x800 minimum for three bytes, so it is
        // overlong and gives one U+FFFD with i moving 3. E2 82 41 stops at 41 with n = 2, so one
        // U+FFFD replaces two bytes and 41 then decodes as A.
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (length == 0 || n < length || c < minimum || !IsScalarValue(c)) {
            out += kReplacement;
            i += length == 0 ? 1 : n;  // resynchronise on the first byte that broke the sequence
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

std::string EncodeUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (!IsScalarValue(c))
            c = kReplacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace km
