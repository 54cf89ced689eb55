// CRCTask: the display of a running session (renderers and overlays). So far the
// display is the screen renderer alone.
#include "session/rc_image_renderer.h"
#include "session/rc_task.h"
#include "session/session_controller.h"

void CRCTask::InitDisplay()
{
    if (!m_pRenderer) {
        if (IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas())
            m_pRenderer = new CRCImageRenderer(canvas);
    }
}

void CRCTask::DestroyDisplay()
{
}
