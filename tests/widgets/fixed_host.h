// Parents for the windows of tests: a GtkFixed in a shown top-level window, as the
// plug-in's main window hands out, and one that is never shown, for windows whose halves
// only record.
#pragma once

#include <gtk/gtk.h>

namespace widgets_test {

// A GtkFixed allocated at (0, 0, width, height) and never shown, so without X window.
class UnshownFixed {
public:
    UnshownFixed(int width, int height);
    ~UnshownFixed();
    UnshownFixed(const UnshownFixed&) = delete;
    UnshownFixed& operator=(const UnshownFixed&) = delete;

    GtkWidget* get() const { return m_fixed; }
    void allocate(int width, int height);

private:
    GtkWidget* m_fixed;
};

// A shown top-level window holding a GtkFixed with its own X window: the parent under which
// tests create windows and text views on the screen.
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
