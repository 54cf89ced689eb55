// The registry tree's keys, values and monitors.
#include "platform/registry/reg_tree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/str_lib.h"
#include "platform/kernel/sync_objects.h"

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;
constexpr DWORD kRegQword = 11;

wchar_t CharAt(const BYTE* data, DWORD index)
{
    wchar_t c;
    std::memcpy(&c, data + static_cast<size_t>(index) * sizeof(wchar_t), sizeof c);
    return c;
}

// Whether the data fit the type (textual data are 4-byte characters).
bool Acceptable(DWORD type, const BYTE* data, DWORD length)
{
    DWORD chars = length / sizeof(wchar_t);
    switch (type) {
    case kRegSz:
        if (length % sizeof(wchar_t) || chars < 1)
            return false;
        for (DWORD i = 0; i < chars; ++i) {
            if (CharAt(data, i) == 0)
                return true;
        }
        return false;
    case kRegMultiSz:
        if (length % sizeof(wchar_t) || chars < 2)
            return false;
        for (DWORD i = 0; i + 1 < chars; ++i) {
            if (CharAt(data, i) == 0 && CharAt(data, i + 1) == 0)
                return true;
        }
        return false;
    case kRegBinary:
        return true;
    case kRegDword:
        return length == 4;
    case kRegQword:
        return length == 8;
    default:
        return false;
    }
}

}  // namespace

RegValue::~RegValue() { std::free(m_pbData); }

LONG RegValue::setValue(DWORD type, const BYTE* data, DWORD length)
{
    if (!data && length)
        return 87;
    if (!Acceptable(type, data, length))
        return 87;
    if (length <= kInlineSize) {
        std::free(m_pbData);
        m_pbData = nullptr;
        if (length)
            std::memmove(m_inline, data, length);
    } else {
        BYTE* block = static_cast<BYTE*>(std::malloc(length));
        if (!block)
            return 14;  // not enough memory; the old data stay
        std::memcpy(block, data, length);
        std::free(m_pbData);
        m_pbData = block;
    }
    m_dwLength = length;
    m_dwType = type;
    return 0;
}

bool RegMonitor::event(DWORD filter, int fromSubkey)
{
    if (m_bFired)
        return true;
    if ((fromSubkey && !m_bWatchSubtree) || !(filter & m_dwFilter))
        return false;
    SetEvent(m_hEvent);
    m_bFired = true;
    return true;
}

void RegMonitor::close()
{
    if (!m_bFired)
        SetEvent(m_hEvent);
    if (m_pKey && m_nListIndex >= 0)
        m_pKey->removeMonitor(this);
}

RegKey::RegKey(const wchar_t* name) : m_name(name ? name : L"") { GetSystemTimeAsFileTime(&m_tstamp); }

RegKey::RegKey(const wchar_t* name, const FILETIME& stamp) : m_name(name ? name : L""), m_tstamp(stamp) {}

namespace {

// Moves the subkeys of a key out of its list (their parent pointers are left alone:
// they are about to be freed).
void TakeSubkeys(const LinkedValueList<RegKey*>& list, std::vector<RegKey*>& into)
{
    for (int i = list.first(); i >= 0; i = list.next(i))
        into.push_back(list.value(i));
}

// The list entry at position index among the entries that count, walking on from the
// cursor when it stands at or before index (so an enumeration takes one step per call),
// else from the start. The cursor moves to the entry found.
template <typename T, typename Counts>
int EntryAt(const LinkedValueList<T>& list, DWORD index, DWORD& cursorPosition, int& cursorEntry, Counts counts)
{
    DWORD position = 0;
    int i = list.first();
    if (cursorEntry >= 0 && cursorPosition <= index) {
        position = cursorPosition;
        i = cursorEntry;
    }
    for (; i >= 0; i = list.next(i)) {
        if (!counts(list.value(i)))
            continue;
        if (position == index) {
            cursorPosition = index;
            cursorEntry = i;
            return i;
        }
        ++position;
    }
    return -1;
}

}  // namespace

RegKey::~RegKey()
{
    for (int i = m_values.first(); i >= 0; i = m_values.next(i))
        delete m_values.value(i);
    // Monitors belong to their handles, and a key is freed only when no handle is left.
    std::vector<RegKey*> pending;
    TakeSubkeys(m_subkeys, pending);
    while (!pending.empty()) {
        RegKey* key = pending.back();
        pending.pop_back();
        TakeSubkeys(key->m_subkeys, pending);
        while (key->m_subkeys.first() >= 0)
            key->m_subkeys.remove(key->m_subkeys.first());
        delete key;
    }
}

RegKey* RegKey::findKey(const wchar_t* name) const
{
    return m_subkeys.value(m_subkeyIndex.find(name ? name : L""));
}

RegValue* RegKey::findValue(const wchar_t* name) const
{
    return m_values.value(m_valueIndex.find(name ? name : L""));
}

int RegKey::addKey(RegKey* key)
{
    int* slot = m_subkeyIndex.tryInsert(key);
    if (!slot)
        return 0;
    *slot = m_subkeys.append(key);
    key->m_pParent = this;
    key->m_nLevel = m_nLevel + 1;
    key->addRef();
    return 1;
}

int RegKey::addValue(RegValue* value)
{
    int* slot = m_valueIndex.tryInsert(value);
    if (!slot)
        return 0;
    *slot = m_values.append(value);
    return 1;
}

namespace {

// Takes the entry out of a key's list and its index; false when it is not there.
template <typename Entry>
bool RemoveEntry(LinkedValueList<Entry*>& list, RegNameIndex<Entry>& index, Entry* entry)
{
    const int at = index.indexOf(entry);
    if (at < 0)
        return false;
    index.erase(entry);
    list.remove(at);
    return true;
}

}  // namespace

void RegKey::removeKey(RegKey* key)
{
    if (RemoveEntry(m_subkeys, m_subkeyIndex, key))
        m_subkeyCursor = Cursor();
}

void RegKey::removeValue(RegValue* value)
{
    if (RemoveEntry(m_values, m_valueIndex, value))
        m_valueCursor = Cursor();
}

void RegKey::setDeleted()
{
    m_bDeleted = true;
    if (m_pParent)
        m_pParent->m_subkeyCursor = Cursor();  // one live subkey fewer before the later ones
}

RegKey* RegKey::liveKeyAt(DWORD index) const
{
    const int entry = EntryAt(m_subkeys, index, m_subkeyCursor.position, m_subkeyCursor.entry,
                              [](const RegKey* key) { return !key->isDeleted(); });
    return m_subkeys.value(entry);
}

RegValue* RegKey::valueAt(DWORD index) const
{
    const int entry =
        EntryAt(m_values, index, m_valueCursor.position, m_valueCursor.entry, [](const RegValue*) { return true; });
    return m_values.value(entry);
}

void RegKey::changed(DWORD filter, int fromSubkey)
{
    for (RegKey* key = this; key; key = key->m_pParent, fromSubkey = 1) {
        if (!fromSubkey)
            GetSystemTimeAsFileTime(&key->m_tstamp);
        for (int i = key->m_monitors.first(); i >= 0;) {
            int following = key->m_monitors.next(i);
            RegMonitor* monitor = key->m_monitors.value(i);
            if (monitor->event(filter, fromSubkey))
                key->removeMonitor(monitor);
            i = following;
        }
    }
}

void RegKey::addMonitor(RegMonitor* monitor) { monitor->m_nListIndex = m_monitors.append(monitor); }

void RegKey::removeMonitor(RegMonitor* monitor)
{
    if (monitor->m_nListIndex >= 0 && m_monitors.value(monitor->m_nListIndex) == monitor)
        m_monitors.remove(monitor->m_nListIndex);
    monitor->m_nListIndex = -1;
}

void RegKey::closeMonitors()
{
    while (m_monitors.first() >= 0)
        m_monitors.value(m_monitors.first())->close();
}
