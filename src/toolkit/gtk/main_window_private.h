// Toolkit::MainWindowPrivate, the GTK half of the main window: the widget on the
// browser's window (a GtkPlug, a widget this process already has, or a popup window of
// its own), the GtkFixed container in it, the full-screen window, and the layout that
// turns configure events into the listeners' onResizeMainWindow. Its class-wide part
// keeps the GUI thread that MainWindow::init records. GUI thread only.
#pragma once

#include <gtk/gtk.h>
#include <pthread.h>

#include <atomic>

#include "toolkit/color.h"
#include "toolkit/rect.h"

namespace Toolkit {

class MainWindow;

class MainWindowPrivate {
public:
    static void init();
    static void deinit();
    static pthread_t getGUIThread() { return guiThread.load(); }
    static bool isGUIThread();
    static bool hasDisplay() { return s_hasDisplay.load(); }

    explicit MainWindowPrivate(MainWindow* mainWindow);
    // Moves the container into a temporary top-level window and destroys it there (with
    // the child windows' widgets); the embedded window itself stays. Destroys the
    // full-screen window.
    ~MainWindowPrivate();
    MainWindowPrivate(const MainWindowPrivate&) = delete;
    MainWindowPrivate& operator=(const MainWindowPrivate&) = delete;

    void create(void* handle, int x, int y, int width, int height);
    // The layout after a configure event: margins of 45 x 25 unless x is 0 or the
    // container is in full screen, then the listeners hear the size.
    void doResize(int x, int y, int width, int height);
    // The "configure-event" handler of the embedded and the full-screen window. The
    // embedded window's place is kept for the way back from full screen, and lays the
    // windows out only while the container is in it.
    static gboolean resizeCallback(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
    void resize(int width, int height);
    void setFullscreen(bool fullscreen);
    // The full-screen window over that monitor: the window manager lays it there where it
    // does full screen (_NET_WM_STATE_FULLSCREEN); where it does not (twm, a bare X
    // server) the window is override-redirect at the monitor's place and size, and holds
    // the X focus while it is shown (no window manager gives such a window the focus).
    void createFullscreenWindow(const GdkRectangle& monitor);
    void setBackgroundColor(const Color& color);

    // Both the container: the plug-in area hands getWindow to the browser side, windows
    // place their widgets in getContainer.
    GtkWidget* getWindow() const { return m_container; }
    GtkWidget* getContainer() const { return m_container; }
    int getWidth() const { return m_content.right - m_content.left; }
    int getHeight() const { return m_content.bottom - m_content.top; }
    bool isVisible() const;

    // For tests and tools: what the main window is built from.
    GtkWidget* getEmbeddedWindow() const { return m_embedded; }
    GtkWidget* getFullscreenWindow() const { return m_fullscreen; }
    bool isXEmbed() const { return m_xembed; }
    bool isOwnWindow() const { return m_ownWindow; }
    const Rect& getContentRect() const { return m_content; }
    // Whether the full-screen window lies over the monitor by this program's own doing.
    bool placesFullscreenItself() const { return m_placesFullscreen; }

private:
    void enterFullscreen();
    void leaveFullscreen();
    void configured(GtkWidget* widget, int x, int y, int width, int height);
    void focusFullscreenWindow();
    void giveFocusBack();

    static std::atomic<pthread_t> guiThread;
    static std::atomic<bool> s_guiThreadRecorded;
    static std::atomic<bool> s_hasDisplay;

    MainWindow* m_pPublic;
    GtkWidget* m_embedded = nullptr;
    GtkWidget* m_container = nullptr;
    bool m_ownWindow = true;
    bool m_xembed = false;
    Rect m_content;
    void* m_handle = nullptr;
    GdkWindow* m_parent = nullptr;
    bool m_ownsParent = false;  // a foreign window wrapped here, released at the end
    GtkWidget* m_fullscreen = nullptr;
    // The embedded window's place as its last configure event gave it: the layout's
    // origin on the way back from full screen, whatever the full-screen window's was.
    int m_embeddedX = 0;
    int m_embeddedY = 0;
    bool m_placesFullscreen = false;
    // Where the X focus was before the full-screen window took it.
    bool m_tookFocus = false;
    unsigned long m_focusBefore = 0;
    int m_focusRevertBefore = 0;
    Color m_background{1, 1, 1, 1};
    gulong m_configureHandler = 0;
};

}  // namespace Toolkit
