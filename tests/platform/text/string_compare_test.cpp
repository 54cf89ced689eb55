/*
 * Tests the Win32-style string comparison and copy functions declared in
 * platform/text/string_compare.h. Comparisons are checked by sign against a table of expected
 * lstrcmpW, lstrcmpiW and _wcsicmp results, plus a few exact magnitudes. The bounded compare is
 * checked at its count limits. The copy functions are checked for termination, for padding, and
 * for leaving every unit past the count untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/string_compare.h"

namespace {

// Reduces any int to -1, 0 or 1, so the table can hold signs while the functions may return any
// magnitude; for example, Sign(-7) is 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(StringCompare, ComparisonsGiveWin32Signs)
{
    // Each row gives the expected sign for all three comparisons. The case-sensitive form orders
    // "ABC" before "abc" while both case-insensitive forms call them equal, a null string orders
    // before the empty string, and two nulls are equal.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int cmp;      // lstrcmpW
        int cmpi;     // lstrcmpiW
        int wcsicmp;  // _wcsicmp
    } cases[] = {
        {L"ABC", L"abc", -1, 0, 0},
        {L"ab", L"abc", -1, -1, -1},
        {L"abd", L"ABC", 1, 1, 1},
        {L"", L"", 0, 0, 0},
        {nullptr, L"", -1, -1, -1},
        {L"", nullptr, 1, 1, 1},
        {nullptr, nullptr, 0, 0, 0},
        {L"\u00C4RGER", L"\u00E4rger", -1, 0, 0},  // folding beyond ASCII, whatever the process locale
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(lstrcmpW(c.a, c.b)), c.cmp) << (c.a ? c.a : L"(null)");
        EXPECT_EQ(Sign(lstrcmpiW(c.a, c.b)), c.cmpi) << (c.a ? c.a : L"(null)");
        EXPECT_EQ(Sign(_wcsicmp(c.a, c.b)), c.wcsicmp) << (c.a ? c.a : L"(null)");
    }
    EXPECT_EQ(_wcsicmp(L"ab", L"abcd"), -2);  // difference of the remaining lengths
    // The case-insensitive result is the difference of the folded letters, so "a" against "C"
    // gives 'a' - 'c' = -2, which shows that uppercase folds to lowercase.
    EXPECT_EQ(lstrcmpiW(L"a", L"C"), 'a' - 'c');

    EXPECT_LT(lstrcmpA("abc", "abd"), 0);
    EXPECT_LT(lstrcmpA("Abc", "abc"), 0);
    EXPECT_EQ(lstrcmpiA("HeLLo", "hello"), 0);
    EXPECT_EQ(lstrcmpiA(nullptr, ""), -1);
    EXPECT_GT(lstrcmpiA("b", "A"), 0);
}

TEST(StringCompare, BoundedCaseInsensitive)
{
    EXPECT_EQ(_wcsnicmp(L"abcX", L"ABCy", 3), 0);
    EXPECT_LT(_wcsnicmp(L"abcX", L"ABCy", 4), 0);
    EXPECT_EQ(_wcsnicmp(L"x", L"y", 0), 0);
    EXPECT_EQ(_wcsnicmp(L"ab", L"AB", 10), 0);  // stops after the terminator
    EXPECT_LT(_wcsnicmp(L"ab", L"abc", 10), 0);
}

TEST(StringCompare, BoundedCopiesAlwaysTerminate)
{
    wchar_t wide[6];
    std::fill(std::begin(wide), std::end(wide), L'#');
    // With n = 3, only n - 1 = 2 units are copied before the terminator, and the return value is
    // the destination itself.
    EXPECT_EQ(lstrcpynW(wide, L"abcdef", 3), wide);
    EXPECT_EQ(std::wstring(wide), L"ab");
    EXPECT_EQ(wide[3], L'#');  // nothing beyond n units

    lstrcpynW(wide, L"ab", 5);
    EXPECT_EQ(std::wstring(wide), L"ab");
    EXPECT_EQ(wide[3], 0);  // rest of the n units padded
    EXPECT_EQ(wide[4], 0);
    EXPECT_EQ(wide[5], L'#');

    char narrow[4] = {'#', '#', '#', '#'};
    // A count of zero writes nothing at all, while a count of one writes only the terminator.
    lstrcpynA(narrow, "xyz", 0);
    EXPECT_EQ(narrow[0], '#');
    lstrcpynA(narrow, "xyz", 1);
    EXPECT_EQ(narrow[0], 0);
    lstrcpynA(narrow, "xyz", 4);
    EXPECT_EQ(std::string(narrow), "xyz");
    // A null source stores an empty string; a null destination makes the call return null.
    lstrcpynA(narrow, nullptr, 4);
    EXPECT_EQ(std::string(narrow), "");
    EXPECT_EQ(lstrcpynA(nullptr, "x", 4), nullptr);
}

TEST(StringCompare, StringCchCopyReportsCutting)
{
    wchar_t buffer[8];
    // The copy is cut to size minus one units and terminated, and the cut is reported by a
    // distinct code. A zero size or a null buffer returns a different code than a cut does.
    EXPECT_EQ(StringCchCopy(buffer, 4, L"abcdef"), static_cast<HRESULT>(0x8007007Au));
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(StringCchCopy(buffer, 4, L"abc"), 0);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(StringCchCopy(buffer, 1, L"a"), static_cast<HRESULT>(0x8007007Au));
    EXPECT_EQ(std::wstring(buffer), L"");
    EXPECT_EQ(StringCchCopy(buffer, 0, L"a"), static_cast<HRESULT>(0x80070057u));
    EXPECT_EQ(StringCchCopy(nullptr, 4, L"a"), static_cast<HRESULT>(0x80070057u));
}

}  // namespace
