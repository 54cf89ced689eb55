/*
 * Tests two kinds of hash map. CMapQwdPtr holds 64-bit keys and grows through a fixed list of
 * bucket counts once its item count passes three quarters of the buckets. CMapStrPtr and
 * CMapStrStr hold wide-string keys in 1024 buckets; a constructor argument of 1 makes key matching
 * exact and 0 makes it case-folding. Enumeration runs through Next, starting from null and ending
 * when Next returns null. CMapStrStr can also run under a mutex passed in by its owner.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/maps/map_qwd_ptr.h"
#include "platform/maps/map_str_ptr.h"

namespace {

// Turns an integer into a pointer value, so stored values can be told apart and compared without
// allocating anything.
void* P(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(CMapQwdPtr, GrowsThroughTheSizeTable)
{
    CMapQwdPtr map(29);
    std::vector<DWORD> seen{map.GetBucketCount()};
    for (ULONGLONG key = 1; key <= 20000; ++key) {
        map.Set(key, P(key));
        // The bucket count only changes on a growth step, so each change is recorded once,
        // together with the count that caused it.
        if (map.GetBucketCount() != seen.back()) {
            // Growth happens exactly when the count passes three quarters of the buckets.
            EXPECT_EQ(static_cast<ULONGLONG>(map.GetCount()), (3ull * seen.back()) / 4 + 1) << seen.back();
            seen.push_back(map.GetBucketCount());
        }
    }
    // The list stops at 33412 because 20000 items pass three quarters of 22274 (16705) but not of
    // 33412 (25059).
    EXPECT_EQ(seen, (std::vector<DWORD>{29, 47, 71, 107, 163, 251, 379, 569, 857, 1289, 1949, 2927, 4391, 6599,
                                        9899, 14849, 22274, 33412}));
    for (ULONGLONG key = 1; key <= 20000; ++key)
        ASSERT_EQ(map.Get(key), P(key));
    // These inputs lie below 29 or inside the list, so the table's lower steps are checked too (5
    // to 11 to 17).
    EXPECT_EQ(CMapQwdPtr::NextBucketCount(11), 17u);
    EXPECT_EQ(CMapQwdPtr::NextBucketCount(9899), 14849u);
    EXPECT_EQ(CMapQwdPtr::NextBucketCount(5), 11u);
}

TEST(CMapQwdPtr, GrowsAtTheTwentySecondItemOf29Buckets)
{
    CMapQwdPtr map(29);
    // 21 items still fit, since 3 * 29 / 4 is 21. The 22nd item passes that bound and grows the
    // map to 47 buckets.
    for (ULONGLONG key = 0; key < 21; ++key)
        map.Set(key, P(key + 1));
    EXPECT_EQ(map.GetBucketCount(), 29u);
    map.Set(21, P(22));
    EXPECT_EQ(map.GetBucketCount(), 47u);
}

TEST(CMapQwdPtr, KeepsSixtyFourBitKeysApart)
{
    CMapQwdPtr map(11);
    // These keys share their low 32 bits or differ only above bit 31. Any hash or comparison that
    // dropped the upper half would merge them.
    const ULONGLONG keys[] = {5, 5 + (1ull << 32), 5 + (2ull << 32), 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFull};
    for (size_t i = 0; i < std::size(keys); ++i)
        map.Set(keys[i], P(i + 1));
    EXPECT_EQ(map.GetCount(), 5);
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(map.Get(keys[i]), P(i + 1));
    // Has searches by stored value, not by key.
    EXPECT_TRUE(map.Has(P(2)));
    EXPECT_EQ(map.Del(5 + (1ull << 32)), P(2));
    EXPECT_FALSE(map.Has(P(2)));
    EXPECT_EQ(map.Get(5), P(1));
    // Deleting a key that is already gone returns null and leaves the count alone.
    EXPECT_EQ(map.Del(5 + (1ull << 32)), nullptr);
    map.Set(5, P(9));  // overwrite keeps the count
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map.Get(5), P(9));
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.Get(5), nullptr);
}

std::set<std::wstring> Keys(const CMapStrPtr& map)
{
    std::set<std::wstring> keys;
    for (CMapEnum* e = map.Next(nullptr); e; e = map.Next(e))
        keys.insert(map.GetKey(e));
    return keys;
}

TEST(CMapStrPtr, CaseRulesSetDelAndEnumeration)
{
    CMapStrPtr exact(1);
    EXPECT_EQ(exact.Set(L"Name", P(1)), nullptr);
    EXPECT_EQ(exact.Set(L"NAME", P(2)), nullptr);
    EXPECT_EQ(exact.Count(), 2);
    EXPECT_EQ(exact.Set(L"Name", P(3)), P(1));  // old value back, count unchanged
    EXPECT_EQ(exact.Count(), 2);
    EXPECT_EQ(exact.Get(L"name"), nullptr);
    // A null key is not stored, which is why Keys later finds only the two names.
    EXPECT_EQ(exact.Set(nullptr, P(4)), nullptr);
    EXPECT_EQ(Keys(exact), (std::set<std::wstring>{L"Name", L"NAME"}));
    // DelChecked removes the entry only when the stored value matches. P(1) was replaced by P(3),
    // so the first call returns 0.
    EXPECT_EQ(exact.DelChecked(L"Name", P(1)), 0);
    EXPECT_EQ(exact.DelChecked(L"Name", P(3)), 1);
    EXPECT_EQ(exact.Del(L"NAME"), P(2));
    EXPECT_EQ(exact.Del(L"NAME"), nullptr);
    EXPECT_EQ(exact.Next(nullptr), nullptr);

    CMapStrPtr loose(0);
    loose.Set(L"Name", P(1));
    // In the folding map, NAME matches the stored Name, so Set returns the old value and the count
    // stays at 1.
    EXPECT_EQ(loose.Set(L"NAME", P(2)), P(1));
    EXPECT_EQ(loose.Hash(L"Name"), loose.Hash(L"nAME"));
    EXPECT_EQ(loose.Count(), 1);
    // Beyond ASCII too, as the key comparison folds: one bucket, one item.
    loose.Set(L"\u00C4rger", P(5));
    EXPECT_EQ(loose.Hash(L"\u00C4rger"), loose.Hash(L"\u00E4RGER"));
    EXPECT_EQ(loose.Get(L"\u00E4RGER"), P(5));

    // Many keys share the 1024 buckets; every one stays reachable and is enumerated once.
    CMapStrPtr many(1);
    for (int i = 0; i < 3000; ++i)
        many.Set(std::to_wstring(i).c_str(), P(i + 1));
    EXPECT_EQ(Keys(many).size(), 3000u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(many.Get(std::to_wstring(i).c_str()), P(i + 1));
}

TEST(CMapStrPtr, HashFollowsTheMixingRule)
{
    CMapStrPtr map(1);
    DWORD h = 0;
    const wchar_t key[] = L"Kernel\u00E9Object";
    // Even positions and odd positions mix the hash in two different ways. The character U+00E9
    // goes in as its full code unit, and the mask keeps 10 bits, one for each of the 1024 buckets.
    for (DWORD i = 0; key[i]; ++i) {
        DWORD c = static_cast<DWORD>(key[i]);
        h ^= (i % 2 == 0) ? ((h << 7) ^ c ^ (h >> 3)) : ~((h << 11) ^ c ^ (h >> 5));
    }
    EXPECT_EQ(map.Hash(key), h & 0x3FF);
}

TEST(CMapStrStr, OwnsValuesAndClears)
{
    CMapStrStr map(0);
    map.Set(L"Name", L"one");
    map.Set(L"NAME", L"two");
    EXPECT_EQ(map.Count(), 1);
    EXPECT_STREQ(map.Get(L"name"), L"two");
    // SetNoOverwrite leaves an existing key alone even when it differs only in case, so Name keeps
    // the value two.
    map.SetNoOverwrite(L"name", L"three");
    EXPECT_STREQ(map.Get(L"Name"), L"two");
    map.SetNoOverwrite(L"other", L"four");
    EXPECT_STREQ(map.Get(L"OTHER"), L"four");
    int seen = 0;
    for (CMapEnum* e = map.Next(nullptr); e; e = map.Next(e))
        seen += map.GetValue(e) != nullptr;
    EXPECT_EQ(seen, 2);
    map.Del(L"other");
    EXPECT_EQ(map.Get(L"other"), nullptr);
    map.Set(L"a", L"1");
    map.Set(L"b", L"2");
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
}

TEST(CMapStrStr, SharedLockAndThreads)
{
    CMutex owner;
    // The map locks with the owner's mutex instead of a mutex of its own.
    CMapStrStr map(1, &owner);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&map, t] {
            for (int i = 0; i < 500; ++i) {
                std::wstring key = std::to_wstring(t) + L":" + std::to_wstring(i);
                map.Set(key.c_str(), key.c_str());
                // Each thread deletes its odd-numbered keys, so 250 of its 500 keys remain, which
                // gives the 1000 checked below.
                if (i % 2)
                    map.Del(key.c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(map.Count(), 4 * 250);
    CMxLock hold(&owner);  // the owner's lock covers the map: recursive use works
    EXPECT_STREQ(map.Get(L"3:498"), L"3:498");
}

}  // namespace
