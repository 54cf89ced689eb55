// The popup window on its 25 ms tick (time-out, the parent's moves, fade and slide), what
// keeps the tick running, and the pointer's comings and goings, which stop and restart
// the time-out.
#include <cmath>

#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_layout_popup_window.h"

bool V2ORLayoutPopupWindow::OnConstantTimer()
{
    const auto token = aliveToken();
    bool redraw = V2ORLayoutWindow::OnConstantTimer();
    if (!alive(token))
        return false;
    // The time-out counts while the popup shows (Open starts it afresh).
    if (m_bVisible && m_nTimeoutTicks > 0 && --m_nTimeoutTicks == 0) {
        m_bTimedOut = true;
        reportToElementTarget(ControlEventPopupTimeout);
        if (!alive(token))
            return false;
    }
    // Where the parent is, asked of the X server only after it may have moved.
    if (m_bVisible && m_bParentFrameStale) {
        popupImpl()->refreshParentWatch();
        if (readParentFrame()) {
            reportToElementTarget(ControlEventParentMoved);
            if (!alive(token))
                return false;
        }
    }
    if (m_nAnimTicks > 0) {
        redraw = true;
        if (!animate())
            return false;
    }
    return redraw;
}

bool V2ORLayoutPopupWindow::NeedsConstantTimer()
{
    if (m_nAnimTicks > 0)
        return true;
    if (m_bVisible && (m_nTimeoutTicks > 0 || m_bParentFrameStale))
        return true;
    return V2ORLayoutWindow::NeedsConstantTimer();
}

void V2ORLayoutPopupWindow::OnParentConfigured()
{
    if (!m_bVisible)
        return;
    m_bParentFrameStale = true;
    UpdateConstantTimer();
}

bool V2ORLayoutPopupWindow::animate()
{
    const auto token = aliveToken();
    unsigned long finalAlpha = 0;
    if (m_eAnimation == Fade) {
        const int step = (m_byFadeTarget - m_byAlpha) / m_nAnimTicks;
        m_byAlpha = static_cast<uint8_t>(m_byAlpha + step);
        --m_nAnimTicks;
        if (m_byAlpha == 0) {
            Redraw(false);
            vanish();
        }
        finalAlpha = m_byAlpha;
    } else {
        m_dSlidePos += (m_dSlideTarget - m_dSlidePos) / m_nAnimTicks;
        --m_nAnimTicks;
        // Drawn once, after the tick's messages: the step answers that a redraw is due.
        if (std::fabs(m_dSlidePos - 1.0) < 1e-8)
            vanish();
        finalAlpha = static_cast<unsigned long>((1.0 - m_dSlidePos) * 255);
    }
    if (m_nAnimTicks == 0)
        reportToElementTarget(ControlEventAnimationFinished, finalAlpha);
    return alive(token);
}

void V2ORLayoutPopupWindow::vanish()
{
    m_bVisible = false;
    m_bHiddenUnplaced = false;
    m_bParentFrameStale = false;
    popupImpl()->watchParentMoves(false);
    popupImpl()->disable();
    popupImpl()->hide();
}

bool V2ORLayoutPopupWindow::OnMouseEnter()
{
    m_bTimedOut = false;
    m_nTimeoutTicks = -1;
    const auto token = aliveToken();
    reportToElementTarget(ControlEventPopupEntered);
    return alive(token) && V2ORLayoutWindow::OnMouseEnter();
}

bool V2ORLayoutPopupWindow::OnMouseLeave()
{
    if (!m_pCapturedElement)
        restartTimeout();
    return V2ORLayoutWindow::OnMouseLeave();
}

void V2ORLayoutPopupWindow::ReleaseMouse(V2ORLayoutElement* element)
{
    V2ORLayoutWindow::ReleaseMouse(element);
    if (!m_pCapturedElement && !m_bMouseOver)
        restartTimeout();
}

bool V2ORLayoutPopupWindow::OnMouseHover(unsigned long, int, int)
{
    reportToElementTarget(ControlEventHover);
    return false;
}
