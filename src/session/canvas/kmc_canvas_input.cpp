// The canvas's input: window events become the session's pointer, wheel and key calls
// with screen points; a move off the picture sends the leaving point and releases the
// captured input. A button's release goes to the session wherever the user lets go (the
// canvas that took the press keeps the pointer's grab), held to the picture's edge: the
// session sends it when the host holds the button.
#include <algorithm>

#include "session/render/image_renderer.h"
#include "session/canvas/kmc_canvas_wnd.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/keyboard.h"
#include "toolkit/log.h"
#include "toolkit/point.h"

namespace {

// Toolkit button bits.
constexpr DWORD kToolkitLeft = 1;
constexpr DWORD kToolkitRight = 2;
constexpr DWORD kToolkitMiddle = 4;
// A pointer move with no button down.
constexpr unsigned char kMouseMoveCode = 0x30;

Toolkit::Point ToPoint(CPoint pt)
{
    return Toolkit::Point{static_cast<int>(pt.x), static_cast<int>(pt.y)};
}

}  // namespace

// ---- Listener handlers ----

bool CKMCCanvasWnd::onMouseMove(int x, int y, DWORD buttons)
{
    OnMouseMove(buttons, CPoint(x, y));
    return true;
}

bool CKMCCanvasWnd::onMouseButtonDown(int x, int y, DWORD button)
{
    const CPoint pt(x, y);
    if (button == kToolkitLeft)
        OnLButtonDown(CRCTask::kButtonFlagLeft, pt);
    else if (button == kToolkitRight)
        OnRButtonDown(CRCTask::kButtonFlagRight, pt);
    else if (button == kToolkitMiddle)
        OnMButtonDown(CRCTask::kButtonFlagMiddle, pt);
    return true;
}

bool CKMCCanvasWnd::onMouseButtonUp(int x, int y, DWORD button)
{
    const CPoint pt(x, y);
    if (button == kToolkitLeft)
        OnLButtonUp(CRCTask::kButtonFlagLeft, pt);
    else if (button == kToolkitRight)
        OnRButtonUp(CRCTask::kButtonFlagRight, pt);
    else if (button == kToolkitMiddle)
        OnMButtonUp(CRCTask::kButtonFlagMiddle, pt);
    return true;
}

bool CKMCCanvasWnd::onMouseScroll(int x, int y, int delta)
{
    OnMouseWheel(0, static_cast<short>(delta), CPoint(x, y));
    return true;
}

bool CKMCCanvasWnd::onKeyDown(unsigned int vk, unsigned int keyCode)
{
    OnKeyDown(vk, 1, (keyCode & 0xFF) << 16);
    return true;
}

bool CKMCCanvasWnd::onKeyUp(unsigned int vk, unsigned int keyCode)
{
    OnKeyUp(vk, 1, (keyCode & 0xFF) << 16);
    return true;
}

bool CKMCCanvasWnd::onKillFocus(Toolkit::KeyboardLoss how)
{
    OnKillFocus(how);
    return true;
}

bool CKMCCanvasWnd::onSetFocus()
{
    OnSetFocus();
    return true;
}

// ---- Buttons ----

bool CKMCCanvasWnd::UnderToolbar(CPoint pt)
{
    ISessionToolbar* toolbar = m_pController ? m_pController->GetToolbar() : nullptr;
    return toolbar && toolbar->LiesOver(this, pt.x, pt.y);
}

void CKMCCanvasWnd::ButtonDown(Button button, unsigned flags, CPoint pt)
{
    // X gives the canvas a press where a toolbar window sliding in has not covered its
    // place yet: the user aimed at the toolbar.
    if (UnderToolbar(pt))
        return;
    if (button == Button::Left && m_pController)
        m_pController->OnClickCanvas();
    m_ptLast = pt;
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task) {
        CPoint screen = pt;
        if (IsCursorInsideCanvas(&screen)) {
            switch (button) {
            case Button::Left: task->OnLButtonDown(flags, screen); break;
            case Button::Middle: task->OnMButtonDown(flags, screen); break;
            case Button::Right: task->OnRButtonDown(flags, screen); break;
            }
            m_bInside = 1;
        } else {
            const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
            if (button == Button::Left && renderer)
                renderer->OnLButtonDown(flags, ToPoint(pt));
            m_bInside = 0;
        }
        if (ISessionToolbar* toolbar = m_pController ? m_pController->GetToolbar() : nullptr)
            toolbar->CancelFirstSlide();
    } else {
        m_bInside = 0;
    }
}

void CKMCCanvasWnd::ButtonUp(Button button, unsigned flags, CPoint pt)
{
    m_ptLast = pt;
    CRCTask* task = m_pTask.load();
    if (!m_bAttached || !task) {
        m_bInside = 0;
        return;
    }
    CPoint screen = pt;
    const bool inside = IsCursorInsideCanvas(&screen);
    if (!inside) {
        const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
        if (button == Button::Left && renderer)
            renderer->OnLButtonUp(flags, ToPoint(pt));
        screen = pt;
    }
    m_bInside = inside ? 1 : 0;
    // Off the picture the release goes at the nearest point of it: the host may hold the
    // button from a press on the picture.
    if (!inside && !HoldToPicture(&screen))
        return;
    switch (button) {
    case Button::Left: task->OnLButtonUp(flags, screen); break;
    case Button::Middle: task->OnMButtonUp(flags, screen); break;
    case Button::Right: task->OnRButtonUp(flags, screen); break;
    }
}

void CKMCCanvasWnd::ButtonDblClk(Button button, unsigned flags, CPoint pt)
{
    m_ptLast = pt;
    CRCTask* task = m_pTask.load();
    CPoint screen = pt;
    if (m_bAttached && task && IsCursorInsideCanvas(&screen)) {
        switch (button) {
        case Button::Left: task->OnLButtonDblclk(flags, screen); break;
        case Button::Middle: task->OnMButtonDblclk(flags, screen); break;
        case Button::Right: task->OnRButtonDblclk(flags, screen); break;
        }
        m_bInside = 1;
    } else {
        m_bInside = 0;
    }
}

void CKMCCanvasWnd::OnLButtonDown(unsigned flags, CPoint pt) { ButtonDown(Button::Left, flags, pt); }
void CKMCCanvasWnd::OnLButtonUp(unsigned flags, CPoint pt) { ButtonUp(Button::Left, flags, pt); }
void CKMCCanvasWnd::OnMButtonDown(unsigned flags, CPoint pt) { ButtonDown(Button::Middle, flags, pt); }
void CKMCCanvasWnd::OnMButtonUp(unsigned flags, CPoint pt) { ButtonUp(Button::Middle, flags, pt); }
void CKMCCanvasWnd::OnRButtonDown(unsigned flags, CPoint pt) { ButtonDown(Button::Right, flags, pt); }
void CKMCCanvasWnd::OnRButtonUp(unsigned flags, CPoint pt) { ButtonUp(Button::Right, flags, pt); }
void CKMCCanvasWnd::OnLButtonDblClk(unsigned flags, CPoint pt) { ButtonDblClk(Button::Left, flags, pt); }
void CKMCCanvasWnd::OnMButtonDblClk(unsigned flags, CPoint pt) { ButtonDblClk(Button::Middle, flags, pt); }
void CKMCCanvasWnd::OnRButtonDblClk(unsigned flags, CPoint pt) { ButtonDblClk(Button::Right, flags, pt); }

// ---- Moves ----

bool CKMCCanvasWnd::LeavingPoint(CPoint window, CPoint* screen)
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer)
        return false;
    // One axis: the screen coordinate, and whether the point lay in a margin.
    const auto axis = [](int w, int margin, int scroll, int shown, int windowSize, int bmpSize, int mapped,
                         bool* inMargin) {
        if (scroll == 0 && w < margin) {
            *inMargin = true;
            return 0;
        }
        const int edge = margin - scroll + shown;
        if (edge > windowSize || w < edge)
            return mapped;
        *inMargin = true;
        return bmpSize - 1;
    };
    bool inMargin = false;
    int x = axis(window.x, m_nMarginX, m_nScrollX, renderer->GetWidth(), WindowWidth(), renderer->GetBmpWidth(),
                 XToScreen(renderer.get(), window.x), &inMargin);
    int y = axis(window.y, m_nMarginY, m_nScrollY, renderer->GetHeight(), WindowHeight(),
                 renderer->GetBmpHeight(), YToScreen(renderer.get(), window.y), &inMargin);
    x = std::clamp(x, 0, std::max(0, renderer->GetBmpWidth() - 1));
    y = std::clamp(y, 0, std::max(0, renderer->GetBmpHeight() - 1));
    *screen = CPoint(x, y);
    return inMargin;
}

void CKMCCanvasWnd::OnMouseMove(unsigned flags, CPoint pt)
{
    if (pt == m_ptLast && !m_bPointerLeft)
        return;
    // The same for a pointer that moves there with no button held (with one held the
    // canvas has the pointer's grab: the drag goes on under the toolbar).
    if (flags == 0 && UnderToolbar(pt))
        return;
    m_ptLast = pt;
    m_bPointerLeft = false;
    CRCTask* task = m_pTask.load();
    if (!m_bAttached || !task)
        return;
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    CPoint screen = pt;
    if (IsCursorInsideCanvas(&screen)) {
        task->OnMouseMove(flags, screen);
        if (renderer)
            renderer->OnMouseMove(flags, ToPoint(pt));
        m_bInside = 1;
        return;
    }
    if (renderer)
        renderer->OnMouseMove(flags, ToPoint(pt));
    if (m_bInside && SessionRunning()) {
        CPoint leaving;
        if (LeavingPoint(pt, &leaving))
            task->SendMouseEvent(kMouseMoveCode, 0, leaving.x, leaving.y);
    }
    if (!IsToolbarInFullscreen())
        task->OnMouseLeave();
    m_bInside = 0;
}

void CKMCCanvasWnd::On_WM_MOUSELEAVE()
{
    CRCTask* task = m_pTask.load();
    if (!m_bAttached || !task)
        return;
    if (m_bInside && SessionRunning()) {
        CPoint leaving;
        if (LeavingPoint(m_ptLast, &leaving))
            task->SendMouseEvent(kMouseMoveCode, 0, leaving.x, leaving.y);
    }
    m_bInside = 0;
    task->OnMouseLeave();
}

void CKMCCanvasWnd::OnMouseWheel(unsigned flags, short delta, CPoint pt)
{
    Toolkit::Point window{static_cast<int>(pt.x), static_cast<int>(pt.y)};
    screenToWindowCoordinates(&window);
    CPoint screen(window.x, window.y);
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task && IsCursorInsideCanvas(&screen))
        task->OnMouseWheel(flags, delta, screen);
}

// ---- Keys ----

void CKMCCanvasWnd::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    m_bHasKeyboard = true;
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task)
        task->OnKeyDown(vk, repeat, flags);
}

void CKMCCanvasWnd::OnKeyUp(unsigned vk, unsigned repeat, unsigned flags)
{
    m_bHasKeyboard = true;
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task)
        task->OnKeyUp(vk, repeat, flags);
}

void CKMCCanvasWnd::OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    m_bHasKeyboard = true;
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task)
        task->OnSysKeyDown(vk, repeat, flags);
}

void CKMCCanvasWnd::OnSysKeyUp(unsigned vk, unsigned repeat, unsigned flags)
{
    m_bHasKeyboard = true;
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task)
        task->OnSysKeyUp(vk, repeat, flags);
}

// Keys the host saw go down would stay down there: their releases now go elsewhere.
void CKMCCanvasWnd::OnKillFocus(Toolkit::KeyboardLoss how)
{
    if (how == Toolkit::KeyboardLoss::Pointer)
        m_bPointerLeft = true;
    if (!m_bHasKeyboard)
        return;
    m_bHasKeyboard = false;
    CRCTask* task = m_pTask.load();
    if (!m_bAttached || !task || !SessionRunning())
        return;
    // In full screen the pointer leaving the picture (for the full-screen toolbar, say)
    // keeps the input captured; the focus going is the focus lost there too.
    if (how == Toolkit::KeyboardLoss::Inside || (how == Toolkit::KeyboardLoss::Pointer && IsToolbarInFullscreen())) {
        TK_LOG("the canvas lost the keyboard within the plug-in\n");
        task->KeyboardLost();
    } else if (how == Toolkit::KeyboardLoss::Pointer) {
        TK_LOG("the canvas lost the keyboard: the focus went with the pointer\n");
        task->FocusLeftWithThePointer();
    } else {
        TK_LOG("the canvas lost the keyboard: the focus went\n");
        task->FocusLost();
    }
}

void CKMCCanvasWnd::OnSwitchWindow()
{
    m_bHasKeyboard = false;
    CRCTask* task = m_pTask.load();
    if (!m_bAttached || !task || !SessionRunning())
        return;
    TK_LOG("the canvas moves to another window\n");
    task->FocusLost();
}

// Asked only as the keyboard comes: while the canvas has it, every key that goes down
// comes through it, and asking again would take a key pressed just then for one held
// before.
void CKMCCanvasWnd::OnSetFocus()
{
    const bool came = !m_bHasKeyboard;
    m_bHasKeyboard = true;
    CRCTask* task = m_pTask.load();
    if (!came || !m_bAttached || !task)
        return;
    TK_LOG("the canvas has the keyboard\n");
    task->KeyboardBack(Toolkit::Keyboard::keyCodesDown());
}

void CKMCCanvasWnd::OnTimer(unsigned id)
{
    CRCTask* task = m_pTask.load();
    if (m_bAttached && task)
        task->OnTimer(id);
}
