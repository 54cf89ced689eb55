// CRCTask: pointer, wheel and key input from the canvas. The packets they make to the
// host come with the keyboard and mouse input; until then the input is dropped here.
#include "session/rc_task.h"

void CRCTask::OnLButtonDown(unsigned, CPoint) {}
void CRCTask::OnLButtonUp(unsigned, CPoint) {}
void CRCTask::OnMButtonDown(unsigned, CPoint) {}
void CRCTask::OnMButtonUp(unsigned, CPoint) {}
void CRCTask::OnRButtonDown(unsigned, CPoint) {}
void CRCTask::OnRButtonUp(unsigned, CPoint) {}
void CRCTask::OnLButtonDblclk(unsigned, CPoint) {}
void CRCTask::OnMButtonDblclk(unsigned, CPoint) {}
void CRCTask::OnRButtonDblclk(unsigned, CPoint) {}
void CRCTask::OnMouseMove(unsigned, CPoint) {}
void CRCTask::OnMouseWheel(unsigned, short, CPoint) {}
void CRCTask::OnMouseLeave()
{
    ReleaseInput();
}
void CRCTask::SendMouseEvent(unsigned char, int, int, int) {}
void CRCTask::OnKeyDown(unsigned, unsigned, unsigned) {}
void CRCTask::OnKeyUp(unsigned, unsigned, unsigned) {}
void CRCTask::OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyDown(vk, repeat, flags);
}
void CRCTask::OnSysKeyUp(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyUp(vk, repeat, flags);
}
void CRCTask::OnTimer(unsigned) {}
void CRCTask::FocusLost() {}
