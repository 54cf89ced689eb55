#include "platform/errors/errno_text.h"

#include <cstdio>
#include <cstring>

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (returns 0 or an error).
[[maybe_unused]] const char* Pick(char* result, char*, size_t, int) { return result; }
[[maybe_unused]] const char* Pick(int result, char* buffer, size_t size, int code)
{
    if (result != 0)
        std::snprintf(buffer, size, "Unknown error %d", code);
    return buffer;
}

}  // namespace

const char* CLibraryErrorText(int code, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return "";
    buffer[0] = 0;
    const char* text = Pick(strerror_r(code, buffer, size), buffer, size, code);
    return text ? text : "";
}
