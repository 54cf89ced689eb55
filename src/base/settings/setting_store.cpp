// Loading and saving a settings node through the registry.
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "base/settings/setting.h"
#include "base/settings/setting_registry.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/text/number_text.h"
#include "platform/text/str_lib.h"

namespace {

// Access with which RegKey(1) creates the tree's keys and with which DeleteChildInRegistry opens a
// child's key to clear it.
constexpr REGSAM kCreateAccess = 0x30006;
// Access of a subkey created while saving.
constexpr REGSAM kSaveSubkeyAccess = 6;
// Room for a name of 256 characters and its terminator.
constexpr DWORD kNameBufferLength = 257;
// A text value larger than this is not loaded (the registry file is outside input).
constexpr DWORD kMaxTextBytes = 16u * 1024u * 1024u;

using setting_registry::Close;

// One name of a key's subkeys or values, retried once with the length the registry
// reports when it does not fit. False at the end of the list or on an error.
template <typename Enumerate>
bool EnumerateName(Enumerate enumerate, std::vector<wchar_t>& name)
{
    // At most two passes: the first with the buffer as it stands, the second with it grown to the
    // length the registry reported plus one for the terminator, so a reported 300 gives a buffer
    // of 301. The vector keeps its grown size, so later indexes of the same listing start with the
    // larger buffer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS result = enumerate(name.data(), &length);
        if (result == 0) {
            // The last slot is zeroed so the text ends within the buffer whatever the registry
            // wrote.
            name.back() = L'\0';
            return true;
        }
        // Any error other than more data ends the listing, as do a second miss and an oversized
        // length; the caller takes each of these as the end of the list.
        if (result != ERROR_MORE_DATA || attempt == 1 || length >= kMaxTextBytes)
            return false;
        name.assign(static_cast<size_t>(length) + 1, L'\0');
    }
    return false;
}

}  // namespace

// Opens the node's key, whose path joins the prefix and the node's path under the root key. On
// failure it returns null with the last error set. ERROR_FILE_NOT_FOUND stands in when the call
// reported success but gave no key, so a null return always comes with a nonzero last error.
HKEY CSetting::OpenKey(REGSAM access)
{
    wchar_t* path = StrPath(m_pszPrefix, m_pszPath);
    HKEY key = nullptr;
    const LSTATUS result = setting_registry::Open(m_pCallback, m_hRootKey, path, access, &key);
    // The joined path is freed before the result is looked at, on success and failure alike.
    StrFree(path);
    if (result != 0 || !key) {
        SetLastError(result ? static_cast<DWORD>(result) : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return key;
}

// With create zero this only opens the key for reading; otherwise it creates the key with
// kCreateAccess, with the same failure handling as OpenKey.
HKEY CSetting::RegKey(int create)
{
    if (!create)
        return OpenKey(setting_registry::kReadAccess);
    wchar_t* path = StrPath(m_pszPrefix, m_pszPath);
    HKEY key = nullptr;
    const LSTATUS result = setting_registry::Create(m_pCallback, m_hRootKey, path, kCreateAccess, &key);
    StrFree(path);
    if (result != 0 || !key) {
        SetLastError(result ? static_cast<DWORD>(result) : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return key;
}

// Accepts null, so callers can close a key that never opened.
void CSetting::CloseRegKey(HKEY key)
{
    if (key)
        Close(m_pCallback, key);
}

// Removes a child from the parent's key both as a value and as a subkey, since SaveInto stores a
// leaf as a value and a node with children as a key. The child's own children go first, depth
// first through their keys, so its key is emptied before DeleteKey runs on it. If that key does
// not open, only the two deletions below are tried.
void CSetting::DeleteChildInRegistry(HKEY key, CSetting* child)
{
    if (child->m_dwCount) {
        HKEY childKey = child->OpenKey(kCreateAccess);
        if (childKey) {
            for (DWORD i = 0; i < child->m_dwCount; ++i)
                child->DeleteChildInRegistry(childKey, child->m_ppChildren[i]);
            Close(m_pCallback, childKey);
        }
    }
    setting_registry::DeleteValue(m_pCallback, key, child->m_pszName);
    setting_registry::DeleteKey(m_pCallback, key, child->m_pszName);
}

// Public entry point: takes the tree lock, which InternalLoad expects to be held because it
// recurses through the children.
int CSetting::Load()
{
    CMxLock lock(m_pTreeLock);
    return InternalLoad();
}

// Each subkey name and value name is matched to a child through Find, and that child loads itself;
// then the key's unnamed value becomes the node's own. A node without a key of its own is read as
// a value of its name in the parent's key. Returns 1 when the node's own value was stored, else 0,
// and clears the modified flag either way.
int CSetting::InternalLoad()
{
    int loaded = 0;
    HKEY key = RegKey(0);
    if (key) {
        std::vector<wchar_t> name(kNameBufferLength);
        for (DWORD index = 0;; ++index) {
            auto enumerate = [&](wchar_t* buffer, DWORD* length) {
                return setting_registry::EnumKey(m_pCallback, key, index, buffer, length);
            };
            if (!EnumerateName(enumerate, name))
                break;
            // An empty name matches no child.
            if (name[0] != L'\0') {
                if (CSetting* child = Find(name.data(), 1))
                    child->InternalLoad();
            }
        }
        for (DWORD index = 0;; ++index) {
            DWORD type = 0;
            auto enumerate = [&](wchar_t* buffer, DWORD* length) {
                return setting_registry::EnumValue(m_pCallback, key, index, buffer, length, &type);
            };
            if (!EnumerateName(enumerate, name))
                break;
            // Names beginning with the at sign are kept out of the tree.
            if (name[0] != L'\0' && name[0] != L'@') {
                if (CSetting* child = Find(name.data(), 1))
                    child->InternalLoad();
            }
        }
        // A null name reads the key's unnamed (default) value.
        loaded = LoadValue(key, nullptr);
        Close(m_pCallback, key);
    } else if (m_pParent) {
        // A leaf saved by SaveInto lives here as a value named after the node.
        HKEY parentKey = m_pParent->RegKey(0);
        if (parentKey) {
            loaded = LoadValue(parentKey, m_pszName);
            Close(m_pCallback, parentKey);
        }
    }
    m_bModified = 0;
    return loaded;
}

// Queries once with no buffer to learn the type and size, then again into a buffer of that size.
// Only text, a DWORD of exactly 4 bytes and a QWORD of exactly 8 bytes are taken; any other type
// or size leaves the node as it was and returns 0.
int CSetting::LoadValue(HKEY key, const wchar_t* valueName)
{
    DWORD type = 0;
    DWORD size = 0;
    if (setting_registry::Query(m_pCallback, key, valueName, &type, nullptr, &size) != 0)
        return 0;
    if (type == kTypeString) {
        // An empty text still gets room for its terminator.
        if (size == 0)
            size = sizeof(wchar_t);
        if (size > kMaxTextBytes)
            return 0;
        // Bytes round up to whole characters, so a trailing partial character still gets room.
        const size_t characters = (size + sizeof(wchar_t) - 1) / sizeof(wchar_t);
        wchar_t* text = StrAlloc(characters);
        if (!text)
            return 0;
        DWORD read = static_cast<DWORD>(characters * sizeof(wchar_t));
        // The value may change between the two queries; a failed read or a changed type drops it.
        if (setting_registry::Query(m_pCallback, key, valueName, &type, reinterpret_cast<LPBYTE>(text), &read) != 0 ||
            type != kTypeString) {
            StrFree(text);
            return 0;
        }
        // The terminator goes right after what the second read returned, and never past the
        // character count.
        text[read / sizeof(wchar_t) < characters ? read / sizeof(wchar_t) : characters] = L'\0';
        StoreValue(text, kTypeString);
        return 1;
    }
    if (type == kTypeDword && size == sizeof(DWORD)) {
        DWORD value = 0;
        if (setting_registry::Query(m_pCallback, key, valueName, &type, reinterpret_cast<LPBYTE>(&value), &size) != 0)
            return 0;
        StoreNumber(value, kTypeDword);
        return 1;
    }
    if (type == kTypeQword && size == sizeof(ULONGLONG)) {
        ULONGLONG value = 0;
        if (setting_registry::Query(m_pCallback, key, valueName, &type, reinterpret_cast<LPBYTE>(&value), &size) != 0)
            return 0;
        StoreNumber(value, kTypeQword);
        return 1;
    }
    return 0;
}

// Writes the node under its parent's key, which is created if absent, or writes the root under its
// own key. MarkTreeChanged runs first, under the tree lock. SaveInto's last error is carried
// across Close so the caller sees the outcome of the save.
int CSetting::Save()
{
    CMxLock lock(m_pTreeLock);
    MarkTreeChanged();
    HKEY key = m_pParent ? m_pParent->RegKey(1) : RegKey(1);
    if (!key)
        return 0;
    const int saved = SaveInto(key);
    const DWORD outcome = GetLastError();
    Close(m_pCallback, key);
    SetLastError(outcome);
    return saved;
}

// Writes the node's text as the registry type m_dwType. Text is written with its terminator
// counted in the size; numbers are parsed from the text in base 10, so text that is not a number
// writes 0. Returns the registry status, 0 on success. An unknown type gives
// ERROR_UNSUPPORTED_TYPE and writes nothing.
int CSetting::WriteValue(HKEY key, const wchar_t* valueName)
{
    LSTATUS result;
    if (m_dwType == kTypeString) {
        // For example "ab" gives three characters of sizeof(wchar_t) bytes each, the terminator
        // included.
        const DWORD bytes = static_cast<DWORD>((StrLen(m_pszValue) + 1) * sizeof(wchar_t));
        result = setting_registry::SetValue(m_pCallback, key, valueName, kTypeString,
                                            reinterpret_cast<const BYTE*>(m_pszValue), bytes);
    } else if (m_dwType == kTypeDword) {
        const DWORD value = static_cast<DWORD>(wcstoul(m_pszValue, nullptr, 10));
        result = setting_registry::SetValue(m_pCallback, key, valueName, kTypeDword,
                                            reinterpret_cast<const BYTE*>(&value), sizeof value);
    } else if (m_dwType == kTypeQword) {
        const ULONGLONG value = _wcstoui64(m_pszValue, nullptr, 10);
        result = setting_registry::SetValue(m_pCallback, key, valueName, kTypeQword,
                                            reinterpret_cast<const BYTE*>(&value), sizeof value);
    } else {
        result = ERROR_UNSUPPORTED_TYPE;
    }
    return static_cast<int>(result);
}

// Returns 1 on success, or 0 with the last error set. A node without children is stored as a value
// of its name, or has that value removed when it holds no text. A node with children gets a subkey
// of its name (the root uses key itself), with its text as the subkey's unnamed value and each
// child written into it.
int CSetting::SaveInto(HKEY key)
{
    LSTATUS outcome = 0;
    if (m_dwCount == 0) {
        if (m_pszValue) {
            // A value replaces a key of the same name left from an earlier layout.
            if (m_pszName)
                setting_registry::DeleteKey(m_pCallback, key, m_pszName);
            outcome = WriteValue(key, m_pszName);
        } else {
            // ERROR_FILE_NOT_FOUND here means there was nothing to remove, which counts as
            // success.
            outcome = setting_registry::DeleteValue(m_pCallback, key, m_pszName);
            if (outcome == ERROR_FILE_NOT_FOUND)
                outcome = 0;
        }
    } else {
        HKEY own = key;
        if (m_pParent) {
            // A value of the same name, left from when the node had no children, is removed before
            // the key is made.
            setting_registry::DeleteValue(m_pCallback, key, m_pszName);
            const LSTATUS created = setting_registry::Create(m_pCallback, key, m_pszName, kSaveSubkeyAccess, &own);
            // On failure the children are not visited and the modified flag stays set.
            if (created != 0 || !own) {
                SetLastError(created ? static_cast<DWORD>(created) : ERROR_FILE_NOT_FOUND);
                return 0;
            }
        }
        if (m_pszValue) {
            outcome = WriteValue(own, nullptr);
        } else {
            outcome = setting_registry::DeleteValue(m_pCallback, own, nullptr);
            if (outcome == ERROR_FILE_NOT_FOUND)
                outcome = 0;
        }
        for (DWORD i = 0; i < m_dwCount; ++i) {
            // A failing child does not stop the others; only the first failure's error is kept,
            // read from the last error that SaveInto set.
            if (!m_ppChildren[i]->SaveInto(own) && outcome == 0)
                outcome = static_cast<LSTATUS>(GetLastError());
        }
        // Only a subkey made here is closed; the caller's key stays open.
        if (own != key)
            Close(m_pCallback, own);
    }
    m_bModified = 0;
    SetLastError(static_cast<DWORD>(outcome));
    return outcome == 0 ? 1 : 0;
}
