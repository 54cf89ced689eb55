// Where the toolbar's open popups lie over the canvas: the canvas leaves the pointer's
// events to the toolbar there, at a popup's whole place on the screen, and nowhere else.
// The canvas lies off the plug-in area's corner as the controller lays it out: below the
// toolbar's band (and here off its left edge too) in a window, at the screen's origin in
// full screen.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <ostream>

#include "recording_toolbar_output.h"
#include "session/handshake/rc_options.h"
#include "support/gui_loop.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/window.h"
#include "transport/kmc_context.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "window_test_support.h"

namespace {

using Mode = IToolbarHandlerInputInterface::DisplayMode;

class CoveringHandler : public V2ORToolBarHandler {
public:
    using V2ORToolBarHandler::m_pRibbon;
};

struct CanvasPlace {
    const char* name;
    Mode mode;
    int x, y;  // the canvas in the plug-in area, whose corner lies at the screen's origin
};

void PrintTo(const CanvasPlace& place, std::ostream* out)
{
    *out << place.name;
}

class ToolbarOverCanvasTest : public testing::TestWithParam<CanvasPlace> {
protected:
    static constexpr int kWidth = 900, kHeight = 400;

    ToolbarOverCanvasTest() : host(kWidth, kHeight), canvas(new Toolkit::WindowPrivate(nullptr))
    {
        catalogue.LoadMsgs();
        handler.SetKMContext(&catalogue);
        handler.SetOutputTarget(&owner);
        host.mainWindow.addWindow(&canvas);
    }
    ~ToolbarOverCanvasTest() override
    {
        handler.CleanUp();
        canvas.destroy();
    }

    toolkit_test::MainWindowHost host;
    CKMContext catalogue;
    _tagRCDORAVIVOPTIONS options;
    toolbar_test::RecordingToolbarOutput owner;
    CoveringHandler handler;
    Toolkit::Window canvas;
};

TEST_P(ToolbarOverCanvasTest, AnOpenPopupCoversItsPlaceOnTheScreenAndNothingBeside)
{
    const CanvasPlace& place = GetParam();
    GtkWidget* area = host.mainWindow.get()->getContainer();
    const CString name(L"PC1");
    handler.Create(nullptr, area, &options, &name, place.mode);
    ASSERT_TRUE(canvas.create(place.x, place.y, kWidth - place.x, kHeight - place.y));
    toolkit_test::Settle();
    int areaX = -1, areaY = -1;
    gdk_window_get_origin(gtk_widget_get_window(area), &areaX, &areaY);
    ASSERT_EQ(areaX, 0);
    ASSERT_EQ(areaY, 0);

    V2ORRibbon* ribbon = handler.m_pRibbon;
    ASSERT_NE(ribbon, nullptr);
    ribbon->Open(false);
    ribbon->m_nTimeoutTicks = -1;
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(*ribbon->getWindowImpl()));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return top->window && gdk_window_is_viewable(top->window); }));
    toolkit_test::Settle();
    // Where the X server shows it.
    int left = 0, topY = 0, width = 0, height = 0;
    gdk_window_get_origin(top->window, &left, &topY);
    gdk_drawable_get_size(GDK_DRAWABLE(top->window), &width, &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 30) << "the ribbon's band and more";
    const int right = left + width, bottom = topY + height;
    const int middleX = (left + right) / 2, middleY = (topY + bottom) / 2;

    const struct {
        const char* what;
        int x, y;  // on the screen
        bool covered;
    } points[] = {
        {"its top left corner", left, topY, true},
        {"its top band", middleX, topY + 10, true},
        {"its bottom row", middleX, bottom - 1, true},
        {"its right column", right - 1, middleY, true},
        {"just below it", middleX, bottom, false},
        {"12 pixels below it", middleX, bottom + 12, false},
        {"just left of it", left - 1, middleY, false},
        {"just right of it", right, middleY, false},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.what);
        // The canvas's own point there.
        EXPECT_EQ(handler.LiesOver(&canvas, point.x - place.x, point.y - place.y), point.covered);
    }

    ribbon->Close();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return !ribbon->IsVisible(); }));
    EXPECT_FALSE(handler.LiesOver(&canvas, middleX - place.x, topY + 10 - place.y)) << "closed";
}

INSTANTIATE_TEST_SUITE_P(ToolbarOverCanvas, ToolbarOverCanvasTest,
                         testing::Values(CanvasPlace{"BelowTheBandInAWindow", Mode::DISPLAY_WINDOWED, 40, 30},
                                         CanvasPlace{"AtTheScreensOriginInFullScreen", Mode::DISPLAY_FULLSCREEN, 0, 0}),
                         [](const testing::TestParamInfo<CanvasPlace>& info) { return info.param.name; });

}  // namespace
