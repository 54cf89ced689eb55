/*
 * Implements the nodes of a settings tree: each node owns its name, full path, value text with its
 * registry type, and a growable array of child nodes that it deletes with itself. Children share
 * the parent's lock, owner, callback and prefix, and take the parent's root handle. Values live
 * only in memory as text; reading a missing value stores the default and marks the node modified.
 * Get and Find create nodes on demand, while Clear and Del remove children and, on request, their
 * registry keys through OpenKey and DeleteChildInRegistry. The tree lock is recursive, so public
 * methods such as StrCopy and Get call others that lock again.
 */
#include "base/settings/setting.h"

#include <cstdlib>
#include <cwchar>

#include "base/settings/setting_registry.h"
#include "base/settings/settings.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/text/number_text.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

const wchar_t kDefaultPrefix[] = L"Software\\Kestrelmoorworks\\V5";
// Access with which a root other than HKEY_LOCAL_MACHINE is reopened for a node.
constexpr REGSAM kRootReopenAccess = 0x3001F;
// The children array keeps room for this many more than the count.
constexpr DWORD kChildSpare = 5;
// Access with which keys are opened to delete what lies in them.
constexpr REGSAM kWriteAccess = 0x30006;

// Both slash kinds separate path components, so "a/b" and "a\b" name the same node.
bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// A null text is passed through as null; "//a" yields "a".
const wchar_t* SkipSeparators(const wchar_t* text)
{
    while (text && IsSeparator(*text))
        ++text;
    return text;
}

// 32 wide characters hold the 20 digits of the largest 64-bit value plus the terminator. The
// returned heap copy goes to StoreValue, which takes ownership.
wchar_t* DecimalText(ULONGLONG value)
{
    wchar_t buffer[32];
    _ui64tow(value, buffer, 10);
    return StrNew(buffer);
}

}  // namespace

CSetting::CSetting(CSetting* parent, const wchar_t* name, HKEY rootKey, CRegCallback* callback,
                   const wchar_t* prefix)
    : m_pParent(parent)
{
    // A child shares the parent's lock and owner; only a parentless node allocates a lock and
    // marks it for deletion in the destructor.
    if (parent) {
        m_pTreeLock = parent->m_pTreeLock;
        m_pOwner = parent->m_pOwner;
    } else {
        m_pTreeLock = new CMutex();
        m_bOwnTreeLock = true;
    }
    // Without a name, both name and path stay null.
    if (name) {
        m_pszName = StrNew(name);
        m_pszPath = StrPath(parent ? parent->m_pszPath : nullptr, name);
    }
    InitRoot(rootKey, callback, prefix);
}

// Builds the unnamed root that a CSettings holds: it has no parent, and the lock stays the
// owner's, so the destructor leaves it alone.
CSetting::CSetting(CSettings* owner, CMutex* treeLock, HKEY rootKey, CRegCallback* callback, const wchar_t* prefix)
    : m_pTreeLock(treeLock), m_pOwner(owner)
{
    InitRoot(rootKey, callback, prefix);
}

void CSetting::InitRoot(HKEY rootKey, CRegCallback* callback, const wchar_t* prefix)
{
    m_pCallback = callback;
    m_pszPrefix = StrNew(prefix ? prefix : kDefaultPrefix);
    m_hRootKey = rootKey;
    // Null and HKEY_LOCAL_MACHINE are kept as given; any other root is reopened (subKey null) into
    // a handle owned by this node. Because AppendChild passes the parent's handle, each child in
    // such a tree opens its own handle as well. If reopening fails, the caller's handle is used
    // and is not closed.
    if (rootKey && !setting_registry::IsLocalMachine(rootKey)) {
        HKEY own = nullptr;
        if (setting_registry::Open(callback, rootKey, nullptr, kRootReopenAccess, &own) == 0 && own) {
            m_hRootKey = own;
            m_bOwnRootKey = true;
        }
    }
}

CSetting::~CSetting()
{
    // Children go first, while the shared lock and this node's root handle still exist; the lock
    // is deleted last, and only by the node that made it.
    DeleteChildren();
    StrFree(m_pszValue);
    StrFree(m_pszName);
    StrFree(m_pszPath);
    StrFree(m_pszPrefix);
    // The handle is closed through the same callback that opened it.
    if (m_bOwnRootKey)
        setting_registry::Close(m_pCallback, m_hRootKey);
    if (m_bOwnTreeLock)
        delete m_pTreeLock;
}

void CSetting::DeleteChildren()
{
    for (DWORD i = 0; i < m_dwCount; ++i)
        delete m_ppChildren[i];
    // Count and capacity go back to zero, so the next AppendChild allocates a fresh array.
    free(m_ppChildren);
    m_ppChildren = nullptr;
    m_dwCount = 0;
    m_dwCapacity = 0;
}

void CSetting::MarkTreeChanged()
{
    // Only nodes created under a CSettings have an owner; in a standalone tree, structural changes
    // are not reported.
    if (m_pOwner)
        m_pOwner->SetModified();
}

// ---- Values ----

void CSetting::StoreValue(wchar_t* text, DWORD type)
{
    // The same text keeps the old block, so a pointer handed out by Str survives a
    // reload that changes nothing.
    if (text && m_pszValue && type == m_dwType && StrEq(text, m_pszValue, 1)) {
        // The passed copy is owned here, so it is freed; the node is still marked modified.
        StrFree(text);
        m_bModified = 1;
        return;
    }
    StrFree(m_pszValue);
    m_pszValue = text;
    // A null text also clears the type, so Type reports 0 for a removed value.
    m_dwType = text ? type : 0;
    m_bModified = 1;
}

void CSetting::StoreNumber(ULONGLONG value, DWORD type)
{
    // Example: 42 becomes the text "42" with the given type.
    StoreValue(DecimalText(value), type);
}

BOOL CSetting::Set(const wchar_t* text)
{
    CMxLock lock(m_pTreeLock);
    // Passing back the node's own Str pointer returns at once, without a copy and without marking
    // the node modified.
    if (text && text == m_pszValue)
        return 1;
    StoreValue(text ? StrNew(text) : nullptr, kTypeString);
    return 1;
}

BOOL CSetting::Set(const char* text)
{
    CMxLock lock(m_pTreeLock);
    StoreValue(text ? StrDecodeUTF8(text) : nullptr, kTypeString);
    return 1;
}

BOOL CSetting::Set(DWORD value)
{
    CMxLock lock(m_pTreeLock);
    StoreNumber(value, kTypeDword);
    return 1;
}

BOOL CSetting::Set(LONG value)
{
    // A negative value is stored in its unsigned form: -1 becomes "4294967295" as REG_DWORD.
    return Set(static_cast<DWORD>(value));
}

BOOL CSetting::Set(ULONGLONG value)
{
    CMxLock lock(m_pTreeLock);
    StoreNumber(value, kTypeQword);
    return 1;
}

BOOL CSetting::Set(LONGLONG value)
{
    // -1 becomes "18446744073709551615" as REG_QWORD.
    return Set(static_cast<ULONGLONG>(value));
}

BOOL CSetting::SetSecure(const wchar_t*)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

BOOL CSetting::Bin(void*, DWORD)
{
    return 0;
}

// Each assignment operator forwards to the matching Set and returns the node for chaining.
CSetting& CSetting::operator=(const wchar_t* text)
{
    Set(text);
    return *this;
}

CSetting& CSetting::operator=(DWORD value)
{
    Set(value);
    return *this;
}

CSetting& CSetting::operator=(LONG value)
{
    Set(value);
    return *this;
}

CSetting& CSetting::operator=(ULONGLONG value)
{
    Set(value);
    return *this;
}

CSetting& CSetting::operator=(LONGLONG value)
{
    Set(value);
    return *this;
}

CSetting& CSetting::operator+=(LONG delta)
{
    // The lock is held across the read and the write, so the increment cannot interleave with
    // another thread; because the lock is recursive, I32 and Set can take it again. A missing
    // value is first read and stored as 0.
    CMxLock lock(m_pTreeLock);
    // The sum is done in unsigned arithmetic and wraps: "4294967295" plus 2 gives "1". The result
    // is stored as REG_DWORD.
    Set(static_cast<LONG>(static_cast<DWORD>(I32(0)) + static_cast<DWORD>(delta)));
    return *this;
}

CSetting& CSetting::operator-=(LONG delta)
{
    CMxLock lock(m_pTreeLock);
    // Example: "0" minus 1 wraps to "4294967295".
    Set(static_cast<LONG>(static_cast<DWORD>(I32(0)) - static_cast<DWORD>(delta)));
    return *this;
}

CSetting& CSetting::operator+=(LONGLONG delta)
{
    CMxLock lock(m_pTreeLock);
    // The 64-bit forms store REG_QWORD, even when the value was held as REG_DWORD before.
    Set(static_cast<ULONGLONG>(I64(0)) + static_cast<ULONGLONG>(delta));
    return *this;
}

CSetting& CSetting::operator-=(LONGLONG delta)
{
    CMxLock lock(m_pTreeLock);
    Set(static_cast<ULONGLONG>(I64(0)) - static_cast<ULONGLONG>(delta));
    return *this;
}

const wchar_t* CSetting::Str(const wchar_t* defaultText)
{
    CMxLock lock(m_pTreeLock);
    // An existing value is returned unchanged. The default is stored only when there is no value,
    // and a null default leaves the node without one.
    if (!m_pszValue && defaultText)
        StoreValue(StrNew(defaultText), kTypeString);
    return m_pszValue;
}

wchar_t* CSetting::StrCopy(const wchar_t* defaultText)
{
    CMxLock lock(m_pTreeLock);
    // Str and the copy run under one hold of the lock, so another thread cannot free the text
    // between them.
    const wchar_t* text = Str(defaultText);
    return text ? StrNew(text) : nullptr;
}

bool CSetting::True(bool defaultValue)
{
    CMxLock lock(m_pTreeLock);
    if (!m_pszValue) {
        StoreNumber(defaultValue ? 1 : 0, kTypeDword);
        return defaultValue;
    }
    // _wtol reads leading decimal digits, so "7" is true, while "0", "" and "yes" are false.
    return _wtol(m_pszValue) != 0;
}

DWORD CSetting::U32(DWORD defaultValue)
{
    CMxLock lock(m_pTreeLock);
    if (!m_pszValue) {
        StoreNumber(defaultValue, kTypeDword);
        return defaultValue;
    }
    // wcstoul stops at the first non-digit: "42abc" gives 42, and "abc" gives 0.
    return static_cast<DWORD>(wcstoul(m_pszValue, nullptr, 10));
}

LONG CSetting::I32(LONG defaultValue)
{
    // The default goes through U32, so -5 is stored as "4294967291"; reading that text back
    // returns -5.
    return static_cast<LONG>(U32(static_cast<DWORD>(defaultValue)));
}

DWORD_PTR CSetting::PTR(DWORD_PTR defaultValue)
{
    CMxLock lock(m_pTreeLock);
    if (!m_pszValue) {
        // The stored type follows the size: 7 is kept as REG_DWORD, and 5000000000 as REG_QWORD.
        StoreNumber(defaultValue, defaultValue > 0xFFFFFFFFu ? kTypeQword : kTypeDword);
        return defaultValue;
    }
    return static_cast<DWORD_PTR>(_wcstoui64(m_pszValue, nullptr, 10));
}

ULONGLONG CSetting::U64(ULONGLONG defaultValue)
{
    CMxLock lock(m_pTreeLock);
    if (!m_pszValue) {
        StoreNumber(defaultValue, kTypeQword);
        return defaultValue;
    }
    return _wcstoui64(m_pszValue, nullptr, 10);
}

LONGLONG CSetting::I64(LONGLONG defaultValue)
{
    return static_cast<LONGLONG>(U64(static_cast<ULONGLONG>(defaultValue)));
}

DWORD CSetting::Type() const
{
    // Even read-only queries take the tree lock, since another thread may be storing a value.
    CMxLock lock(m_pTreeLock);
    return m_dwType;
}

bool CSetting::IsModified() const
{
    CMxLock lock(m_pTreeLock);
    return m_bModified != 0;
}

// ---- Tree ----

CSetting* CSetting::AppendChild(const wchar_t* name)
{
    // The array grows when fewer than kChildSpare free slots would remain, to count plus 10. From
    // empty, capacity becomes 10; at count 5 it becomes 15; at count 10 it becomes 20.
    if (m_dwCount + kChildSpare >= m_dwCapacity) {
        const DWORD capacity = m_dwCount + 2 * kChildSpare;
        void* grown = realloc(m_ppChildren, sizeof(CSetting*) * capacity);
        // On failure, the old array and count stay intact and no child is made; Find and Get then
        // return null.
        if (!grown)
            return nullptr;
        m_ppChildren = static_cast<CSetting**>(grown);
        m_dwCapacity = capacity;
    }
    // The child takes this node's root handle, callback and prefix; callers already hold the tree
    // lock.
    CSetting* child = new CSetting(this, name, m_hRootKey, m_pCallback, m_pszPrefix);
    m_ppChildren[m_dwCount++] = child;
    return child;
}

CSetting* CSetting::Find(const wchar_t* name, int create)
{
    CMxLock lock(m_pTreeLock);
    // A null or empty name never matches a child; with create, it stands for this node itself.
    if (!name || !*name)
        return create ? this : nullptr;
    // The search is linear, and the first child whose name matches wins.
    for (DWORD i = 0; i < m_dwCount; ++i) {
        if (StrEq(m_ppChildren[i]->m_pszName, name, 0))
            return m_ppChildren[i];
    }
    return create ? AppendChild(name) : nullptr;
}

bool CSetting::Has(const wchar_t* name)
{
    // Only a direct child is looked up: "/a" checks the child "a", while "a/b" is compared as one
    // whole name.
    const wchar_t* childName = SkipSeparators(name);
    return childName && *childName && Find(childName, 0) != nullptr;
}

CSetting* CSetting::Get(const wchar_t* path)
{
    CMxLock lock(m_pTreeLock);
    CSetting* node = this;
    const wchar_t* rest = SkipSeparators(path);
    // Example: "a//b\c" visits the components "a", "b" and "c" and creates each missing node; an
    // empty or all-separator path returns this node.
    while (node && rest && *rest) {
        const wchar_t* end = rest;
        while (*end && !IsSeparator(*end))
            ++end;
        wchar_t* component = StrLeft(rest, static_cast<size_t>(end - rest));
        // If a copy or a new child cannot be allocated, the result is null, while nodes created
        // for earlier components remain.
        if (!component)
            return nullptr;
        node = node->Find(component, 1);
        StrFree(component);
        rest = SkipSeparators(end);
    }
    return node;
}

CSetting* CSetting::Get(DWORD index)
{
    CMxLock lock(m_pTreeLock);
    // Children keep insertion order, and Del shifts later ones down by one index.
    return index < m_dwCount ? m_ppChildren[index] : nullptr;
}

DWORD CSetting::Count() const
{
    CMxLock lock(m_pTreeLock);
    return m_dwCount;
}

CSetting* CSetting::Root()
{
    // Takes no lock: a node's parent is fixed for its whole life.
    CSetting* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

void CSetting::Clear(int deleteInRegistry)
{
    CMxLock lock(m_pTreeLock);
    // The owner is marked modified even when there are no children to remove.
    MarkTreeChanged();
    // When the key cannot be opened, the children are still removed, but only from memory, with no
    // registry changes.
    HKEY key = deleteInRegistry ? OpenKey(kWriteAccess) : nullptr;
    for (DWORD i = 0; i < m_dwCount; ++i) {
        if (key)
            DeleteChildInRegistry(key, m_ppChildren[i]);
    }
    CloseRegKey(key);
    DeleteChildren();
}

bool CSetting::Del(const wchar_t* name, int deleteInRegistry)
{
    CMxLock lock(m_pTreeLock);
    // MarkTreeChanged runs before the search, so the owner is marked modified even when no child
    // matches.
    MarkTreeChanged();
    for (DWORD i = 0; i < m_dwCount; ++i) {
        CSetting* child = m_ppChildren[i];
        // Only the first child with a matching name is removed.
        if (!StrEq(child->m_pszName, name, 0))
            continue;
        // Registry deletion is best effort: the child leaves memory even when this node's key
        // cannot be opened.
        if (deleteInRegistry) {
            HKEY key = OpenKey(kWriteAccess);
            if (key)
                DeleteChildInRegistry(key, child);
            CloseRegKey(key);
        }
        // Shifting keeps the remaining children in order; the child is deleted only after it
        // leaves the array.
        for (DWORD j = i + 1; j < m_dwCount; ++j)
            m_ppChildren[j - 1] = m_ppChildren[j];
        --m_dwCount;
        delete child;
        return true;
    }
    return false;
}
