// The look of a sub-panel's background, pixel by pixel: a one-pixel border round the
// panel, under the title band and along three optional separator lines; a shaded title
// band, icon column (the first 30 columns) and band between the second and third lines,
// with a border line down column 30 beside the icon column; content grey elsewhere.
#pragma once

#include <cstdint>

struct SubPanelLines {
    int titleBand = 0;  // height of the title band; 0 without a title
    int width = 0, height = 0;
    int line1 = 0, line2 = 0, line3 = 0;  // rows from the top; 0: none

    bool operator==(const SubPanelLines&) const = default;
};

enum class SubPanelPixel { Border, Shade, Content };

// The colours, opaque RGB: border (121, 119, 120), shade (197, 195, 196), content (221, 221,
// 221).
inline constexpr uint32_t kSubPanelBorderRgb = 0x797778;
inline constexpr uint32_t kSubPanelShadeRgb = 0xC5C3C4;
inline constexpr uint32_t kSubPanelContentRgb = 0xDDDDDD;

// What the pixel at (column, row) of a panel with these lines shows.
inline SubPanelPixel SubPanelPixelAt(const SubPanelLines& lines, int column, int row)
{
    constexpr int kIconColumn = 30;
    const int lastRowOfTitle = lines.titleBand - 1;
    const bool inBand = lines.line2 < row && row < lines.line3;
    if (column == 0 || row == 0 || column == lines.width - 1 || row == lines.height - 1 || row == lastRowOfTitle ||
        row == lines.line1 || row == lines.line2 || row == lines.line3 ||
        (column == kIconColumn && row > lastRowOfTitle && !inBand))
        return SubPanelPixel::Border;
    if (row < lines.titleBand || column < kIconColumn || inBand)
        return SubPanelPixel::Shade;
    return SubPanelPixel::Content;
}
