/*
 * Exercises the string, array, point and exception helpers that the rest of the code builds on,
 * taking each type through its edge cases. The array tests find the hidden capacity by watching
 * when the data pointer moves, since there is no other way to read it. Reference counts are read
 * from the shared string header that sits just before the characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/atl_array.h"
#include "base/atl_exception.h"
#include "base/cpoint.h"
#include "base/cstringa.h"

namespace {

TEST(CStringA, FormatCutsAt999BytesAndReportsTheFullLength)
{
    CStringA text;
    EXPECT_STREQ(text.GetString(), "");
    const std::string long1200(1200, 'q');
    // Format returns the length the full text would have had, 1200, but keeps only the first 999
    // bytes.
    EXPECT_EQ(text.Format("%s", long1200.c_str()), 1200);
    EXPECT_EQ(std::string(text), long1200.substr(0, 999));

    // Wide arguments are written as UTF-8; the old text may be an argument.
    const std::string expected = "javascript:window.open('https://h\xC3\xA9.example/','new','')";
    EXPECT_EQ(text.Format("javascript:window.open('%S','%S','%S')", L"https://h\u00E9.example/", L"new", L""),
              static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(text), expected);
    // The argument points into the string being replaced, so Format must finish reading it before
    // it overwrites.
    text.Format("[%s]", text.GetString());
    EXPECT_EQ(std::string(text), "[" + expected + "]");
}

TEST(CAtlArray, SetCountConstructsAndReleasesStrings)
{
    CAtlArray<CString> strings;
    EXPECT_TRUE(strings.SetCount(0));
    EXPECT_EQ(strings.GetCount(), 0u);
    EXPECT_EQ(strings.GetData(), nullptr);

    ASSERT_TRUE(strings.SetCount(3));
    for (UINT i = 0; i < 3; ++i)
        EXPECT_TRUE(strings[i].IsEmpty());
    const CString kept(L"kept");
    strings[0] = kept;
    strings[1] = kept;
    strings[2] = kept;
    ASSERT_TRUE(strings.SetCount(1));
    EXPECT_EQ(strings.GetCount(), 1u);
    // Shrinking to 1 released the two dropped copies, which leaves kept's shared buffer with 2
    // references: kept itself and the remaining element.
    EXPECT_EQ((reinterpret_cast<const CStringData*>(kept.GetString()) - 1)->nRefs, 2);

    // Add must copy the value before the buffer moves, or strings[1] would be read from released
    // storage.
    strings.Add(strings[0]);  // the source lives in the buffer that grows
    EXPECT_EQ(strings[1], L"kept");
    strings.RemoveAll();
    EXPECT_EQ((reinterpret_cast<const CStringData*>(kept.GetString()) - 1)->nRefs, 1);
}

// Capacity is only visible through when the buffer moves; count how far a full buffer grows.
UINT CapacityAfterGrowingFull(UINT count)
{
    CAtlArray<void*> array;
    array.SetCount(count);  // a first buffer of exactly count elements
    array.SetCount(count + 1);
    void** data = array.GetData();
    UINT capacity = count + 1;
    // Grows one element at a time until the data pointer moves; the last count that fit is the
    // capacity.
    while (array.SetCount(capacity + 1) && array.GetData() == data)
        ++capacity;
    return capacity;
}

TEST(CAtlArray, GrowthStepFollowsTheCount)
{
    // A full buffer of 40 grows to room for 45, one of 10 grows to 14, and one of 10000 grows to
    // 11024.
    EXPECT_EQ(CapacityAfterGrowingFull(40), 45u);
    EXPECT_EQ(CapacityAfterGrowingFull(10), 14u);
    EXPECT_EQ(CapacityAfterGrowingFull(10000), 11024u);

    CAtlArray<void*> stepped;
    // The second argument sets the growth step: with 16, a buffer made for 1 already holds 16
    // without moving, and the new elements are zeroed.
    stepped.SetCount(1, 16);
    void** data = stepped.GetData();
    EXPECT_TRUE(stepped.SetCount(16));
    EXPECT_EQ(stepped.GetData(), data);
    EXPECT_EQ(stepped[15], nullptr);
}

TEST(CPoint, Constructors)
{
    // The low 16 bits give x and the high 16 bits give y, each sign-extended: 0xFFFF becomes -1,
    // 0x8000 becomes -32768, and 0x7FFF stays 32767.
    const CPoint packed(static_cast<DWORD>(0xFFFF0001));
    EXPECT_EQ(packed.x, 1);
    EXPECT_EQ(packed.y, -1);
    EXPECT_EQ(CPoint(tagSIZE{3, 4}), CPoint(3, 4));
    EXPECT_EQ(CPoint(tagPOINT{-5, 6}), CPoint(-5, 6));
    EXPECT_EQ(CPoint(static_cast<DWORD>(0x80007FFF)), CPoint(32767, -32768));
}

TEST(AtlThrow, ThrowsTheOutOfMemoryCode)
{
    try {
        ATL::AtlThrow(E_OUTOFMEMORY);
        FAIL();
    } catch (const ATL::CAtlException& e) {
        // m_hr holds the code that was passed to AtlThrow.
        EXPECT_EQ(static_cast<uint32_t>(e.m_hr), 0x8007000Eu);
    }
}

}  // namespace
