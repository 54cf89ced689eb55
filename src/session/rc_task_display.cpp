// CRCTask: the display of a running session (renderer, canvas, toolbar).
#include "session/rc_image_renderer.h"
#include "session/rc_task.h"
#include "session/render_canvas.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/log.h"
#include "toolkit/messages.h"
#include "toolkit/window.h"

// The renderer is created once, with the first canvas, and handed to the canvas. The toolbar is
// awaited for at most kToolbarWaitMs; without one the session goes on and 1 is still returned.
int CRCTask::InitDisplay()
{
    TK_TRACE();
    IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas();
    if (!m_pRenderer && canvas)
        m_pRenderer = new CRCImageRenderer(canvas);
    if (canvas)
        canvas->Init(m_pRenderer, this, Parameters().m_nAutoPan);

    ISessionToolbar* toolbar = m_pCtrl->WaitForToolbar(kToolbarWaitMs);
    if (!toolbar) {
        TK_LOG("no toolbar: the session goes on without one\n");
        return 1;
    }
    const SessionParameters& parameters = Parameters();
    toolbar->Init(m_pCtrl, IsV4() != 0, m_Options.CHAT != 0, m_Options.VIEWONLY != 0, parameters.m_nIs9x == 1,
                  parameters.m_bFxferEnabled != 0);
    toolbar->EnableAdvanced(m_bAdvancedToolbar != 0);
    // The create message goes to the controller after the toolbar is set up, and the toolbar is
    // refreshed after it.
    Toolkit::MessageCreateToolbar create;
    SendToController(create);
    UpdateToolBar();
    return 1;
}

// Full screen is left only while the controller runs; the toolbar is then disabled. The canvas
// comes from the renderer when there is one, otherwise from the controller.
void CRCTask::DestroyDisplay()
{
    TK_TRACE();
    const bool running = m_pCtrl->IsRunning();
    if (ISessionToolbar* toolbar = m_pCtrl->GetToolbar()) {
        if (running) {
            Toolkit::MessageSwitchFullscreen leave(false);
            SendToController(leave);
        }
        toolbar->Disable();
    }
    IRenderCanvas* canvas = m_pRenderer ? m_pRenderer->GetCanvas() : m_pCtrl->GetRenderCanvas();
    if (!canvas)
        return;
    canvas->PictureOff();
    // Refused off the GUI thread: the controller destroys the canvas with its instance.
    if (running) {
        if (Toolkit::Window* window = canvas->GetCanvasWindow())
            window->destroy();
    }
}

// Nothing here: the call has no effect.
void CRCTask::DisableMagnifiers()
{
}
