/*
 * Builds token objects from the POSIX account database. A token is made from a user id or a wide
 * user name; the account's passwd entry is fetched with the reentrant calls into a buffer that
 * grows as needed. init then copies the entry's text fields into malloc'd wide strings, its ids
 * into user and group SIDs, and the account's group memberships into a SID list. An account that
 * cannot be found still yields a token, with its names left null and no groups appended.
 * getProcessWToken makes one token for the effective user on first use and keeps it for the
 * process.
 */
#include "platform/kernel/wtoken.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/kernel/cancel_guard.h"
#include "platform/text/code_page.h"

namespace {

constexpr SID kNoSid{SID_TYPE_NONE, 0xFFFFFFFFu};

// A malloc'd wide copy of UTF-8 account text, or null (also for text that is not
// valid UTF-8).
wchar_t* DecodeAccountText(const char* text)
{
    if (!text)
        return nullptr;
    // With length -1 the count includes the terminating null, so the second call must return
    // exactly that length; 0 means the text could not be converted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    auto* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, length) != length) {
        free(wide);
        wide = nullptr;
    }
    return wide;
}

// Account look-ups with the thread-safe calls; the buffer grows while too small.
template <typename Lookup>
bool LookUpAccount(Lookup lookup, passwd* entry, std::vector<char>& buffer)
{
    buffer.resize(1024);
    for (;;) {
        passwd* result = nullptr;
        const int rc = lookup(entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the buffer is too small: it doubles from 1024 up to 1 MiB (ten doublings),
        // after which the ERANGE is returned as a failure.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A zero rc with a null result means no such account.
        return rc == 0 && result != nullptr;
    }
}

std::vector<char> NarrowName(const wchar_t* name)
{
    std::vector<char> narrow;
    if (!name)
        return narrow;
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return narrow;
    // An empty vector signals failure to the caller; a converted name always holds at least its
    // terminating null.
    narrow.resize(static_cast<size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow.data(), length, nullptr, nullptr) != length)
        narrow.clear();
    return narrow;
}

}  // namespace

WToken::WToken(unsigned uid) : WObject(1, 0, nullptr)
{
    CancelGuard noCancel;
    passwd entry{};
    std::vector<char> buffer;
    const bool found = LookUpAccount(
        [uid](passwd* e, char* b, size_t n, passwd** r) { return getpwuid_r(uid, e, b, n, r); }, &entry, buffer);
    init(found ? &entry : nullptr);
}

WToken::WToken(const wchar_t* name) : WObject(1, 0, nullptr)
{
    CancelGuard noCancel;
    const std::vector<char> narrow = NarrowName(name);
    passwd entry{};
    std::vector<char> buffer;
    const bool found = !narrow.empty() && LookUpAccount(
        [&narrow](passwd* e, char* b, size_t n, passwd** r) { return getpwnam_r(narrow.data(), e, b, n, r); },
        &entry, buffer);
    init(found ? &entry : nullptr);
}

WToken::~WToken()
{
    free(m_pszUserName);
    free(m_pszFullName);
    free(m_pszHome);
    free(m_pszShell);
    delete m_pGroups;
}

void WToken::init(const passwd* entry)
{
    // Made before the early return, so the destructor always has a list to delete.
    m_pGroups = new LinkedValueList<SID>(5, kNoSid);
    if (!entry)
        return;
    m_pszUserName = DecodeAccountText(entry->pw_name);
    m_userSid = SID{SID_TYPE_USER, static_cast<DWORD>(entry->pw_uid)};
    m_groupSid = SID{SID_TYPE_GROUP, static_cast<DWORD>(entry->pw_gid)};
    m_pszFullName = DecodeAccountText(entry->pw_gecos);
    m_pszHome = DecodeAccountText(entry->pw_dir);
    m_pszShell = DecodeAccountText(entry->pw_shell);

    // getgrouplist is the thread-safe form of walking the group database for the
    // account's memberships; it lists the primary group first.
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    // A -1 return means the array was too small, and count then holds the size needed. For
    // example, with 40 memberships the first call fails with count 40, the array grows to 40, and
    // the second call succeeds. A count that does not grow or exceeds 65536 ends the loop with no
    // groups.
    while (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) == -1) {
        if (count <= static_cast<int>(groups.size()) || count > 65536) {
            count = 0;
            break;
        }
        groups.resize(static_cast<size_t>(count));
    }
    m_pGroups->append(m_groupSid);
    for (int i = 0; i < count; ++i) {
        // Skipped only in first place, so the primary group appended above is not listed twice.
        if (i == 0 && groups[0] == entry->pw_gid)
            continue;  // the primary group, appended above
        m_pGroups->append(SID{SID_TYPE_GROUP, static_cast<DWORD>(groups[static_cast<size_t>(i)])});
    }
}

WToken* getProcessWToken()
{
    // The static's initialisation runs once even when several threads call this at the same time.
    static WToken* const token = [] {
        WToken* made = new WToken(static_cast<unsigned>(geteuid()));
        made->addRef();  // the process's own reference: holders never delete it
        return made;
    }();
    return token;
}

void auth_staticInit()
{
}
