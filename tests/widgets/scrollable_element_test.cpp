// A vertically scrollable column on the suite's X server: ten 20-px strips of distinct
// colours (virtual height 200) drawn off screen and shown 50 px high; exactly the band
// at the scroll offset lands in the window's back buffer, and only the band's box is
// invalidated. The element half's blend clips to both drawables.
#include <gtest/gtest.h>

#include <cstdint>

#include "drawing_surface.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_layout_element.h"
#include "widgets/v2or_rectangle.h"

namespace {

using widgets_test::DrawingSurface;
using widgets_test::SameRect;

uint32_t StripColour(int index)
{
    return 0x101010u * static_cast<uint32_t>(index + 1) | (index % 2 ? 0xC00000u : 0x0000C0u);
}

class Strip : public V2ORLayoutElement {
public:
    Strip(int index, int width)
        : V2ORLayoutElement(nullptr, Leaf, width, 20, 0, 0, 0, 0, 0, nullptr, new V2ORLayoutElementPrivate()),
          m_colour(0xFF000000 | StripColour(index))
    {
    }
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override
    {
        V2ORRectangle(rect.right - rect.left + 1, rect.bottom - rect.top + 1, 0, m_colour, m_colour)
            .Draw(device, rect.left, rect.top, 255, false);
    }
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

private:
    V2ORColor m_colour;
};

class Column : public V2ORLayoutElement {
public:
    Column() : V2ORLayoutElement(nullptr, TopToBottom, 40, 50, 0, 0, 0, 0, 0, nullptr, new V2ORLayoutElementPrivate()) {}
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
};

// The content row shown at each of the band's rows, and nothing around the band.
void ExpectBand(const DrawingSurface& surface, int offset)
{
    const auto pixels = surface.read();
    for (int row = 0; row < 50; ++row) {
        const uint32_t expected = StripColour((offset + row) / 20);
        EXPECT_EQ(pixels->countOther({10, 10 + row, 40, 1}, expected), 0) << "offset " << offset << " row " << row;
    }
    EXPECT_TRUE(SameRect(pixels->inkBox(), {10, 10, 40, 50})) << "offset " << offset;
}

TEST(ScrollableElement, ShowsTheBandAtItsOffset)
{
    DrawingSurface surface(100, 100);
    Column column;
    column.SetScrollableV(true);
    column.SetVirtualSize(40, 200);
    column.m_nActualWidth = 40;
    column.m_nActualHeight = 50;
    for (int i = 0; i < 10; ++i)
        column.AddElement(new Strip(i, 40));
    column.SetVScrollOffset(30);
    column.DrawContainer(surface.device(), {10, 10, 50, 60});
    ExpectBand(surface, 30);
    // Drawing the content asks for no repaint of its own: only the band is invalidated.
    const auto invalid = surface.takeInvalidated();
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_TRUE(SameRect(invalid[0], {10, 10, 40, 50}));

    column.SetVScrollOffset(100);
    column.DrawContainer(surface.device(), {10, 10, 50, 60});
    ExpectBand(surface, 100);

    // A new virtual size makes the content anew at the next draw.
    column.SetVirtualSize(40, 120);
    surface.fill(0xFFFFFF);
    column.SetVScrollOffset(0);
    column.DrawContainer(surface.device(), {10, 10, 50, 60});
    ExpectBand(surface, 0);
}

TEST(ScrollableElement, BlendClipsToBothDrawables)
{
    DrawingSurface source(40, 40), target(60, 60);
    source.fill(0x3366CC);
    V2ORLayoutElementPrivate half;
    const struct {
        int x, y, sx, sy;
        GdkRectangle drawn;  // width 0: nothing
    } cases[] = {
        {10, 10, 0, 0, {10, 10, 30, 30}},
        {-10, 5, 0, 0, {0, 5, 20, 30}},     // off the target's left edge
        {50, 50, 0, 0, {50, 50, 10, 10}},   // off its bottom right
        {10, 10, 25, -5, {10, 15, 15, 25}}, // the source rectangle partly off its drawable
        {10, 10, 40, 0, {0, 0, 0, 0}},      // wholly off the source
        {60, 10, 0, 0, {0, 0, 0, 0}},       // wholly off the target
    };
    for (const auto& c : cases) {
        target.fill(0xFFFFFF);
        target.takeInvalidated();
        half.AlphaBlend(target.device(), c.x, c.y, 30, 30, source.device(), c.sx, c.sy, 30, 30);
        const auto pixels = target.read();
        const auto invalid = target.takeInvalidated();
        if (c.drawn.width == 0) {
            EXPECT_EQ(pixels->inkBox().width, 0) << c.x << "," << c.y << " from " << c.sx << "," << c.sy;
            EXPECT_TRUE(invalid.empty());
            continue;
        }
        EXPECT_TRUE(SameRect(pixels->inkBox(), c.drawn)) << c.x << "," << c.y << " from " << c.sx << "," << c.sy;
        EXPECT_EQ(pixels->countOther(c.drawn, 0x3366CC), 0);
        ASSERT_EQ(invalid.size(), 1u);
        EXPECT_TRUE(SameRect(invalid[0], c.drawn));
    }
    // Scaled: the whole source rectangle stretched over the target box.
    target.fill(0xFFFFFF);
    half.AlphaBlend(target.device(), 5, 5, 50, 20, source.device(), 0, 0, 10, 10);
    EXPECT_TRUE(SameRect(target.read()->inkBox(), {5, 5, 50, 20}));
    // No drawable: nothing, and no critical.
    V2ORDevice none(V2OR::DeviceMemory);
    half.AlphaBlend(&none, 0, 0, 10, 10, source.device(), 0, 0, 10, 10);
    half.AlphaBlend(target.device(), 0, 0, 10, 10, &none, 0, 0, 10, 10);
    half.AlphaBlend(target.device(), 0, 0, 0, 10, source.device(), 0, 0, 0, 10);
}

}  // namespace
