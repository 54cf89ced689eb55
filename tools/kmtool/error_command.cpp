// kmtool error CODE: prints the text of a last-error value (decimal or 0x-hex).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "platform/errors/error_text.h"
#include "wide_text.h"

namespace {

// A leading sign is rejected because strtoull would accept "-1" and wrap it. Hex is used only
// after a 0x or 0X prefix, so "0x80070005" gives 2147942405. Decimal "010" stays 10. Trailing
// text, a bare prefix and values above 32 bits fail.
bool ParseCode(const char* text, DWORD& code)
{
    if (!text || !*text || *text == '-' || *text == '+')
        return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, hex ? 16 : 10);
    if (errno != 0 || *end != 0 || end == text + (hex ? 2 : 0) || value > 0xFFFFFFFFull)
        return false;
    code = static_cast<DWORD>(value);
    return true;
}

int RunError(std::span<char*> args)
{
    DWORD code = 0;
    if (args.size() != 1 || !ParseCode(args[0], code))
        return KmUsageError("usage: error CODE (decimal or 0x-hex, 32 bits)");
    std::string text;
    // The resolved wide text is converted to UTF-8 and printed with a line feed, and the exit
    // status is 0.
    WideToUtf8(ResolveError(code), text);
    std::printf("%s\n", text.c_str());
    return 0;
}

const KmCommand kError{"error", "error CODE", RunError};

}  // namespace
