#include "platform/code_page.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/code_page_descriptors.h"
#include "platform/last_error.h"

namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr size_t kWideUnit = sizeof(wchar_t);
const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);

// Reports an iconv failure the Win32 way; failures other than a short buffer or bad
// input leave the last error as it was.
int Fail(int iconvErrno, int savedErrno)
{
    switch (iconvErrno) {
    case E2BIG:
        SetLastError(kErrorInsufficientBuffer);
        break;
    case EILSEQ:
    case EINVAL:
        SetLastError(kErrorInvalidParameter);
        break;
    default:
        errno = savedErrno;
        break;
    }
    return -1;
}

// Converts in[0..inBytes) into out[0..outBytes), then writes the sequence that returns
// a stateful encoding to its initial state. Returns the bytes written, or -1 (error set).
long long ConvertInto(iconv_t cd, const char* in, size_t inBytes, char* out, size_t outBytes, int savedErrno)
{
    char* source = const_cast<char*>(in);
    char* target = out;
    size_t targetLeft = outBytes;
    if (iconv(cd, &source, &inBytes, &target, &targetLeft) == static_cast<size_t>(-1))
        return Fail(errno, savedErrno);
    if (iconv(cd, nullptr, nullptr, &target, &targetLeft) == static_cast<size_t>(-1))
        return Fail(errno, savedErrno);
    return target - out;
}

// Counts the bytes the conversion produces, through a scratch area on the stack that
// is reused piece by piece.
long long Measure(iconv_t cd, const char* in, size_t inBytes, int savedErrno)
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
        SetLastError(kErrorInvalidParameter);
        return -1;
    }
    iconv_t cd = ThreadConversionDescriptor(row, direction);
    if (cd == kNotOpen) {
        SetLastError(kErrorInvalidParameter);
        return -1;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const long long result =
        outBytes == 0 ? Measure(cd, in, inBytes, savedErrno) : ConvertInto(cd, in, inBytes, out, outBytes, savedErrno);
    if (result >= 0)
        errno = savedErrno;
    return result;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wideText, int wideLength, LPSTR out, int outSize, LPCSTR,
                        LPBOOL)
{
    if (!wideText || wideLength == 0 || outSize < 0 || (outSize > 0 && !out)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const size_t chars = wideLength < 0 ? std::wcslen(wideText) + 1 : static_cast<size_t>(wideLength);
    const long long bytes = Convert(codePage, ConversionDirection::ToCodePage, reinterpret_cast<const char*>(wideText),
                                    chars * kWideUnit, out, static_cast<size_t>(outSize));
    if (bytes < 0)
        return 0;
    if (bytes > INT_MAX) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return static_cast<int>(bytes);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wideOut, int wideOutSize)
{
    if (!text || length == 0 || wideOutSize < 0 || (wideOutSize > 0 && !wideOut)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const size_t bytes = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const long long produced = Convert(codePage, ConversionDirection::ToWide, text, bytes,
                                       reinterpret_cast<char*>(wideOut), static_cast<size_t>(wideOutSize) * kWideUnit);
    if (produced < 0)
        return 0;
    const long long chars = produced / static_cast<long long>(kWideUnit);
    if (chars > INT_MAX) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return static_cast<int>(chars);
}
