#include "test_windows.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace widgets_test {

namespace {

std::string Words(std::initializer_list<long long> values)
{
    std::string line;
    for (long long value : values)
        line += (line.empty() ? "" : " ") + std::to_string(value);
    return line;
}

}  // namespace

RecordingWindowHalf::RecordingWindowHalf(Journal& journal, std::string name, bool* destroyed)
    : m_journal(journal), m_name(std::move(name)), m_destroyed(destroyed)
{
}

RecordingWindowHalf::~RecordingWindowHalf()
{
    if (m_destroyed)
        *m_destroyed = true;
}

void RecordingWindowHalf::note(const std::string& line)
{
    m_journal.add(m_name + " " + line);
}

void RecordingWindowHalf::SetVirtualSize(int width, int height)
{
    note("virtual " + Words({width, height}));
}

void RecordingWindowHalf::CreateWin(unsigned long style, bool flag, int x, int y, int width, int height,
                                    int virtualWidth, int virtualHeight, GtkWidget* parent)
{
    note("createwin " + Words({static_cast<long long>(style), flag, x, y, width, height, virtualWidth, virtualHeight}) +
         (parent ? " parent" : " no parent"));
    m_pParentWindow = parent;
}

void RecordingWindowHalf::StartConstantTimer(int ms)
{
    note("timer " + std::to_string(ms));
}

void RecordingWindowHalf::StartSingleTimer(int ms)
{
    note("single " + std::to_string(ms));
}

void RecordingWindowHalf::CancelSingleTimer()
{
    note("cancel single");
}

void RecordingWindowHalf::show()
{
    m_bShown = true;
    note("show");
}

void RecordingWindowHalf::hide()
{
    m_bShown = false;
    note("hide");
}

void RecordingWindowHalf::enable()
{
    note("enable");
}

void RecordingWindowHalf::disable()
{
    note("disable");
}

void RecordingWindowHalf::setWindowPos(int x, int y, int width, int height, int leftOffset)
{
    note("pos " + Words({x, y, width, height, leftOffset}));
}

void RecordingWindowHalf::getAbsoluteMouseCoordinates(int& x, int& y)
{
    x = pointerX;
    y = pointerY;
}

int32_t RecordingTarget::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    events.push_back(Words({id, event, static_cast<long long>(a), static_cast<long long>(b)}));
    if (then) {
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
    PlacementProperties placement;
    placement[PlacementWidth] = width;
    placement[PlacementHeight] = height;
    return placement;
}

bool TestWindow::UpdatePlacementValues()
{
    const int availableWidth = parentWidth - (m_placement[7] + m_placement[5]);
    const int availableHeight = parentHeight - (m_placement[8] + m_placement[6]);
    if (availableWidth < m_nMinPlaceWidth || availableHeight < m_nMinPlaceHeight)
        return false;
    m_nActualWidth = std::min(m_placement[PlacementWidth], availableWidth);
    m_nActualHeight = std::min(m_placement[PlacementHeight], availableHeight);
    m_nScrollOffset = std::max(0, std::min(m_nScrollOffset, m_placement[PlacementWidth] - m_nActualWidth));
    m_nPlacedX = m_placement[7] + m_nDragOffsetX;
    m_nPlacedY = m_placement[8] + m_nDragOffsetY;
    m_nPosX = m_nPlacedX;
    m_nPosY = m_nPlacedY;
    UpdateElements();
    return true;
}

void TestWindow::Redraw(bool full)
{
    m_journal.add(m_name + " redraw");
    if (!UpdatePlacementValues() || !m_bOpen) {
        hide();
        return;
    }
    const bool wasShown = m_bScrollButtonsShown;
    if (CheckScrolls())
        UpdatePlacementValues();
    if (full || wasShown != m_bScrollButtonsShown)
        DrawWindowContent();
    half()->setWindowPos(m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, LeftOffset());
}

void TestWindow::Close()
{
    m_bOpen = false;
    m_journal.add(m_name + " close");
}

void TestWindow::tick()
{
    PrivTimerEvent();
    process();
}

}  // namespace widgets_test
