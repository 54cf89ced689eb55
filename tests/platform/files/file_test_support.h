// Helpers of the file-layer tests: a private scratch directory, whole-file I/O,
// Windows forms of paths and reading a handle to its end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/files/win_file.h"
#include "platform/support/test_files.h"

namespace file_test {

using test_files::ReadBytes;
using test_files::TempDir;
using test_files::WriteBytes;

inline std::wstring Wide(const std::string& utf8)
{
    wchar_t* wide = StrDecodeUTF8(utf8.c_str());
    std::wstring result = wide ? wide : L"";
    StrFree(wide);
    return result;
}

// The Windows form of a POSIX path: backslashes for slashes.
inline std::wstring WinPath(const std::string& posixPath)
{
    std::wstring wide = Wide(posixPath);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    return wide;
}

// Everything ReadFile gives on a file or pipe handle until the end of data or an error.
inline std::string ReadToEnd(HANDLE handle)
{
    std::string content;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
        content.append(chunk, got);
    return content;
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Permission checks do not hold for the super-user.
inline bool RunningAsRoot()
{
    return geteuid() == 0;
}

}  // namespace file_test
