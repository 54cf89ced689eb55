// The monitor that shows a widget, on a nested X server with a 1280 x 1024 monitor left of
// a 1920 x 1080 one: the one holding the larger share of the widget's area (its own area,
// for a widget without a window of its own), the one holding the root window for a widget
// not on the screen.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "support/gui_loop.h"
#include "support/nested_x_server.h"
#include "toolkit/gtk/monitor_geometry.h"

namespace {

constexpr GdkRectangle kLeft{0, 0, 1280, 1024}, kRight{1280, 0, 1920, 1080};

std::string Text(const GdkRectangle& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

struct Shown {
    const char* what;
    int x, width;  // the window's, at y 100, 200 high
    int labelX;    // a label (no window of its own) 80 wide at that x of the window; -1: none
    GdkRectangle window, label;  // the monitors that show them
};

TEST(MonitorGeometry, IsTheMonitorHoldingTheLargerShareOfTheWidget)
{
    const km_test::NestedXServer server({1280, 1024}, {1920, 1080});
    ASSERT_FALSE(server.display().empty()) << "the nested X server did not start";
    GdkDisplay* display = gdk_display_open(server.display().c_str());
    ASSERT_NE(display, nullptr);
    GdkScreen* screen = gdk_display_get_default_screen(display);
    ASSERT_EQ(gdk_screen_get_n_monitors(screen), 2);

    const Shown cases[] = {
        {"more of it on the right", 1280 - 200, 600, -1, kRight, {}},
        {"more of it on the left", 1280 - 400, 600, -1, kLeft, {}},
        {"all of it on the left", 100, 600, -1, kLeft, {}},
        {"its label on the right", 1280 - 500, 600, 520, kLeft, kRight},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_screen(GTK_WINDOW(window), screen);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window), fixed);
        GtkWidget* label = gtk_label_new("label");
        gtk_widget_set_size_request(label, 80, 20);
        gtk_fixed_put(GTK_FIXED(fixed), label, c.labelX < 0 ? 0 : c.labelX, 50);
        gtk_widget_set_size_request(window, c.width, 200);
        gtk_window_move(GTK_WINDOW(window), c.x, 100);
        EXPECT_EQ(Text(Toolkit::MonitorGeometry(window)), Text(kRight)) << "before it is on the screen";
        gtk_widget_show_all(window);
        ASSERT_TRUE(km_test::RunLoopUntil([&] {
            GtkAllocation area;
            gtk_widget_get_allocation(label, &area);
            gint x = -1, y = -1;
            gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
            return x == c.x && y == 100 && area.width == 80;
        }));
        EXPECT_EQ(Text(Toolkit::MonitorGeometry(window)), Text(c.window));
        if (c.labelX >= 0) {
            EXPECT_EQ(Text(Toolkit::MonitorGeometry(label)), Text(c.label));
        }
        gtk_widget_destroy(window);
    }
    gdk_display_close(display);
}

}  // namespace
