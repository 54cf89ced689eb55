#include <cerrno>
#include <string>

#include "platform/text/code_page.h"
#include "platform/system/winlog.h"
#include "xtcp/mm_client.h"

namespace {
constexpr UINT kUtf8CodePage = 65001;
}

void _NATUDPDebugFullV(int, int, int, const char* format, va_list arguments)
{
    if (!format)
        return;
    // Logging sits between a failing call and the caller reading its code.
    const int savedErrno = errno;
    // winlog formats wide; its "%s" takes an 8-bit string, as these formats expect.
    std::wstring wideFormat;
    const int needed = MultiByteToWideChar(kUtf8CodePage, 0, format, -1, nullptr, 0);
    if (needed > 0) {
        wideFormat.resize(static_cast<size_t>(needed));
        if (MultiByteToWideChar(kUtf8CodePage, 0, format, -1, wideFormat.data(), needed) <= 0)
            wideFormat.clear();
    }
    if (wideFormat.empty()) {
        for (const char* c = format; *c; ++c)
            wideFormat += static_cast<wchar_t>(static_cast<unsigned char>(*c) < 0x80 ? *c : '?');
    }
    winlog_va(WINLOG_DEBUG, L"natudp", wideFormat.c_str(), arguments);
    errno = savedErrno;
}

void _NATUDPDebugV(const char* format, va_list arguments)
{
    _NATUDPDebugFullV(0, 0, 0, format, arguments);
}

void _NATUDPDebug(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    _NATUDPDebugFullV(0, 0, 0, format, arguments);
    va_end(arguments);
}
