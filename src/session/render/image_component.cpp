/*
 * Keeps the base overlay's state: its area comes from the position and size fields, visibility is
 * an atomic flag, and the owned bitmap is deleted with the component. The drawing, event and
 * format hooks do nothing here and are left for subclasses.
 */
#include "session/render/image_component.h"

#include "toolkit/bitmap.h"

CImageComponent::~CImageComponent()
{
    delete m_pBitmap;
}

void CImageComponent::InitCompatibleStuff(void*)
{
}

void CImageComponent::DestroyCompatibleStuff()
{
}

void CImageComponent::GetBits(void*, Toolkit::Rect*, int, int)
{
    Toolkit::Rect area;
    GetRect(&area);
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
}

void CImageComponent::GetRect(Toolkit::Rect* rect)
{
    *rect = Toolkit::Rect{m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
}

void CImageComponent::SetPos(int x, int y)
{
    // Only the position moves; GetRect reports the shifted area with the same size on the next
    // paint.
    m_nX = x;
    m_nY = y;
}

void CImageComponent::UpdateRect(const Toolkit::Rect*)
{
}

void CImageComponent::OnMouseMove(unsigned int, Toolkit::Point)
{
}

void CImageComponent::SetVisible(int visible)
{
    m_bVisible = visible;
}

int CImageComponent::IsVisible()
{
    return m_bVisible;
}

int CImageComponent::CreateBitmap(const void*, DWORD)
{
    return 1;
}

void CImageComponent::OnResize()
{
}
