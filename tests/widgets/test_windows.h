// Layout windows for tests without X: a half that records what the window asks of GTK
// and draws into a device without drawable, a window placed like a child window of type
// 0 in a parent rectangle the test gives, and a command target that records events.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "test_elements.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_layout_window.h"

namespace widgets_test {

// The values separated by spaces.
std::string Words(std::initializer_list<long long> values);

// Records "<name> createwin ...", "timer 25", "cancel timer", "single 300", "cancel
// single", "show", "hide", "enable", "disable", "pos X Y W H LEFT" and "virtual W H" into
// the journal;
// reports `pointerX`, `pointerY` as the pointer's screen position, and places the parent
// widget's coordinates at `screenX`, `screenY` of the screen (the monitor's origin 0, 0).
// The parent widget given to CreateWin (when one is) gives the parent's rectangles.
// `destroyed` (when given) is set by its destructor. Base is the window half to stand
// in for.
template <typename Base>
class RecordingHalfOf : public Base {
public:
    RecordingHalfOf(Journal& journal, std::string name, bool* destroyed = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_destroyed(destroyed)
    {
    }
    ~RecordingHalfOf() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    void SetVirtualSize(int width, int height) override { note("virtual " + Words({width, height})); }
    void CreateWin(unsigned long style, bool flag, int x, int y, int width, int height, int virtualWidth,
                   int virtualHeight, GtkWidget* parent) override
    {
        note("createwin " +
             Words({static_cast<long long>(style), flag, x, y, width, height, virtualWidth, virtualHeight}) +
             (parent ? " parent" : " no parent"));
        this->m_pParentWindow = parent;
    }
    void StartConstantTimer(int ms) override { note("timer " + std::to_string(ms)); }
    void CancelConstantTimer() override { note("cancel timer"); }
    void StartSingleTimer(int ms) override { note("single " + std::to_string(ms)); }
    void CancelSingleTimer() override { note("cancel single"); }
    void show() override
    {
        this->m_bShown = true;
        note("show");
    }
    void hide() override
    {
        this->m_bShown = false;
        note("hide");
    }
    void enable() override { note("enable"); }
    void disable() override { note("disable"); }
    void setWindowPos(int x, int y, int width, int height, int leftOffset) override
    {
        note("pos " + Words({x, y, width, height, leftOffset}));
    }
    void getAbsoluteMouseCoordinates(int& x, int& y) override
    {
        x = pointerX;
        y = pointerY;
    }
    bool windowToScreenCoordinates(int& x, int& y) override
    {
        x += screenX;
        y += screenY;
        return true;
    }
    bool windowToMonitorCoordinates(int& x, int& y) override { return windowToScreenCoordinates(x, y); }
    bool monitorToClientCoordinates(int&, int&) override { return true; }
    V2ORDevice* getDevice() override { return &m_device; }
    bool hasGdkWindow() override { return realized; }

    int pointerX = 0, pointerY = 0;
    int screenX = 0, screenY = 0;
    bool realized = true;

protected:
    void note(const std::string& line) { m_journal.add(m_name + " " + line); }

private:
    Journal& m_journal;
    std::string m_name;
    bool* m_destroyed;
    V2ORDevice m_device{V2OR::DeviceMemory};
};

using RecordingWindowHalf = RecordingHalfOf<V2ORLayoutWindowPrivate>;
using RecordingChildHalf = RecordingHalfOf<V2ORLayoutChildWindowPrivate>;

// A popup's half that also records "put X Y W H LEFT SLIDE ALPHA" and "open".
class RecordingPopupHalf : public RecordingHalfOf<V2ORLayoutPopupWindowPrivate> {
public:
    using RecordingHalfOf::RecordingHalfOf;
    void Open(bool) override
    {
        m_bShown = true;
        note("open");
    }
    void putWindowToScreen(int x, int y, int width, int height, int leftOffset, double slide, int alpha) override;
};

// Records "<id> <event> <a> <b>" of every event; `answer` is returned, and `then` (when
// set) runs after each event is recorded.
class RecordingTarget : public IG2UIControlCommandTarget {
public:
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    // The events recorded so far, emptying the list.
    std::vector<std::string> take();

    std::vector<std::string> events;
    int32_t answer = 0;
    std::function<void(unsigned id, unsigned event)> then;
};

// A window placed in the parent rectangle {0, 0, parentWidth, parentHeight} by the rule of
// child windows of type 0 (words 7 and 8 its offsets, words 5 and 6 its right and bottom
// margins; the size at most the placement's). Open and visible from construction until
// Close, which journals "<name> close". Its half is a RecordingWindowHalf.
class TestWindow : public V2ORLayoutWindow {
public:
    TestWindow(V2ORInstanceGlobalData* data, Journal& journal, const std::string& name, PlacementProperties placement,
               int parentWidth, int parentHeight, IG2UIControlCommandTarget* target = nullptr,
               Types type = LeftToRight, unsigned long style = 0, bool* destroyed = nullptr);

    // Placement of width x height (type 0 at 0, 0).
    static PlacementProperties Placement(int width, int height);

    void Redraw(bool full) override;
    bool UpdatePlacementValues() override;
    void Open(bool) override { m_bOpen = true; }
    void Close() override;
    bool IsVisible() override { return m_bOpen; }
    bool IsOpen() override { return m_bOpen; }

    // Adds the child and returns it.
    template <typename Element>
    Element* add(Element* child)
    {
        AddElement(child);
        return child;
    }
    RecordingWindowHalf* half() const { return static_cast<RecordingWindowHalf*>(getWindowImpl()); }
    // One 25 ms tick as the half runs it: the timer event, then the queue.
    void tick();
    // The queue processed as the half does after each callback.
    void process() { half()->processMessageQueue(); }

    bool m_bOpen = true;
    int parentWidth, parentHeight;

private:
    Journal& m_journal;
    std::string m_name;
};

}  // namespace widgets_test
