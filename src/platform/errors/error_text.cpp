/*
 * Turns a last-error value into a wide text held in a per-thread buffer. Tagged C library errors
 * go through CLibraryErrorText, other codes through the Win32 table for the system default
 * language, and the code is appended in parentheses.
 */
#include "platform/errors/error_text.h"

#include <cerrno>
#include <cwchar>

#include "platform/text/code_page.h"
#include "platform/errors/errno_text.h"
#include "platform/errors/error_table.h"
#include "platform/kernel/tsd_buffer.h"
#include "platform/text/win_printf.h"

namespace {

constexpr DWORD kTagMask = 0x0FFF0000;
constexpr size_t kBufferBytes = 2048;
constexpr size_t kBufferChars = kBufferBytes / sizeof(wchar_t);
// Room kept for " (0xffffffff)" after the text.
constexpr size_t kSuffixChars = 13;
// The text is capped so that the longest suffix and the terminator always fit: with a 4-byte
// wchar_t that is 512 - 1 - 13 = 498 characters.
constexpr size_t kTextChars = kBufferChars - 1 - kSuffixChars;

TSDBuffer& ResolveBuffer()
{
    static TSDBuffer buffer(kBufferBytes);
    return buffer;
}

}  // namespace

wchar_t* ResolveError(DWORD code)
{
    // Saved first because errno is the last-error slot and the work below may overwrite it.
    const int savedErrno = errno;
    auto* buffer = static_cast<wchar_t*>(ResolveBuffer().getBuffer());
    buffer[0] = 0;

    if ((code & kTagMask) == kTagMask) {
        char text[512];
        const char* libraryText = CLibraryErrorText(static_cast<int>(code & 0xFFFF), text, sizeof text);
        win__snwprintf_s(buffer, kTextChars + 1, kWinTruncate, L"%S", libraryText);
    } else if (const wchar_t* text = GetWinErrorMessage(GetSystemDefaultLangID(), code)) {
        std::wcsncpy(buffer, text, kTextChars);
        buffer[kTextChars] = 0;
    }
    if (buffer[0] == 0)
        std::wcscpy(buffer, L"[no error description found]");

    const size_t length = std::wcslen(buffer);
    const wchar_t* suffixFormat = code < 0x1000000 ? L" (%u)" : L" (0x%x)";
    std::swprintf(buffer + length, kBufferChars - length, suffixFormat, static_cast<unsigned>(code));
    errno = savedErrno;
    return buffer;
}
