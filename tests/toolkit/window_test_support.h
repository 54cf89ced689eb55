// Helpers of the window tests: the browser's plug-in area (a GtkSocket of this process),
// a main window created in it, a listener that records what a window reports, programs
// run while the GUI loop goes on (xdotool, import, compare), and pixel checks of what a
// window shows on the X server.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "support/waits.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/rect.h"
#include "toolkit_test_support.h"

namespace toolkit_test {

// A top-level window holding a GtkSocket of the given size: the browser's plug-in area.
// Without a window manager it stands at the screen's origin.
class BrowserArea {
public:
    BrowserArea(int width, int height);
    // GTK 2 warns when a socket goes while a plug of the same process is in it: the plug
    // goes first.
    ~BrowserArea();
    BrowserArea(const BrowserArea&) = delete;
    BrowserArea& operator=(const BrowserArea&) = delete;

    void* handle() const { return reinterpret_cast<void*>(uintptr_t{gtk_socket_get_id(GTK_SOCKET(m_socket))}); }
    GtkSocket* socket() const { return GTK_SOCKET(m_socket); }
    GtkWidget* toplevel() const { return m_window; }
    // Waits until a plug of this process is embedded and its window has the given size.
    bool plugHasSize(int width, int height) const;

private:
    GtkWidget* m_window;
    GtkWidget* m_socket;
};

// A main window created in a browser area of the given size (the log on).
struct MainWindowHost {
    MainWindowHost(int width, int height);

    LogHome home;
    BrowserArea area;
    Toolkit::MainWindow mainWindow;
};

// Records the window events it hears, one line each ("move(50,60,0)", "down(1,2,1)",
// "up(...)", "scroll(x,y,120)", "keyDown(0x41)", "keyUp(...)", "paint(l,t,r,b)",
// "vscroll(p)", "hscroll(p)", "zoomIn", "zoomOut", "killFocus(pointer)" (or focus, or
// inside), "setFocus").
class RecordingWindowListener : public Toolkit::MessageListener {
public:
    bool onPaint(Toolkit::Rect* area) override;
    bool onMouseMove(int x, int y, DWORD buttons) override;
    bool onMouseButtonDown(int x, int y, DWORD button) override;
    bool onMouseButtonUp(int x, int y, DWORD button) override;
    bool onMouseScroll(int x, int y, int delta) override;
    bool onKeyDown(unsigned int vk, unsigned int keyCode) override;
    bool onKeyUp(unsigned int vk, unsigned int keyCode) override;
    bool onKillFocus(Toolkit::KeyboardLoss how) override;
    bool onSetFocus() override;
    bool onZoomIn() override;
    bool onZoomOut() override;
    bool onVScroll(int position) override;
    bool onHScroll(int position) override;

    // The events other than paints and the keyboard's coming and going.
    std::vector<std::string> input() const;
    size_t count(const std::string& prefix) const;
    int activeCount() const { return m_activeCount.load(); }

    std::vector<std::string> events;
};

// Runs a program while the GUI loop goes on; its exit status (-1 when it could not start
// or did not end in time, when it is stopped).
int RunProgram(const std::vector<std::string>& argv, int timeoutMs = km_test::kProcessWaitMs);
// xdotool with the given arguments.
int Xdotool(const std::vector<std::string>& arguments);
// Moves the pointer to (x, y), from elsewhere: a move to where it is already would wait
// for a motion that never comes.
inline bool PointAt(int x, int y)
{
    return Xdotool({"mousemove", "--sync", "0", "0"}) == 0 &&
           Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0;
}
// Runs the loop for the time (timers due in it fire), then until the X server has handled
// everything sent so far and the loop has handled what came back (SettleUntilIdle); a
// loop that never became idle fails the test, at the caller's line.
void Settle(int milliseconds = 100, std::source_location caller = std::source_location::current());
// Runs the loop until the X server has nothing more for it and no source of the loop is
// ready, twice in a row: every paint and queued item that the test's steps caused has run,
// however slow the machine. False when that never came within the time limit (one that
// only a fault reaches: the X server is another process).
bool SettleUntilIdle(int timeoutMs = km_test::kProcessWaitMs);
// The visible question box (a message dialog), or null.
GtkWidget* ShownQuestionBox();

// A PNG of the X window's content (import -window), in `path`; false when import failed.
// This process's loop does not run while import reads: nothing of it draws meanwhile.
bool CaptureWindow(unsigned long xid, const std::string& path);
// The number of pixels of `area` that differ between two images (compare -metric AE),
// with the colour distance tolerated (compare's -fuzz, in percent); -1 when compare failed.
long DifferingPixels(const std::string& actual, const std::string& expected, const Toolkit::Rect& area,
                     double fuzzPercent = 0);
// The colour of the pixel at (x, y) of an image file, 0xRRGGBB; -1 when the file is
// unreadable or the point lies outside it.
long PixelOf(const std::string& path, int x, int y);

// A window's or an element's place and size as a demo program prints them.
struct ReportedBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// An X window's absolute position and size as xwininfo gives them.
struct XWindowBox {
    int x = -1, y = -1, width = -1, height = -1;
};
// All -1 when xwininfo cannot read them.
XWindowBox XWindowGeometry(unsigned long xid);

// The temporary folder of a test, removed at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace toolkit_test
