// The don't-show list: the ids whose notifications go straight to the history. Ids 0-31
// are kept across sessions as the bits of a global cookie, written as a signed decimal
// ("%d" of the 32-bit mask, so bit 31 reads as a negative number); higher ids are kept
// for the session only, never folded onto a lower bit.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>

#include "dialogs/notification_cookie_store.h"
#include "dialogs/v2or_notification_handler.h"

namespace {

constexpr const wchar_t* kCookieName = L"RemoteControlNotificationCheckBoxes";
constexpr DWORD kStoredIds = 32;

// The mask from its decimal text; false when the text is not a 32-bit decimal.
bool ParseMask(const CString& text, uint32_t& mask)
{
    const wchar_t* start = text.GetString();
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT32_MIN || value > UINT32_MAX)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    if (*end != L'\0')
        return false;
    mask = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool V2ORNotificationHandler::IsDontShowNotificationIDList(DWORD id) const
{
    return std::find(m_dontShow.begin(), m_dontShow.end(), id) != m_dontShow.end();
}

void V2ORNotificationHandler::AddDontShowNotificationIDList(DWORD id)
{
    if (IsDontShowNotificationIDList(id))
        return;
    m_dontShow.push_back(id);
    SaveCheckboxesToRegistry(id, true);
}

void V2ORNotificationHandler::RemoveDontShowNotificationIDList(DWORD id)
{
    m_dontShow.erase(std::remove(m_dontShow.begin(), m_dontShow.end(), id), m_dontShow.end());
    SaveCheckboxesToRegistry(id, false);
}

void V2ORNotificationHandler::SaveCheckboxesToRegistry(DWORD id, bool set)
{
    if (id >= kStoredIds)
        return;
    const uint32_t bit = uint32_t{1} << id;
    m_nDontShowMask = set ? (m_nDontShowMask | bit) : (m_nDontShowMask & ~bit);
    CString value;
    value.Format(L"%d", static_cast<int32_t>(m_nDontShowMask));
    m_pCookies->SetGlobalCookie(kCookieName, value);
}

void V2ORNotificationHandler::LoadCheckboxesFromRegistry()
{
    CString value;
    uint32_t mask = 0;
    if (!m_pCookies->GetGlobalCookie(kCookieName, value) || !ParseMask(value, mask))
        return;
    m_nDontShowMask = mask;
    for (DWORD id = 0; id < kStoredIds; ++id)
        if (mask & (uint32_t{1} << id))
            m_dontShow.push_back(id);
}
