// CRCTask: the display of a running session (renderer and its overlays, canvas,
// toolbar) and the magnifier switches.
#include <mutex>

#include "session/render/rc_image_renderer.h"
#include "session/render/rc_overlays.h"
#include "session/task/rc_task.h"
#include "session/render/render_canvas.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "toolkit/windows/window.h"

int CRCTask::InitDisplay()
{
    TK_TRACE();
    IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas();
    // A renderer kept from an earlier call is reused; without a canvas none is made, and
    // AddOverlays then adds nothing.
    if (!m_pRenderer && canvas)
        m_pRenderer = std::make_shared<CRCImageRenderer>(canvas);
    AddOverlays();
    if (canvas)
        canvas->Init(m_pRenderer, this, Parameters().m_nAutoPan);

    // Waits at most kToolbarWaitMs; every path returns 1, so a missing toolbar does not fail the
    // set-up.
    ISessionToolbar* toolbar = m_pCtrl->WaitForToolbar(kToolbarWaitMs);
    if (!toolbar) {
        TK_LOG("no toolbar: the session goes on without one\n");
        return 1;
    }
    const SessionParameters& parameters = Parameters();
    toolbar->Init(m_pCtrl, IsV4() != 0, m_Options.CHAT != 0, m_Options.VIEWONLY != 0, parameters.m_nIs9x == 1,
                  parameters.m_bFxferEnabled != 0);
    toolbar->EnableAdvanced(m_bAdvancedToolbar != 0);
    // The toolbar is initialised and its advanced part set before the controller is asked to
    // create it and its state is refreshed.
    Toolkit::MessageCreateToolbar create;
    SendToController(create);
    UpdateToolBar();
    return 1;
}

void CRCTask::DestroyDisplay()
{
    TK_TRACE();
    const bool running = m_pCtrl->IsRunning();
    if (ISessionToolbar* toolbar = m_pCtrl->GetToolbar()) {
        // Full screen is left only while the session still runs.
        if (running) {
            Toolkit::MessageSwitchFullscreen leave(false);
            SendToController(leave);
        }
        toolbar->Disable();
    }
    RemoveOverlays();
    // The renderer's canvas comes first; the controller's is used only when no renderer was made.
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

void CRCTask::AddOverlays()
{
    // A set thin magnifier marks the overlays as already added, so a second call adds none.
    if (!m_pRenderer || m_pThinMagnifier.load())
        return;
    // Drawn in this order: the download bar, the upload bar, the lens, the cursor.
    auto* download = new CRCProgressBar(m_pRenderer.get());
    auto* upload = new CRCProgressBar(m_pRenderer.get());
    auto* magnifier = new CRCThinMagnifier(m_pRenderer.get());
    auto* cursor = new CRCRemoteCursor(m_pRenderer.get());
    // Each overlay is in the renderer before its pointer is published, so a user that finds a
    // pointer finds a registered overlay.
    m_pRenderer->AddComponent(download);
    m_pRenderer->AddComponent(upload);
    m_pRenderer->AddComponent(magnifier);
    m_pRenderer->AddComponent(cursor);
    {
        std::lock_guard<std::mutex> hold(m_progressLock);
        m_pDownloadBar = download;
        m_pUploadBar = upload;
    }
    {
        std::lock_guard<std::mutex> hold(m_overlayLock);
        m_pThinMagnifier = magnifier;
    }
    // The cursor pointer is set without a task lock; RemoveOverlays takes it back with an atomic
    // exchange.
    m_pRemoteCursor = cursor;
}

void CRCTask::RemoveOverlays()
{
    if (!m_pRenderer)
        return;
    // Each pointer is cleared under the lock its GUI-thread users take, so none of them
    // meets a deleted overlay; the renderer's component lock keeps painting off it.
    CRCThinMagnifier* magnifier = nullptr;
    CImageComponent* distMagnifier = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_overlayLock);
        magnifier = m_pThinMagnifier.exchange(nullptr);
        distMagnifier = m_pDistMagnifier.exchange(nullptr);
    }
    if (magnifier) {
        m_pRenderer->RemoveComponent(magnifier);
        delete magnifier;
    }
    if (distMagnifier) {
        // Only this magnifier is hidden before it is removed.
        distMagnifier->SetVisible(0);
        m_pRenderer->RemoveComponent(distMagnifier);
        delete distMagnifier;
    }
    CRCProgressBar* download = nullptr;
    CRCProgressBar* upload = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_progressLock);
        download = m_pDownloadBar;
        upload = m_pUploadBar;
        m_pDownloadBar = nullptr;
        m_pUploadBar = nullptr;
    }
    // The bars are removed and deleted the same way; a null one is skipped.
    for (CImageComponent* bar : {static_cast<CImageComponent*>(download), static_cast<CImageComponent*>(upload)}) {
        if (bar) {
            m_pRenderer->RemoveComponent(bar);
            delete bar;
        }
    }
    if (CRCRemoteCursor* cursor = m_pRemoteCursor.exchange(nullptr)) {
        m_pRenderer->RemoveComponent(cursor);
        delete cursor;
    }
}

void CRCTask::ToggleThinMagnifier()
{
    std::lock_guard<std::mutex> hold(m_overlayLock);
    CRCThinMagnifier* magnifier = m_pThinMagnifier;
    // Without a thin magnifier the mode stays as it was.
    if (!magnifier)
        return;
    // The mode is 0, 1 for the thin lens or 2 for the other magnifier. Example: mode 2 becomes 1
    // and the lens shows; mode 1 becomes 0 and it hides.
    if (m_nMagnifierMode == 1) {
        m_nMagnifierMode = 0;
        magnifier->SetVisible(0);
    } else {
        m_nMagnifierMode = 1;
        magnifier->SetVisible(1);
    }
    // Whatever the new mode, the other magnifier is hidden, so at most one lens shows.
    if (CImageComponent* other = m_pDistMagnifier)
        other->SetVisible(0);
}

void CRCTask::ToggleDistMagnifier()
{
    std::lock_guard<std::mutex> hold(m_overlayLock);
    CImageComponent* other = m_pDistMagnifier;
    if (other) {
        if (m_nMagnifierMode == 2) {
            m_nMagnifierMode = 0;
            other->SetVisible(0);
        } else {
            m_nMagnifierMode = 2;
            other->SetVisible(1);
        }
    } else {
        // Without that magnifier the mode still flips between 2 and 0, so the switch keeps its
        // state.
        m_nMagnifierMode = m_nMagnifierMode == 2 ? 0 : 2;
    }
    // The thin lens is hidden in either case.
    if (CRCThinMagnifier* magnifier = m_pThinMagnifier)
        magnifier->SetVisible(0);
}

void CRCTask::DisableMagnifiers()
{
    std::lock_guard<std::mutex> hold(m_overlayLock);
    if (CRCThinMagnifier* magnifier = m_pThinMagnifier)
        magnifier->SetVisible(0);
    if (CImageComponent* other = m_pDistMagnifier)
        other->SetVisible(0);
    // Both are hidden and the mode reset under one lock, so no toggle runs in between.
    m_nMagnifierMode = 0;
}
