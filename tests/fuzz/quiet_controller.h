// A session controller for fuzz targets, without a GUI: the session's messages go
// nowhere; with a canvas the session makes its screen renderer on one that shows nothing.
#pragma once

#include "../session/support/screen_test_access.h"
#include "session/input/ctrl_alt_flags.h"
#include "session/session_controller.h"
#include "transport/kmc_context.h"

class QuietController : public CKMContext, public ISessionController {
public:
    explicit QuietController(bool withCanvas = false) : m_bCanvas(withCanvas) {}
    SessionParameters& GetSessionParameters() override { return m_parameters; }
    CKMContext* GetContext() override { return this; }
    Toolkit::MessageListener* GetSessionListener() override { return nullptr; }
    ISessionToolbar* GetToolbar() override { return nullptr; }
    IRenderCanvas* GetRenderCanvas() override { return m_bCanvas ? &m_canvas : nullptr; }
    // Every connect option ticked, as the dialog's defaults.
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT, int* settings, long, int* result) override
    {
        *settings = 7;
        *result = 1;
    }
    int IsCtrlAltUp(unsigned vk, int down) override { return m_ctrlAlt.IsCtrlAltUp(vk, down); }
    void ClearCtrlAltFlags() override { m_ctrlAlt.Clear(); }

private:
    SessionParameters m_parameters;
    CtrlAltFlags m_ctrlAlt;
    NullCanvas m_canvas;
    bool m_bCanvas;
};
