// Helpers of the file-layer tests: a private scratch directory and whole-file I/O.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/str_encode.h"
#include "platform/str_lib.h"

namespace file_test {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/km-file-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            // Give back any permissions a test took away, so everything can go.
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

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

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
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
