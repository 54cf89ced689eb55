// Outside texts cut to what a widget shows: a bound of characters and of lines, an
// ellipsis for what went.
#include <gtest/gtest.h>

#include <string>

#include "base/shown_text.h"

namespace {

TEST(ShownText, CutAtTheCharacterOrLineBoundWithAnEllipsis)
{
    const struct Case {
        const char* name;
        std::wstring text;
        int characters, lines;
        std::wstring expected;
    } cases[] = {
        {"within both bounds", L"abc", 3, 1, L"abc"},
        {"one character too many", L"abcd", 3, 1, L"abc\u2026"},
        {"the first line only", L"ab\ncd", 10, 1, L"ab\u2026"},
        {"two lines of three", L"a\nb\nc", 10, 2, L"a\nb\u2026"},
        {"the characters bound comes first", L"abcdef\ngh", 4, 2, L"abcd\u2026"},
        {"a line break just past the bound", L"abc\nd", 3, 1, L"abc\u2026"},
        {"nothing left", L"abc", 0, 1, L"\u2026"},
        {"empty", L"", 5, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString cut = km::Shortened(CString(c.text.c_str()), c.characters, c.lines);
        EXPECT_EQ(std::wstring(cut.GetString()), c.expected);
    }
}

// A page's megabyte is cut to the default bound, one line.
TEST(ShownText, DefaultBoundHoldsAHugeUnbrokenText)
{
    const CString cut = km::Shortened(CString(std::wstring(1 << 20, L'W').c_str()));
    EXPECT_EQ(cut.GetLength(), km::kMaxShownLineCharacters + 1);
    EXPECT_EQ(cut[km::kMaxShownLineCharacters], L'\u2026');
}

}  // namespace
