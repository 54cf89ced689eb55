// The instance's window events: the layout of canvas and toolbar in the plug-in area, the
// resize nudge, and what the plug-in window reports, which goes to the session's canvas.
#include <algorithm>

#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"

bool ZARUVerOziv::onResizeMainWindow(int, int, int width, int height, bool)
{
    TK_TRACE();
    if (!m_bHostGiven || !m_bMainWindowCreated)
        return true;
    if (m_pToolbar) {
        const CPoint origin = GetHWND()->GetTopLeftPoint();
        const bool built = m_pToolbar->WasCreated();
        // The toolbar answers its frame for the area; one not built is an empty band.
        const V2OR::Rect frame =
            built ? m_pToolbar->ParentBoundsChanged(V2OR::Rect{origin.x, origin.y, origin.x + width, origin.y + height})
                  : V2OR::Rect{origin.x, origin.y, origin.x + width, origin.y};
        // In full screen the toolbar floats over the picture. A band beyond the area
        // leaves the canvas empty rather than upside down.
        const int band = m_pToolbar->IsInFullscreenMode() ? 0 : std::clamp(frame.bottom - frame.top, 0, std::max(height, 0));
        if (m_wndCanvas.IsOpen()) {
            TK_LOG("the canvas at (%d, %d), %d x %d\n", origin.x, origin.y + band, width, height - band);
            m_wndCanvas.move(origin.x, origin.y + band, width, height - band);
        }
        if (built) {
            if (CRCTask* task = GetTask())
                task->UpdateToolBar();
            m_pToolbar->Update(true);
        }
    }
    if (m_pConnectDlg)
        m_pConnectDlg->ResizeParent();
    return false;
}

bool ZARUVerOziv::onMove(int x, int y, int width, int height)
{
    TK_TRACE();
    return onResizeMainWindow(x, y, width, height, false);
}

void ZARUVerOziv::NudgeMainWindow()
{
    Toolkit::MainWindow* mainWindow = GetHWND()->GetWindow();
    if (!mainWindow || !mainWindow->isCreated())
        return;
    // A full-screen main window keeps the monitor's size: the toolkit would only change
    // its container's request, lay nothing out, and ignore the way back.
    if (m_pToolbar && m_pToolbar->IsInFullscreenMode())
        return;
    const int width = mainWindow->getWidth();
    const int height = mainWindow->getHeight();
    if (height < 2)
        return;
    // The toolkit ignores a resize to the current size: one pixel lower makes it lay
    // every window out, and the way back keeps the area's size.
    mainWindow->resize(width, height - 1);
    mainWindow->resize(width, height);
}

void ZARUVerOziv::FocusCanvas()
{
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.setFocus();
}

bool ZARUVerOziv::onSetLocation(const wchar_t* url)
{
    TK_TRACE();
    SetLocation(url, L"_self", L"");
    return true;
}

// ---- What the plug-in window reports ----

CKMCCanvasWnd* ZARUVerOziv::CanvasForInput()
{
    return GetTask() && m_wndCanvas.IsOpen() ? &m_wndCanvas : nullptr;
}

bool ZARUVerOziv::onPaint(Toolkit::Rect* area)
{
    TK_TRACE();
    CKMCCanvasWnd* canvas = CanvasForInput();
    return canvas ? canvas->onPaint(area) : true;
}

bool ZARUVerOziv::onMouseMove(int x, int y, DWORD buttons)
{
    if (CKMCCanvasWnd* canvas = CanvasForInput())
        canvas->onMouseMove(x, y, buttons);
    return true;
}

// The canvas's own handlers map the buttons to the Win32 flags the session reads.
bool ZARUVerOziv::onMouseButtonDown(int x, int y, DWORD button)
{
    TK_TRACE();
    if (CKMCCanvasWnd* canvas = CanvasForInput())
        canvas->onMouseButtonDown(x, y, button);
    return true;
}

bool ZARUVerOziv::onMouseButtonUp(int x, int y, DWORD button)
{
    TK_TRACE();
    if (CKMCCanvasWnd* canvas = CanvasForInput())
        canvas->onMouseButtonUp(x, y, button);
    return true;
}

bool ZARUVerOziv::onKeyDown(unsigned int vk, unsigned int keyCode)
{
    TK_TRACE();
    if (CKMCCanvasWnd* canvas = CanvasForInput())
        canvas->onKeyDown(vk, keyCode);
    return true;
}

bool ZARUVerOziv::onKeyUp(unsigned int vk, unsigned int keyCode)
{
    TK_TRACE();
    if (CKMCCanvasWnd* canvas = CanvasForInput())
        canvas->onKeyUp(vk, keyCode);
    return true;
}
