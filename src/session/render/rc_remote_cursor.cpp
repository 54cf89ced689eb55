/*
 * Keeps the host's cursor shape and its window rectangle under the overlay's lock, and turns each
 * change into repaint requests to the canvas window. SetCursor and SetPos take the rectangle
 * before and after a change and have both repainted. GetBits later paints the picture under the
 * rectangle and blits the shape over it. Calls that change state take the renderer's component
 * lock before the overlay's own.
 */
#include "session/render/rc_remote_cursor.h"

#include "session/render/image_renderer.h"
#include "toolkit/bitmap.h"
#include "toolkit/windows/window.h"

CRCRemoteCursor::CRCRemoteCursor(CImageRenderer* renderer) : m_pRenderer(renderer)
{
}

Toolkit::Rect CRCRemoteCursor::Covered() const
{
    // Example: position (100, 50), hot spot (3, 4) and size 32 x 32 give (97, 46, 129, 78).
    return Toolkit::Rect{m_nX - m_nHotX, m_nY - m_nHotY, m_nX - m_nHotX + m_nWidth, m_nY - m_nHotY + m_nHeight};
}

void CRCRemoteCursor::GetRect(Toolkit::Rect* rect)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    *rect = Covered();
}

void CRCRemoteCursor::Invalidate()
{
    IRenderCanvas* canvas = m_pRenderer ? m_pRenderer->GetCanvas() : nullptr;
    Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr;
    if (!window)
        return;
    Toolkit::Rect rect;
    GetRect(&rect);
    window->InvalidateRect(&rect, false);
}

void CRCRemoteCursor::SetCursor(std::shared_ptr<Toolkit::Bitmap> bitmap, void*, DWORD width, DWORD height, int hotX,
                                int hotY)
{
    // Declared before the locks, so the replaced shape is let go only after both locks are
    // released.
    std::shared_ptr<Toolkit::Bitmap> old;
    CComCritSecLock<CComAutoCriticalSection> components(m_pRenderer->ComponentLock());
    Toolkit::Rect repaint;
    {
        CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
        repaint = Covered();
        old = std::move(m_pShape);
        m_pShape = std::move(bitmap);
        m_nWidth = static_cast<int>(width);
        m_nHeight = static_cast<int>(height);
        m_nHotX = hotX;
        m_nHotY = hotY;
        const Toolkit::Rect now = Covered();
        // The union of the old and new rectangles, so a smaller or moved shape leaves no trace on
        // screen.
        repaint.add(&now);
    }
    if (IsVisible()) {
        IRenderCanvas* canvas = m_pRenderer->GetCanvas();
        if (Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr)
            window->InvalidateRect(&repaint, false);
    }
}

void CRCRemoteCursor::SetPos(int x, int y)
{
    CComCritSecLock<CComAutoCriticalSection> components(m_pRenderer->ComponentLock());
    // While hidden, the stored position stays as it was.
    if (!IsVisible())
        return;
    // Repaints the old position here and the new one after the change.
    Invalidate();
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    {
        CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
        m_nPosX = x;
        m_nPosY = y;
        // Example: ZPos(x) 250, margin 20 and scroll 100 give window x 170.
        m_nX = m_pRenderer->ZPos(x) + (canvas ? canvas->GetMarginX() - canvas->GetScrollX() : 0);
        m_nY = m_pRenderer->ZPos(y) + (canvas ? canvas->GetMarginY() - canvas->GetScrollY() : 0);
    }
    Invalidate();
}

void CRCRemoteCursor::SetVisible(int visible)
{
    CComCritSecLock<CComAutoCriticalSection> components(m_pRenderer->ComponentLock());
    // exchange returns the old flag, so only a real change repaints.
    if (m_bVisible.exchange(visible) != visible)
        Invalidate();
}

void CRCRemoteCursor::GetBits(void* ctx, Toolkit::Rect*, int dx, int dy)
{
    IRenderCanvas* canvas = m_pRenderer->GetCanvas();
    Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr;
    // The canvas and window are fetched before the overlay's lock is taken.
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    if (!window || !m_pShape)
        return;
    const Toolkit::Rect r = Covered();
    Toolkit::Rect under = r;
    // The picture is read from the cursor rectangle moved back by the offset; the shape is then
    // blitted unscaled at the rectangle's corner.
    under.translate(-dx, -dy);
    m_pRenderer->DoDrawContent(ctx, &r, under);
    window->stretchBlit(r.left, r.top, m_nWidth, m_nHeight, 0, 0, m_nWidth, m_nHeight, m_pShape.get());
}

std::shared_ptr<Toolkit::Bitmap> CRCRemoteCursor::GetShape()
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    return m_pShape;
}
