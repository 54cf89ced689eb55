/*
 * Keeps a 200-pixel lens centred on the pointer, clamped to the picture area, and paints a
 * 100-percent copy of the screen image around the matching screen position. Mouse moves and
 * resizes update the centre and request repaints of the old and new lens areas. On the session
 * thread, UpdateRect maps changed screen areas onto the lens and CreateBitmap replaces the lens
 * bitmap. GetBits renders into that bitmap and blits it inside a frame.
 */
#include "session/render/rc_thin_magnifier.h"

#include <algorithm>

#include "session/render/rc_image_renderer.h"
#include "toolkit/bitmap.h"
#include "toolkit/windows/window.h"

CRCThinMagnifier::CRCThinMagnifier(CRCImageRenderer* renderer) : m_pRenderer(renderer)
{
    m_nWidth = kSide;
    m_nHeight = kSide;
}

Toolkit::Rect CRCThinMagnifier::LensAround(int x, int y)
{
    // Example: centre (300, 200) gives (200, 100, 400, 300).
    return Toolkit::Rect{x - kSide / 2, y - kSide / 2, x + kSide / 2, y + kSide / 2};
}

void CRCThinMagnifier::StoreCenter(int x, int y)
{
    // Each half is cast to 32 bits unsigned first, so a negative y fills only the low half: y -1
    // reads back as -1.
    m_center = (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    m_nX = x;
    m_nY = y;
}

void CRCThinMagnifier::Clamp(int& x, int& y)
{
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    const int marginX = canvas ? canvas->GetMarginX() : 0;
    const int marginY = canvas ? canvas->GetMarginY() : 0;
    // The upper bound first: a picture of no size puts the centre on the margin.
    x = std::max(std::min(x, marginX + m_pRenderer->GetWidth() - 1), marginX);
    y = std::max(std::min(y, marginY + m_pRenderer->GetHeight() - 1), marginY);
}

void CRCThinMagnifier::Repaint(const Toolkit::Rect& rect)
{
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    if (Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr)
        window->InvalidateRect(&rect, false);
}

void CRCThinMagnifier::GetRect(Toolkit::Rect* rect)
{
    *rect = LensAround(GetCenterX(), GetCenterY());
}

void CRCThinMagnifier::SetPos(int x, int y)
{
    Clamp(x, y);
    StoreCenter(x, y);
}

void CRCThinMagnifier::OnMouseMove(unsigned int, Toolkit::Point pt)
{
    if (!IsVisible())
        return;
    SetPos(pt.x, pt.y);
    // Both the old and the new areas are repainted; the new centre becomes the previous one for
    // the next move.
    Repaint(LensAround(m_nPrevX, m_nPrevY));
    Repaint(LensAround(GetCenterX(), GetCenterY()));
    m_nPrevX = GetCenterX();
    m_nPrevY = GetCenterY();
}

void CRCThinMagnifier::SetVisible(int visible)
{
    m_bVisible = visible;
    Repaint(LensAround(GetCenterX(), GetCenterY()));
}

void CRCThinMagnifier::OnResize()
{
    int x = GetCenterX();
    int y = GetCenterY();
    Clamp(x, y);
    StoreCenter(x, y);
    // The previous centre is reset to the clamped one.
    m_nPrevX = x;
    m_nPrevY = y;
    if (IsVisible())
        Repaint(LensAround(x, y));
}

void CRCThinMagnifier::UpdateRect(const Toolkit::Rect* rect)
{
    if (!rect || !IsVisible())
        return;
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    if (!canvas)
        return;
    const uint64_t center = m_center.load();
    const int cx = static_cast<int32_t>(center >> 32);
    const int cy = static_cast<int32_t>(center & 0xFFFFFFFFu);
    Toolkit::Rect area = *rect;
    // The shift maps screen-image coordinates to window ones at 100 percent: centre x 400 over
    // image x 1000 moves a change at 990..1010 to 390..410.
    area.translate(cx - canvas->XScr2Bmp(cx), cy - canvas->YScr2Bmp(cy));
    Repaint(area);
}

int CRCThinMagnifier::CreateBitmap(const void*, DWORD)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    // The header is not used; the bitmap is always 200 x 200 at 24 bits, swapped under the lock
    // GetBits holds while reading it.
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_pBits = nullptr;
    m_pBitmap = new Toolkit::Bitmap(kSide, kSide, 24);
    m_pBits = m_pBitmap->getPointer();
    return 1;
}

void CRCThinMagnifier::GetBits(void*, Toolkit::Rect*, int, int)
{
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr;
    if (!window)
        return;
    const uint64_t center = m_center.load();
    const int cx = static_cast<int32_t>(center >> 32);
    const int cy = static_cast<int32_t>(center & 0xFFFFFFFFu);
    const Toolkit::Rect r = LensAround(cx, cy);
    // Image column XScr2Bmp(cx) is lens column 99; with the blit's one-pixel offset, it lands at
    // window x cx.
    const int bx = canvas->XScr2Bmp(cx) - (kSide / 2 - 1);
    const int by = canvas->YScr2Bmp(cy) - (kSide / 2 - 1);
    const int width = m_pRenderer->GetBmpWidth();
    const int height = m_pRenderer->GetBmpHeight();

    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    if (!m_pBitmap || !m_pBits)
        return;
    // Buffer rows count from the bottom of the screen image.
    const Toolkit::Rect rows{bx, height - by - kSide, bx + kSide, height - by};
    m_pRenderer->Render100ToBuffer(&rows, 0, 0, m_pBitmap, m_pBits);

    // The lens columns and rows that lie outside the screen image are not drawn.
    const int left = std::max(0, -bx);
    const int right = std::max(0, bx + kSide - width);
    const int top = std::max(0, -by);
    // Example: bx -30 gives left 30, so the blit starts 30 columns into the bitmap and is 30
    // narrower.
    const int bottom = std::max(0, by + kSide - height);

    const int marginX = canvas->GetMarginX();
    const int marginY = canvas->GetMarginY();
    window->intersectClipRect(Toolkit::Rect{marginX, marginY, marginX + m_pRenderer->GetWidth(),
                                            marginY + m_pRenderer->GetHeight()});
    window->setClipRegion();
    // Inset by one pixel on each side, leaving room for the frame drawn next.
    window->mirrorBlit(r.left + left + 1, r.top + top + 1, kSide - left - right - 2, kSide - top - bottom - 2, left,
                       top, m_pBitmap);
    window->FillSolidRect(nullptr, r.left, r.top, kSide, 1, 0);
    window->FillSolidRect(nullptr, r.left, r.top, 1, kSide, 0);
    window->FillSolidRect(nullptr, r.right - 1, r.top, 1, kSide, 0);
    window->FillSolidRect(nullptr, r.left, r.bottom - 1, kSide, 1, 0);
}

void CRCThinMagnifier::GetZRect(Toolkit::Rect* rect)
{
    const Toolkit::Rect lens = LensAround(GetCenterX(), GetCenterY());
    *rect = Toolkit::Rect{m_pRenderer->ZPos(lens.left), m_pRenderer->ZPos(lens.top), m_pRenderer->ZPos(lens.right),
                          m_pRenderer->ZPos(lens.bottom)};
}

void CRCThinMagnifier::GetInvalRect(Toolkit::Rect* rect)
{
    const int width = m_pRenderer->GetBmpWidth();
    const int height = m_pRenderer->GetBmpHeight();
    auto limited = [&](Toolkit::Rect r) {
        // Each edge is held to the screen image, so a lens partly outside gives a clipped
        // rectangle.
        r.left = std::clamp(r.left, 0, width);
        r.right = std::clamp(r.right, 0, width);
        r.top = std::clamp(r.top, 0, height);
        r.bottom = std::clamp(r.bottom, 0, height);
        return r;
    };
    Toolkit::Rect current = limited(LensAround(GetCenterX(), GetCenterY()));
    const Toolkit::Rect previous = limited(LensAround(m_nPrevX, m_nPrevY));
    // The union covers where the lens was and where it is now.
    current.add(&previous);
    *rect = current;
}
