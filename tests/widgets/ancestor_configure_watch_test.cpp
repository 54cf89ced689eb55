// The watch of the X windows that hold a popup's parent: a move of one of them is heard,
// a stopped watch hears nothing, and one started again after its widget died follows the
// new widget and leaves no event filter behind once it is gone.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <memory>

#include "support/gui_loop.h"
#include "widgets/gtk/ancestor_configure_watch.h"

namespace {

using km_test::RunLoopUntil;

struct ShownWindow {
    ShownWindow() : widget(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    {
        gtk_window_move(GTK_WINDOW(widget), 10, 10);
        gtk_window_resize(GTK_WINDOW(widget), 80, 60);
        g_signal_connect(widget, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) {
                             ++*static_cast<int*>(seen);
                             return FALSE;
                         }),
                         &configured);
        gtk_widget_show(widget);
    }
    ~ShownWindow()
    {
        if (widget)
            gtk_widget_destroy(widget);
    }
    // Moves the window and waits until its X window has told so.
    bool MoveTo(int x)
    {
        const int before = configured;
        gtk_window_move(GTK_WINDOW(widget), x, 10);
        return RunLoopUntil([&] { return configured > before; });
    }

    GtkWidget* widget;
    int configured = 0;
};

void CountMove(gpointer heard)
{
    ++*static_cast<int*>(heard);
}

TEST(AncestorConfigureWatch, HearsTheWidgetsWindowMove)
{
    ShownWindow window;
    ASSERT_TRUE(RunLoopUntil([&] { return window.configured > 0; }));
    int heard = 0;
    AncestorConfigureWatch watch;
    watch.start(window.widget, CountMove, &heard);
    ASSERT_TRUE(window.MoveTo(200));
    EXPECT_GT(heard, 0);
    watch.stop();
    heard = 0;
    ASSERT_TRUE(window.MoveTo(300));
    EXPECT_EQ(heard, 0);
}

// Started again once its widget has died, the watch follows the new widget, and its stop
// leaves no event filter behind to reach it once it is gone (AddressSanitizer would report
// that as soon as an X event arrives).
TEST(AncestorConfigureWatch, AStartAfterTheWidgetDiedWatchesTheNewOneAndStopsForGood)
{
    int heard = 0;
    auto watch = std::make_unique<AncestorConfigureWatch>();
    {
        ShownWindow first;
        ASSERT_TRUE(RunLoopUntil([&] { return first.configured > 0; }));
        watch->start(first.widget, CountMove, &heard);
    }
    ShownWindow second;
    ASSERT_TRUE(RunLoopUntil([&] { return second.configured > 0; }));
    watch->start(second.widget, CountMove, &heard);
    heard = 0;
    ASSERT_TRUE(second.MoveTo(250));
    EXPECT_GT(heard, 0);
    watch.reset();
    ASSERT_TRUE(second.MoveTo(350));
}

}  // namespace
