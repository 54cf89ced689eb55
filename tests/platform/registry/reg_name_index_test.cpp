/*
 * Checks RegNameIndex, which maps names to int slots, against a plain list searched with StrEq.
 * Named gives the index the getName it reads. In each round, random inserts must be refused
 * exactly when StrEq finds the name already present. Lookups must return the slot of the matching
 * entry or -1, and size must track the list after every step.
 */
#include "platform/registry/reg_name_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Named {
    std::wstring name;
    const wchar_t* getName() const { return name.c_str(); }
};

// Random inserts (names differing in case among them), look-ups and removals against a
// plain list compared with StrEq: every answer must agree, also after removals have
// shifted entries back across the table's end.
TEST(RegNameIndex, AgreesWithALinearScanThroughInsertsAndRemovals)
{
    const wchar_t* stems[] = {L"a", L"A", L"\u00e4", L"\u00c4", L"k\u0130", L"K\u0131", L"x y", L"X Y", L""};
    std::mt19937 random(1606);
    for (int round = 0; round < 10; ++round) {
        RegNameIndex<Named> index;
        std::vector<std::unique_ptr<Named>> present;  // what the index should hold
        int nextListIndex = 0;
        auto linearFind = [&](const wchar_t* name) -> const Named* {
            for (const auto& entry : present) {
                if (StrEq(entry->getName(), name))
                    return entry.get();
            }
            return nullptr;
        };
        auto randomName = [&] {
            return std::wstring(stems[random() % std::size(stems)]) + std::to_wstring(random() % 300);
        };
        for (int step = 0; step < 2000; ++step) {
            const unsigned what = random() % 10;
            if (what < 5) {
                auto entry = std::make_unique<Named>(Named{randomName()});
                const bool expected = linearFind(entry->getName()) == nullptr;
                // On success tryInsert returns the entry's int slot, which the test fills with a
                // fresh list index; null means a name equal under StrEq is already there.
                int* slot = index.tryInsert(entry.get());
                ASSERT_EQ(slot != nullptr, expected) << step;
                if (slot) {
                    *slot = nextListIndex++;
                    present.push_back(std::move(entry));
                }
            } else if (what < 8 || present.empty()) {
                const std::wstring name = randomName();
                const Named* expected = linearFind(name.c_str());
                const int found = index.find(name.c_str());
                if (!expected) {
                    EXPECT_EQ(found, -1) << step;
                } else {
                    EXPECT_EQ(found, index.indexOf(expected)) << step;
                    EXPECT_GE(found, 0) << step;
                }
            } else {
                const size_t victim = random() % present.size();
                index.erase(present[victim].get());
                EXPECT_EQ(index.indexOf(present[victim].get()), -1);
                // The entry is freed only after the index has erased it, because the index holds
                // its raw pointer.
                present.erase(present.begin() + static_cast<std::ptrdiff_t>(victim));
            }
            ASSERT_EQ(index.size(), present.size());
        }
        // Every entry left is found under its own name and every list index is its own.
        std::vector<bool> seen(static_cast<size_t>(nextListIndex), false);
        for (const auto& entry : present) {
            const int at = index.indexOf(entry.get());
            ASSERT_GE(at, 0);
            // Each list index was handed out once, so no two entries left may share one.
            EXPECT_FALSE(seen[static_cast<size_t>(at)]);
            seen[static_cast<size_t>(at)] = true;
            EXPECT_EQ(index.find(entry->getName()), at);
        }
    }
}

}  // namespace
