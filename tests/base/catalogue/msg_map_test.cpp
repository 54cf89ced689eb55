// CMsgMap over the built-in catalogue: loading, absent ids, rewriting and cleanup.
#include <gtest/gtest.h>

#include "base/catalogue/msg_map.h"

namespace {

TEST(MsgMap, LoadsTheBuiltInCatalogueWithNullSelections)
{
    CMsgMap map;
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_STREQ(map.GetRawMsg(0), L"");
    // With every selection null, Load fills the map from the built-in catalogue and returns 1; the
    // count goes from 0 to 498, so valid ids run from 0 to 497.
    EXPECT_EQ(map.Load(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(map.GetCount(), 498);
    EXPECT_STREQ(map.GetRawMsg(258), L"Connected.");
    EXPECT_STREQ(map.GetRawMsg(481), L"Key exchange: $1, $2 bits");
    // Ids outside 0 to 497, whether negative, one past the end or huge, all give the empty string
    // instead of failing.
    for (int id : {-1, 498, 1 << 30})
        EXPECT_STREQ(map.GetRawMsg(id), L"") << id;

    // A second load replaces the content (an unknown selection falls back to English).
    EXPECT_EQ(map.Load(nullptr, nullptr, L"xx", L"", L"NOBRAND"), 1);
    EXPECT_EQ(map.GetCount(), 498);
    EXPECT_STREQ(map.GetRawMsg(365), L"Connection refused.");
}

TEST(MsgMap, ReplacesInEveryTextAndReturnsTheLastResult)
{
    CMsgMap map;
    // Before any Load there is no text to rewrite, so ReplaceInMsgs returns nullptr.
    EXPECT_EQ(map.ReplaceInMsgs(L"a", L"b", 1, 1, 0), nullptr);
    map.Load(nullptr, nullptr, L"", L"", L"");
    // The match is case-sensitive: the capital "Connect" in "Connected." is rewritten. The pointer
    // returned is the text of the last id, 497.
    const wchar_t* last = map.ReplaceInMsgs(L"Connect", L"Link up, then connect", 1, 1, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, map.GetRawMsg(497));
    EXPECT_STREQ(map.GetRawMsg(258), L"Link up, then connected.");
    EXPECT_STREQ(map.GetRawMsg(365), L"Link up, then connection refused.");

    // Cleanup drops every text, so the count returns to 0 and earlier ids read as empty.
    map.Cleanup();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_STREQ(map.GetRawMsg(258), L"");
}

}  // namespace
