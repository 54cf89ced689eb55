/*
 * Exercises the in-memory registry through its Win32-style API. Each test of the Registry fixture
 * starts from a fresh handle table and registry and frees both afterwards, so keys and handles
 * never carry over from one test to the next. The fixture helpers wrap key creation, opening,
 * string values and the last-write stamps of enumerated subkeys. The tests check the predefined
 * keys, handle and path validation, create dispositions, value type checks, deletion of keys that
 * are still open, the depth bound, indexed look-up with resumed enumeration, and change monitors.
 * One test drives RegValue directly to see where its data are kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/text/str_lib.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/wait_group.h"
#include "wide_value.h"

namespace {

using platform_test::Wide;

// A registry kept in memory only, fresh for every test.
class Registry : public ::testing::Test {
protected:
    // The handle table is ensured before registry_staticInit runs, because the registry hands out
    // its root and predefined keys as small handle values; the first test checks those values.
    void SetUp() override
    {
        EnsureHandleTable();
        registry_staticInit(nullptr, nullptr);
    }
    // Undoes SetUp in reverse order, so closeRegistry still runs while the static state it works
    // on exists.
    void TearDown() override
    {
        closeRegistry();
        registry_staticFree();
    }

    // A failing status is recorded as a non-fatal failure that names the path, and the key then
    // stays null. Callers that depend on the key therefore assert on it or on their later calls.
    // When disposition is given, it receives whether the key was new or already existed.
    HKEY Create(HKEY parent, const wchar_t* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, 0, nullptr, &key, disposition), ERROR_SUCCESS) << path;
        return key;
    }
    // Returns the status unchecked, because several tests expect a failure code here.
    LSTATUS Open(HKEY parent, const wchar_t* path, HKEY* key)
    {
        return RegOpenKeyExW(parent, path, 0, 0, key);
    }
    // The stored size counts the terminating zero that Wide appends, e.g. L"old" becomes (3 + 1) *
    // sizeof(wchar_t) bytes.
    LSTATUS SetSz(HKEY key, const wchar_t* name, const std::wstring& text)
    {
        std::vector<BYTE> data = Wide(text);
        return RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
    }
    // Reads the value in two calls. The first passes no buffer and only learns the byte size. The
    // second fills a zeroed buffer one character longer than that size, so the result ends in a
    // zero even if the stored data lack one. Any failure of the size query, not only a missing
    // value, yields the marker "<absent>".
    std::wstring GetSz(HKEY key, const wchar_t* name)
    {
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return L"<absent>";
        // A stored size of 8 bytes with a 4-byte wchar_t gives 8 / 4 + 1 = 3 characters.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, 0);
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size), 0);
        return text.data();
    }
    // Packs FILETIME's two 32-bit halves into one 64-bit number, so stamps compare with ordinary
    // operators. The 300-character buffer is larger than the 260-character component limit tested
    // below, so the enumeration does not fail for name length.
    static ULONGLONG Stamp(HKEY parent, DWORD index)
    {
        wchar_t name[300];
        DWORD length = 300;
        FILETIME stamp{};
        EXPECT_EQ(RegEnumKeyExW(parent, index, name, &length, nullptr, nullptr, nullptr, &stamp), ERROR_SUCCESS);
        return (ULONGLONG(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime;
    }
};

// Right after start-up the root handle is 2 and the five predefined handles are 3 through 7.
// Enumerating the root gives their names in that same order, then ERROR_NO_MORE_ITEMS at index 5.
TEST_F(Registry, FreshRegistryHoldsThePredefinedKeys)
{
    EXPECT_EQ(reinterpret_cast<intptr_t>(g_hRegRoot), 2);
    const HKEY predefined[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                               HKEY_CURRENT_CONFIG};
    const wchar_t* names[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
                              L"HKEY_CURRENT_CONFIG"};
    for (DWORD i = 0; i < 5; ++i) {
        EXPECT_EQ(reinterpret_cast<intptr_t>(predefined[i]), 3 + static_cast<intptr_t>(i));
        wchar_t name[64];
        DWORD length = 64;
        ASSERT_EQ(RegEnumKeyExW(g_hRegRoot, i, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_STREQ(name, names[i]);
    }
    wchar_t name[64];
    DWORD length = 64;
    EXPECT_EQ(RegEnumKeyExW(g_hRegRoot, 5, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // An empty path yields a second, distinct handle on the same key, so a value written through
    // it reads back through HKEY_CURRENT_USER; closing that handle twice is refused.
    HKEY second = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"", &second), 0);
    EXPECT_NE(second, HKEY_CURRENT_USER);
    ASSERT_EQ(SetSz(second, L"v", L"via second"), 0);
    EXPECT_EQ(GetSz(HKEY_CURRENT_USER, L"v"), L"via second");
    EXPECT_EQ(RegCloseKey(second), 0);
    EXPECT_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE);
    // The shared predefined handles survive a caller's close.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), 0);
    EXPECT_EQ(GetSz(HKEY_CURRENT_USER, L"v"), L"via second");
}

// Null, 1, an unused number and a negative value all name no key, and every call that takes a key
// rejects them with ERROR_INVALID_HANDLE. A null path or a null result pointer gives
// ERROR_INVALID_PARAMETER instead.
TEST_F(Registry, InvalidHandles)
{
    HKEY key = nullptr;
    for (intptr_t raw : {intptr_t(0), intptr_t(1), intptr_t(999), intptr_t(-5)}) {
        HKEY bad = reinterpret_cast<HKEY>(raw);
        EXPECT_EQ(Open(bad, L"", &key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExW(bad, L"", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyW(bad, L"x"), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(Open(HKEY_CURRENT_USER, nullptr, &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, L"", nullptr), ERROR_INVALID_PARAMETER);
}

// The same key is found through / or \\, leading, trailing and doubled separators, and any letter
// case; value names also ignore case, so MARK finds mark. One component may be 260 characters.
// With 261, both create and open return ERROR_BAD_PATHNAME, also when the long component follows a
// valid one.
TEST_F(Registry, PathFormsNameTheSameKey)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Vendor\\Client");
    ASSERT_EQ(SetSz(key, L"mark", L"here"), 0);
    RegCloseKey(key);
    for (const wchar_t* path : {L"Software\\Vendor\\Client", L"Software/Vendor/Client", L"\\Software\\Vendor\\Client\\",
                                L"sOFTWARE\\VENDOR\\client", L"Software\\\\Vendor//Client"}) {
        HKEY same = nullptr;
        ASSERT_EQ(Open(HKEY_CURRENT_USER, path, &same), 0) << path;
        EXPECT_EQ(GetSz(same, L"MARK"), L"here") << path;
        RegCloseKey(same);
    }
    HKEY missing = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Other", &missing), ERROR_FILE_NOT_FOUND);

    std::wstring longest(260, L'n');
    HKEY made = Create(HKEY_CURRENT_USER, longest.c_str());
    RegCloseKey(made);
    std::wstring tooLong(261, L'n');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, 0, nullptr, &made, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, (L"Software\\" + tooLong).c_str(), &made), ERROR_BAD_PATHNAME);
}

// Stamp(HKEY_CURRENT_USER, 0) reads A's own stamp, because A is the only subkey of
// HKEY_CURRENT_USER in this fresh registry. The sleep lets a later stamp differ from stampA.
TEST_F(Registry, CreateReportsDispositionAndStampsOnlyTheParent)
{
    DWORD disposition = 0;
    HKEY first = Create(HKEY_CURRENT_USER, L"A", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(first);
    ULONGLONG stampA = Stamp(HKEY_CURRENT_USER, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // Finding the existing key under a different case reports REG_OPENED_EXISTING_KEY and leaves
    // A's stamp unchanged.
    HKEY again = Create(HKEY_CURRENT_USER, L"a", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(again);
    EXPECT_EQ(Stamp(HKEY_CURRENT_USER, 0), stampA);

    // Creating A\\B\\C makes both B and C in one call; B is added under A, so A's stamp advances.
    HKEY deep = Create(HKEY_CURRENT_USER, L"A\\B\\C", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(deep);
    EXPECT_GT(Stamp(HKEY_CURRENT_USER, 0), stampA);  // A got B
    HKEY b = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"A\\B", &b), 0);
    wchar_t name[8];
    DWORD length = 8;
    EXPECT_EQ(RegEnumKeyExW(b, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, L"C");
    RegCloseKey(b);
}

// Each refused pair has data whose size or content cannot belong to its type. Examples are 8 bytes
// for REG_DWORD, 4 for REG_QWORD, an odd byte count or no terminator for REG_SZ, and null data
// with a nonzero size. Each pair is tried on an existing name and on a new one. The checks
// afterwards show that validation happens before anything is stored: v keeps "old" and new never
// appears.
TEST_F(Registry, SetValueRefusesDataThatDoNotFitTheType)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Values");
    ASSERT_EQ(SetSz(key, L"v", L"old"), 0);
    const BYTE eightNoNul[8] = {'a', 0, 0, 0, 'b', 0, 0, 0};
    const BYTE eight[8] = {};
    const BYTE four[4] = {};
    struct Refused {
        DWORD type;
        const BYTE* data;
        DWORD size;
    } refused[] = {
        {REG_SZ, eight, 3}, {REG_SZ, eightNoNul, 8}, {REG_DWORD, eight, 8}, {REG_MULTI_SZ, four, 4},
        {REG_QWORD, four, 4}, {REG_EXPAND_SZ, eight, 8}, {REG_SZ, nullptr, 4}, {REG_MULTI_SZ, eightNoNul, 8},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(RegSetValueExW(key, L"v", 0, r.type, r.data, r.size), ERROR_INVALID_PARAMETER) << r.type;
        EXPECT_EQ(RegSetValueExW(key, L"new", 0, r.type, r.data, r.size), ERROR_INVALID_PARAMETER) << r.type;
    }
    EXPECT_EQ(GetSz(key, L"v"), L"old");
    EXPECT_EQ(RegQueryValueExW(key, L"new", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    // Null data with size 0 are accepted for REG_BINARY, and the size query overwrites the 99 with
    // 0.
    EXPECT_EQ(RegSetValueExW(key, L"empty", 0, REG_BINARY, nullptr, 0), 0);
    DWORD type = 0, size = 99;
    EXPECT_EQ(RegQueryValueExW(key, L"empty", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 0u);

    // Null names are the value named "".
    ASSERT_EQ(SetSz(key, nullptr, L"default"), 0);
    EXPECT_EQ(GetSz(key, L""), L"default");
    EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, L""), ERROR_FILE_NOT_FOUND);
    // Deleting by name ignores case, so V removes v.
    EXPECT_EQ(RegDeleteValueW(key, L"V"), 0);
    EXPECT_EQ(GetSz(key, L"v"), L"<absent>");
    RegCloseKey(key);
}

// Up to 100 bytes are kept inline and 101 bytes move the data to the heap. Shrinking back to 100
// returns them inline, and getLength follows the latest setValue.
TEST(RegValue, SmallDataInlineLargeDataOnTheHeap)
{
    RegValue value(L"v");
    std::vector<BYTE> data(101, 0x5A);
    ASSERT_EQ(value.setValue(REG_BINARY, data.data(), 100), 0);
    EXPECT_TRUE(value.isInline());
    ASSERT_EQ(value.setValue(REG_BINARY, data.data(), 101), 0);
    EXPECT_FALSE(value.isInline());
    EXPECT_EQ(std::memcmp(value.getData(), data.data(), 101), 0);
    ASSERT_EQ(value.setValue(REG_BINARY, data.data(), 100), 0);
    EXPECT_TRUE(value.isInline());
    EXPECT_EQ(value.getLength(), 100u);
}

// A buffer that is too small gives ERROR_MORE_DATA and the needed size (4 for the DWORD). A null
// buffer with a size pointer only reports the size. A buffer without a size pointer is refused.
TEST_F(Registry, QuerySizesAndEnumerationWithShortBuffers)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Q");
    DWORD number = 0x1234;
    ASSERT_EQ(RegSetValueExW(key, L"flag", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), 0);
    BYTE small[3];
    DWORD size = 3;
    EXPECT_EQ(RegQueryValueExW(key, L"flag", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"flag", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExW(key, L"flag", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);

    HKEY options = Create(key, L"Options");
    RegCloseKey(options);
    wchar_t name[16];
    DWORD length = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(length, 8u);  // "Options" and its terminator
    length = 8;
    // On success, the returned length leaves out the terminator that the too-small case counted.
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, L"Options");
    EXPECT_EQ(length, 7u);
    // A null name buffer is refused even with a valid length.
    EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);

    length = 4;
    // For the value name "flag", the needed length is 5, which counts its terminator as key names
    // do.
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(length, 5u);
    length = 16;
    DWORD type = 0, got = 0;
    size = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), 0);
    EXPECT_STREQ(name, L"flag");
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(got, number);
    length = 16;
    // Index 1 is past the single value flag.
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

// A key with a child cannot be deleted, and a predefined key such as HKEY_USERS gives
// ERROR_ACCESS_DENIED. A deleted key that is still open drops out of its parent's enumeration, yet
// it still blocks deletion of the parent until its handle closes. After that close, its name is
// free and a create makes a new, empty key.
TEST_F(Registry, DeletingKeys)
{
    HKEY parent = Create(HKEY_CURRENT_USER, L"P");
    HKEY child = Create(parent, L"Child");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"P"), ERROR_KEY_HAS_CHILDREN);
    EXPECT_EQ(RegDeleteKeyW(HKEY_USERS, L""), ERROR_ACCESS_DENIED);

    ASSERT_EQ(SetSz(child, L"v", L"x"), 0);
    ASSERT_EQ(RegDeleteKeyW(parent, L"child"), 0);
    // The open handle sees a deleted key; the path still finds it while it lives.
    EXPECT_EQ(RegQueryValueExW(child, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(SetSz(child, L"v", L"y"), ERROR_KEY_DELETED);
    HKEY again = nullptr;
    // Opening by path finds the still-living key but refuses it as deleted.
    EXPECT_EQ(Open(parent, L"Child", &again), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(child, L""), ERROR_KEY_DELETED);
    // Nothing can be created below it, so freeing it cannot strand a subkey.
    EXPECT_EQ(RegCreateKeyExW(child, L"below", 0, nullptr, 0, 0, nullptr, &again, nullptr), ERROR_KEY_DELETED);
    wchar_t name[16];
    DWORD length = 16;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"P"), ERROR_KEY_HAS_CHILDREN);  // still held

    ASSERT_EQ(RegCloseKey(child), 0);
    // Once the last handle closes, the key is gone and the name is simply not found.
    EXPECT_EQ(Open(parent, L"Child", &again), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    HKEY fresh = Create(parent, L"Child", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    EXPECT_EQ(GetSz(fresh, L"v"), L"<absent>");
    RegCloseKey(fresh);
    ASSERT_EQ(RegDeleteKeyW(parent, L"Child"), 0);
    RegCloseKey(parent);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"P"), 0);
}

// The root is level 1 and HKEY_CURRENT_USER level 2, so 510 components below it reach
// the deepest level a key may have; one more is refused with 1450 and creates nothing,
// also when the missing part of a path is created in one call.
TEST_F(Registry, KeysDeeperThanTheBoundAreNotCreated)
{
    // Builds L3\\L4\\...\\, one component for each level from 3 through kMaxLevels. The trailing
    // separator is ignored when the path is parsed.
    std::wstring path;
    for (int level = 3; level <= RegKey::kMaxLevels; ++level)
        path += L"L" + std::to_wstring(level) + L"\\";
    HKEY deepest = Create(HKEY_CURRENT_USER, path.c_str());
    ASSERT_NE(deepest, nullptr);
    ASSERT_EQ(SetSz(deepest, L"v", L"at 512"), 0);

    HKEY refused = nullptr;
    EXPECT_EQ(RegCreateKeyExW(deepest, L"L513", 0, nullptr, 0, 0, nullptr, &refused, nullptr),
              ERROR_NO_SYSTEM_RESOURCES);
    EXPECT_EQ(refused, nullptr);
    wchar_t name[16];
    DWORD length = 16;
    EXPECT_EQ(RegEnumKeyExW(deepest, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A path whose missing part would end too deep is refused before any key is made.
    HKEY middle = nullptr;
    // Cutting the path before L500 opens L499, which is at level 499. From there, L500\\new1\\new2
    // plus twelve more components would end at level 499 + 15 = 514, beyond the bound.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, path.substr(0, path.find(L"L500\\")).c_str(), &middle), 0);
    std::wstring tooDeep = L"L500\\new1\\new2";
    for (int i = 0; i < 12; ++i)
        tooDeep += L"\\more" + std::to_wstring(i);
    EXPECT_EQ(RegCreateKeyExW(middle, tooDeep.c_str(), 0, nullptr, 0, 0, nullptr, &refused, nullptr),
              ERROR_NO_SYSTEM_RESOURCES);
    HKEY absent = nullptr;
    EXPECT_EQ(Open(middle, L"L500\\new1", &absent), ERROR_FILE_NOT_FOUND);
    // So is one with an over-long component further on.
    EXPECT_EQ(RegCreateKeyExW(middle, (L"fresh\\" + std::wstring(261, L'x')).c_str(), 0, nullptr, 0, 0, nullptr,
                              &refused, nullptr),
              ERROR_BAD_PATHNAME);
    // The valid first component fresh is not left behind either.
    EXPECT_EQ(Open(middle, L"fresh", &absent), ERROR_FILE_NOT_FOUND);

    // Existing deep keys still open, and the bound counts from the root, not the handle.
    HKEY sibling = Create(middle, L"L500\\side");
    EXPECT_NE(sibling, nullptr);
    RegCloseKey(sibling);
    RegCloseKey(middle);
    HKEY again = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), &again), 0);
    EXPECT_EQ(GetSz(again, L"v"), L"at 512");
    RegCloseKey(again);
    RegCloseKey(deepest);
}

// Look-ups go through a name index and enumeration continues from the last index asked:
// both must stay right across deletions, re-creation under another letter case, and
// enumeration that jumps back or skips.
TEST_F(Registry, IndexedLookUpAndEnumerationFollowChanges)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Many");
    std::vector<std::wstring> values, keys;
    for (int i = 0; i < 40; ++i) {
        values.push_back(L"V\u00c4\u0130" + std::to_wstring(i));
        ASSERT_EQ(SetSz(key, values.back().c_str(), std::to_wstring(i)), 0);
        keys.push_back(L"K\u00c9" + std::to_wstring(i));
        RegCloseKey(Create(key, keys.back().c_str()));
    }
    // Every name an enumeration gives, from index 0 on.
    auto enumerate = [&](auto nameAt) {
        std::vector<std::wstring> names;
        for (DWORD i = 0;; ++i) {
            wchar_t name[32];
            DWORD length = 32;
            if (nameAt(i, name, &length) != 0)
                break;
            names.push_back(name);
        }
        return names;
    };
    auto valueNames = [&] {
        return enumerate([&](DWORD i, wchar_t* name, DWORD* length) {
            return RegEnumValueW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    };
    auto keyNames = [&] {
        return enumerate([&](DWORD i, wchar_t* name, DWORD* length) {
            return RegEnumKeyExW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    };
    EXPECT_EQ(valueNames(), values);
    EXPECT_EQ(keyNames(), keys);
    // A name is found exactly when StrEq finds it equal, beyond ASCII too.
    for (const wchar_t* spelling : {L"v\u00e4\u0130" L"7", L"V\u00c4I7", L"V\u00c4i7", L"VA\u01307", L"V\u00c4\u0131" L"7"}) {
        const bool equal = StrEq(spelling, values[7].c_str());
        EXPECT_EQ(GetSz(key, spelling), equal ? L"7" : L"<absent>") << testing::PrintToString(std::wstring(spelling));
    }
    EXPECT_EQ(GetSz(key, L"v\u00e4\u0130" L"7"), L"7");

    // Enumeration half way, then a value and a key in front are removed.
    wchar_t name[32];
    DWORD length = 32;
    // Asking for index 20 first lets the next call resume from there. Removing values[3] shifts
    // later entries down, so index 20 must now give what was at 21.
    ASSERT_EQ(RegEnumValueW(key, 20, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(RegDeleteValueW(key, values[3].c_str()), 0);
    values.erase(values.begin() + 3);
    length = 32;
    ASSERT_EQ(RegEnumValueW(key, 20, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(name, values[20]);
    length = 32;
    ASSERT_EQ(RegEnumKeyExW(key, 20, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    HKEY held = nullptr;
    ASSERT_EQ(Open(key, keys[5].c_str(), &held), 0);
    ASSERT_EQ(RegDeleteKeyW(key, keys[5].c_str()), 0);  // deleted, kept alive by the handle
    ASSERT_EQ(RegDeleteKeyW(key, keys[6].c_str()), 0);  // deleted and freed
    keys.erase(keys.begin() + 5, keys.begin() + 7);
    length = 32;
    // With two keys removed in front of it, index 20 now gives what was at 22.
    ASSERT_EQ(RegEnumKeyExW(key, 20, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(name, keys[20]);
    EXPECT_EQ(keyNames(), keys);

    // Re-created under another case: found by either spelling, enumerated last.
    ASSERT_EQ(SetSz(key, L"v\u00e4\u01300", L"new"), 0);  // updates the existing value
    EXPECT_EQ(GetSz(key, values[0].c_str()), L"new");
    // Deleting the value and setting it again under the lower-case spelling stores a new value,
    // which enumerates after all the older ones.
    ASSERT_EQ(RegDeleteValueW(key, values[0].c_str()), 0);
    ASSERT_EQ(SetSz(key, L"v\u00e4\u01300", L"again"), 0);
    values.erase(values.begin());
    values.push_back(L"v\u00e4\u01300");
    EXPECT_EQ(valueNames(), values);
    EXPECT_EQ(GetSz(key, L"V\u00c4\u01300"), L"again");
    RegCloseKey(held);

    // Backwards and skipping indices give the same answers as a fresh walk.
    for (DWORD i : {30u, 2u, 2u, 17u, 16u, 37u, 0u, 38u, 39u}) {
        length = 32;
        LSTATUS status = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (i < values.size()) {
            ASSERT_EQ(status, 0) << i;
            EXPECT_EQ(name, values[i]) << i;
        } else {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS) << i;
        }
    }
    RegCloseKey(key);
}

// Each case opens its own handle on W, so closing it ends only that monitor. The monitor is armed
// with a manual-reset event, then v is written in W or in its subkey Sub. A write in Sub fires
// only with subtree watching. A value write does not match REG_NOTIFY_CHANGE_NAME alone. A
// LAST_SET watch fires for W's own value.
TEST_F(Registry, MonitorsFireForTheirFilterAndScope)
{
    HKEY watched = Create(HKEY_CURRENT_USER, L"W");
    HKEY sub = Create(watched, L"Sub");
    struct Case {
        BOOL subtree;
        DWORD filter;
        bool subkeyValue;  // else a value of the watched key itself
        bool fires;
    } cases[] = {
        {FALSE, REG_NOTIFY_CHANGE_LAST_SET, true, false},
        {TRUE, REG_NOTIFY_CHANGE_LAST_SET, true, true},
        {FALSE, REG_NOTIFY_CHANGE_NAME, false, false},
        {FALSE, REG_NOTIFY_CHANGE_LAST_SET, false, true},
    };
    for (const Case& c : cases) {
        HKEY handle = nullptr;
        ASSERT_EQ(Open(watched, L"", &handle), 0);
        HANDLE event = CreateEventW(nullptr, 1, 0, nullptr);
        ASSERT_EQ(RegNotifyChangeKeyValue(handle, c.subtree, c.filter, event, TRUE), 0);
        ASSERT_EQ(SetSz(c.subkeyValue ? sub : watched, L"v", L"changed"), 0);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.fires ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
            << c.subtree << c.filter << c.subkeyValue;
        // The event is reset so the following wait sees only what the close does.
        ResetEvent(event);
        RegCloseKey(handle);  // an unfired monitor signals its event at close
        EXPECT_EQ(WaitForSingleObject(event, 0), c.fires ? WAIT_TIMEOUT : WAIT_OBJECT_0);
        CloseHandle(event);
    }
    RegCloseKey(sub);
    RegCloseKey(watched);
}

// With a null event and the asynchronous flag FALSE, the call blocks until a matching change
// arrives. The writer uses its own handle and sleeps 50 ms first, to let the call begin waiting.
// The join and the value check show that the wait ended with that write.
TEST_F(Registry, SynchronousNotificationWaitsForTheChange)
{
    HKEY watched = Create(HKEY_CURRENT_USER, L"S");
    HKEY writer = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"S", &writer), 0);
    std::thread change([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(SetSz(writer, L"v", L"now"), 0);
    });
    EXPECT_EQ(RegNotifyChangeKeyValue(watched, TRUE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE), 0);
    change.join();
    EXPECT_EQ(GetSz(watched, L"v"), L"now");
    RegCloseKey(writer);
    RegCloseKey(watched);
}

}  // namespace
