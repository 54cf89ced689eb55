/*
 * Shortens text to a width or height by measuring candidate beginnings through V2ORTextImage's
 * layout helpers, and fits a row of button captions into a width. Widths are measured unwrapped
 * with default flags; heights wrapped at a given width. Each cutting function returns the text
 * unchanged when it fits, an empty string when even the cut-text ending does not fit, and
 * otherwise the longest fitting beginning followed by that ending.
 */
#include "widgets/text_fit.h"

#include <algorithm>
#include <functional>

#include "widgets/v2or_text_image.h"

namespace {

int WidthOf(const std::wstring& text, V2ORFont* font)
{
    return V2ORTextImage::CalcRequiredSize(text.c_str(), font, V2OR::TextFlags{}).width;
}

// The most characters of the text whose beginning passes `fits` (which a longer beginning
// passes only when a shorter one does): a binary search measures about log2(length)
// texts.
size_t LongestFitting(const std::wstring& text, const std::function<bool(const std::wstring&)>& fits)
{
    // fitting always names a length that passes (0 is taken as passing unchecked) and tooLong one
    // that fails or lies past the end; for 5 characters the first probe is length 3.
    size_t fitting = 0, tooLong = text.size() + 1;
    while (tooLong - fitting > 1) {
        const size_t middle = fitting + (tooLong - fitting) / 2;
        if (fits(text.substr(0, middle)))
            fitting = middle;
        else
            tooLong = middle;
    }
    return fitting;
}

}  // namespace

std::wstring FittingBeginning(const std::wstring& text, V2ORFont* font, int width)
{
    return text.substr(0, LongestFitting(text, [&](const std::wstring& part) { return WidthOf(part, font) <= width; }));
}

std::wstring CutToWidth(const std::wstring& text, V2ORFont* font, int width)
{
    if (WidthOf(text, font) <= width)
        return text;
    // The beginning gets the width less the ending's: width 100 with an ending 12 wide leaves 88.
    const int ending = WidthOf(kCutTextEnding, font);
    if (ending > width)
        return {};
    return FittingBeginning(text, font, width - ending) + kCutTextEnding;
}

std::wstring CutToHeight(const std::wstring& text, V2ORFont* font, V2OR::TextFlags flags, int wrapWidth, int height)
{
    const auto heightOf = [&](const std::wstring& part) {
        // An empty part counts 0 high here, not the 1 that CalcRequiredHeight reports.
        return part.empty() ? 0 : V2ORTextImage::CalcRequiredHeight(part.c_str(), font, flags, wrapWidth);
    };
    if (heightOf(text) <= height)
        return text;
    if (heightOf(kCutTextEnding) > height)
        return {};
    const size_t kept = LongestFitting(
        text, [&](const std::wstring& part) { return heightOf(part + kCutTextEnding) <= height; });
    return text.substr(0, kept) + kCutTextEnding;
}

std::vector<FittedCaption> FitCaptionsToRow(const std::vector<std::wstring>& captions, V2ORFont* font, int width,
                                            ButtonWidthRule rule, int gap)
{
    std::vector<FittedCaption> row;
    // Gaps fall only between buttons: 3 captions with gap 4 add 8, and none adds nothing.
    int total = gap * std::max(static_cast<int>(captions.size()) - 1, 0);
    for (const std::wstring& caption : captions) {
        // Each button's width is the rule applied to its caption's measured width.
        row.push_back({caption, rule.ForCaption(WidthOf(caption, font))});
        total += row.back().width;
    }
    if (total <= width || row.empty())
        return row;
    // The widest buttons come down to one width, the largest with which the row fits.
    const int room = width - gap * (static_cast<int>(row.size()) - 1);
    const auto rowWith = [&](int most) {
        int sum = 0;
        for (const FittedCaption& button : row)
            sum += std::min(button.width, most);
        return sum;
    };
    // The search runs between an even share of the room, which fits whenever the room is not
    // negative, and the widest button, which cannot fit since the full row did not. With room 300
    // and widths 200, 150, 40 it starts at 100 and 200 and ends at 130, since 130 + 130 + 40 =
    // 300.
    int most = std::max(room / static_cast<int>(row.size()), 0);
    int tooWide = std::max_element(row.begin(), row.end(), [](const FittedCaption& a, const FittedCaption& b) {
                      return a.width < b.width;
                  })->width;
    while (tooWide - most > 1) {
        const int middle = most + (tooWide - most) / 2;
        if (rowWith(middle) <= room)
            most = middle;
        else
            tooWide = middle;
    }
    for (FittedCaption& button : row) {
        if (button.width <= most)
            continue;
        // Only buttons above the cap are cut, to the cap less rule.extra, and given the cap as
        // width; the others keep their text and width.
        button.text = CutToWidth(button.text, font, most - rule.extra);
        button.width = most;
    }
    return row;
}
