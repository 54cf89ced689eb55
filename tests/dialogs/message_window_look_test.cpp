// How the notification windows look, on the suite's X server with their real halves: the
// button row's sizes and ids, the background's frame, band and body (in the history too),
// the background painted once per size, and a title that is shown as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/gtk/notification_background.h"
#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_interactive_message_window.h"
#include "drawing_surface.h"
#include "fixed_host.h"
#include "support/gui_loop.h"
#include "toolkit/toolkit_test_support.h"
#include "widgets/gtk/drawable_pixels.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_text_image.h"

namespace {

namespace background = notification_background;
using widgets_test::PixelImage;

// The three colours the background painter uses; ExpectBackground compares probed pixels of the
// back buffer against them exactly, so any blend or offset in the painter fails it.
constexpr unsigned kFrame = background::kFrame, kBand = background::kBand, kBody = background::kBody;

// Width the label's text needs in that font, from the same text-image sizing call the window's
// widgets use; the tests add 10 to it to predict a button wider than the 60 minimum.
int CaptionWidth(const CString& label, V2ORFont* font = &gG2Font)
{
    return V2ORTextImage::CalcRequiredSize(label, font, static_cast<V2OR::TextFlags>(0x21)).width;
}

class MessageWindowLook : public testing::Test {
protected:
    // Every window the fixture opens is parented to the fixed widget of the 900 by 700 host, so it
    // is realized and drawn on the suite's X server.
    MessageWindowLook() { context.SetHwndParent(host.fixed()); }

    // A message window of that width with buttons of these captions, open and drawn.
    V2ORInteractiveMessageWindow* Open(const wchar_t* title, std::vector<CString> labels, int width = 270,
                                       bool checkBox = false)
    {
        // The real count is taken before padding; labels is then padded with empty strings to
        // four, so labels[0] to labels[3] can always be passed whatever the test gave.
        const int count = static_cast<int>(labels.size());
        labels.resize(4);
        auto* window = new V2ORInteractiveMessageWindow(
            &context, title, L"Some text of the host", count, labels[0], labels[1], labels[2], labels[3], 121,
            {1, width, 0, 0, 0, 0, 0, 150, 1, 24, 1}, checkBox, checkBox ? 10001 : 0,
            L"Don't show this alert in popup window", new V2ORInteractiveMessageWindowPrivate);
        // Opening, then running the GUI loop briefly, lets the window be mapped, laid out and
        // painted before a test reads its elements or pixels.
        window->Open(false);
        km_test::RunLoopFor(50);
        return window;
    }
    // What the window's back buffer holds.
    static std::unique_ptr<PixelImage> BackBuffer(V2ORLayoutWindow* window)
    {
        // The size comes from the drawable itself, not from the layout, so the image covers the
        // whole back buffer the device paints into.
        GdkDrawable* drawable = *window->getWindowImpl()->getDevice()->get();
        int width = 0, height = 0;
        gdk_drawable_get_size(drawable, &width, &height);
        return std::make_unique<PixelImage>(V2OR::ReadDrawablePixels(drawable, 0, 0, width, height));
    }
    // Frame, band, the line under the band and body, probed at the edges.
    static void ExpectBackground(const PixelImage& image)
    {
        // Column 0 and the last column at y 40 are the side frame, rows 0 and the last at x 1 the
        // top and bottom frame, y 15 lies in the band, y 29 is the line under it and y 40 the
        // body; vertical probes use x 1 to stay off the left frame.
        EXPECT_EQ(image.at(0, 40), kFrame);
        EXPECT_EQ(image.at(image.width() - 1, 40), kFrame);
        EXPECT_EQ(image.at(1, 0), kFrame);
        EXPECT_EQ(image.at(1, image.height() - 1), kFrame);
        EXPECT_EQ(image.at(1, 15), kBand);
        EXPECT_EQ(image.at(1, 29), kFrame);
        EXPECT_EQ(image.at(1, 40), kBody);
    }
    // Widths of the button row's children in order, spacers included; one 60-wide button in a 270
    // window gives {105, 60, 105}, and 105 + 60 + 105 = 270.
    static std::vector<int> RowWidths(const V2ORInteractiveMessageWindow* window)
    {
        std::vector<int> widths;
        for (const V2ORLayoutElement* part : window->m_pButtonRow->m_children)
            widths.push_back(part->m_nWidth);
        return widths;
    }

    // Declared before context, so it is built first and destroyed last, outliving every window
    // that context parents to it.
    widgets_test::FixedHost host{900, 700};
    V2ORInstanceGlobalData context;
};

TEST_F(MessageWindowLook, ButtonsAreTheirCaptionAndTenAtLeastSixtyCentredInTheRow)
{
    const CString shortLabel = L"OK", longLabel = L"Reconnect to this computer";
    // These two guards pin the cases the expectations rely on: "OK" plus 10 stays under the 60
    // floor, the long caption plus 10 goes over it.
    ASSERT_LT(CaptionWidth(shortLabel) + 10, 60);
    ASSERT_GT(CaptionWidth(longLabel) + 10, 60);

    EXPECT_EQ(RowWidths(Open(L"Connection Alert", {shortLabel})), (std::vector<int>{105, 60, 105}));
    // Two buttons and a 20 gap are centred in 400; if longButton were 150, side = 200 - (60 + 20 +
    // 150) / 2 = 85, and 85 + 60 + 20 + 150 + 85 = 400.
    const int longButton = CaptionWidth(longLabel) + 10, side = 200 - (60 + 20 + longButton) / 2;
    EXPECT_EQ(RowWidths(Open(L"Connection Alert", {shortLabel, longLabel}, 400)),
              (std::vector<int>{side, 60, 20, longButton, side}));
}

TEST_F(MessageWindowLook, FourButtonsAre122To125FromLeftToRight)
{
    V2ORInteractiveMessageWindow* window = Open(L"Question", {L"Yes", L"No", L"Cancel", L"Help"}, 330);
    int previous = -1;
    // Ids 122 to 125 must all exist and their x positions rise strictly, so id order is the
    // left-to-right order of the buttons.
    for (int id = 122; id <= 125; ++id) {
        const V2ORLayoutElement* button = window->GetElementControlByID(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_GT(button->m_nPosX, previous) << id;
        previous = button->m_nPosX;
    }
    // With no captions but a check box, the window has no button row at all, not an empty one, yet
    // still has its check box.
    V2ORInteractiveMessageWindow* none = Open(L"Note", {}, 317, true);
    EXPECT_EQ(none->GetElementControlByID(122), nullptr);
    EXPECT_EQ(none->m_pButtonRow, nullptr);
    EXPECT_NE(none->CheckBox(), nullptr);
}

// Tests in the test browser find the open box and click its buttons by its log line, which
// names the window and each button where they are, once for each placement.
TEST_F(MessageWindowLook, TheOpenWindowLogsWhereItAndItsButtonsAreOncePerPlacement)
{
    toolkit_test::LogHome home;
    V2ORInteractiveMessageWindow* window = Open(L"Question", {L"Yes", L"No"}, 300);
    // Formats an element as "(x, y) w x h" from its position and actual size, the form the log
    // line is expected in.
    auto rectangle = [](const V2ORLayoutElement* element) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d) %d x %d", element->m_nPosX, element->m_nPosY,
                      element->m_nActualWidth, element->m_nActualHeight);
        return std::string(text);
    };
    // The whole expected line, ending in its newline, so a count of 1 means exactly this text with
    // these rectangles was logged once.
    const std::string line = "the message window: at " + rectangle(window) + "; 122 " +
                             rectangle(window->GetElementControlByID(122)) + " 123 " +
                             rectangle(window->GetElementControlByID(123)) + "\n";
    EXPECT_EQ(home.logCount(line), 1u) << home.logText();
    // Redrawing at an unchanged placement must not add a second line with the same prefix.
    window->Redraw(true);
    km_test::RunLoopFor(50);
    EXPECT_EQ(home.logCount("the message window: "), 1u) << "the same placement is logged once";
}

TEST_F(MessageWindowLook, TheBackgroundHasItsFrameBandAndBodyPaintedOncePerSize)
{
    V2ORInteractiveMessageWindow* window = Open(L"Connection Alert", {L"OK"});
    ExpectBackground(*BackBuffer(window));
    // The painted image is cached; the same pointer after two redraws shows it was not repainted
    // at an unchanged size, and its width matches the window's actual width.
    const GdkPixbuf* painted = window->getImpl()->Background().Image();
    ASSERT_NE(painted, nullptr);
    window->Redraw(true);
    window->Redraw(true);
    EXPECT_EQ(window->getImpl()->Background().Image(), painted);
    EXPECT_EQ(gdk_pixbuf_get_width(painted), window->m_nActualWidth);
}

TEST_F(MessageWindowLook, TheHistoryHasTheSameBackgroundUnderItsList)
{
    // A history 200 high holding one copy built at the entry width, with check box id 10001.
    auto* history = new V2ORHistoryWindow(&context, 200, L"Connection Alert History", new V2ORHistoryWindowPrivate);
    history->Add(BuildHistoryCopy(&context, L"Connection Alert", L"A copy", V2ORHistoryWindow::EntryWidth(), 10001,
                                  L"Don't show", true, nullptr));
    history->Open(false);
    km_test::RunLoopFor(50);
    const auto image = BackBuffer(history);
    EXPECT_EQ(image->width(), V2ORHistoryWindow::kWidth);
    EXPECT_EQ(image->height(), 200);
    ExpectBackground(*image);
}

TEST_F(MessageWindowLook, ATitleOfMarkupIsShownAsWritten)
{
    // Markup characters; parsed as markup they would show only a bold "&", so the ink must be
    // about the width of all seven characters and more than four ampersands wide.
    const CString title = L"<b>&amp;";
    V2ORInteractiveMessageWindow* window = Open(title, {L"OK"});
    const auto image = BackBuffer(window);
    // The ink of the band, left of the close button.
    const int closeButton = window->GetOverlayedElementControlByID(120)->x;
    int left = image->width(), right = -1;
    // Rows 1 to 28 lie inside the frame and above the line at y 29; every pixel there not of the
    // band colour counts as ink, and left and right keep its outermost columns.
    for (int y = 1; y < 29; ++y)
        for (int x = 1; x < closeButton; ++x)
            if (image->at(x, y) != kBand) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // If no ink was found, left stays at the image width and right at -1, and this fails before
    // the width is compared.
    ASSERT_GE(right, left);
    EXPECT_NEAR(right - left + 1, CaptionWidth(title, &gG2BoldFont16), 6);
    EXPECT_GT(right - left + 1, CaptionWidth(L"&", &gG2BoldFont16) * 4);
}

}  // namespace
