/*
 * Counts down the inactivity warning on the window's constant timer. Each m_nTicksPerSecond ticks
 * it takes one from m_nSecondsLeft and rewrites the first button's caption with the new count,
 * keeping the label minus its placeholder. Once the count is zero, the next due tick closes the
 * window. The base message window does the layout and its own per-tick work first.
 */
#include "dialogs/v2or_idle_window.h"

#include <algorithm>

namespace {

// "Disconnect Now (---)" loses its last five characters, "(---)", to the count.
constexpr int kCountPlaceholderLength = 5;

// Lets the base class be built with a half when the caller passes none.
V2ORInteractiveMessageWindowPrivate* HalfOrNew(V2ORInteractiveMessageWindowPrivate* impl)
{
    return impl ? impl : new V2ORInteractiveMessageWindowPrivate;
}

}  // namespace

V2ORIdleWindow::V2ORIdleWindow(V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text,
                               CString caption1, CString caption2, int seconds,
                               V2ORLayoutWindow::PlacementProperties placement,
                               V2ORInteractiveMessageWindowPrivate* impl)
    : V2ORInteractiveMessageWindow(context, title, text, 2, caption1, caption2, CString(), CString(), 0, placement,
                                   false, 0, CString(), HalfOrNew(impl)),
      m_nSecondsLeft(seconds)
{
    // Runs after m_nSecondsLeft is set, so NeedsConstantTimer already sees the seconds left.
    UpdateConstantTimer();
}

V2ORIdleWindow::~V2ORIdleWindow() = default;

bool V2ORIdleWindow::NeedsConstantTimer()
{
    return m_nSecondsLeft > 0 || IsOpen() || V2ORInteractiveMessageWindow::NeedsConstantTimer();
}

bool V2ORIdleWindow::OnConstantTimer()
{
    // The token is taken first because the base tick may end the window's life. After it, no
    // member is touched unless the window is still alive.
    const auto token = aliveToken();
    V2ORInteractiveMessageWindow::OnConstantTimer();
    if (!alive(token))
        return false;
    // Every 40th tick, the first one included; the counter stays below the period, so a
    // window kept for days never overflows it.
    const int period = std::max(m_nTicksPerSecond, 1);
    const bool due = m_nTickCounter % period == 0;
    // With period 40: counter 0 is due and becomes 1, and counter 39 wraps to 0, so ticks 1, 41,
    // 81, ... are due.
    m_nTickCounter = (m_nTickCounter % period + 1) % period;
    if (!due)
        return false;
    if (m_nSecondsLeft > 0) {
        --m_nSecondsLeft;
        const CString& label = m_strLabel[0];
        // "Disconnect Now (---)" is 20 characters: keep is 15, and the caption becomes "Disconnect
        // Now (59)". A label of 5 characters or fewer gives only "(59)".
        const int keep = label.GetLength() - kCountPlaceholderLength;
        CString caption;
        caption.Format(L"%s(%d)", keep > 0 ? label.Left(keep).GetString() : L"", m_nSecondsLeft);
        // The caption is updated only if the first button's id gives a V2ORButton.
        if (auto* button = dynamic_cast<V2ORButton*>(GetElementControlByID(static_cast<int>(kFirstButtonID))))
            button->UpdateDefaultText(caption);
        return true;
    }
    // Reached only when no seconds are left; a window already closed is left alone.
    if (IsOpen())
        Close();
    return false;
}
