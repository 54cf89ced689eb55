/*
 * Implements the directory search calls on top of WFindFile. FindFirstFileW builds the object from
 * the pattern path; its init reads the whole directory once and keeps the matching names, sorted.
 * The object is then registered in the handle table, and the call returns the first entry that can
 * still be stat'ed. FindNextFileW takes a counted reference through the handle and asks the object
 * for its next index, which is claimed under m_nextLock so that two callers never get the same
 * entry. FindClose checks the handle's kind under the table lock before closing it. fillFindData
 * builds the same record straight from a POSIX path, with no search object.
 */
#include "platform/files/wfind_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/kernel/cancel_guard.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_stat.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

std::wstring CurrentDirectory()
{
    // getcwd with a null buffer and size 0 allocates the text itself. It is freed here once
    // decoded. Either failure yields an empty text.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return L"";
    wchar_t* wide = StrDecodeUTF8(cwd);
    free(cwd);
    std::wstring result = wide ? wide : L"";
    StrFree(wide);
    return result;
}

// UTF-8 of a wide text; false when it holds a value beyond Unicode (which could only
// be written as a stand-in character, naming another file).
bool EncodePath(const std::wstring& text, std::string* out)
{
    // Checked before encoding: with a 32-bit wchar_t, a value such as 0x110000 is refused here and
    // never reaches the encoder.
    for (wchar_t c : text) {
        if (static_cast<uint32_t>(c) > 0x10FFFF)
            return false;
    }
    char* bytes = StrEncodeUTF8(text.c_str());
    if (!bytes)
        return false;
    out->assign(bytes);
    StrFree(bytes);
    return true;
}

// Attributes, times and size from a stat record; the name is left to the caller.
void FillFromStat(const char* path, const struct stat& info, time_t creation, WIN32_FIND_DATAW* findData)
{
    // Only whole seconds reach the FILETIMEs. The caller picks which stat time stands for
    // creation: nextEntry passes st_mtime and fillFindData passes st_ctime.
    findData->dwFileAttributes = FileAttributesFromStat(path, info);
    findData->ftCreationTime = WholeSecondsFileTime(creation);
    findData->ftLastAccessTime = WholeSecondsFileTime(info.st_atime);
    findData->ftLastWriteTime = WholeSecondsFileTime(info.st_mtime);
    // The size is split into 32-bit halves. For example, 0x100000005 bytes gives nFileSizeHigh 1
    // and nFileSizeLow 5.
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    findData->dwReserved0 = 0;
    findData->dwReserved1 = 0;
    findData->cAlternateFileName[0] = 0;
}

// The search object behind a handle with one reference, or null with 6.
WFindFile* ReferenceFindFile(HANDLE handle)
{
    return static_cast<WFindFile*>(referenceHandleObjectOfKind(handle, &WObject::isFindFile));
}

}  // namespace

WFindFile::WFindFile(const wchar_t* patternPath) : WObject(1, 1, nullptr)
{
    std::wstring path(patternPath ? patternPath : L"");
    std::replace(path.begin(), path.end(), L'\\', L'/');
    const size_t slash = path.rfind(L'/');
    if (slash != std::wstring::npos) {
        m_directory = path.substr(0, slash + 1);
        m_pattern = path.substr(slash + 1);
    } else {
        // With no separator, the pattern is relative to the working directory. The root "/"
        // already ends with a slash, so nothing is added and it does not become "//".
        m_directory = CurrentDirectory();
        if (m_directory != L"/")
            m_directory += L'/';
        m_pattern = path;
    }
}

bool WFindFile::init()
{
    // A directory that cannot be encoded faithfully is reported as missing, so no other path is
    // opened in its place.
    if (!EncodePath(m_directory, &m_directoryBytes)) {
        errno = ENOENT;
        return false;
    }
    DIR* directory = opendir(m_directoryBytes.c_str());
    if (!directory)
        return false;
    std::vector<Entry> entries;
    // readdir returns null both at the end of the directory and on error. errno, zeroed before
    // reading, is what tells the two cases apart after the loop.
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        wchar_t wide[MAX_PATH];
        size_t length = 0;
        // A name that is not UTF-8 (or too long) has no faithful wide form: a wide
        // name made up for it would name another file.
        if (!StrDecodeUTF8(entry->d_name, wide, MAX_PATH, &length) || length >= MAX_PATH)
            continue;
        if (StrWildcardMatch(wide, m_pattern.c_str(), 0))
            entries.push_back(Entry{entry->d_name, wide});
        errno = 0;
    }
    // Saved before closedir, which may itself change errno.
    const int readError = errno;
    closedir(directory);
    if (readError) {
        errno = readError;
        return false;
    }
    // Sorted by wide character code, not by the directory's own order. So "B.txt" comes before
    // "a.txt", since 0x42 < 0x61.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return wcscmp(a.wideName.c_str(), b.wideName.c_str()) < 0; });
    m_entries = std::move(entries);
    // On any failure above, m_nCount stays -1, and nextEntry treats that as no entry left.
    m_nCount = static_cast<int>(m_entries.size());
    return true;
}

BOOL WFindFile::nextEntry(WIN32_FIND_DATAW* findData)
{
    size_t index;
    {
        // Only the index is claimed under the lock. The stat and the copying below run outside it.
        // m_entries is assigned only in init, so each caller reads a distinct entry.
        std::lock_guard<std::mutex> lock(m_nextLock);
        if (m_nCount < 0 || m_nNext >= m_entries.size()) {
            SetLastError(file_errors::kNoMoreFiles);
            return 0;
        }
        index = m_nNext++;
    }
    const Entry& entry = m_entries[index];
    // m_directoryBytes ends with a slash, so the raw name is appended directly: "dir/" + "a.txt".
    const std::string path = m_directoryBytes + entry.name;
    struct stat info;
    // A dangling link is still an entry of the directory: it is reported as itself.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) {
        file_errno2LastError();
        return 0;
    }
    // The entry's modification time also serves as its creation time.
    FillFromStat(path.c_str(), info, info.st_mtime, findData);
    // Names starting with a dot, "." and ".." included, are marked hidden.
    if (entry.name[0] == '.')
        findData->dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // init already dropped names of MAX_PATH characters or more, so this bounded copy never cuts a
    // name.
    wcsncpy(findData->cFileName, entry.wideName.c_str(), MAX_PATH - 1);
    findData->cFileName[MAX_PATH - 1] = 0;
    return 1;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData)
{
    if (!pattern || !findData) {
        SetLastError(file_errors::kInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    if (!EnsureHandleTable()) {
        SetLastError(file_errors::kInvalidHandle);
        return INVALID_HANDLE_VALUE;
    }
    WFindFile* search = new (std::nothrow) WFindFile(pattern);
    if (!search) {
        SetLastError(file_errors::kNotEnoughMemory);
        return INVALID_HANDLE_VALUE;
    }
    // Any init failure is reported as path not found, whether the directory was unencodable or
    // readdir failed. The errno init left is not mapped.
    if (!search->init()) {
        delete search;
        SetLastError(file_errors::kPathNotFound);
        return INVALID_HANDLE_VALUE;
    }
    CancelGuard noCancel;
    HANDLE handle = allocateObjectHandle(search);
    // The table never took the object, so it is deleted directly.
    if (!handle) {
        delete search;
        SetLastError(file_errors::kNotEnoughMemory);
        return INVALID_HANDLE_VALUE;
    }
    // The first entry that still exists (one may have vanished since the read).
    for (int i = 0; i < search->count(); ++i) {
        if (search->nextEntry(findData))
            return handle;
    }
    CloseHandle(handle);
    SetLastError(file_errors::kFileNotFound);
    return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW findData)
{
    if (!findData) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    CancelGuard noCancel;
    WFindFile* search = ReferenceFindFile(handle);
    if (!search)
        return 0;
    const BOOL result = search->nextEntry(findData);
    // The errno left by nextEntry is kept across release, so release cannot alter what the caller
    // sees.
    const int saved = errno;
    search->release();
    errno = saved;
    return result;
}

BOOL FindClose(HANDLE handle)
{
    CancelGuard noCancel;
    HandleTable* table = gp_handleTable;
    if (!table) {
        SetLastError(file_errors::kInvalidHandle);
        return 0;
    }
    // Under the table lock, so the handle checked is the handle closed.
    LockableGuard lock(*table);
    WObject* object = table->getWObject(handle);
    // A handle to any other kind of object is refused with 6 and stays open.
    if (!object || !object->isFindFile()) {
        SetLastError(file_errors::kInvalidHandle);
        return 0;
    }
    return CloseHandle(handle);
}

BOOL fillFindData(const char* posixPath, WIN32_FIND_DATAW* findData)
{
    if (!posixPath || !findData) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    struct stat info;
    // stat follows links, so unlike nextEntry, a dangling link fails here.
    if (stat(posixPath, &info) != 0) {
        file_errno2LastError();
        return 0;
    }
    const char* slash = strrchr(posixPath, '/');
    // A null result from WindowsFileName fails with whatever error that call left. The record is
    // not touched.
    const wchar_t* name = WindowsFileName(slash ? slash + 1 : posixPath);
    if (!name)
        return 0;
    // The status-change time stands in for creation time here.
    FillFromStat(posixPath, info, info.st_ctime, findData);
    wcsncpy(findData->cFileName, name, MAX_PATH - 1);
    findData->cFileName[MAX_PATH - 1] = 0;
    return 1;
}
