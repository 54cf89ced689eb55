// The raw byte stream under one SSL connection, as CSSLHandler sees it. CKMCSocket
// implements it over its TCP or xtcp transport; tests implement it over a plain
// loopback connection. The handler never waits on it while holding its own lock.
#pragma once

#include <cstdarg>
#include <string>

#include "base/cstring.h"
#include "platform/system/win_types.h"

// A time-out value that waits without limit (the transport's own time-outs still apply).
inline constexpr DWORD kSslWaitForever = 0xFFFFFFFF;
// RecvRaw's result when the transport's reads were interrupted (the reading side is
// handed to another owner): nothing was read or recorded, and the stream stands.
inline constexpr int kSslRawInterrupted = -3;

class ISSLTransport {
public:
    virtual ~ISSLTransport() = default;

    // Reads at most `size` bytes (size > 0) from the transport, waiting up to timeoutMs
    // for the first one (0: take only what is already there). > 0: the bytes read;
    // 0: the peer ended the stream; kSslRawInterrupted (see above); other < 0: failure or
    // time-out, the reason recorded with SetErrorText. Called by one thread at a time.
    virtual int RecvRaw(void* buffer, DWORD size, DWORD timeoutMs) = 0;
    // Writes all `length` bytes within timeoutMs (0: only as far as the transport takes
    // them at once). Returns length, or < 0 on failure or time-out with the reason
    // recorded. Called by one thread at a time.
    virtual int SendRaw(const void* data, DWORD length, DWORD timeoutMs) = 0;

    // Keeps the first error text of the connection; later texts are dropped. May be
    // called with the handler's lock held, so it must not wait for the socket's locks.
    virtual void SetErrorText(const CString& text, const wchar_t* place) = 0;
    // The stored error text, empty when none.
    virtual CString GetErrorText() const = 0;
    // One log line of the connection (Windows-style wide format).
    virtual void LogVA(const wchar_t* format, va_list args) = 0;
    // setsockopt on the transport (the handler asks for level 6 option 1, no Nagle
    // delay); a transport without the option ignores it and returns 0.
    virtual int SetSockOpt(int level, int option, const char* value, int length) = 0;

    // The host that the caller asked to reach over this transport (UTF-8), a name or an
    // address, as the connection road took it; never a proxy's address. Without a pin the
    // host's certificate must name it. Empty when unknown (such a check fails).
    virtual std::string GetRequestedHostName() const = 0;
};
