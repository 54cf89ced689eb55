/*
 * Implements the recording test windows: Words joins numbers into journal text, the popup half and
 * the command target record their calls as lines, and TestWindow places itself in its parent
 * rectangle and draws without X. A tick runs the timer event and then the message queue, so
 * anything a timer handler queues is delivered in the same tick.
 */
#include "test_windows.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace widgets_test {

// {3, -1, 7} gives "3 -1 7"; an empty list gives an empty string.
std::string Words(std::initializer_list<long long> values)
{
    std::string line;
    for (long long value : values)
        line += (line.empty() ? "" : " ") + std::to_string(value);
    return line;
}

void RecordingPopupHalf::putWindowToScreen(int x, int y, int width, int height, int leftOffset, double slide,
                                           int alpha)
{
    char line[96];
    // The slide is written with two decimals, so 0.5 becomes "0.50"; snprintf cuts off anything
    // past 95 characters.
    std::snprintf(line, sizeof line, "put %d %d %d %d %d %.2f %d", x, y, width, height, leftOffset, slide, alpha);
    note(line);
}

int32_t RecordingTarget::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    events.push_back(Words({id, event, static_cast<long long>(a), static_cast<long long>(b)}));
    if (then) {
        // Copied first so the hook can reassign or clear then while it runs.
        const auto hook = then;
        hook(id, event);
    }
    return answer;
}

std::vector<std::string> RecordingTarget::take()
{
    return std::exchange(events, {});
}

TestWindow::TestWindow(V2ORInstanceGlobalData* data, Journal& journal, const std::string& name,
                       PlacementProperties placement, int parentWidth, int parentHeight,
                       IG2UIControlCommandTarget* target, Types type, unsigned long style, bool* destroyed)
    : V2ORLayoutWindow(data, style, placement, type, 0, 0, 0, 0, 7, target, true,
                       new RecordingWindowHalf(journal, name, destroyed), 0, MovableNone),
      parentWidth(parentWidth),
      parentHeight(parentHeight),
      m_journal(journal),
      m_name(name)
{
    m_nStyle = style;
}

V2ORLayoutWindow::PlacementProperties TestWindow::Placement(int width, int height)
{
    return PlacementProperties({0, width, height});
}

bool TestWindow::UpdatePlacementValues()
{
    // A failed placement leaves the position and the elements as they were; otherwise the placed
    // corner becomes the window position before the elements are laid out.
    if (!PlaceByMargins(0, {0, 0, parentWidth, parentHeight}))
        return false;
    m_nPosX = m_nPlacedX;
    m_nPosY = m_nPlacedY;
    UpdateElements();
    return true;
}

void TestWindow::Redraw(bool full)
{
    // Journaled before any check, so a redraw is counted even when the window is closed or cannot
    // be placed and only hides.
    m_journal.add(m_name + " redraw");
    if (!UpdatePlacementValues() || !m_bOpen) {
        hide();
        return;
    }
    DrawPlaced(full);
    half()->setWindowPos(m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, LeftOffset());
}

void TestWindow::Close()
{
    // Only the flag changes here; the window is hidden at its next Redraw.
    m_bOpen = false;
    m_journal.add(m_name + " close");
}

void TestWindow::tick()
{
    PrivTimerEvent();
    process();
}

}  // namespace widgets_test
