// AncestorConfigureWatch: tells a popup's half when its parent widget may have moved on
// the screen, from the X server's own events: a ConfigureNotify or ReparentNotify of the
// parent's X window or of any X window that holds it, up to the root (the plug's window,
// the browser's socket and top-level window, a window manager's frame). A shown popup
// then asks where its parent is only after such an event, not on every tick.
//
// Windows of this process already carry StructureNotifyMask (GDK selects it on all of
// them); windows of other clients (an embedder in another process, a frame) get it added
// to what this connection selects on them, which changes nothing for their owners. X
// errors of windows that went meanwhile are trapped. The chain of windows is read again
// after a reparent or a destruction in it, the next time the owner looks. GUI thread only.
#pragma once

#include <gtk/gtk.h>

#include <vector>

class AncestorConfigureWatch {
public:
    using Handler = void (*)(gpointer data);

    AncestorConfigureWatch() = default;
    AncestorConfigureWatch(const AncestorConfigureWatch&) = delete;
    AncestorConfigureWatch& operator=(const AncestorConfigureWatch&) = delete;
    ~AncestorConfigureWatch() { stop(); }

    // Watches the X windows that hold the widget (a widget without an X window yet is
    // looked at again by refresh); nothing while already watching that widget. A watch of
    // another widget, or of one that has died, ends first.
    void start(GtkWidget* widget, Handler handler, gpointer data);
    void stop();
    // Reads the chain of windows again when a reparent or destruction changed it (or the
    // widget had no X window when the watch began).
    void refresh();

private:
    static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void readChain();

    GtkWidget* m_pWidget = nullptr;  // weak
    Handler m_handler = nullptr;
    gpointer m_data = nullptr;
    std::vector<unsigned long> m_chain;  // X ids, the widget's window first, the root last
    bool m_bChainStale = false;
};
