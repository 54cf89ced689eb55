/*
 * Tests the CSettings tree of named nodes on top of the registry emulation, which each test starts
 * in memory and frees afterwards. Nodes are created by path and hold one typed value each. Save
 * writes them as registry keys and values, and Load reads them back. A tree on the local machine
 * root watches its key and reloads when another writer changes it. WatchedRegistry forwards each
 * registry call while recording when the watch was armed and when the key disappeared. The static
 * helpers read and write the registry directly, so the tests check what the tree actually stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/settings/reg_callback.h"
#include "base/settings/settings.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/registry/registry.h"
#include "platform/text/str_lib.h"
#include "support/waits.h"

namespace {

// Every tree in these tests is rooted at this path under the chosen root.
const wchar_t kPrefix[] = L"Software\\SettingsTest";

// The registry's own functions, noting when the watcher armed its notification and when,
// after that, it found its key gone.
class WatchedRegistry : public CRegCallback {
public:
    // Set once a notification request has succeeded. These flags are atomic because the test
    // thread polls them while the watcher sets them.
    std::atomic<bool> armed{false};
    // Set when a notification or open call fails after arming, which in these tests means the
    // watched key was deleted.
    std::atomic<bool> keyGone{false};

    // The call is passed on unchanged. Its first success arms the flag, and any failure after that
    // marks the key as gone.
    LSTATUS RegNotifyChangeKeyValue(HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL async) override
    {
        const LSTATUS status = ::RegNotifyChangeKeyValue(key, subtree, filter, event, async);
        if (status == ERROR_SUCCESS)
            armed = true;
        else if (armed)
            keyGone = true;
        return status;
    }
    // A failed open counts only once the watch is armed, so an open that fails before watching
    // begins does not mark the key gone.
    LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) override
    {
        const LSTATUS status = ::RegOpenKeyExW(key, subKey, options, access, result);
        if (status != ERROR_SUCCESS && armed)
            keyGone = true;
        return status;
    }
    // The remaining overrides forward each call unchanged to the registry function of the same
    // name.
    LSTATUS RegCloseKey(HKEY key) override { return ::RegCloseKey(key); }
    LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) override { return ::RegDeleteValueW(key, name); }
    LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) override { return ::RegDeleteKeyW(key, subKey); }
    LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) override
    {
        return ::RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, security, result, disposition);
    }
    LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                          LPDWORD classLength, LPFILETIME lastWriteTime) override
    {
        return ::RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, classLength, lastWriteTime);
    }
    LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                          LPBYTE data, LPDWORD dataSize) override
    {
        return ::RegEnumValueW(key, index, name, nameLength, reserved, type, data, dataSize);
    }
    LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD size) override
    {
        return ::RegQueryValueExW(key, name, reserved, type, data, size);
    }
    LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) override
    {
        return ::RegSetValueExW(key, name, reserved, type, data, size);
    }
};

// A registry kept in memory only, fresh for every test.
class Settings : public ::testing::Test {
protected:
    // The handle table is set up before the registry is started with null file paths.
    void SetUp() override
    {
        EnsureHandleTable();
        registry_staticInit(nullptr, nullptr);
    }
    // Closing and freeing the registry drops everything that was written, so no test sees another
    // test's keys.
    void TearDown() override
    {
        closeRegistry();
        registry_staticFree();
    }

    // Opens the path for reading and returns the key, or null if it cannot be opened; the caller
    // must close it.
    static HKEY Key(HKEY root, const std::wstring& path)
    {
        HKEY key = nullptr;
        return RegOpenKeyExW(root, path.c_str(), 0, 0x20019, &key) == ERROR_SUCCESS ? key : nullptr;
    }
    // "<absent>" or the value as text: strings as they are, numbers in decimal.
    static std::wstring Value(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* typeOut = nullptr)
    {
        HKEY key = Key(root, path);
        if (!key)
            return L"<no key>";
        DWORD type = 0;
        BYTE data[512] = {};
        // One wchar_t is held back, so the zeroed buffer still ends in a null even when a string
        // fills the rest of it.
        DWORD size = sizeof data - sizeof(wchar_t);
        const LSTATUS result = RegQueryValueExW(key, name, nullptr, &type, data, &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS)
            return L"<absent>";
        if (typeOut)
            *typeOut = type;
        // Numbers are copied out with memcpy because the byte buffer is not guaranteed to be
        // aligned for DWORD or ULONGLONG.
        if (type == REG_DWORD) {
            DWORD value;
            std::memcpy(&value, data, sizeof value);
            return std::to_wstring(value);
        }
        if (type == REG_QWORD) {
            ULONGLONG value;
            std::memcpy(&value, data, sizeof value);
            return std::to_wstring(value);
        }
        // Every other type is read as a wide string.
        return reinterpret_cast<const wchar_t*>(data);
    }
    // Writes a REG_SZ value, creating the key if needed, with a size that counts the terminating
    // null. A failed ASSERT returns only from this helper, not from the calling test.
    static void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 6, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(Settings, PathsCreateNestedNodesAndNamesIgnoreCase)
{
    CSettings settings(HKEY_CURRENT_USER, nullptr, kPrefix);
    // Slashes and backslashes both separate parts, leading separators are dropped, and each
    // missing node on the way is created. The stored path uses backslashes.
    CSetting* c = settings.Get(L"/a\\b/c");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Name(), L"c");
    EXPECT_STREQ(c->Path(), L"a\\b\\c");
    EXPECT_EQ(c->Root(), &settings);
    // Has matches only a direct child's name once leading separators are dropped; a two-part path
    // and the empty name are not found.
    EXPECT_TRUE(settings.Has(L"a"));
    EXPECT_TRUE(settings.Has(L"\\/a"));
    EXPECT_FALSE(settings.Has(L"a\\b"));
    EXPECT_FALSE(settings.Has(L""));
    EXPECT_EQ(settings.Count(), 1u);
    // Names compare without regard to case, so A finds the child that was created as a.
    EXPECT_EQ(settings.Get(0u), settings.Find(L"A", 0));
    EXPECT_EQ(settings.Get(1u), nullptr);
    EXPECT_EQ(settings[L"A/B"]->Find(L"C", 0), c);
    EXPECT_EQ(settings.Find(L"missing", 0), nullptr);
    // Find with a null name and 1 returns the node itself, while an empty name finds nothing.
    EXPECT_EQ(settings.Find(nullptr, 1), &settings);
    EXPECT_EQ(settings.Find(L"", 0), nullptr);

    // Many children: the array grows, every child stays reachable.
    CSetting* many = settings.Get(L"many");
    // Child i holds the value i, so reading by index checks that the array kept insertion order
    // while it grew.
    for (int i = 0; i < 40; ++i)
        many->Get(std::to_wstring(i).c_str())->Set(static_cast<DWORD>(i));
    ASSERT_EQ(many->Count(), 40u);
    for (DWORD i = 0; i < 40; ++i)
        EXPECT_EQ(many->Get(i)->U32(999), i);

    // Del also matches the name without regard to case, so removing B leaves a with no b.
    EXPECT_TRUE(settings.Get(L"a")->Del(L"B", 0));
    EXPECT_FALSE(settings.Get(L"a")->Has(L"b"));
    // Clear with 0 empties only the tree; the save test shows that Clear with 1 also removes
    // values from the registry.
    settings.Clear(0);
    EXPECT_EQ(settings.Count(), 0u);
}

TEST_F(Settings, ValuesKeepTextAndRegistryType)
{
    CSettings settings(HKEY_CURRENT_USER, nullptr, kPrefix);
    CSetting& node = *settings.Get(L"v");

    // -1 stored as a 32-bit value reads as 4294967295 unsigned and as -1 signed. Once a value
    // exists, Str prints it in unsigned decimal and ignores its default.
    node.Set(static_cast<LONG>(-1));
    EXPECT_STREQ(node.Str(L"x"), L"4294967295");
    EXPECT_EQ(node.Type(), 4u);
    EXPECT_EQ(node.U32(0), 4294967295u);
    EXPECT_EQ(node.I32(0), -1);

    // Assignment stores the value as Set does. -2 as 64 bits prints as 18446744073709551614, which
    // is 2 to the 64 minus 2.
    node = static_cast<LONGLONG>(-2);
    EXPECT_STREQ(node.Str(nullptr), L"18446744073709551614");
    EXPECT_EQ(node.Type(), 11u);
    EXPECT_EQ(node.I64(0), -2);

    // Narrow text is decoded as UTF-8 and kept as wide characters.
    node.Set("gr\xc3\xbc\xc3\x9f");  // UTF-8
    EXPECT_STREQ(node.Str(nullptr), L"gr\u00fc\u00df");
    EXPECT_EQ(node.Type(), 1u);

    // A null string clears the value: the type becomes 0 and Str returns null.
    node.Set(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(node.Type(), 0u);
    EXPECT_EQ(node.Str(nullptr), nullptr);

    // Getters store their default on a node without value; a second call returns it.
    CSetting& text = *settings.Get(L"text");
    EXPECT_STREQ(text.Str(L"first"), L"first");
    EXPECT_EQ(text.Type(), 1u);
    EXPECT_STREQ(text.Str(L"second"), L"first");
    CSetting& flag = *settings.Get(L"flag");
    // True on a node with no value stores its default as a number, which then prints as 1.
    EXPECT_TRUE(flag.True(true));
    EXPECT_EQ(flag.Type(), 4u);
    EXPECT_STREQ(flag.Str(nullptr), L"1");
    CSetting& big = *settings.Get(L"big");
    EXPECT_EQ(big.U64(1ULL << 40), 1ULL << 40);
    EXPECT_EQ(big.Type(), 11u);

    CSetting& counter = *settings.Get(L"counter");
    // += and -= on a node with no value start from zero and keep the width of their operand: 5
    // then -7 gives -2 as 32 bits, and -3 gives -3 as 64 bits.
    counter += static_cast<LONG>(5);
    counter -= static_cast<LONG>(7);
    EXPECT_EQ(counter.I32(0), -2);
    EXPECT_EQ(counter.Type(), 4u);
    CSetting& wide = *settings.Get(L"wide");
    wide -= static_cast<LONGLONG>(3);
    EXPECT_EQ(wide.I64(0), -3);
    EXPECT_EQ(wide.Type(), 11u);

    // Settings are kept in clear text, so a secret is refused and nothing is stored.
    CSetting& secret = *settings.Get(L"secret");
    // The last error is cleared first, so the code read after the refusal can only come from
    // SetSecure.
    SetLastError(0);
    EXPECT_FALSE(secret.SetSecure(L"password"));
    EXPECT_EQ(GetLastError(), 50u);
    EXPECT_EQ(secret.Type(), 0u);
    // Bin with no buffer reports false for the node that was left without a value.
    EXPECT_FALSE(secret.Bin(nullptr, 0));
}

TEST_F(Settings, SaveWritesKeysAndValuesAndLoadReadsThemBack)
{
    {
        // This tree is destroyed at the closing brace, so the checks that follow see only what
        // Save wrote.
        CSettings settings(HKEY_CURRENT_USER, nullptr, kPrefix);
        settings.Get(L"Name")->Set(L"alpha");
        settings.Get(L"Count")->Set(static_cast<DWORD>(7));
        settings.Get(L"Size")->Set(static_cast<ULONGLONG>(1) << 40);
        settings.Get(L"Group")->Set(L"group value");
        settings.Get(L"Group/Inner/Deep")->Set(L"deep");
        settings.Get(L"Group/Flag")->Set(static_cast<DWORD>(1));
        EXPECT_TRUE(settings.Get(L"Count")->IsModified());
        // Save returns 1 on success and clears the modified mark, as Count shows.
        ASSERT_EQ(settings.Save(), 1);
        EXPECT_FALSE(settings.Get(L"Count")->IsModified());
    }
    // Leaves are values in their parent's key, a node with children is a key whose
    // default value is the node's own.
    DWORD type = 0;
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Name", &type), L"alpha");
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Count", &type), L"7");
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Size", &type), L"1099511627776");
    EXPECT_EQ(type, 11u);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Group", nullptr), L"group value");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Group\\Inner", L"Deep"), L"deep");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Group"), L"<absent>");

    // Another program's value; names beginning with the at sign stay out of the tree.
    SetString(HKEY_CURRENT_USER, kPrefix, L"@hidden", L"x");
    // Added is written directly through the registry, so Load must pick up a value that this tree
    // never saved.
    SetString(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Group", L"Added", L"outside");

    CSettings loaded(HKEY_CURRENT_USER, nullptr, kPrefix);
    loaded.Load();
    EXPECT_STREQ(loaded.Get(L"Name")->Str(nullptr), L"alpha");
    EXPECT_EQ(loaded.Get(L"Count")->U32(0), 7u);
    EXPECT_EQ(loaded.Get(L"Count")->Type(), 4u);
    EXPECT_EQ(loaded.Get(L"Size")->U64(0), 1ULL << 40);
    EXPECT_STREQ(loaded.Get(L"Group")->Str(nullptr), L"group value");
    // Lookups after Load ignore case as well.
    EXPECT_STREQ(loaded.Get(L"group/inner/deep")->Str(nullptr), L"deep");
    EXPECT_TRUE(loaded.Get(L"Group/Flag")->True(false));
    EXPECT_STREQ(loaded.Get(L"Group/Added")->Str(nullptr), L"outside");
    EXPECT_FALSE(loaded.Has(L"@hidden"));
    // Values that come from Load are not marked modified.
    EXPECT_FALSE(loaded.Get(L"Count")->IsModified());

    // Removing with the registry flag deletes the value and the key with its contents.
    EXPECT_TRUE(loaded.Del(L"Name", 1));
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Name"), L"<absent>");
    EXPECT_TRUE(loaded.Del(L"Group", 1));
    EXPECT_EQ(Key(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Group"), nullptr);
    // Clear with 1 also removes what is left in the registry, Count included.
    loaded.Clear(1);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kPrefix, L"Count"), L"<absent>");
}

TEST_F(Settings, SavingASingleNodeAndRemovingItsValue)
{
    CSettings settings(HKEY_CURRENT_USER, nullptr, kPrefix);
    CSetting* leaf = settings.Get(L"Section/Leaf");
    leaf->Set(L"one");
    // Save on a single node writes its value into its parent's key, Section.
    ASSERT_EQ(leaf->Save(), 1);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Section", L"Leaf"), L"one");
    // A null value makes the next Save delete the registry value.
    leaf->Set(static_cast<const wchar_t*>(nullptr));
    ASSERT_EQ(leaf->Save(), 1);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, std::wstring(kPrefix) + L"\\Section", L"Leaf"), L"<absent>");
    // Removing a value that is not there counts as success.
    EXPECT_EQ(leaf->Save(), 1);
    EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(Settings, TreeOnLocalMachineReloadsWhenAnotherWriterChangesIt)
{
    SetString(HKEY_LOCAL_MACHINE, kPrefix, L"Mode", L"initial");
    CSettings settings(HKEY_LOCAL_MACHINE, nullptr, kPrefix);
    // Only trees on the local machine root watch their key; OtherRootsAreNotWatched checks the
    // current user root.
    ASSERT_TRUE(settings.IsWatching());
    settings.Get(L"Mode")->Set(L"before");
    ASSERT_EQ(settings.Save(), 1);
    // The load time before the outside change; the reload must move it forward.
    const FTIME loadedBefore = settings.GetLastLoaded();
    // Wait past the span in which a change counts as this process's own.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    // This write comes from the test rather than the tree, so the watcher must treat it as another
    // writer's change.
    SetString(HKEY_LOCAL_MACHINE, kPrefix, L"Mode", L"after");
    std::wstring seen;
    // Polls every 10 ms, up to the thread wait. StrCopy gives the test its own copy, which is then
    // freed with StrFree.
    km_test::WaitUntil(
        [&] {
            wchar_t* copy = settings.Get(L"Mode")->StrCopy(nullptr);
            seen = copy ? copy : L"";
            StrFree(copy);
            return seen == L"after";
        },
        km_test::kThreadWaitMs, 10);
    EXPECT_EQ(seen, L"after");
    EXPECT_GT(settings.GetLastLoaded(), loadedBefore);
}

// When the watched key is deleted, the watcher waits for it to come back and then
// reloads the tree.
TEST_F(Settings, WatcherFollowsADeletedAndRecreatedKey)
{
    SetString(HKEY_LOCAL_MACHINE, kPrefix, L"Mode", L"initial");
    WatchedRegistry registry;
    // The tree makes its registry calls through registry, which records what the watcher saw.
    CSettings settings(HKEY_LOCAL_MACHINE, &registry, kPrefix);
    ASSERT_TRUE(settings.IsWatching());
    settings.Load();
    // A change before the watcher watches is not its to see.
    ASSERT_TRUE(km_test::WaitUntil([&] { return registry.armed.load(); }));
    const auto mode = [&] {
        wchar_t* copy = settings.Get(L"Mode")->StrCopy(nullptr);
        const std::wstring text = copy ? copy : L"";
        StrFree(copy);
        return text;
    };
    // The value is deleted first. The key is then deleted through its parent handle, because
    // RegDeleteKeyW takes the parent and the subkey name.
    HKEY parent = Key(HKEY_LOCAL_MACHINE, L"Software");
    ASSERT_NE(parent, nullptr);
    HKEY key = Key(HKEY_LOCAL_MACHINE, kPrefix);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(RegDeleteValueW(key, L"Mode"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegDeleteKeyW(parent, L"SettingsTest"), ERROR_SUCCESS);
    RegCloseKey(parent);
    // Fails with the streamed message if neither the watcher's notification nor its reopen ever
    // failed.
    ASSERT_TRUE(km_test::WaitUntil([&] { return registry.keyGone.load(); })) << "the watcher saw the key go";
    // Its handle keeps the deleted key marked for deletion until it lets go of it; then the
    // key can be made again.
    HKEY again = nullptr;
    ASSERT_TRUE(km_test::WaitUntil([&] {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPrefix, 0, nullptr, 0, 6, nullptr, &again, nullptr) ==
               ERROR_SUCCESS;
    }));
    RegCloseKey(again);
    SetString(HKEY_LOCAL_MACHINE, kPrefix, L"Mode", L"recreated");
    // Only the final value shows that the watcher reopened the new key and reloaded. mode() is
    // streamed on failure to show what was last read.
    EXPECT_TRUE(km_test::WaitUntil([&] { return mode() == L"recreated"; }, km_test::kThreadWaitMs, 10)) << mode();
}

TEST_F(Settings, OtherRootsAreNotWatched)
{
    CSettings settings(HKEY_CURRENT_USER, nullptr, kPrefix);
    EXPECT_FALSE(settings.IsWatching());
}

}  // namespace
