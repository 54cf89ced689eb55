#include "platform/text/win_format.h"

#include "platform/text/str_chars.h"

namespace {

// Letters that end a conversion without special treatment.
bool IsPlainConversion(int c)
{
    switch (c) {
    case 'A': case 'E': case 'F': case 'G': case 'X':
    case 'a': case 'd': case 'e': case 'f': case 'g': case 'i': case 'o': case 'p': case 'u': case 'x':
        return true;
    default:
        return false;
    }
}

bool IsIntegerConversion(int c)
{
    switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return true;
    default:
        return false;
    }
}

bool IsTextConversion(int c)
{
    return c == 's' || c == 'S' || c == 'c' || c == 'C';
}

template <typename Ch>
WinFormatRewrite Rewrite(const Ch* format, Ch* out, size_t outSize, bool wideFamily)
{
    if (outSize == 0)
        return WinFormatRewrite::TooLong;
    size_t used = 0;
    bool fits = true;
    auto put = [&](Ch c) {
        if (used + 1 < outSize)
            out[used++] = c;
        else
            fits = false;
    };

    enum class TextSize { None, Narrow, Wide };
    bool inConversion = false;
    TextSize textSize = TextSize::None;
    for (const Ch* p = format; *p && fits; ++p) {
        const Ch c = *p;
        if (!inConversion) {
            put(c);
            if (c == '%') {
                if (p[1] == '%') {
                    put('%');
                    ++p;
                } else {
                    inConversion = true;
                    textSize = TextSize::None;
                }
            }
            continue;
        }
        switch (c) {
        case 'I':
            if (p[1] == '6' && p[2] == '4') {
                put('l');
                put('l');
                p += 2;
            } else if (p[1] == '3' && p[2] == '2') {
                p += 2;
            } else {
                // A bare I is the width of size_t, 64 bits in this build.
                put('z');
            }
            break;
        case 'l':
            if (p[1] == 'l') {
                put('l');
                put('l');
                ++p;
                break;
            }
            // A Windows long is 32 bits: "%ld" with a LONG reads an int here.
            if (!IsIntegerConversion(p[1]))
                put('l');
            textSize = TextSize::Wide;
            break;
        case 'w':
            put('l');
            textSize = TextSize::Wide;
            break;
        case 'h':
            // Before a text or character conversion the plain letter already means narrow
            // in the C library, and some format checkers reject "hs".
            if (!IsTextConversion(p[1]))
                put('h');
            textSize = TextSize::Narrow;
            break;
        case 's': case 'S': case 'c': case 'C': {
            const Ch lower = static_cast<Ch>(c | 0x20);
            const Ch upper = static_cast<Ch>(c & ~0x20);
            if (textSize != TextSize::None)
                put(lower);  // "hs" is narrow and "ls" wide in the C library too; "hS" would not be
            else if (wideFamily)
                put(c == lower ? upper : lower);
            else
                put(c);
            inConversion = false;
            break;
        }
        case 'n':
            // Whatever its size prefix: the C library would store through the argument.
            out[0] = 0;
            return WinFormatRewrite::Refused;
        default:
            put(c);
            if (IsPlainConversion(c))
                inConversion = false;
            break;
        }
    }
    out[used] = 0;
    return fits ? WinFormatRewrite::Done : WinFormatRewrite::TooLong;
}

}  // namespace

WinFormatRewrite RewriteWinFormat(const char* format, char* out, size_t outSize)
{
    return Rewrite(format, out, outSize, false);
}

WinFormatRewrite RewriteWinFormat(const wchar_t* format, wchar_t* out, size_t outSize)
{
    return Rewrite(format, out, outSize, true);
}

template <typename Ch>
TranslatedFormat<Ch>::TranslatedFormat(const Ch* format)
{
    m_local[0] = 0;
    if (!format)
        return;
    WinFormatRewrite result = RewriteWinFormat(format, m_local, kLocalChars);
    if (result == WinFormatRewrite::TooLong) {
        // The rewritten form is never longer than the original.
        m_heap.resize(strlib::Length(format) + 1);
        result = RewriteWinFormat(format, m_heap.data(), m_heap.size());
    }
    m_refused = result == WinFormatRewrite::Refused;
}

template class TranslatedFormat<char>;
template class TranslatedFormat<wchar_t>;
