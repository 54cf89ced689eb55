// The main window in the socket of another process, as in a browser: tools/embedhost
// holds a GtkSocket, this test process creates its main window on the socket's X window
// (a foreign window here), and the popup it makes is reparented into the socket, which
// adopts it.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/messages/message_listener.h"
#include "../toolkit_test_support.h"

namespace {

using km_test::EmbedHost;
using km_test::EmbedHostXid;
using toolkit_test::LogHome;

class SizeListener : public Toolkit::MessageListener {
public:
    bool onResizeMainWindow(int, int, int w, int h, bool) override
    {
        width = w;
        height = h;
        return true;
    }
    int width = 0, height = 0;
};

TEST(EmbedHost, TheMainWindowLivesInTheSocketOfAnotherProcess)
{
    LogHome home;
    EmbedHost host(320, 240);
    const unsigned long socket = host.waitForSocket();
    ASSERT_NE(socket, 0u);

    SizeListener listener;
    auto mainWindow = std::make_unique<Toolkit::MainWindow>();
    mainWindow->registerListener(&listener, false);
    mainWindow->create(reinterpret_cast<void*>(uintptr_t{socket}), 0, 0, 320, 240);
    EXPECT_TRUE(home.logContains("GDK parent window not found, creating one.\n"));
    EXPECT_TRUE(home.logContains("reparenting GTK mainwindow\n"));
    EXPECT_TRUE(mainWindow->get()->isOwnWindow());
    const unsigned long popup = GDK_WINDOW_XID(gtk_widget_get_window(mainWindow->get()->getEmbeddedWindow()));

    // The socket adopts the popup as its plug.
    const std::string plugLine = host.waitFor("EMBEDHOST PLUG ADDED ");
    ASSERT_FALSE(plugLine.empty());
    EXPECT_EQ(EmbedHostXid(plugLine, "EMBEDHOST PLUG ADDED "), popup);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", popup);
    const CommandResult tree = RunShell("xwininfo -tree -id " + std::to_string(socket));
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find(hex), std::string::npos) << tree.out;

    // Laid out and drawn: the container has the plug area's size and no event waits.
    GtkWidget* container = mainWindow->get()->getContainer();
    EXPECT_TRUE(toolkit_test::RunLoopUntil([&] { return container->allocation.width == 320; }));
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);

    // What the host shows in the plug area is the main window's white.
    test_files::TempDir dir("km-embed");
    host.send("snapshot " + (dir / "shot.png"));
    ASSERT_FALSE(host.waitFor("EMBEDHOST SNAPSHOT").empty());
    GdkPixbuf* shot = gdk_pixbuf_new_from_file((dir / "shot.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (auto [x, y] : {std::pair{5, 5}, {160, 120}, {314, 234}}) {
        const guchar* p = pixels + y * stride + x * channels;
        EXPECT_EQ(p[0] << 16 | p[1] << 8 | p[2], 0xFFFFFF) << x << "," << y;
    }
    g_object_unref(shot);

    // The host resizes its socket: the main window hears the plug area's new size.
    host.send("size 400 300");
    EXPECT_TRUE(toolkit_test::RunLoopUntil([&] { return listener.width == 400 && listener.height == 300; }));

    // Deleting the main window takes its popup out of the socket.
    mainWindow.reset();
    EXPECT_FALSE(host.waitFor("EMBEDHOST PLUG REMOVED").empty());
    host.send("quit");
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
