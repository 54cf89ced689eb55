// Pixel probes of the windowed toolbar drawn into a back buffer on the suite's X server:
// a hovered quick-link icon is underlined on its row 17 and nowhere else, the hovered close
// button shows the 270/271/272 frame, and the computer name is white bold text over the
// toolbar's image 205.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <memory>

#include "drawing_surface.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar_ui.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

using widgets_test::PixelImage;

constexpr int kWidth = 1000, kHeight = 30;
constexpr uint32_t kMagenta = 0xFF00FF;

class ToolbarLookTest : public testing::Test, protected toolbar_test::ToolbarUi {
protected:
    ToolbarLookTest() : ToolbarUi(kWidth, 200) { window.reset(toolbar(0)); }

    // The window's content as the window draws it into its back buffer.
    std::unique_ptr<PixelImage> draw()
    {
        surface.fill(kMagenta);
        window->DrawContainer(surface.device(), {0, 0, kWidth, kHeight});
        return surface.read();
    }
    // The pointer moved onto the element through the window's entry point.
    void hover(const V2ORLayoutElement* element)
    {
        bool redraw = false;
        window->PrivMouseMoveEvent(0, element->m_nPosX + 3, element->m_nPosY + 3);
        window->ProcessMessageQueue(redraw);
    }
    // The smallest rectangle of the pixels that differ between two pictures.
    static GdkRectangle changed(const PixelImage& a, const PixelImage& b)
    {
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.at(x, y) != b.at(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? GdkRectangle{0, 0, 0, 0} : GdkRectangle{left, top, right - left + 1, bottom - top + 1};
    }

    std::unique_ptr<V2ORLayoutWindow> window;
    widgets_test::DrawingSurface surface{kWidth, kHeight};
};

TEST_F(ToolbarLookTest, HoveredIconIsUnderlinedOnItsRowSeventeenOnly)
{
    const auto plain = draw();
    auto* icon = dynamic_cast<V2ORButton*>(window->GetElementControlByID(30));
    ASSERT_NE(icon, nullptr);
    hover(icon);
    ASSERT_TRUE(icon->m_bMouseOver);
    const auto hovered = draw();
    const GdkRectangle box = changed(*plain, *hovered);
    EXPECT_EQ(box.y, icon->m_nPosY + 17);
    EXPECT_EQ(box.height, 1);
    EXPECT_GE(box.x, icon->m_nPosX);
    EXPECT_LE(box.x + box.width, icon->m_nPosX + icon->m_nWidth);
    EXPECT_GT(box.width, icon->m_nWidth / 2);
}

TEST_F(ToolbarLookTest, HoveredCloseButtonShowsTheHighlightFrame)
{
    auto* close = dynamic_cast<V2ORButton*>(window->GetElementControlByID(5));
    ASSERT_NE(close, nullptr);
    hover(close);
    const auto hovered = draw();
    // What the frame looks like: the plain toolbar with the highlight blended over the
    // button's content (its 2-pixel side paddings left out).
    close->m_bMouseOver = false;
    draw();
    V2ORImage frame(&data, 270, 271, 272, 50, 50, false);
    const int left = close->m_nPosX + 2, right = close->m_nPosX + close->m_nActualWidth - 2;
    frame.AlphaBlend(surface.device(), {left, 0, right, kHeight}, 255);
    const auto expected = surface.read();
    // The centred cross (281 in place of 264) aside, the pictures agree.
    const GdkRectangle cross = {left + 3, 11, 10, 8};
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = close->m_nPosX - 2; x < kWidth; ++x) {
            const bool inCross =
                x >= cross.x && x < cross.x + cross.width && y >= cross.y && y < cross.y + cross.height;
            mismatches += !inCross && hovered->at(x, y) != expected->at(x, y);
        }
    EXPECT_EQ(mismatches, 0);
    const auto plain = draw();
    EXPECT_GT(changed(*plain, *hovered).width, 0);
    EXPECT_EQ(changed(*plain, *expected).x, left);  // the frame starts at the content's edge
}

TEST_F(ToolbarLookTest, ComputerNameIsWhiteBoldOverTheToolbarImage)
{
    auto* name = dynamic_cast<V2ORComputerName*>(window->GetElementControlByID(138));
    auto* links = window->GetElementControlByID(13);
    ASSERT_NE(name, nullptr);
    const auto drawn = draw();

    // The name's white strokes are those of the bold text drawn 12 pixels into the frame
    // (the left padding 5 before it); the regular text's would differ.
    const auto whiteColumns = [&](const PixelImage& picture, int from, int to) {
        int left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = from; x < to; ++x)
                if (picture.at(x, y) == 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair<int, int>(left - from, right - left + 1);
    };
    const auto text = [&](V2ORFont* font) {
        surface.fill(0);
        V2ORTextImage image(surface.device(), font, L"HOST", -1, 200, kHeight, name->m_pStyleSheet->m_eTextFlags,
                            0xFFFFFFFF);
        image.Draw(surface.device(), 0, 0);
        return whiteColumns(*surface.read(), 0, 200);
    };
    const auto bold = text(&gG2BoldFont13), regular = text(&gG2Font13);
    ASSERT_NE(bold, regular);
    const auto shown = whiteColumns(*drawn, name->m_nPosX, name->m_nPosX + name->m_nActualWidth);
    EXPECT_EQ(shown.first, 5 + 12 + bold.first);
    EXPECT_EQ(shown.second, bold.second);

    // Between the name and the quick links (the 5-pixel spacer) lies the toolbar's image.
    V2ORImage background(&data, 205, false, 0, 0);
    surface.fill(kMagenta);
    background.StretchBlt(surface.device(), 0, 0, kWidth + 1, kHeight + 1);
    const auto image = surface.read();
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(drawn->at(links->m_nPosX - 3, y), image->at(links->m_nPosX - 3, y)) << y;
    EXPECT_NE(image->at(0, 0), kMagenta);
}

}  // namespace
