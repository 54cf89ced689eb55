// Str library: Windows-style formatting into caller buffers and new texts.
#include <cstdarg>

#include "platform/text/number_text.h"
#include "platform/text/str_lib.h"
#include "platform/text/win_printf.h"

namespace {

inline int Measure(const char* format, va_list args) { return win__vscprintf(format, args); }
inline int Measure(const wchar_t* format, va_list args) { return win__vscwprintf(format, args); }
inline int FormatCounted(char* buffer, size_t count, const char* format, va_list args)
{
    return win__vsnprintf(buffer, count, format, args);
}
inline int FormatCounted(wchar_t* buffer, size_t count, const wchar_t* format, va_list args)
{
    return win__vsnwprintf(buffer, count, format, args);
}

template <class C>
int FormatVA(C* buffer, size_t size, const C* format, va_list args)
{
    // A missing or zero-sized buffer returns 0 and writes nothing; a null format leaves an empty
    // text.
    if (!buffer || size == 0)
        return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    // The counted forms take the characters before the terminator.
    return FormatCounted(buffer, size - 1, format, args);
}

template <class C>
C* FormatNewVA(const C* format, va_list args)
{
    if (!format)
        return nullptr;
    // Measuring consumes a va_list, so it works on a copy and args stays unread for the real
    // formatting pass.
    va_list measureArgs;
    va_copy(measureArgs, args);
    // The measure is the formatted length without the terminator; a negative value gives null.
    int length = Measure(format, measureArgs);
    va_end(measureArgs);
    if (length < 0)
        return nullptr;
    // StrAlloc adds one unit for the terminator beyond length, and the counted call is limited to
    // length units.
    C* result = StrAlloc(static_cast<size_t>(length), static_cast<C*>(nullptr));
    if (!result)
        return nullptr;
    // If the second pass fails, the block is freed so no partly formatted text is returned.
    if (FormatCounted(result, static_cast<size_t>(length), format, args) < 0) {
        StrFree(result);
        return nullptr;
    }
    return result;
}

}  // namespace

int StrFormatVA(char* buffer, size_t size, const char* format, va_list args)
{
    return FormatVA(buffer, size, format, args);
}

int StrFormatVA(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    return FormatVA(buffer, size, format, args);
}

int StrFormat(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = FormatVA(buffer, size, format, args);
    va_end(args);
    return result;
}

int StrFormat(wchar_t* buffer, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = FormatVA(buffer, size, format, args);
    va_end(args);
    return result;
}

char* StrFormatNewVA(const char* format, va_list args) { return FormatNewVA(format, args); }
wchar_t* StrFormatNewVA(const wchar_t* format, va_list args) { return FormatNewVA(format, args); }

char* StrFormatNew(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* result = FormatNewVA(format, args);
    va_end(args);
    return result;
}

wchar_t* StrFormatNew(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    wchar_t* result = FormatNewVA(format, args);
    va_end(args);
    return result;
}

char* StrCat(char* dst, long long value, unsigned short base, size_t size)
{
    // A base outside 2..36 leaves dst as it was, with nothing appended.
    if (base < 2 || base > 36)
        return dst;
    char digits[72];  // 64 binary digits, a sign and the terminator
    // Only base 10 gets a minus sign; in any other base a negative value is written from its 64
    // bits, so -5 in base 16 appends fffffffffffffffb.
    return StrCat(dst, _i64toa(value, digits, base), size);
}

wchar_t* StrCat(wchar_t* dst, long long value, unsigned short base, size_t size)
{
    if (base < 2 || base > 36)
        return dst;
    wchar_t digits[72];
    return StrCat(dst, _i64tow(value, digits, base), size);
}
