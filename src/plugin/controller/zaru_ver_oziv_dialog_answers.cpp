// The connecting dialog's answers to the controller (IConnectingFlowOutputInterface), on
// the GUI thread. A body that only traces is an answer that comes with the dialog's
// answer handling.
#include "plugin/controller/zaru_ver_oziv.h"
#include "toolkit/log.h"

void ZARUVerOziv::ConnectionOptionsChange(int, bool) { TK_TRACE(); }
void ZARUVerOziv::OnCancel(int) { TK_TRACE(); }
void ZARUVerOziv::OnContinue(int) { TK_TRACE(); }
void ZARUVerOziv::OnShowDetails(int) { TK_TRACE(); }
void ZARUVerOziv::OnClose(int) { TK_TRACE(); }

void ZARUVerOziv::OnShow(bool shown)
{
    TK_TRACE();
    // Until the notification handler and the toolbar's enabling come: the hidden dialog
    // hands input to the canvas.
    if (!shown)
        EnableCanvas();
}
