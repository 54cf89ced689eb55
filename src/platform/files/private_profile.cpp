#include "platform/files/private_profile.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/locks/lockable.h"
#include "platform/text/number_text.h"
#include "platform/locks/pthread_mutex.h"
#include "platform/text/str_lib.h"
#include "platform/text/string_compare.h"

namespace {

constexpr DWORD kIntBufferChars = 100;

struct ProfileSection {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> entries;  // key, value; file order
};

// The cache of the last file read; guarded by the profile lock.
struct ProfileCache {
    bool loaded = false;
    std::wstring fileName;
    std::vector<ProfileSection> sections;
};

// The profile lock (recursive: GetPrivateProfileIntW holds it across its inner call).
// A leaf lock: nothing else is taken while it is held.
CPMutex& ProfileLock()
{
    static CPMutex lock;
    return lock;
}

ProfileCache& Cache()
{
    static ProfileCache cache;
    return cache;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

std::wstring Trimmed(const wchar_t* first, const wchar_t* last)
{
    while (first < last && IsBlank(*first))
        ++first;
    while (last > first && IsBlank(last[-1]))
        --last;
    return std::wstring(first, last);
}

// One line (without its end): a section header, an entry or nothing.
void ParseLine(const wchar_t* first, const wchar_t* last, std::vector<ProfileSection>* sections)
{
    while (first < last && IsBlank(*first))
        ++first;
    if (first == last || *first == L';')
        return;
    if (*first == L'[') {
        const wchar_t* close = std::find(first + 1, last, L']');
        if (close != last)
            sections->push_back(ProfileSection{Trimmed(first + 1, close), {}});
        return;
    }
    const wchar_t* equals = std::find(first, last, L'=');
    if (equals == last || sections->empty())
        return;
    std::wstring key = Trimmed(first, equals);
    // An empty key could not be listed: its empty name would end the list.
    if (key.empty())
        return;
    std::wstring value = Trimmed(equals + 1, last);
    if (value.size() >= 2 && (value.front() == L'\'' || value.front() == L'"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    sections->back().entries.emplace_back(std::move(key), std::move(value));
}

std::vector<ProfileSection> Parse(const wchar_t* text)
{
    std::vector<ProfileSection> sections;
    const wchar_t* end = text + wcslen(text);
    const wchar_t* line = text;
    // The loaded text may still begin with the byte-order mark of a UTF-16 or UTF-8 file.
    if (line < end && *line == 0xFEFF)
        ++line;
    while (line < end) {
        const wchar_t* lineEnd = line;
        while (lineEnd < end && *lineEnd != L'\r' && *lineEnd != L'\n')
            ++lineEnd;
        ParseLine(line, lineEnd, &sections);
        line = lineEnd < end ? lineEnd + 1 : end;
    }
    return sections;
}

// Under the profile lock: the cache holding fileName, loading it when another file (or
// none) is cached. False when the file cannot be read (the cache stays as it was).
bool LoadCached(const wchar_t* fileName)
{
    ProfileCache& cache = Cache();
    // Names compare exactly: on this file system two names that differ in case are two
    // files.
    if (cache.loaded && cache.fileName == fileName)
        return true;
    wchar_t* text = StrLoad(fileName);
    if (!text)
        return false;
    cache.sections = Parse(text);
    StrFree(text);
    cache.fileName = fileName;
    cache.loaded = true;
    return true;
}

const ProfileSection* FindSection(const wchar_t* name)
{
    for (const ProfileSection& section : Cache().sections) {
        if (_wcsicmp(section.name.c_str(), name) == 0)
            return &section;
    }
    return nullptr;
}

DWORD CopyValue(const wchar_t* value, LPWSTR buffer, DWORD size)
{
    if (size == 0)
        return 0;
    const size_t length = std::min<size_t>(wcslen(value), size - 1);
    wmemcpy(buffer, value, length);
    buffer[length] = 0;
    buffer[size - 1] = 0;
    return static_cast<DWORD>(length);
}

DWORD CopyList(const std::vector<const std::wstring*>& names, LPWSTR buffer, DWORD size)
{
    if (size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    size_t written = 0;
    for (const std::wstring* name : names) {
        if (written >= size - 2)
            break;
        // Room for the name's NUL and the list's final NUL.
        const size_t room = size - 2 - written;
        const size_t length = std::min(name->size(), room);
        wmemcpy(buffer + written, name->c_str(), length);
        written += length;
        buffer[written++] = 0;
        if (length < name->size())
            break;
    }
    buffer[written] = 0;
    if (written == 0) {
        buffer[1] = 0;
        return 0;
    }
    return static_cast<DWORD>(written - 1);
}

}  // namespace

void privateprofile_staticInit()
{
    ProfileLock();
    Cache();
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    if (!buffer || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LockableGuard lock(ProfileLock());
    if (!LoadCached(fileName))
        return 0;
    std::vector<const std::wstring*> names;
    if (!section) {
        for (const ProfileSection& each : Cache().sections)
            names.push_back(&each.name);
        return CopyList(names, buffer, size);
    }
    const ProfileSection* found = FindSection(section);
    if (!key) {
        if (found) {
            for (const auto& entry : found->entries)
                names.push_back(&entry.first);
        }
        return CopyList(names, buffer, size);
    }
    if (found) {
        for (const auto& entry : found->entries) {
            if (_wcsicmp(entry.first.c_str(), key) == 0)
                return CopyValue(entry.second.c_str(), buffer, size);
        }
    }
    return CopyValue(defaultValue ? defaultValue : L"", buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    LockableGuard lock(ProfileLock());
    wchar_t value[kIntBufferChars] = {0};
    if (!key || GetPrivateProfileStringW(section, key, nullptr, value, kIntBufferChars, fileName) == 0)
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(_wtol(value));
}
