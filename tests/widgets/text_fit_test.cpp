// Texts cut to their place as they are drawn: the captions of a row of buttons cut by
// their drawn width until the row fits, whatever characters they hold (wide letters,
// CJK, U+FDFD, emoji, tabs), and a wrapped text cut to a height, whatever breaks its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/text_fit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr V2OR::TextFlags kWrapped = static_cast<V2OR::TextFlags>(0x61);

int WidthOf(const std::wstring& text)
{
    return V2ORTextImage::CalcRequiredSize(text.c_str(), &gG2Font, V2OR::TextFlags{}).width;
}

bool CutFrom(const std::wstring& cut, const std::wstring& whole)
{
    const std::wstring ending = kCutTextEnding;
    if (cut.size() < ending.size() || cut.compare(cut.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    return whole.compare(0, cut.size() - ending.size(), cut, 0, cut.size() - ending.size()) == 0;
}

std::wstring Times(const std::wstring& part, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// Buttons of caption + 10, at least 60, 20 apart: the row fits, each caption within its
// button as drawn; what fitted stays whole.
TEST(TextFit, CaptionsOfARowAreCutByTheirDrawnWidthUntilTheRowFits)
{
    constexpr int kExtra = 10, kLeast = 60, kGap = 20;
    constexpr ButtonWidthRule kRule{kExtra, kLeast};
    const struct Case {
        const char* name;
        std::vector<std::wstring> captions;
        int width;
        std::vector<bool> cut;  // which captions must be cut
    } cases[] = {
        {"short captions fit", {L"Yes", L"No"}, 270, {false, false}},
        {"64 W", {Times(L"W", 64), Times(L"W", 64)}, 500, {true, true}},
        {"64 CJK", {Times(L"\u6f22", 64), L"No"}, 400, {true, false}},
        {"64 U+FDFD", {Times(L"\ufdfd", 64)}, 600, {true}},
        {"64 emoji", {Times(L"\U0001F600", 64), Times(L"\U0001F600", 64)}, 864, {true, true}},
        {"64 tabs between letters", {Times(L"a\t", 32), L"OK"}, 300, {true, false}},
        {"four buttons share the room",
         {Times(L"W", 64), L"A", Times(L"W", 20), L"B"},
         600,
         {true, false, true, false}},
        {"a row that fits exactly", {Times(L"W", 10)}, WidthOf(Times(L"W", 10)) + kExtra, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FittedCaption> row = FitCaptionsToRow(c.captions, &gG2Font, c.width, kRule, kGap);
        ASSERT_EQ(row.size(), c.captions.size());
        int total = kGap * static_cast<int>(row.size() - 1);
        for (size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            total += row[i].width;
            EXPECT_GE(row[i].width, kLeast);
            EXPECT_LE(WidthOf(row[i].text) + kExtra, row[i].width) << "the caption fits its button";
            if (c.cut[i]) {
                EXPECT_TRUE(CutFrom(row[i].text, c.captions[i]));
            } else {
                EXPECT_EQ(row[i].text, c.captions[i]);
                EXPECT_EQ(row[i].width, std::max(WidthOf(c.captions[i]) + kExtra, kLeast));
            }
        }
        EXPECT_LE(total, c.width);
    }
}

// A row too narrow even for buttons of the least width: each gets an equal share, its
// caption cut to it or gone.
TEST(TextFit, ARowTooNarrowForTheLeastButtonsSharesItsRoom)
{
    const std::vector<FittedCaption> row =
        FitCaptionsToRow({L"Yes", L"No", L"Cancel", L"Help"}, &gG2Font, 200, ButtonWidthRule{10, 60}, 20);
    int total = 60;
    for (const FittedCaption& button : row) {
        total += button.width;
        EXPECT_LE(WidthOf(button.text) + 10, std::max(button.width, 10));
    }
    EXPECT_LE(total, 200);
}

// A wrapped text is cut to the height it may take at the width it is drawn at, whatever
// breaks its lines: its beginning and "...", at most that high and not much lower. A text
// of one line (tabs and an unbroken word overflow a line rather than wrap) stays whole.
TEST(TextFit, AWrappedTextIsCutToAHeight)
{
    const int line = V2ORTextImage::CalcRequiredHeight(L"a", &gG2Font, kWrapped, 270);
    const auto heightOf = [](const std::wstring& text) {
        return V2ORTextImage::CalcRequiredHeight(text.c_str(), &gG2Font, kWrapped, 270);
    };
    const struct Case {
        const char* name;
        std::wstring text;
        int height;
        bool cut;
    } cases[] = {
        {"a text that fits", L"Keep going?", 3 * line, false},
        {"300 CR", Times(L"a\r", 300), 10 * line, true},
        {"300 CR LF", Times(L"a\r\n", 300), 10 * line, true},
        {"300 line separators", Times(L"a\u2028", 300), 10 * line, true},
        {"300 paragraph separators", Times(L"a\u2029", 300), 10 * line, true},
        {"18-letter words", Times(L"abcdefghijklmnopqr ", 53), 8 * line, true},
        {"tabs between words", Times(L"word\t", 200), 4 * line, true},
        {"500 tabs: one line", std::wstring(500, L'\t'), 4 * line, false},
        {"one unbroken word: one line", std::wstring(1000, L'W'), 5 * line, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring cut = CutToHeight(c.text, &gG2Font, kWrapped, 270, c.height);
        EXPECT_LE(heightOf(cut), c.height);
        EXPECT_EQ(heightOf(c.text) > c.height, c.cut) << "the case's premise";
        if (c.cut) {
            EXPECT_TRUE(CutFrom(cut, c.text));
            EXPECT_GE(heightOf(cut), c.height - 2 * line) << "no more is cut than needed";
        } else {
            EXPECT_EQ(cut, c.text);
        }
    }
    EXPECT_EQ(CutToHeight(Times(L"a\r", 10), &gG2Font, kWrapped, 270, line / 2), L"") << "not even a line";
}

}  // namespace
