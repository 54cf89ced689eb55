// The test bed's host: a top-level window holding one GtkFixed, the parent under which
// the widgets create their windows (the plug-in's main window hands them the same kind
// of container). It prints the lines a test reads, takes commands on standard input and
// writes shots of what its windows show.
//
// Lines, one each, flushed:
//   UIDEMO WINDOW <x> <y> <w> <h>                the host window on the screen, once shown
//   UIDEMO WINDOW <id> <xid> <x> <y> <w> <h>     a window of the scene (reportWindow)
//   UIDEMO ELEMENT <id> <x> <y> <w> <h>          an element of the scene, screen coordinates
//   UIDEMO EVENT <id> <code> <a> <b>             an element reported an event
//   UIDEMO READY                                 the scene is built and drawn
//   UIDEMO SHOT <file>                           a shot was written
// Commands (scenes add their own):
//   shot FILE    a PNG of the screen area that the visible windows cover, popups included
//   quit         ends (so does the end of the input)
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/v2or_widget_timeouts.h"

namespace uidemo {

class UiDemoHost {
public:
    using Command = std::function<void(const std::vector<std::string>& arguments)>;

    // `options`: the scene's own options from the command line (name without "--").
    UiDemoHost(int width, int height, std::map<std::string, std::string> options = {});
    ~UiDemoHost();
    UiDemoHost(const UiDemoHost&) = delete;
    UiDemoHost& operator=(const UiDemoHost&) = delete;

    // The GtkFixed container of the widgets' windows.
    GtkWidget* container() const { return m_container; }
    GtkWidget* window() const { return m_window; }
    // The scene's option, or `fallback` when it was not given.
    std::string option(const std::string& name, const std::string& fallback) const;
    // Whether it was given (a switch, given without a value, reads "").
    bool hasOption(const std::string& name) const { return m_options.count(name) != 0; }
    // The widgets' timeouts for the scene's UI context: the product's, unless the command
    // line lengthens them (--popup-timeout MS, --dwell-steps N, --delay-steps N), as a
    // test does that must look at an open menu for a while.
    V2ORWidgetTimeouts widgetTimeouts() const;

    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An element at (x, y) of the container, printed in screen coordinates once the
    // window is shown.
    void reportElement(unsigned id, int x, int y, int width, int height);
    void reportEvent(unsigned id, unsigned code, unsigned long a, unsigned long b);
    // "WINDOW <id> <xid> <x> <y> <w> <h>": an X window of the scene, its screen position
    // and size.
    void reportWindow(unsigned id, GdkWindow* window);
    // Runs the loop until `done` answers true, for at most 30 seconds (a loaded machine
    // may take seconds to show a window); its last answer.
    bool waitUntil(const std::function<bool()>& done);
    void addCommand(const std::string& name, Command command);
    // Runs once the scene is shown, right after the READY line (a scene that acts from
    // the main loop starts there).
    void onReady(std::function<void()> start) { m_onReady.push_back(std::move(start)); }
    // Prints READY and runs what waited for it.
    void ready();
    // Keeps a scene's object alive until the host goes (before its windows).
    template <typename T>
    T* keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_kept.push_back(std::shared_ptr<void>(std::move(object)));
        return raw;
    }
    // The screen position of the container's origin.
    void origin(int& x, int& y) const;

    // Shows the window and runs the loop until it is on the screen and drawn.
    void show();
    // Runs the loop until nothing is pending, and once more after a short pause.
    void settle();
    // Writes the shot; false (with a message on stderr) when it failed.
    bool shot(const std::string& path);
    // Reads commands on standard input until "quit" or its end.
    void run();

private:
    void runCommand(const std::string& line);
    static gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data);

    GtkWidget* m_window;
    GtkWidget* m_container;
    std::map<std::string, std::string> m_options;
    std::map<std::string, Command> m_commands;
    std::vector<std::function<void()>> m_onReady;
    std::vector<std::shared_ptr<void>> m_kept;  // released newest first
    bool m_shown = false;
    struct Element {
        unsigned id;
        int x, y, width, height;
    };
    std::vector<Element> m_pendingElements;  // reported before the window was shown
    GMainLoop* m_loop = nullptr;
    guint m_inputWatch = 0;  // 0 once the input has ended
};

}  // namespace uidemo
