/*
 * Answers the computer-name queries from gethostname. The format picks a part of the host name,
 * the caller's buffer and size are checked, and the part is copied, after conversion from UTF-8
 * for the W forms. ComputerNameFromHostA/W do this for a given name; the GetComputerName functions
 * pass them the current host name, and failures are reported through SetLastError.
 */
#include "platform/system/computer_name.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"

namespace {

// The host name read into 64 bytes, always terminated.
std::string HostName()
{
    char name[64] = {};
    // At most 63 bytes are requested, and a failure leaves an empty name.
    if (gethostname(name, sizeof(name) - 1) != 0)
        name[0] = '\0';
    name[sizeof(name) - 1] = '\0';
    return name;
}

template <typename Char>
BOOL CopyCut(const Char* text, size_t length, Char* buffer, LPDWORD size)
{
    const size_t room = *size;
    // *size counts the terminator, so at most room - 1 characters are copied; room is never 0 here
    // because ValidArguments rejects it. With length 9 and *size 5, four characters and a
    // terminator are written, *size becomes 9 and the call fails with ERROR_MORE_DATA; with length
    // 4 and *size 5 it succeeds.
    const size_t copied = length < room - 1 ? length : room - 1;
    std::memcpy(buffer, text, copied * sizeof(Char));
    buffer[copied] = 0;
    *size = static_cast<DWORD>(length);
    if (length + 1 > room) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    return 1;
}

bool ValidArguments(const void* buffer, LPDWORD size)
{
    if (!buffer || !size || *size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The part of the host name the format selects, once the format and the caller's
// buffer are checked; false with error 87.
bool SelectCheckedPart(const char* host, int format, const void* buffer, LPDWORD size, const char** start,
                       size_t* length)
{
    if (!SelectComputerNamePart(host, format, start, length)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ValidArguments(buffer, size);
}

}  // namespace

bool SelectComputerNamePart(const char* hostName, int format, const char** start, size_t* length)
{
    // For "node.lan.home" (13 characters, dot at 4): formats 0, 1, 4 and 5 give "node", 2 and 6
    // give "lan.home" (13 - 5 = 8), 3 and 7 give all 13. Without a dot, 2 and 6 point at the
    // terminator with length 0.
    const char* dot = std::strchr(hostName, '.');
    const size_t whole = std::strlen(hostName);
    switch (format) {
    case 0: case 1: case 4: case 5:
        *start = hostName;
        *length = dot ? static_cast<size_t>(dot - hostName) : whole;
        return true;
    case 2: case 6:
        *start = dot ? dot + 1 : hostName + whole;
        *length = dot ? whole - static_cast<size_t>(dot + 1 - hostName) : 0;
        return true;
    case 3: case 7:
        *start = hostName;
        *length = whole;
        return true;
    default:
        return false;
    }
}

BOOL ComputerNameFromHostA(const char* host, int format, LPSTR buffer, LPDWORD size)
{
    const char* start = nullptr;
    size_t length = 0;
    if (!SelectCheckedPart(host, format, buffer, size, &start, &length))
        return 0;
    return CopyCut(start, length, buffer, size);
}

BOOL ComputerNameFromHostW(const char* host, int format, LPWSTR buffer, LPDWORD size)
{
    const char* start = nullptr;
    size_t length = 0;
    if (!SelectCheckedPart(host, format, buffer, size, &start, &length))
        return 0;
    // A UTF-8 sequence of n bytes gives at most n wide characters, so length + 1 holds the result
    // and a terminator; an empty part skips the conversion and copies an empty string.
    std::vector<wchar_t> wide(length + 1, L'\0');
    int converted = 0;
    if (length > 0) {
        converted = MultiByteToWideChar(CP_UTF8, 0, start, static_cast<int>(length), wide.data(),
                                        static_cast<int>(wide.size()));
        if (converted <= 0)
            return 0;  // not UTF-8: the conversion's error stands
    }
    return CopyCut(wide.data(), static_cast<size_t>(converted), buffer, size);
}

BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size)
{
    return ComputerNameFromHostA(HostName().c_str(), format, buffer, size);
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size)
{
    return ComputerNameFromHostW(HostName().c_str(), format, buffer, size);
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
    return GetComputerNameExA(ComputerNameDnsFullyQualified, buffer, size);
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size)
{
    return GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, size);
}
