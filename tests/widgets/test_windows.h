// Layout windows for tests without X: a half that records what the window asks of GTK
// and draws into a device without drawable, a window placed like a child window of type
// 0 in a parent rectangle the test gives, and a command target that records events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_elements.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_layout_window.h"

namespace widgets_test {

// Records "<name> createwin ...", "timer 25", "single 300", "cancel single", "show",
// "hide", "enable", "disable", "pos X Y W H LEFT" and "virtual W H" into the journal;
// reports `pointerX`, `pointerY` as the pointer's screen position. `destroyed` (when
// given) is set by its destructor.
class RecordingWindowHalf : public V2ORLayoutWindowPrivate {
public:
    RecordingWindowHalf(Journal& journal, std::string name, bool* destroyed = nullptr);
    ~RecordingWindowHalf() override;

    void SetVirtualSize(int width, int height) override;
    void CreateWin(unsigned long style, bool flag, int x, int y, int width, int height, int virtualWidth,
                   int virtualHeight, GtkWidget* parent) override;
    void StartConstantTimer(int ms) override;
    void StartSingleTimer(int ms) override;
    void CancelSingleTimer() override;
    void show() override;
    void hide() override;
    void enable() override;
    void disable() override;
    void setWindowPos(int x, int y, int width, int height, int leftOffset) override;
    void getAbsoluteMouseCoordinates(int& x, int& y) override;
    V2ORDevice* getDevice() override { return &m_device; }
    bool hasGdkWindow() override { return realized; }

    int pointerX = 0, pointerY = 0;
    bool realized = true;

private:
    void note(const std::string& line);

    Journal& m_journal;
    std::string m_name;
    bool* m_destroyed;
    V2ORDevice m_device{V2OR::DeviceMemory};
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
