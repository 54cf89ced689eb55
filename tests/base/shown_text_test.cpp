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

// Every character the text layout breaks a line at counts as a line's end, CR LF as one:
// a text of 300 such breaks was one line for the cut and 301 lines on the screen.
TEST(ShownText, EveryLineBreakOfTheLayoutEndsALine)
{
    const struct Case {
        const char* name;
        std::wstring text;
        int lines;
        std::wstring expected;
    } cases[] = {
        {"LF", L"a\nb\nc", 1, L"a\u2026"},
        {"CR", L"a\rb\rc", 1, L"a\u2026"},
        {"VT", L"a\vb", 1, L"a\u2026"},
        {"FF", L"a\fb", 1, L"a\u2026"},
        {"NEL", L"a\u0085b", 1, L"a\u2026"},
        {"line separator", L"a\u2028b", 1, L"a\u2026"},
        {"paragraph separator", L"a\u2029b", 1, L"a\u2026"},
        {"CR LF is one break", L"a\r\nb\r\nc", 2, L"a\r\nb\u2026"},
        {"LF CR is two", L"a\n\rb", 2, L"a\n\u2026"},
        {"mixed breaks, all counted", L"a\rb\u2028c\u2029d\ne", 3, L"a\rb\u2028c\u2026"},
        {"a tab ends no line", L"a\tb", 1, L"a\tb"},
        {"within the bound", L"a\u2029b", 2, L"a\u2029b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString cut = km::Shortened(CString(c.text.c_str()), 100, c.lines);
        EXPECT_EQ(std::wstring(cut.GetString()), c.expected);
    }
    // The page's machine name of one character and 255 paragraph separators: one line.
    const CString name = km::Shortened(CString((L"x" + std::wstring(255, L'\u2029')).c_str()));
    EXPECT_EQ(std::wstring(name.GetString()), L"x\u2026");
}

// What is drawn breaks its lines at LF alone: each line end becomes one LF, CR LF included.
TEST(ShownText, EveryLineEndBecomesOneLineFeed)
{
    const struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"a\vb\fc\u0085d\u2028e\u2029f\rg\nh", L"a\nb\nc\nd\ne\nf\ng\nh"},
        {L"a\r\nb", L"a\nb"},
        {L"a\n\rb", L"a\n\nb"},
        {L"\r\r\n\r", L"\n\n\n"},
        {L"a\tb\u00a0c", L"a\tb\u00a0c"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(km::WithLineFeeds(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
}

// A page's megabyte is cut to the default bound, one line.
TEST(ShownText, DefaultBoundHoldsAHugeUnbrokenText)
{
    const CString cut = km::Shortened(CString(std::wstring(1 << 20, L'W').c_str()));
    EXPECT_EQ(cut.GetLength(), km::kMaxShownLineCharacters + 1);
    EXPECT_EQ(cut[km::kMaxShownLineCharacters], L'\u2026');
}

}  // namespace
