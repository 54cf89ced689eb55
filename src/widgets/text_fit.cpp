#include "widgets/text_fit.h"

#include "widgets/v2or_text_image.h"

namespace {

int WidthOf(const std::wstring& text, V2ORFont* font)
{
    return V2ORTextImage::CalcRequiredSize(text.c_str(), font, V2OR::TextFlags{}).width;
}

}  // namespace

std::wstring FittingBeginning(const std::wstring& text, V2ORFont* font, int width)
{
    // Widths grow with the length: a binary search measures about log2(length) texts.
    size_t fits = 0, tooLong = text.size() + 1;
    while (tooLong - fits > 1) {
        const size_t middle = fits + (tooLong - fits) / 2;
        if (WidthOf(text.substr(0, middle), font) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return text.substr(0, fits);
}

std::wstring CutToWidth(const std::wstring& text, V2ORFont* font, int width)
{
    if (WidthOf(text, font) <= width)
        return text;
    const int ending = WidthOf(kCutTextEnding, font);
    if (ending > width)
        return {};
    return FittingBeginning(text, font, width - ending) + kCutTextEnding;
}
