#include "platform/text/win_printf.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/kernel/tsd_buffer.h"
#include "platform/text/utf8_locale.h"
#include "platform/text/win_format.h"

namespace {

// The last error lives in errno (see last_error.h); formatting must not disturb it.
class KeepErrno {
public:
    KeepErrno() : m_saved(errno) {}
    ~KeepErrno() { errno = m_saved; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int m_saved;
};

// Everything a formatting call needs around it: the saved last error, the calling
// thread's UTF-8 locale and the rewritten format, which is null for a refused format
// (%n): every function below then fails without calling the C library, leaving a
// buffer it was given empty.
template <typename Ch>
struct FormatCall {
    explicit FormatCall(const Ch* format) : translated(format) {}
    KeepErrno keepErrno;
    ScopedUtf8Locale locale;
    TranslatedFormat<Ch> translated;
    const Ch* get() const { return translated.get(); }
};

template <typename Ch>
int Refuse(Ch* buffer, size_t size)
{
    if (buffer && size > 0)
        buffer[0] = 0;
    return -1;
}

// vswprintf leaves the buffer unterminated when the output does not fit, and fails the
// same way on text that cannot be converted; keep the cut text in the first case only.
int FinishWide(wchar_t* buffer, size_t size, int result)
{
    if (result < 0 && size > 0) {
        if (errno == EILSEQ)
            buffer[0] = 0;
        else
            buffer[size - 1] = 0;
    }
    return result;
}

int FormatWide(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    if (!format)
        return Refuse(buffer, size);
    errno = 0;
    return FinishWide(buffer, size, vswprintf(buffer, size, format, args));
}

int FormatNarrow(char* buffer, size_t size, const char* format, va_list args)
{
    if (!format)
        return Refuse(buffer, size);
    const int result = vsnprintf(buffer, size, format, args);
    if (result < 0 && size > 0)
        buffer[0] = 0;
    return result;
}

// The count buffer for measuring wide output: 4000 bytes per thread at first, doubled
// whenever an output does not fit; the grown size is kept for later calls.
TSDBuffer& CountBuffer()
{
    static TSDBuffer buffer(4000);
    return buffer;
}

// Past this the failure is taken to be an encoding error, not a short buffer.
constexpr size_t kMaxCountChars = 1024 * 1024;

// Formats wide output and writes it as UTF-8. The C library's wide stream functions
// would fix the stream's orientation for good, and a byte-oriented stream (standard
// output shared with the rest of the process) would refuse them. Returns the number of
// wide characters written, or -1.
int WriteWide(FILE* file, const wchar_t* format, va_list args)
{
    if (!format)
        return -1;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        errno = 0;
        const int length = vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (length >= 0) {
            std::string bytes;
            std::mbstate_t state{};
            char encoded[MB_LEN_MAX];
            for (int i = 0; i < length; ++i) {
                const size_t size = std::wcrtomb(encoded, buffer[static_cast<size_t>(i)], &state);
                if (size == static_cast<size_t>(-1))
                    return -1;
                bytes.append(encoded, size);
            }
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? length : -1;
        }
        if (errno == EILSEQ || buffer.size() >= kMaxCountChars)
            return -1;
        buffer.resize(buffer.size() * 2 < kMaxCountChars ? buffer.size() * 2 : kMaxCountChars);
    }
}

}  // namespace

int win_vprintf(const char* format, va_list args)
{
    if (!format)
        return -1;
    FormatCall<char> call(format);
    return call.get() ? vprintf(call.get(), args) : -1;
}

int win_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win_vprintf(format, args);
    va_end(args);
    return result;
}

int win_wprintf(const wchar_t* format, ...)
{
    if (!format)
        return -1;
    FormatCall<wchar_t> call(format);
    va_list args;
    va_start(args, format);
    const int result = WriteWide(stdout, call.get(), args);
    va_end(args);
    return result;
}

int win_fprintf(FILE* file, const char* format, ...)
{
    if (!file || !format)
        return -1;
    FormatCall<char> call(format);
    if (!call.get())
        return -1;
    va_list args;
    va_start(args, format);
    const int result = vfprintf(file, call.get(), args);
    va_end(args);
    return result;
}

int win_fwprintf(FILE* file, const wchar_t* format, ...)
{
    if (!file || !format)
        return -1;
    FormatCall<wchar_t> call(format);
    va_list args;
    va_start(args, format);
    const int result = WriteWide(file, call.get(), args);
    va_end(args);
    return result;
}

int win_vsprintf(char* buffer, size_t size, const char* format, va_list args)
{
    if (!buffer || size == 0 || !format)
        return -1;
    FormatCall<char> call(format);
    const int result = FormatNarrow(buffer, size, call.get(), args);
    return result < 0 || static_cast<size_t>(result) >= size ? -1 : result;
}

int win_vswprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    if (!buffer || size == 0 || !format)
        return -1;
    FormatCall<wchar_t> call(format);
    return FormatWide(buffer, size, call.get(), args);
}

int win_sprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win_vsprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int win_swprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win_vswprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int win__vscprintf(const char* format, va_list args)
{
    if (!format)
        return -1;
    FormatCall<char> call(format);
    if (!call.get())
        return -1;
    char scratch[1];
    return vsnprintf(scratch, sizeof scratch, call.get(), args);
}

int win_scprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win__vscprintf(format, args);
    va_end(args);
    return result;
}

int win__vscwprintf(const wchar_t* format, va_list args)
{
    if (!format)
        return -1;
    FormatCall<wchar_t> call(format);
    if (!call.get())
        return -1;
    TSDBuffer& countBuffer = CountBuffer();
    // The size of this thread's own block: another thread may resize meanwhile.
    size_t bytes = 0;
    auto* buffer = static_cast<wchar_t*>(countBuffer.getBuffer(&bytes));
    size_t chars = bytes / sizeof(wchar_t);
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        errno = 0;
        const int result = vswprintf(buffer, chars, call.get(), attempt);
        va_end(attempt);
        if (result >= 0)
            return result;
        if (errno == EILSEQ || chars >= kMaxCountChars)
            return -1;
        chars = chars * 2 < kMaxCountChars ? chars * 2 : kMaxCountChars;
        countBuffer.resize(chars * sizeof(wchar_t));
        buffer = static_cast<wchar_t*>(countBuffer.getBuffer(&bytes));
        chars = bytes / sizeof(wchar_t);
    }
}

int win_scwprintf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win__vscwprintf(format, args);
    va_end(args);
    return result;
}

int win__vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    if (!buffer || !format || count == kWinTruncate)
        return -1;
    FormatCall<char> call(format);
    const int result = FormatNarrow(buffer, count + 1, call.get(), args);
    return result < 0 || static_cast<size_t>(result) > count ? -1 : result;
}

int win__snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win__vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

int win__vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args)
{
    if (!buffer || !format || count == kWinTruncate)
        return -1;
    FormatCall<wchar_t> call(format);
    return FormatWide(buffer, count + 1, call.get(), args);
}

int win__snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win__vsnwprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

namespace {

// The characters a _s form may write before the terminator.
size_t SecureLimit(size_t size, size_t count)
{
    return count == kWinTruncate || count >= size ? size - 1 : count;
}

}  // namespace

int win__snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...)
{
    if (!buffer || size == 0 || !format)
        return -1;
    const size_t limit = SecureLimit(size, count);
    FormatCall<char> call(format);
    va_list args;
    va_start(args, format);
    const int result = FormatNarrow(buffer, limit + 1, call.get(), args);
    va_end(args);
    return result < 0 || static_cast<size_t>(result) > limit ? -1 : result;
}

int win__snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, ...)
{
    if (!buffer || size == 0 || !format)
        return -1;
    const size_t limit = SecureLimit(size, count);
    FormatCall<wchar_t> call(format);
    va_list args;
    va_start(args, format);
    const int result = FormatWide(buffer, limit + 1, call.get(), args);
    va_end(args);
    return result;
}
