// The scroll bars of a scroll window: their extent, page size and position, the scroll
// steps, and the position changes that reach the listeners.
#include <algorithm>
#include <climits>

#include "toolkit/gtk/scroll_window_private.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/message_listener.h"

namespace Toolkit {

namespace {

// The width or height reported for a bar that was never allocated.
constexpr int kUnallocatedBarSize = 22;

// NaN, zero and negative values all fail the test below and give 0, which keeps the cast defined,
// since an out-of-range double-to-unsigned cast is undefined.
unsigned int ToUnsigned(double value)
{
    if (!(value > 0))
        return 0;
    // Values from UINT_MAX up saturate; the rest truncate toward zero, so 12.9 becomes 12.
    return value >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned int>(value);
}

int ToInt(double value)
{
    // Only NaN differs from itself; it maps to 0 because std::clamp would pass NaN through
    // unchanged to the cast.
    if (value != value)
        return 0;
    // Clamping first keeps the cast defined for an upper bound or value beyond the int range.
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// A property of an adjustment as an int (0 without one).
int ReadInt(GtkAdjustment* adjustment, gdouble (*property)(GtkAdjustment*))
{
    // Any adjustment getter may be passed, e.g. gtk_adjustment_get_upper for a bar's size or
    // gtk_adjustment_get_value for its position.
    KM_ASSERT_GUI_THREAD();
    return adjustment ? ToInt(property(adjustment)) : 0;
}

// Only the upper bound changes; a null adjustment (a bar that was never made) is ignored.
void SetUpper(GtkAdjustment* adjustment, unsigned int size)
{
    KM_ASSERT_GUI_THREAD();
    if (adjustment)
        g_object_set(adjustment, "upper", static_cast<double>(size), nullptr);
}

void ShowBar(GtkWidget* bar, bool shown)
{
    KM_ASSERT_GUI_THREAD();
    if (!bar)
        return;
    if (shown)
        gtk_widget_show(bar);
    else
        gtk_widget_hide(bar);
}

// Reads the bar's current allocation, not its requested size; a null bar reports 0.
int BarSize(GtkWidget* bar, bool width)
{
    KM_ASSERT_GUI_THREAD();
    if (!bar)
        return 0;
    GtkAllocation allocation;
    gtk_widget_get_allocation(bar, &allocation);
    const int size = width ? allocation.width : allocation.height;
    // An allocation of exactly 1 pixel is taken as a bar not yet laid out and answered with the
    // fixed default instead.
    return size == 1 ? kUnallocatedBarSize : size;
}

}  // namespace

void ScrollWindowPrivate::showVScrollbar()
{
    ShowBar(m_pVScrollbar, true);
}

void ScrollWindowPrivate::showHScrollbar()
{
    ShowBar(m_pHScrollbar, true);
}

void ScrollWindowPrivate::hideVScrollbar()
{
    ShowBar(m_pVScrollbar, false);
}

void ScrollWindowPrivate::hideHScrollbar()
{
    ShowBar(m_pHScrollbar, false);
}

void ScrollWindowPrivate::setVScrollbarSize(unsigned int size)
{
    SetUpper(m_pVAdjustment, size);
}

void ScrollWindowPrivate::setHScrollbarSize(unsigned int size)
{
    SetUpper(m_pHAdjustment, size);
}

int ScrollWindowPrivate::getVScrollbarSize()
{
    return ReadInt(m_pVAdjustment, gtk_adjustment_get_upper);
}

int ScrollWindowPrivate::getHScrollbarSize()
{
    return ReadInt(m_pHAdjustment, gtk_adjustment_get_upper);
}

// The limit size - page size is computed in unsigned 32-bit arithmetic: with a page
// larger than the size it wraps around and the position passes (GTK then keeps it
// within [lower, upper]).
void ScrollWindowPrivate::setPosition(GtkAdjustment* adjustment, unsigned int position)
{
    KM_ASSERT_GUI_THREAD();
    if (!adjustment)
        return;
    // Example: upper 1000 and page 300 give a limit of 700, so asking for 900 sets 700; fractional
    // upper or page values are truncated first.
    const unsigned int limit =
        ToUnsigned(gtk_adjustment_get_upper(adjustment)) - ToUnsigned(gtk_adjustment_get_page_size(adjustment));
    gtk_adjustment_set_value(adjustment, std::min(position, limit));
}

void ScrollWindowPrivate::setVScrollbarPosition(unsigned int position)
{
    setPosition(m_pVAdjustment, position);
}

void ScrollWindowPrivate::setHScrollbarPosition(unsigned int position)
{
    setPosition(m_pHAdjustment, position);
}

int ScrollWindowPrivate::getVScrollbarPosition()
{
    return ReadInt(m_pVAdjustment, gtk_adjustment_get_value);
}

int ScrollWindowPrivate::getHScrollbarPosition()
{
    return ReadInt(m_pHAdjustment, gtk_adjustment_get_value);
}

void ScrollWindowPrivate::setPageSize(GtkAdjustment* adjustment, unsigned int size)
{
    KM_ASSERT_GUI_THREAD();
    if (!adjustment)
        return;
    // The page size and a page's scroll both equal the visible span, and an arrow step is a
    // twentieth of it.
    g_object_set(adjustment, "page-size", static_cast<double>(size), nullptr);
    g_object_set(adjustment, "page-increment", static_cast<double>(size), nullptr);
    // Integer division: a page of 400 gives steps of 20, and any page under 20 gives a step of 0,
    // so the scroll keys then leave the position where it is.
    g_object_set(adjustment, "step-increment", static_cast<double>(size / 20), nullptr);
}

void ScrollWindowPrivate::setVScrollbarPageSize(unsigned int size)
{
    setPageSize(m_pVAdjustment, size);
}

void ScrollWindowPrivate::setHScrollbarPageSize(unsigned int size)
{
    setPageSize(m_pHAdjustment, size);
}

int ScrollWindowPrivate::getVScrollbarPageSize()
{
    return ReadInt(m_pVAdjustment, gtk_adjustment_get_page_size);
}

int ScrollWindowPrivate::getHScrollbarPageSize()
{
    return ReadInt(m_pHAdjustment, gtk_adjustment_get_page_size);
}

int ScrollWindowPrivate::getVScrollbarWidth()
{
    return BarSize(m_pVScrollbar, true);
}

int ScrollWindowPrivate::getHScrollbarHeight()
{
    return BarSize(m_pHScrollbar, false);
}

void ScrollWindowPrivate::step(GtkAdjustment* adjustment, bool forward)
{
    KM_ASSERT_GUI_THREAD();
    if (!adjustment)
        return;
    const double value = gtk_adjustment_get_value(adjustment);
    const double increment = gtk_adjustment_get_step_increment(adjustment);
    // Example: value 680, step 20, upper 1000, page 300: a forward step gives 700, the limit, and
    // the next one, 720, is held at 700.
    double position = forward ? value + increment : value - increment;
    if (forward) {
        const unsigned int limit =
            ToUnsigned(gtk_adjustment_get_upper(adjustment)) - ToUnsigned(gtk_adjustment_get_page_size(adjustment));
        position = std::min(position, static_cast<double>(limit));
    } else {
        position = std::max(position, 0.0);
    }
    // setPosition applies the same limit again, and ToUnsigned drops any fraction of the double
    // position.
    setPosition(adjustment, ToUnsigned(position));
    // value-changed is emitted explicitly here on every step, including steps held at either end.
    g_signal_emit_by_name(adjustment, "value-changed");
}

void ScrollWindowPrivate::scrollUp()
{
    TK_TRACE();
    step(m_pVAdjustment, false);
}

void ScrollWindowPrivate::scrollDown()
{
    TK_TRACE();
    step(m_pVAdjustment, true);
}

void ScrollWindowPrivate::scrollLeft()
{
    TK_TRACE();
    step(m_pHAdjustment, false);
}

void ScrollWindowPrivate::scrollRight()
{
    TK_TRACE();
    step(m_pHAdjustment, true);
}

bool ScrollWindowPrivate::_zoomIn()
{
    TK_TRACE();
    // Zoom keys are only passed on: every listener gets the event and the result is always true.
    forEachListener([](MessageListener* listener) { listener->onZoomIn(); });
    return true;
}

bool ScrollWindowPrivate::_zoomOut()
{
    TK_TRACE();
    forEachListener([](MessageListener* listener) { listener->onZoomOut(); });
    return true;
}

bool ScrollWindowPrivate::_vscroll()
{
    // The position is read inside the lambda, so each listener gets the value current at its own
    // call.
    forEachListener([this](MessageListener* listener) { listener->onVScroll(getVScrollbarPosition()); });
    return true;
}

bool ScrollWindowPrivate::_hscroll()
{
    forEachListener([this](MessageListener* listener) { listener->onHScroll(getHScrollbarPosition()); });
    return true;
}

// Signal handler of the vertical adjustment; data must be the ScrollWindowPrivate given when it
// was connected, and a null one only logs.
void ScrollWindowPrivate::vscrollCallback(GtkAdjustment*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return;
    }
    static_cast<ScrollWindowPrivate*>(data)->_vscroll();
}

// The horizontal counterpart of vscrollCallback, with the same null check.
void ScrollWindowPrivate::hscrollCallback(GtkAdjustment*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    if (!data) {
        TK_LOG_STATIC("WARNING: called without window\n");
        return;
    }
    static_cast<ScrollWindowPrivate*>(data)->_hscroll();
}

}  // namespace Toolkit
