// VirtualKeyboard: a clickable picture of a keyboard in a strip along the bottom of the
// main window (25 pixels free to the left, right and below), for entering keys with the
// mouse. Each click on a key goes to the listeners as a virtual-key press and release;
// Shift, Ctrl and Alt are sticky: held from their click until the next other key has
// been sent, or a click beside every key. A clicked key stays highlighted for 100 ms;
// Shift shows the shift picture until the next key.
//
// The strip's scale is the ratio (main window width - 50) / 800; while it is 0 or less
// the keyboard neither paints nor takes clicks. Hidden after construction.
//
// Threads: GUI thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/messages/message_listener.h"
#include "toolkit/timer.h"
#include "toolkit/windows/window.h"
#include "toolkit/virtual_keyboard/virtual_keyboard_layout.h"

namespace Toolkit {
class MainWindow;
}

class VirtualKeyboardListener {
public:
    virtual ~VirtualKeyboardListener() = default;
    virtual void onVirtualKeyDown(int code) = 0;
    virtual void onVirtualKeyUp(int code) = 0;
};

class VirtualKeyboard : public Toolkit::MessageListener, public Toolkit::TimerListener {
public:
    static int border;

    // Builds the keyboard's window in the main window (created, not owned; it must
    // outlive the keyboard or tell it of its end), listens to both, loads the "us"
    // layout and makes it active.
    explicit VirtualKeyboard(Toolkit::MainWindow* mainWindow);
    // Leaves the main window's listeners, deletes the layouts and the timer, destroys
    // the window.
    ~VirtualKeyboard() override;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    void show();
    void hide();
    void toggle();
    bool isVisible() const { return m_bVisible; }

    void registerListener(VirtualKeyboardListener* listener);
    // Removes the first occurrence.
    void removeListener(VirtualKeyboardListener* listener);

    // The layout of that name, made empty when there is none.
    VirtualKeyboardLayout* getLayout(const char* name);
    VirtualKeyboardLayout* getActiveLayout();
    VirtualKeyboardLayout* switchToLayout(const char* name);
    std::vector<std::string> getLayoutList() const;

    int getWidth() const;
    int getHeight() const;
    double getRatio() const;
    int toScreenCoordinate(int v) const;
    int toBitmapCoordinate(int v) const;
    void loadLayouts();
    void redrawHighlightedButtons();

    bool onResizeMainWindow(int x, int y, int width, int height, bool flag) override;
    bool onPaint(Toolkit::Rect* area) override;
    bool onMouseButtonDown(int x, int y, DWORD state) override;
    // The main window is going away: the keyboard lets go of it.
    bool onDestroyMainWindow() override;
    void onTimeout(void* data) override;

    Toolkit::Window* getWindow() { return &m_window; }
    // Highlighted key indices, ascending.
    const std::set<int>& highlighted() const { return m_highlighted; }

private:
    // To each listener in turn: the release of code (unless -1), then of every held
    // sticky key in ascending index order; nothing is held afterwards.
    void releaseKeys(int code);
    void setMode(VirtualKeyboardLayout::Mode mode);

    Toolkit::MainWindow* m_pMainWindow;
    Toolkit::Window m_window;
    std::map<std::string, VirtualKeyboardLayout*> m_layouts;
    std::string m_activeLayout;
    std::vector<VirtualKeyboardListener*> m_listeners;
    std::set<int> m_highlighted;
    // Sticky keys pressed and not yet released.
    std::set<int> m_held;
    bool m_bVisible = false;
    Toolkit::Timer* m_pTimer = nullptr;
};
