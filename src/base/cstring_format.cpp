// CString::FormatV: Windows-convention formats through the C library's vswprintf.
//
// The format is first rewritten into the C library's conventions by the same rewriting
// as the Windows printf family. The output length is then estimated by walking that
// rewritten format and the arguments together, reading each argument with exactly the
// type vswprintf will read it with, so the walk can never disagree with the formatter.
// The estimate is an upper bound; the text is formatted once into a block of that size.
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "base/cstring.h"
#include "platform/text/utf8_locale.h"
#include "platform/text/win_format.h"

namespace {

struct FormatEstimate {
    bool ok = false;
    int64_t length = 0;
    // A text argument points into the block being formatted into.
    bool aliasesTarget = false;
};

enum class Size { None, Char, Short, Long, LongLong, LongDouble, IntMax, SizeT, PtrDiff };

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Positional arguments ("%1$d", "*2$") are no Windows convention and would break the
// walk in step with the arguments; a format using them is refused.
bool IsPositional(const wchar_t* p)
{
    while (IsDigit(*p))
        ++p;
    return *p == L'$';
}

// Reads a decimal field, refusing values beyond what any string could hold.
bool ReadNumber(const wchar_t*& p, int64_t& value)
{
    value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - L'0');
        if (value > cstring_detail::kMaxCapacity)
            return false;
        ++p;
    }
    return true;
}

void ConsumeInteger(Size size, va_list& args)
{
    switch (size) {
    case Size::Long:
        (void)va_arg(args, long);
        break;
    case Size::LongLong:
    case Size::LongDouble:  // L and q on an integer mean long long to the C library
        (void)va_arg(args, long long);
        break;
    case Size::IntMax:
        (void)va_arg(args, intmax_t);
        break;
    case Size::SizeT:
        (void)va_arg(args, size_t);
        break;
    case Size::PtrDiff:
        (void)va_arg(args, ptrdiff_t);
        break;
    default:  // char and short arrive promoted to int
        (void)va_arg(args, int);
        break;
    }
}

bool PointsIntoBlock(const void* text, const CStringData* block)
{
    if (!block || block == _atltmpDataNil)
        return false;
    const auto p = reinterpret_cast<uintptr_t>(text);
    const auto first = reinterpret_cast<uintptr_t>(block);
    const auto last = first + sizeof(CStringData) + sizeof(wchar_t) * (static_cast<size_t>(block->nAllocLength) + 1);
    return p >= first && p < last;
}

// Walks a format in the C library's conventions. args is consumed.
FormatEstimate EstimateLength(const wchar_t* format, va_list& args, const CStringData* target)
{
    FormatEstimate estimate;
    int64_t total = 0;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            ++total;
            ++p;
            continue;
        }
        const wchar_t* start = p++;
        if (*p == L'%') {
            ++total;
            ++p;
            continue;
        }
        if (IsPositional(p))
            return estimate;

        int64_t extra = 0;
        while (*p && std::wcschr(L"-+ #0'I", *p)) {
            if (*p == L'#')
                extra = 2;
            ++p;
        }

        int64_t width = 0;
        if (*p == L'*') {
            ++p;
            if (IsPositional(p))
                return estimate;
            const int value = va_arg(args, int);
            width = value < 0 ? -static_cast<int64_t>(value) : value;
        } else if (!ReadNumber(p, width)) {
            return estimate;
        }

        int64_t precision = -1;
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                ++p;
                if (IsPositional(p))
                    return estimate;
                const int value = va_arg(args, int);
                precision = value < 0 ? -1 : value;
            } else if (!ReadNumber(p, precision)) {
                return estimate;
            }
        }

        Size size = Size::None;
        for (bool more = true; more;) {
            switch (*p) {
            case L'h': size = size == Size::Short ? Size::Char : Size::Short; ++p; break;
            case L'l': size = size == Size::Long ? Size::LongLong : Size::Long; ++p; break;
            case L'L': case L'q': size = Size::LongDouble; ++p; break;
            case L'j': size = Size::IntMax; ++p; break;
            case L'z': case L'Z': size = Size::SizeT; ++p; break;
            case L't': size = Size::PtrDiff; ++p; break;
            default: more = false; break;
            }
        }

        const int64_t precisionOrZero = precision < 0 ? 0 : precision;
        const wchar_t conversion = *p;
        if (conversion == 0) {
            total += p - start;  // an unfinished conversion at the end is written as it stands
            break;
        }
        ++p;
        switch (conversion) {
        case L'd': case L'i': case L'o': case L'u': case L'x': case L'X':
            ConsumeInteger(size, args);
            total += 32 + width + precisionOrZero + extra;
            break;
        case L'c': case L'C':
            if (conversion == L'C' || size == Size::Long)
                (void)va_arg(args, wint_t);
            else
                (void)va_arg(args, int);
            total += 4 + width;
            break;
        case L's': case L'S': {
            int64_t length = 6;  // "(null)"
            if (conversion == L'S' || size == Size::Long) {
                const wchar_t* text = va_arg(args, const wchar_t*);
                if (text) {
                    length = precision < 0 ? std::wcslen(text) : wcsnlen(text, static_cast<size_t>(precision));
                    estimate.aliasesTarget |= PointsIntoBlock(text, target);
                }
            } else {
                // Narrow text is UTF-8: never more characters than bytes.
                const char* text = va_arg(args, const char*);
                if (text)
                    length = precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(precision));
            }
            total += length + width;
            break;
        }
        case L'p':
            (void)va_arg(args, void*);
            total += 32 + width + precisionOrZero;
            break;
        case L'n':
            (void)va_arg(args, void*);
            break;
        case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A': {
            if (size == Size::LongDouble)
                (void)va_arg(args, long double);
            else
                (void)va_arg(args, double);
            // %f prints every integer digit: up to 309 for a double, 4933 for a long double.
            const bool fixed = conversion == L'f' || conversion == L'F';
            const int64_t digits = fixed ? (size == Size::LongDouble ? 5000 : 330) : 64;
            total += digits + width + precisionOrZero + extra;
            break;
        }
        case L'm':
            total += 256;  // the text of errno
            break;
        default:
            total += p - start;  // unknown conversions are written as they stand
            break;
        }
        if (total > cstring_detail::kMaxCapacity)
            return estimate;
    }
    if (total > cstring_detail::kMaxCapacity)
        return estimate;
    estimate.ok = true;
    estimate.length = total;
    return estimate;
}

}  // namespace

void CString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const wchar_t* format, va_list args)
{
    if (reinterpret_cast<uintptr_t>(format) <= 0xFFFF) {
        Empty();
        return;
    }
    const TranslatedFormat<wchar_t> translated(format);
    const wchar_t* cFormat = translated.get();
    if (!cFormat) {
        Empty();  // %n is refused, as by the printf family
        return;
    }

    CStringData* old = GetData();
    va_list walk;
    va_copy(walk, args);
    const FormatEstimate estimate = EstimateLength(cFormat, walk, old);
    va_end(walk);
    if (!estimate.ok) {
        Empty();
        return;
    }

    const LONG capacity = static_cast<LONG>(estimate.length > old->nDataLength ? estimate.length : old->nDataLength);
    // Formatting in place is safe only when no argument reads from this block.
    const bool inPlace = IsPrivate() && old->nAllocLength >= capacity && !estimate.aliasesTarget;
    CStringData* target = inPlace ? old : cstring_detail::AllocData(capacity);
    int written;
    {
        const ScopedUtf8Locale utf8;
        written = vswprintf(target->data(), static_cast<size_t>(target->nAllocLength) + 1, cFormat, args);
    }
    if (written < 0) {
        if (!inPlace)
            cstring_detail::Release(target);
        Empty();
        return;
    }
    target->nDataLength = static_cast<LONG>(wcsnlen(target->data(), static_cast<size_t>(target->nAllocLength)));
    target->data()[target->nDataLength] = 0;
    if (!inPlace) {
        Attach(target);
        cstring_detail::Release(old);
    }
}
