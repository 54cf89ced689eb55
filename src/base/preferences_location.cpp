// The registry file's location under the user's home directory.
#include "base/preferences_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/winlog.h"

namespace {

// HOME, or the password database's entry for the real user (thread-safe form).
std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is ignored, and the password database is consulted instead.
    if (home && home[0] == '/')
        return home;
    // sysconf can return -1 when no limit is known; the buffer then starts at 4096 bytes.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE doubles the buffer (4096, 8192, ...) until it reaches 1 MiB; past that, the error
        // ends the loop with an empty result.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
            return found->pw_dir;
        return std::string();
    }
}

}  // namespace

CString GetPreferencesLocation(bool backup)
{
    std::string home = HomeDirectory();
    if (home.empty()) {
        winlog(WINLOG_ERROR, L"Preferences", L"No home directory: the registry is kept in memory only");
        return CString();
    }
    // A home of "/" gives "/.zelvaro", without a doubled slash.
    std::string directory = home + (home.back() == '/' ? "" : "/") + ".zelvaro";
    // An already existing entry is accepted; any other mkdir failure leaves the registry without a
    // file.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        winlog(WINLOG_ERROR, L"Preferences", L"Cannot create %hs: the registry is kept in memory only",
               directory.c_str());
        return CString();
    }
    directory += backup ? "/vuzerazoze.bak.xml" : "/vuzerazoze.xml";
    return CString(directory.c_str());
}
