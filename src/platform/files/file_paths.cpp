#include "platform/files/file_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_encode.h"
#include "platform/kernel/tsd_buffer.h"

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";
// The prefix's length without its terminator: sizeof gives 10 wchar_t, less 1 is 9.
constexpr size_t kPipePrefixLength = sizeof(kPipePrefix) / sizeof(wchar_t) - 1;

// Separate from WindowsPathBuffer, so a result of one direction survives a later call in the other
// direction on the same thread.
TSDBuffer& UnixPathBuffer()
{
    static TSDBuffer buffer(kFilePathBufferBytes);
    return buffer;
}

TSDBuffer& WindowsPathBuffer()
{
    static TSDBuffer buffer(kFilePathBufferBytes);
    return buffer;
}

// A leaf lock: nothing else is taken while it is held.
std::mutex g_pipeDirectoryLock;
// Made on first use and kept for the life of the process; readers get a copy, so no caller keeps a
// pointer into it after the lock is released.
std::string* g_pPipeDirectory = nullptr;  // guarded by g_pipeDirectoryLock

std::string DefaultPipeDirectory()
{
    // Only an absolute value is used. A relative or empty XDG_RUNTIME_DIR falls back to /tmp with
    // the effective uid, for example /tmp/kmpipe-1000 for uid 1000.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/kmpipe";
    return "/tmp/kmpipe-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

// A pipe name must stay inside the pipe directory: one component, not "." or "..".
bool IsPlainPipeName(const wchar_t* name)
{
    // "", "." and ".." are refused, and so is any name holding a slash or backslash (for example
    // "a\\b"), so the mapped path cannot leave the directory.
    if (!*name || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return false;
    return wcspbrk(name, L"\\/") == nullptr;
}

}  // namespace

std::string NamedPipeDirectory()
{
    std::lock_guard<std::mutex> lock(g_pipeDirectoryLock);
    if (!g_pPipeDirectory)
        g_pPipeDirectory = new std::string(DefaultPipeDirectory());
    return *g_pPipeDirectory;
}

// A null directory brings back the default.
void SetNamedPipeDirectory(const char* directory)
{
    std::lock_guard<std::mutex> lock(g_pipeDirectoryLock);
    if (!g_pPipeDirectory)
        g_pPipeDirectory = new std::string;
    *g_pPipeDirectory = directory ? directory : DefaultPipeDirectory();
}

bool EnsureNamedPipeDirectory()
{
    const std::string path = NamedPipeDirectory();
    const char* directory = path.c_str();
    // EEXIST is accepted here because an existing node is judged by the lstat checks below.
    if (mkdir(directory, 0700) != 0 && errno != EEXIST) {
        file_errno2LastError();
        return false;
    }
    struct stat info;
    // lstat does not follow a link, so a symlink at this path fails the S_ISDIR test instead of
    // its target being checked.
    if (lstat(directory, &info) != 0) {
        file_errno2LastError();
        return false;
    }
    // Any group or other bit makes the directory unusable; unlike the owner's bits below, these
    // are not repaired.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        SetLastError(file_errors::kAccessDenied);
        return false;
    }
    // The umask may have taken the owner's own bits away.
    if ((info.st_mode & 0700) != 0700 && chmod(directory, 0700) != 0) {
        file_errno2LastError();
        return false;
    }
    return true;
}

const char* UnixFileName(const wchar_t* windowsPath, bool* isPipeName)
{
    if (isPipeName)
        *isPipeName = false;
    if (!windowsPath) {
        SetLastError(file_errors::kInvalidParameter);
        return nullptr;
    }
    char* out = static_cast<char*>(UnixPathBuffer().getBuffer());
    size_t used = 0;
    const wchar_t* rest = windowsPath;
    // wcsncmp is case-sensitive, so \\.\PIPE\x does not match and is mapped as an ordinary path.
    if (wcsncmp(windowsPath, kPipePrefix, kPipePrefixLength) == 0) {
        rest = windowsPath + kPipePrefixLength;
        if (!IsPlainPipeName(rest)) {
            SetLastError(file_errors::kInvalidName);
            return nullptr;
        }
        const std::string directory = NamedPipeDirectory();
        used = directory.size();
        // The directory and its slash must leave room in the buffer; for example, a 1043-byte
        // directory is refused.
        if (used + 1 >= kFilePathBufferBytes) {
            SetLastError(file_errors::kFileNameTooLong);
            return nullptr;
        }
        memcpy(out, directory.data(), used);
        out[used++] = '/';
        if (isPipeName)
            *isPipeName = true;
    }
    // A value beyond Unicode would be written as U+FFFD and name another file.
    for (const wchar_t* p = rest; *p; ++p) {
        // Checked before any byte is written, so a refused name leaves no partial result.
        if (static_cast<uint32_t>(*p) > 0x10FFFF) {
            SetLastError(file_errors::kInvalidName);
            return nullptr;
        }
    }
    const size_t room = kFilePathBufferBytes - used;
    const size_t written = StrEncodeUTF8(rest, out + used, room);
    // room is the space left after the directory and its slash; a result that reaches it does not
    // fit with its terminator and is refused rather than cut.
    if (written >= room) {
        SetLastError(file_errors::kFileNameTooLong);
        return nullptr;
    }
    // Runs over the whole result, the pipe directory included.
    for (char* p = out; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return out;
}

const char* UnixFileName(const wchar_t* windowsPath)
{
    return UnixFileName(windowsPath, nullptr);
}

bool CopyUnixFileName(const wchar_t* windowsPath, std::string* out)
{
    const char* mapped = UnixFileName(windowsPath);
    if (!mapped)
        return false;
    out->assign(mapped);
    return true;
}

const wchar_t* WindowsFileName(const char* posixPath)
{
    if (!posixPath) {
        SetLastError(file_errors::kInvalidParameter);
        return nullptr;
    }
    wchar_t* out = static_cast<wchar_t*>(WindowsPathBuffer().getBuffer());
    const size_t capacity = kWindowsPathChars + 1;
    // With a 4-byte wchar_t, 261 × 4 = 1044, exactly the buffer's size.
    static_assert((kWindowsPathChars + 1) * sizeof(wchar_t) <= kFilePathBufferBytes);
    size_t length = 0;
    if (!StrDecodeUTF8(posixPath, out, capacity, &length)) {
        SetLastError(file_errors::kInvalidParameter);
        return nullptr;
    }
    // A decoded length of 261 or more does not fit 260 characters plus the terminator.
    if (length >= capacity) {
        SetLastError(file_errors::kFileNameTooLong);
        return nullptr;
    }
    for (wchar_t* p = out; *p; ++p) {
        if (*p == L'/')
            *p = L'\\';
    }
    return out;
}
