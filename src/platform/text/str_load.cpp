// StrLoad: a whole text file as wide text, UTF-16 (either byte order) or UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

// The file's bytes followed by two zero bytes, or null.
char* ReadWholeFile(const char* path, size_t* size)
{
    // Non-blocking for the open: a FIFO at the path would otherwise hold the caller until
    // a writer comes; it is refused below like every other node that is not a file. Reads
    // of a regular file do not heed the flag.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    char* data = nullptr;
    const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
    if (isFile && static_cast<uint64_t>(info.st_size) > kStrLoadMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (isFile) {
        size_t expected = static_cast<size_t>(info.st_size);
        data = static_cast<char*>(StrAlloc(expected + 2, static_cast<void*>(nullptr)));
        size_t got = 0;
        while (data && got < expected) {
            ssize_t r = ::read(fd, data + got, expected - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                std::free(data);
                data = nullptr;
                break;
            }
            if (r == 0)
                break;  // the file shrank meanwhile: take what is there
            got += static_cast<size_t>(r);
        }
        if (data) {
            data[got] = 0;
            data[got + 1] = 0;
            *size = got;
        }
    }
    int saved = errno;
    ::close(fd);
    errno = saved;
    return data;
}

// 16-bit units up to the first zero unit; surrogate pairs become one character, a lone
// surrogate stays as its unit.
wchar_t* DecodeUtf16(const unsigned char* bytes, size_t size, bool bigEndian)
{
    size_t units = size / 2 + 1;  // the two zero bytes end an odd-sized text too
    wchar_t* result = StrAlloc(units);
    if (!result)
        return nullptr;
    auto unitAt = [&](size_t k) -> uint32_t {
        const unsigned char* p = bytes + 2 * k;
        return bigEndian ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
    };
    size_t w = 0;
    for (size_t k = 0; k < units; ++k) {
        uint32_t u = unitAt(k);
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            uint32_t next = unitAt(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ++k;
            }
        }
        result[w++] = static_cast<wchar_t>(u);
    }
    result[w] = 0;
    return result;
}

}  // namespace

wchar_t* StrLoad(const wchar_t* path)
{
    if (!path || !*path)
        return nullptr;
    char* narrowPath = StrEncodeUTF8(path);
    if (!narrowPath)
        return nullptr;
    size_t size = 0;
    char* data = ReadWholeFile(narrowPath, &size);
    StrFree(narrowPath);
    if (!data)
        return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    unsigned b0 = bytes[0], b1 = bytes[1];
    wchar_t* text;
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 <= 0x80 && size >= 2))
        text = DecodeUtf16(bytes, size, true);
    else if ((b0 == 0xFF && b1 == 0xFE) || (b0 >= 1 && b0 <= 0x80 && b1 == 0 && size >= 2))
        text = DecodeUtf16(bytes, size, false);
    else
        text = StrDecodeUTF8(data);
    std::free(data);
    return text;
}
