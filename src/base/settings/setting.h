// CSetting: one node of a settings tree that mirrors itself into the registry. A node
// with children is a registry key (prefix + path); a node without children is a value
// named after it in its parent's key; the value of a node with children is its key's
// default value. Values are kept as text with their registry type (REG_SZ, REG_DWORD,
// REG_QWORD). Every operation takes the tree's shared recursive lock.
#pragma once

#include "platform/system/cfunctions.h"
#include "platform/locks/cmutex.h"
#include "platform/system/win_types.h"

class CRegCallback;
class CSettings;

class CSetting {
public:
    // Registry types of the values.
    static constexpr DWORD kTypeString = 1;
    static constexpr DWORD kTypeDword = 4;
    static constexpr DWORD kTypeQword = 11;

    // A child takes the parent's path, tree lock and owner. rootKey: the registry
    // root; a root other than HKEY_LOCAL_MACHINE is reopened into a handle of the
    // node's own, closed with the node. callback: replaces the registry functions
    // (null: the function table). prefix: the registry path of the tree's root node
    // (null: "Software\Kestrelmoorworks\V5").
    CSetting(CSetting* parent, const wchar_t* name, HKEY rootKey, CRegCallback* callback, const wchar_t* prefix);
    // Deletes the children depth first and closes the node's root-key handle.
    ~CSetting();
    CSetting(const CSetting&) = delete;
    CSetting& operator=(const CSetting&) = delete;

    // ---- Values (in memory; the registry sees them on Save) ----

    // Copy of the text as REG_SZ; null removes the value. Marks the node modified.
    BOOL Set(const wchar_t* text);
    // UTF-8 text, stored as REG_SZ.
    BOOL Set(const char* text);
    // The decimal text of the unsigned 32-bit value (a negative number as its unsigned
    // form), REG_DWORD.
    BOOL Set(DWORD value);
    BOOL Set(LONG value);
    // The decimal text of the unsigned 64-bit value, REG_QWORD.
    BOOL Set(ULONGLONG value);
    BOOL Set(LONGLONG value);
    // Refused (last error 50): settings are kept in clear text, so a secret is never
    // stored here.
    BOOL SetSecure(const wchar_t* text);
    // Binary values are not supported; does nothing.
    BOOL Bin(void* data, DWORD size);

    CSetting& operator=(const wchar_t* text);
    CSetting& operator=(DWORD value);
    CSetting& operator=(LONG value);
    CSetting& operator=(ULONGLONG value);
    CSetting& operator=(LONGLONG value);
    CSetting& operator+=(LONG delta);
    CSetting& operator-=(LONG delta);
    CSetting& operator+=(LONGLONG delta);
    CSetting& operator-=(LONGLONG delta);

    // The value text; without a value the default is stored (REG_SZ) and returned. The
    // pointer stays valid until the value changes (a reload that finds the same text
    // keeps it); a thread that shares a watched tree takes StrCopy instead.
    const wchar_t* Str(const wchar_t* defaultText);
    // As Str, but a copy made under the tree lock (StrFree it); null without value and
    // default.
    wchar_t* StrCopy(const wchar_t* defaultText);
    // Whether the value is a non-zero number; without a value stores 1 or 0 (REG_DWORD).
    bool True(bool defaultValue);
    // The value as a decimal number; without a value the default is stored.
    DWORD U32(DWORD defaultValue);
    LONG I32(LONG defaultValue);
    DWORD_PTR PTR(DWORD_PTR defaultValue);
    ULONGLONG U64(ULONGLONG defaultValue);
    LONGLONG I64(LONGLONG defaultValue);

    // Registry type of the value (0 without value) and whether it changed since the
    // last load or save.
    DWORD Type() const;
    bool IsModified() const;

    // ---- Tree ----

    // The child of that name (letter case ignored). A missing child is created when
    // create is set; a null or empty name gives this node with create, else null.
    CSetting* Find(const wchar_t* name, int create);
    // Whether a direct child of that name exists (leading "/" and "\" skipped).
    bool Has(const wchar_t* name);
    // The node at a path of names separated by "/" or "\", creating missing nodes.
    CSetting* Get(const wchar_t* path);
    CSetting* operator[](const wchar_t* path) { return Get(path); }
    // The child at the index, or null.
    CSetting* Get(DWORD index);
    CSetting* operator[](DWORD index) { return Get(index); }
    DWORD Count() const;
    CSetting* Parent() const { return m_pParent; }
    CSetting* Root();
    const wchar_t* Name() const { return m_pszName; }
    const wchar_t* Path() const { return m_pszPath; }

    // The node's registry key (prefix + path), created (access 0x30006) or opened for
    // reading; null with the last error set on failure. Close it with CloseRegKey.
    HKEY RegKey(int create);
    void CloseRegKey(HKEY key);
    // The node's key opened with the access (not created); null with the last error set.
    HKEY OpenKey(REGSAM access);

    // Deletes every child depth first; with the flag also their values and keys in the
    // registry.
    void Clear(int deleteInRegistry);
    // The same for the one child of that name; false when there is none.
    bool Del(const wchar_t* name, int deleteInRegistry);

    // Reads the node and everything below it from the registry; 1 when the node's own
    // value was found.
    int Load();
    // Writes the node and everything below it into its parent's key (the root into its
    // own key); 1 on success, the last error set to the outcome.
    int Save();

protected:
    // The root node of a CSettings: shares the tree lock the owner made.
    CSetting(CSettings* owner, CMutex* treeLock, HKEY rootKey, CRegCallback* callback, const wchar_t* prefix);
    // Deletes the children (the owner does it before it deletes the tree lock).
    void DeleteChildren();
    int InternalLoad();
    CMutex* TreeLock() const { return m_pTreeLock; }
    CRegCallback* Callback() const { return m_pCallback; }

private:
    void InitRoot(HKEY rootKey, CRegCallback* callback, const wchar_t* prefix);
    // Stores text (owned) as the value with the type; marks the node modified.
    void StoreValue(wchar_t* text, DWORD type);
    void StoreNumber(ULONGLONG value, DWORD type);
    CSetting* AppendChild(const wchar_t* name);
    void MarkTreeChanged();
    // Depth first: the child's own subtree, then its value and key in this node's key.
    void DeleteChildInRegistry(HKEY key, CSetting* child);
    int LoadValue(HKEY key, const wchar_t* valueName);
    int SaveInto(HKEY key);
    int WriteValue(HKEY key, const wchar_t* valueName);

    wchar_t* m_pszName = nullptr;
    wchar_t* m_pszPath = nullptr;
    wchar_t* m_pszValue = nullptr;
    DWORD m_dwType = 0;
    int m_bModified = 0;
    HKEY m_hRootKey = nullptr;
    bool m_bOwnRootKey = false;
    wchar_t* m_pszPrefix = nullptr;
    CRegCallback* m_pCallback = nullptr;
    CSetting* m_pParent = nullptr;
    CSetting** m_ppChildren = nullptr;
    DWORD m_dwCount = 0;
    DWORD m_dwCapacity = 0;
    // Shared by every node of the tree; owned by the CSettings (or by a standalone
    // root node). Recursive; taken before any registry lock.
    CMutex* m_pTreeLock = nullptr;
    bool m_bOwnTreeLock = false;
    CSettings* m_pOwner = nullptr;
};
