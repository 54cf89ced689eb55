// The skin factory: the toolbar's tree from the right (the buttons' images per state and
// their tooltips, the Options button's width, the computer name in its style), the button
// skins, the nubbin skin, the replacement of the window a skin is given (the old one freed
// only once the new one exists, kept when the build fails) and the numbers that build
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "drawing_surface.h"
#include "test_images.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_toolbar_separator.h"
#include "toolbar_ui.h"
#include "toolkit_test_support.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

using toolbar_test::ChildIds;
using toolbar_test::TitleOf;
using toolbar_test::ToolbarUi;

// Fixture for the skin factory: skin() builds through the fixture's installed skins with the
// fixture's catalogue, and child<T>() looks up the child at a given position in m_children.
// child<T>() returns null when that child is not a T, so tests can check both the child's place
// and its type with one call.
class SkinTest : public testing::Test, protected ToolbarUi {
protected:
    // `element` is the element to skin or replace (null to build a new one), and `number` picks
    // the skin. `value` is passed through unchanged: here it is an image id for the button skins,
    // or a number that leaves the nubbin's size alone.
    V2ORLayoutElement* skin(V2ORLayoutElement* element, unsigned number, unsigned value = 0)
    {
        return skins->AddSkin(element, number, value, nullptr, &catalogue);
    }
    template <typename T>
    static T* child(V2ORLayoutElement* parent, size_t index)
    {
        // The children are reached by stepping an iterator, so `index` must be below the child
        // count.
        auto it = parent->m_children.begin();
        std::advance(it, index);
        return dynamic_cast<T*>(*it);
    }
};

// Children in m_children order, the first one drawn rightmost. The three 0 ids belong to the two
// separators (indexes 4 and 6) and the spacer (index 8). Id 13 is the quick links, 7 the Options
// button and 138 the computer name.
const std::vector<unsigned> kToolbarIds = {5, 32, 137, 6, 0, 7, 0, 13, 0, 138};

TEST_F(SkinTest, ToolbarHoldsTenChildrenFromTheRight)
{
    // Skin 0 builds the toolbar as a child window. Skin 2 builds it as a popup that slides and is
    // still closed when built. Both have the same ten children.
    for (unsigned number : {0u, 2u}) {
        SCOPED_TRACE(number);
        V2ORLayoutElement* made = skin(nullptr, number);
        auto* window = dynamic_cast<V2ORLayoutWindow*>(made);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->m_nID, 1u);
        EXPECT_EQ(window->m_eType, V2ORLayoutElement::RightToLeft);
        EXPECT_EQ(window->m_nCloseImageID, 0);
        EXPECT_TRUE(shows(window->GetBackgroundImage(), 205));
        EXPECT_EQ(window->m_placement[0], 3);
        EXPECT_EQ(window->m_placement[2], 30);
        if (number == 0) {
            EXPECT_NE(dynamic_cast<V2ORLayoutChildWindow*>(window), nullptr);
        } else {
            auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(window);
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->m_eAnimation, V2ORLayoutPopupWindow::Slide);
            EXPECT_FALSE(popup->IsOpen());
        }
        EXPECT_EQ(ChildIds(window), kToolbarIds);
        EXPECT_NE(child<V2ORToolbarSeparator>(window, 4), nullptr);
        EXPECT_NE(child<V2ORToolbarSeparator>(window, 6), nullptr);
        EXPECT_NE(child<V2ORQuickLinks>(window, 7), nullptr);
        auto* spacer = child<V2ORSpacer>(window, 8);
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->m_nWidth, 5);
        // AddSkin hands the new window to the caller, so each pass of the loop frees the window it
        // made.
        delete window;
    }
}

TEST_F(SkinTest, ToolbarButtonsShowTheirImagesPerStateWithTheirTooltips)
{
    // Each case lists, by child index, the image shown in each of the four states, whether the
    // button toggles, and the catalogue message id of its tooltip.
    std::unique_ptr<V2ORLayoutElement> window(skin(nullptr, 0));
    const struct {
        size_t index;
        unsigned images[4];  // states 0-3
        bool toggle;
        int tooltip;
    } cases[] = {
        {0, {264, 281, 281, 281}, false, 368},        // close
        {1, {263, 10359, 282, 10360}, true, 378},     // full screen (not pushed when built)
        {2, {10358, 10378, 10378, 10378}, false, 36}, // help
        {3, {10335, 10336, 10337, 10336}, true, 224}, // pin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto* button = child<V2ORButton>(window.get(), c.index);
        ASSERT_NE(button, nullptr);
        const V2ORButton::ButtonProperties& props = *button->m_pProperties;
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(shows(props.pImage[s], c.images[s])) << "state " << s;
        EXPECT_EQ(props.bToggle, c.toggle);
        EXPECT_EQ(props.nLayout, V2ORButton::LayoutImageCentred);
        EXPECT_EQ(button->m_nWidth, 20);
        // The tooltip's title is the catalogue text for that id, so a wrong id shows up here as a
        // text mismatch.
        EXPECT_EQ(TitleOf(button->m_pToolTip), message(c.tooltip));
    }
    // The full-screen button has no frame while pushed; the others have it while hovered.
    auto* fullScreen = child<V2ORButton>(window.get(), 1);
    EXPECT_EQ(fullScreen->m_pProperties->pBackground[1], nullptr);
    EXPECT_TRUE(shows(fullScreen->m_pProperties->pBackground[2], 270, 271, 272));
    auto* help = child<V2ORButton>(window.get(), 2);
    for (int s : {1, 2, 3})
        EXPECT_TRUE(shows(help->m_pProperties->pBackground[s], 270, 271, 272));
    // Skin 18's grey images serve the disabled states.
    auto* close = child<V2ORButton>(window.get(), 0);
    EXPECT_TRUE(shows(close->m_pProperties->pImage[4], 264, true));
}

// Options button width is the measured width of its caption plus 30. The caption is measured in
// gG2Font with flags 0xA4, the same flags the button draws with in state 0.
TEST_F(SkinTest, OptionsButtonIsAsWideAsItsTextAndThirty)
{
    std::unique_ptr<V2ORLayoutElement> window(skin(nullptr, 0));
    auto* options = child<V2ORButton>(window.get(), 5);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->m_nID, 7u);
    const std::wstring text = message(279);
    EXPECT_EQ(options->GetText(), text);
    const V2OR::TextFlags flags = static_cast<V2OR::TextFlags>(0xA4);
    EXPECT_EQ(options->m_nWidth, V2ORTextImage::CalcRequiredSize(text.c_str(), &gG2Font, flags).width + 30);
    const V2ORButton::ButtonProperties& props = *options->m_pProperties;
    EXPECT_EQ(props.nLayout, V2ORButton::LayoutTextCentred);
    EXPECT_EQ(*props.pTextFlags[0], flags);
    // The caption is white at rest (state 0) and black in the hovered and pushed states 1 to 3.
    EXPECT_EQ(*props.pTextColor[0], 0xFFFFFFFFu);
    for (int s : {1, 2, 3})
        EXPECT_EQ(*props.pTextColor[s], 0xFF000000u);
    EXPECT_TRUE(props.bToggle);
    EXPECT_EQ(TitleOf(options->m_pToolTip), message(137));

    // The width follows the text: without a catalogue the caption is empty.
    std::unique_ptr<V2ORLayoutElement> bare(skins->AddSkin(nullptr, 0, 0, nullptr, nullptr));
    auto* bareOptions = child<V2ORButton>(bare.get(), 5);
    EXPECT_EQ(bareOptions->GetText(), L"");
    EXPECT_EQ(bareOptions->m_nWidth, 30);
}

TEST_F(SkinTest, ComputerNameIsWhiteBoldAndTheStyleComesBack)
{
    // The global sheet is set to a colour and flags of the test's own before the build. That way
    // the checks below can tell which values the build restores and which it leaves changed.
    V2ORStyleSheet* sheet = data.GetGlobalStyleSheet();
    sheet->m_nTextColor = 0xFF123456;
    sheet->m_eTextFlags = V2OR::TextLeft;
    std::unique_ptr<V2ORLayoutElement> window(skin(nullptr, 2));
    auto* name = child<V2ORComputerName>(window.get(), 9);
    ASSERT_NE(name, nullptr);
    // The text "HOST" and the tooltip "Computer: HOST" both come from the name the fixture's
    // context reports.
    EXPECT_EQ(name->m_text, L"HOST");
    EXPECT_TRUE(name->m_bFlexible);
    EXPECT_TRUE(name->m_bDrawFrame);
    EXPECT_EQ(name->m_nPaddingLeft, 5);
    // The computer name sends its commands to the toolbar window that holds it. Both pointers are
    // compared as IG2UIControlCommandTarget.
    EXPECT_EQ(name->m_pMessageTarget, dynamic_cast<IG2UIControlCommandTarget*>(window.get()));  // the window's
    EXPECT_EQ(name->m_pStyleSheet->m_pFont, &gG2BoldFont13);
    EXPECT_EQ(name->m_pStyleSheet->m_nTextColor, 0xFFFFFFFFu);
    // The tooltips made before it (those with a text) leave the sheet's flags at 97.
    EXPECT_EQ(static_cast<uint32_t>(name->m_pStyleSheet->m_eTextFlags), 0x1A0u | 97u);
    EXPECT_EQ(TitleOf(name->m_pToolTip), L"Computer: HOST");
    // After the build, the global font and colour are back to what they were before, but the flags
    // are left at 97.
    EXPECT_EQ(sheet->m_pFont, &gG2Font);
    EXPECT_EQ(sheet->m_nTextColor, 0xFF123456u);
    EXPECT_EQ(static_cast<uint32_t>(sheet->m_eTextFlags), 97u);
}

// Skins 17, 18 and 19 only restyle a button they are given and return that same button. Skin 17
// makes it 50 by 50 with the image above the text. Skin 18 makes it 20 by 20 with the image
// centred.
TEST_F(SkinTest, ButtonSkinsSizeTheButton)
{
    widgets_test::TestImages images;
    // A 24 by 18 image, so skin 19 visibly takes the button's size from the image and not from a
    // fixed number.
    const unsigned icon = images.add(24, 18, 0xFFFF0000);

    V2ORButton imageButton(&data);
    EXPECT_EQ(skin(&imageButton, 17, icon), &imageButton);
    EXPECT_EQ(imageButton.m_nWidth, 50);
    EXPECT_EQ(imageButton.m_nHeight, 50);
    EXPECT_EQ(imageButton.m_pProperties->nLayout, V2ORButton::LayoutImageAboveText);
    EXPECT_TRUE(shows(imageButton.m_pProperties->pDropDownImage[0], 218));
    EXPECT_EQ(*imageButton.m_pProperties->pContentOffset[1], (V2OR::Point{1, 1}));

    V2ORButton toolbarButton(&data);
    EXPECT_EQ(skin(&toolbarButton, 18, icon), &toolbarButton);
    EXPECT_EQ(toolbarButton.m_nWidth, 20);
    EXPECT_EQ(toolbarButton.m_nHeight, 20);
    EXPECT_EQ(toolbarButton.m_pProperties->nLayout, V2ORButton::LayoutImageCentred);

    V2ORButton link(&data);
    EXPECT_EQ(skin(&link, 19, icon), &link);
    const V2ORButton::ButtonProperties& props = *link.m_pProperties;
    EXPECT_EQ(link.m_nWidth, 24);
    EXPECT_EQ(link.m_nHeight, 18);
    EXPECT_EQ(props.nWidth, 24);
    EXPECT_EQ(props.nLayout, V2ORButton::LayoutImageStretched);
    EXPECT_EQ(*props.pBackgroundRect[0], (V2OR::Rect{0, 17, 24, 18}));
    EXPECT_TRUE(props.bNoTooltipWhenPushed);
    EXPECT_EQ(*props.pContentOffset[1], (V2OR::Point{0, 0}));
    EXPECT_EQ(*props.pContentOffset[3], (V2OR::Point{0, 0}));

    // Anything but a bare button gives null.
    V2ORSpacer spacer(&data, 5, 5);
    // With no button given, or an element that is not a button, skins 17 to 19 build nothing.
    for (unsigned number : {17u, 18u, 19u}) {
        EXPECT_EQ(skin(&spacer, number, icon), nullptr);
        EXPECT_EQ(skin(nullptr, number, icon), nullptr);
    }
}

TEST_F(SkinTest, DisabledImageButtonDrawsGreyImageAndGreyText)
{
    widgets_test::TestImages images;
    const unsigned red = images.add(12, 12, 0xFFFF0000);
    V2ORButton button(&data);
    skin(&button, 17, red);
    button.UpdateDefaultText(L"Abc");
    // No layout runs in this test, so the size set by the skin is copied to the actual size that
    // drawing uses.
    button.m_nActualWidth = button.m_nWidth;
    button.m_nActualHeight = button.m_nHeight;
    widgets_test::DrawingSurface surface(60, 60);
    const auto draw = [&] {
        surface.fill(0xFFFFFF);
        button.DrawContainer(surface.device(), {0, 0, 49, 49});
        return surface.read();
    };
    const auto enabled = draw();
    EXPECT_GT(enabled->colourBox(0xFF0000).width, 0);
    EXPECT_GT(enabled->colourBox(0x505050).width, 0);  // the style's colour

    button.m_bDisabled = true;
    const auto disabled = draw();
    EXPECT_EQ(disabled->colourBox(0xFF0000).width, 0);
    // The image in its grey, where the red one was; the caption's strokes in 0x969696.
    const GdkRectangle image = enabled->colourBox(0xFF0000);
    // A pixel 5 inside the red image's box must have equal red, green and blue values, that is, a
    // grey.
    const uint32_t grey = disabled->at(image.x + 5, image.y + 5);
    EXPECT_EQ(grey >> 16, grey & 0xFF);
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
    // The grey fills exactly the box the red image filled, so the disabled image is drawn in the
    // same place.
    EXPECT_TRUE(widgets_test::SameRect(disabled->colourBox(grey), image));
    EXPECT_GT(disabled->colourBox(0x969696).width, 0);
    EXPECT_EQ(disabled->colourBox(0x505050).width, 0);
}

// Skin 8 builds the nubbin: id 2, 200 by 8, even though the value passed is 1000.
TEST_F(SkinTest, NubbinSkinMakesTheStripWhateverTheToolbarsWidth)
{
    V2ORLayoutElement* made = skin(nullptr, 8, 1000);
    auto* nubbin = dynamic_cast<V2ORNubbin*>(made);
    ASSERT_NE(nubbin, nullptr);
    EXPECT_EQ(nubbin->m_nID, 2u);
    EXPECT_EQ(nubbin->m_nActualWidth, 200);
    EXPECT_EQ(nubbin->m_nActualHeight, 8);
    EXPECT_TRUE(shows(nubbin->GetBackgroundImage(), 262, 262, 262));
    // aliveToken() gives a weak handle to the element. Once the element is freed, the handle
    // expires.
    const auto old = nubbin->aliveToken();
    // Passing the nubbin back in makes a new nubbin and frees the one given.
    V2ORLayoutElement* again = skin(nubbin, 8, 600);
    EXPECT_NE(dynamic_cast<V2ORNubbin*>(again), nullptr);
    EXPECT_TRUE(old.expired());
    delete again;
}

TEST_F(SkinTest, PopupSkinReplacesTheChildToolbarWithTheSameChildren)
{
    auto* old = static_cast<V2ORLayoutWindow*>(skin(nullptr, 0));
    const auto oldAlive = old->aliveToken();
    // Skin 2 given the child-window toolbar moves its ten children into a new popup and frees the
    // old window.
    V2ORLayoutElement* made = skin(old, 2);
    EXPECT_TRUE(oldAlive.expired());
    auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(made);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ChildIds(popup), kToolbarIds);
    // The child-window list is empty afterwards, so the freed window left the context's list.
    EXPECT_TRUE(data.GetChildWindowList().empty());
    delete popup;
}

// Skins whose toolbar gets an impossible element after its ten children.
class FailingSkins : public V2ORSkins {
public:
    using V2ORSkins::V2ORSkins;

protected:
    // Adds the base toolbar's children, then a spacer with width -1. The layout rejects that
    // width, so every toolbar build through these skins fails.
    void AddToolbarElements(V2ORLayoutWindow* window, CKMContext* context) override
    {
        V2ORSkins::AddToolbarElements(window, context);
        window->AddElement(new V2ORSpacer(window->m_pGlobalData, -1, 5));
    }
};

TEST_F(SkinTest, FailedBuildKeepsTheWindowItWasGiven)
{
    toolkit_test::LogHome home;
    auto* old = static_cast<V2ORLayoutWindow*>(skin(nullptr, 0));
    const auto oldAlive = old->aliveToken();
    const size_t popups = data.GetPopupWindowList().size();
    auto* failing = new FailingSkins(&data);
    // Installed in the context, so the context finds these skins instead of the fixture's.
    data.SetV2ORSkins(failing);
    for (unsigned number : {0u, 2u})
        EXPECT_EQ(failing->AddSkin(old, number, 0, nullptr, &catalogue), old);
    EXPECT_FALSE(oldAlive.expired());
    // The half-built windows went, tooltips included.
    EXPECT_EQ(data.GetChildWindowList().size(), 1u);
    EXPECT_EQ(data.GetPopupWindowList().size(), popups);
    // One log line per failed build, so two for the numbers 0 and 2.
    EXPECT_EQ(home.logCount("window given stays: Negative width not allowed for layout element"), 2u);
    delete old;
}

TEST_F(SkinTest, OtherNumbersBuildNothingAndDeleteNothing)
{
    std::unique_ptr<V2ORLayoutElement> window(skin(nullptr, 0));
    const auto alive = static_cast<V2ORLayoutWindow*>(window.get())->aliveToken();
    // Only 0, 2, 8 and 17 to 19 build a skin. Every other number returns null and leaves the given
    // window alive.
    for (unsigned number : {1u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 16u, 20u, 21u, 1000u}) {
        EXPECT_EQ(skin(window.get(), number, 100), nullptr) << number;
        EXPECT_FALSE(alive.expired()) << number;
    }
}

TEST_F(SkinTest, InstalledSkinsAreFoundInTheirContext)
{
    // Of() finds the skins installed in a context. A fresh context with none installed gives null.
    EXPECT_EQ(V2ORSkins::Of(&data), skins);
    V2ORInstanceGlobalData other;
    EXPECT_EQ(V2ORSkins::Of(&other), nullptr);
}

}  // namespace
