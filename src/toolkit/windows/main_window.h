// Toolkit::MainWindow, the plug-in's drawing area in the page. The browser hands the
// plug-in the native X window of its plug-in area; create builds a GTK widget on it (an
// XEmbed plug when the window belongs to a GtkSocket) holding one GtkFixed container, the
// common parent of every toolkit window. The main window switches that container between
// the page and a full-screen top-level window, reports its creation, size and
// destruction to its listeners, and keeps the list of its child windows. The GTK work is
// done by its companion MainWindowPrivate.
//
// Its class-wide part records the GUI thread: the plug-in's initialisation calls init on
// the browser's main thread (after Log::init), and from then on that thread is the one on
// which GTK work, listener handlers and toolkit messages run (see toolkit/gui_thread.h).
// Every other operation runs on the GUI thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/messages/listener_list.h"

namespace Toolkit {

class MainWindowPrivate;
class MessageListener;
class Window;

class MainWindow {
public:
    // Once per process until deinit: records the calling thread as the GUI thread and
    // whether GTK has a display, and logs "GUI Toolkit initialized"; a second call does
    // nothing.
    static void init();
    // When initialised: logs "GUI Toolkit deinitialized"; the recorded thread stays.
    static void deinit();
    static bool isInitialized() { return m_isInitialized.load(); }
    // The recorded GUI thread (0 before the first init); any thread may ask.
    static pthread_t getGUIThread();
    // Whether the calling thread is the recorded GUI thread (never before init).
    static bool isGUIThread();
    // Whether GTK had a display at init (never before it); any thread may ask.
    static bool hasDisplay();

    MainWindow();
    // Tells the listeners (onDestroyMainWindow), lets go of the child windows and tears
    // the GTK side down.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // First call: builds the GTK side on the browser's window `handle` (an X window id
    // carried as a pointer) and stores the handle; the listeners hear onCreateMainWindow
    // before it is stored. A later call logs and resizes instead.
    void create(void* handle, int x, int y, int width, int height);
    bool isCreated() const { return m_handle != nullptr; }
    void resize(int width, int height);
    int getWidth() const;
    int getHeight() const;
    // Whether the container is visible.
    bool isVisible() const;
    void setFullscreen(bool fullscreen);
    void setBackgroundColor(const Color& color);
    // A Win32 COLORREF 0x00BBGGRR.
    void setBackgroundColor(uint32_t colorref);
    MainWindowPrivate* get() const { return m_pImpl; }

    // Child windows, added before they are created; not owned, no duplicate check.
    void addWindow(Window* window);
    // Removes the window's first entry and clears its link; an absent window changes nothing.
    void removeWindow(Window* window);
    const std::vector<Window*>& windows() const { return m_windows; }

    // Adds the listener at the front or the back and raises its active count; a listener
    // already in the list is only moved.
    void registerListener(MessageListener* listener, bool atFront);
    void removeListener(MessageListener* listener);
    const ListenerList& listeners() const { return m_listeners; }

    // Called by the GTK half: each listener still registered when its turn comes hears
    // of the event, in list order. Handlers may register and remove listeners.
    void onCreate(int width, int height);
    void onResize(int x, int y, int width, int height);
    void onDestroy();

private:
    static std::atomic<bool> m_isInitialized;

    MainWindowPrivate* m_pImpl;
    std::vector<Window*> m_windows;
    ListenerList m_listeners;
    void* m_handle = nullptr;
};

}  // namespace Toolkit
