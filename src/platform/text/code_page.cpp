#include "platform/text/code_page.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/text/code_page_descriptors.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"

namespace {

constexpr size_t kWideUnit = sizeof(wchar_t);

// The C library's UCS-4 and UTF-8 converters pass values past U+10FFFF (and five- and
// six-byte UTF-8 forms); they are no characters, so they count as invalid input both ways.
bool AllUnicode(const wchar_t* text, size_t chars)
{
    for (size_t i = 0; i < chars; ++i) {
        if (static_cast<uint32_t>(text[i]) > 0x10FFFF)
            return false;
    }
    return true;
}

// Checks wide output in bytes (whole characters only).
bool AllUnicodeBytes(const char* bytes, size_t size)
{
    for (size_t at = 0; at + sizeof(wchar_t) <= size; at += sizeof(wchar_t)) {
        uint32_t value;
        std::memcpy(&value, bytes + at, sizeof value);
        if (value > 0x10FFFF)
            return false;
    }
    return true;
}

// Reports an iconv failure the Win32 way; failures other than a short buffer or bad
// input leave the last error as it was.
int Fail(int iconvErrno, int savedErrno)
{
    switch (iconvErrno) {
    case E2BIG:
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        break;
    case EILSEQ:
    case EINVAL:
        SetLastError(ERROR_INVALID_PARAMETER);
        break;
    default:
        errno = savedErrno;
        break;
    }
    return -1;
}

// Converts in[0..inBytes) into out[0..outBytes), then writes the sequence that returns
// a stateful encoding to its initial state. Returns the bytes written, or -1 (error set).
long long ConvertInto(iconv_t cd, const char* in, size_t inBytes, char* out, size_t outBytes, bool wideOutput,
                      int savedErrno)
{
    char* source = const_cast<char*>(in);
    char* target = out;
    size_t targetLeft = outBytes;
    if (iconv(cd, &source, &inBytes, &target, &targetLeft) == static_cast<size_t>(-1))
        return Fail(errno, savedErrno);
    if (iconv(cd, nullptr, nullptr, &target, &targetLeft) == static_cast<size_t>(-1))
        return Fail(errno, savedErrno);
    if (wideOutput && !AllUnicodeBytes(out, static_cast<size_t>(target - out)))
        return Fail(EILSEQ, savedErrno);
    return target - out;
}

// Counts the bytes the conversion produces, through a scratch area on the stack that
// is reused piece by piece.
long long Measure(iconv_t cd, const char* in, size_t inBytes, bool wideOutput, int savedErrno)
{
    char scratch[1024];
    char* source = const_cast<char*>(in);
    long long produced = 0;
    bool flushing = false;
    for (;;) {
        char* target = scratch;
        size_t targetLeft = sizeof scratch;
        const size_t result = flushing ? iconv(cd, nullptr, nullptr, &target, &targetLeft)
                                       : iconv(cd, &source, &inBytes, &target, &targetLeft);
        const int failure = result == static_cast<size_t>(-1) ? errno : 0;
        produced += target - scratch;
        if (wideOutput && !AllUnicodeBytes(scratch, static_cast<size_t>(target - scratch)))
            return Fail(EILSEQ, savedErrno);
        if (failure == E2BIG)
            continue;
        if (failure)
            return Fail(failure, savedErrno);
        if (flushing)
            return produced;
        flushing = true;
    }
}

// Both directions: inBytes of source into outBytes of output (0 measures); the result
// in bytes, or -1 with the last error set.
long long Convert(UINT codePage, ConversionDirection direction, const char* in, size_t inBytes, char* out,
                  size_t outBytes)
{
    const int savedErrno = errno;
    const int row = FindCodePageRow(codePage);
    if (row < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    iconv_t cd = ThreadConversionDescriptor(row, direction);
    if (cd == kDescriptorNotOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool wideOutput = direction == ConversionDirection::ToWide;
    const long long result = outBytes == 0 ? Measure(cd, in, inBytes, wideOutput, savedErrno)
                                           : ConvertInto(cd, in, inBytes, out, outBytes, wideOutput, savedErrno);
    if (result >= 0)
        errno = savedErrno;
    return result;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wideText, int wideLength, LPSTR out, int outSize, LPCSTR,
                        LPBOOL)
{
    if (!wideText || wideLength == 0 || outSize < 0 || (outSize > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t chars = wideLength < 0 ? std::wcslen(wideText) + 1 : static_cast<size_t>(wideLength);
    if (!AllUnicode(wideText, chars)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const long long bytes = Convert(codePage, ConversionDirection::ToCodePage, reinterpret_cast<const char*>(wideText),
                                    chars * kWideUnit, out, static_cast<size_t>(outSize));
    if (bytes < 0)
        return 0;
    if (bytes > INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(bytes);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wideOut, int wideOutSize)
{
    if (!text || length == 0 || wideOutSize < 0 || (wideOutSize > 0 && !wideOut)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t bytes = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const long long produced = Convert(codePage, ConversionDirection::ToWide, text, bytes,
                                       reinterpret_cast<char*>(wideOut), static_cast<size_t>(wideOutSize) * kWideUnit);
    if (produced < 0)
        return 0;
    const long long chars = produced / static_cast<long long>(kWideUnit);
    if (chars > INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(chars);
}
