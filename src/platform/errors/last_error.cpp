/*
 * Maps Win32 last-error codes onto errno, using bits 16..27 as a tag. SetLastError(5) stores
 * 0x0FFF0005, which GetLastError turns back into 5, while a raw errno 2 reads as 0xCFFF0002.
 */
#include "platform/errors/last_error.h"

#include <cerrno>

namespace {
constexpr DWORD kKindMask = 0x0FFF0000u;
constexpr DWORD kRawErrnoTag = 0xCFFF0000u;
}  // namespace

void SetLastError(DWORD code)
{
    DWORD kind = code & kKindMask;
    if (kind == 0)
        errno = static_cast<int>(code | kKindMask);
    else if (kind == kKindMask)
        errno = static_cast<int>(code & 0xFFFFu);
    else
        errno = static_cast<int>(code);
}

DWORD GetLastError(void)
{
    DWORD value = static_cast<DWORD>(errno);
    DWORD kind = value & kKindMask;
    if (kind == kKindMask)
        return value & 0xFFFFu;
    if (kind == 0)
        return value == 0 ? 0 : (kRawErrnoTag | value);  // errno 0 means no error at all
    return value;
}
