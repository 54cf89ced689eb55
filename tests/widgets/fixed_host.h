// A shown top-level window holding a GtkFixed with its own X window, as the plug-in's
// main window hands out: the parent under which tests create windows and text views.
#pragma once

#include <gtk/gtk.h>

namespace widgets_test {

class FixedHost {
public:
    // Shows the window and waits until the container is on the screen.
    FixedHost(int width, int height);
    // Destroys the window unless it is gone already.
    ~FixedHost();
    FixedHost(const FixedHost&) = delete;
    FixedHost& operator=(const FixedHost&) = delete;

    GtkWidget* window() const { return m_window; }
    GtkWidget* fixed() const { return m_fixed; }
    // The container's screen position.
    void origin(int& x, int& y) const;
    // Destroys the window and the container with it now.
    void destroy();

private:
    GtkWidget* m_window;
    GtkWidget* m_fixed;
};

}  // namespace widgets_test
