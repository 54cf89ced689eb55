/*
 * Tests LinkedValueList, an index-addressed list whose entries keep their index while it grows and
 * whose walk follows append order. Values walks from first() through next() under the list's guard
 * and gathers the values. The tests check doubling growth, that a removed or out-of-range index
 * reads as the value given to the constructor, that freed entries are reused in the order they
 * were freed, and that appends and removes from eight threads at once lose or duplicate no value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/kernel/linked_value_list.h"

namespace {

std::vector<int> Values(const LinkedValueList<int>& list)
{
    std::vector<int> values;
    LockableGuard guard(list);
    // -1 from first() or next() ends the walk; first() also returns -1 for an empty list.
    for (int index = list.first(); index != -1; index = list.next(index))
        values.push_back(list.value(index));
    return values;
}

TEST(LinkedValueList, GrowsByDoublingAndKeepsIndices)
{
    // Capacity 10, with -1 as the value read back for free or invalid indices.
    LinkedValueList<int> list(10, -1);
    std::vector<int> indices;
    for (int i = 0; i < 10; ++i)
        indices.push_back(list.append(100 + i));
    EXPECT_EQ(list.capacity(), 10);
    // The 11th append doubles the capacity from 10 to 20.
    indices.push_back(list.append(110));
    EXPECT_EQ(list.capacity(), 20);
    EXPECT_EQ(list.count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list.value(indices[i]), 100 + i);
    // All 11 indices are distinct, so growth neither reused nor shifted an entry.
    EXPECT_EQ(std::set<int>(indices.begin(), indices.end()).size(), 11u);

    for (int i = 11; i < 45; ++i)
        indices.push_back(list.append(100 + i));
    // 45 entries pass 20 and then 40, so capacity doubles twice more to 80.
    EXPECT_EQ(list.capacity(), 80);
    std::vector<int> expected;
    for (int i = 0; i < 45; ++i)
        expected.push_back(100 + i);
    EXPECT_EQ(Values(list), expected);
}

TEST(LinkedValueList, RemovalKeepsOrderAndReusesOldestFreedFirst)
{
    LinkedValueList<int> list(3, -1);
    EXPECT_EQ(list.first(), -1);
    int a = list.append('A');
    int b = list.append('B');
    int c = list.append('C');
    list.remove(b);
    EXPECT_EQ(list.value(b), -1);
    list.remove(b);  // already free: no effect
    EXPECT_EQ(list.count(), 2);
    int d = list.append('D');
    EXPECT_EQ(d, b);  // the only free entry
    EXPECT_EQ(Values(list), (std::vector<int>{'A', 'C', 'D'}));
    EXPECT_EQ(list.value(a), 'A');
    EXPECT_EQ(list.value(c), 'C');
    EXPECT_EQ(list.value(d), 'D');

    // Freed entries come back oldest first.
    list.remove(c);
    list.remove(a);
    // c was freed before a, so c comes back first while a stays free.
    EXPECT_EQ(list.append('E'), c);

    // Indices outside the array are harmless.
    for (int bad : {-5, -1, 0, 1, 999}) {
        EXPECT_EQ(list.value(bad), -1);
        EXPECT_EQ(list.next(bad), -1);
        list.remove(bad);
    }
    // D and E appear in the order they were appended, not by slot.
    EXPECT_EQ(Values(list), (std::vector<int>{'D', 'E'}));
}

TEST(LinkedValueList, FreedEntriesAreReusedInFreeingOrder)
{
    LinkedValueList<int> list(4, 0);
    int i1 = list.append(1), i2 = list.append(2), i3 = list.append(3), i4 = list.append(4);
    list.remove(i3);
    list.remove(i1);
    list.remove(i4);
    // i3, i1 and i4 were freed in that order, so appends take them back in the same order.
    EXPECT_EQ(list.append(5), i3);
    EXPECT_EQ(list.append(6), i1);
    EXPECT_EQ(list.append(7), i4);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 5, 6, 7}));
    (void)i2;
}

TEST(LinkedValueList, ConcurrentAppendsAndRemovesKeepEveryValue)
{
    LinkedValueList<int> list;
    constexpr int kThreads = 8, kPerThread = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<int> mine;
            for (int i = 0; i < kPerThread; ++i) {
                int value = t * kPerThread + i;
                mine.push_back(list.append(value));
                if (i % 2 == 1) {  // remove every other value again by its index
                    // Reads the previous value just before removing it, so growth from other
                    // threads must not have moved it.
                    if (list.value(mine[i - 1]) != value - 1)
                        ++wrong;
                    list.remove(mine[i - 1]);
                }
            }
            for (int i = 1; i < kPerThread; i += 2)
                if (list.value(mine[i]) != t * kPerThread + i)
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each thread keeps its 250 odd-numbered values: 8 × 500 / 2 = 2000 remain.
    EXPECT_EQ(list.count(), kThreads * kPerThread / 2);
    std::vector<int> values = Values(list);
    // The walk lists no value twice.
    EXPECT_EQ(std::set<int>(values.begin(), values.end()).size(), values.size());
}

}  // namespace
