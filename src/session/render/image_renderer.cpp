/*
 * Implements the base renderer's painting and bookkeeping. The geometry getters all return the
 * image size and the zoom methods stay at 100 percent, so image, display and window scale agree
 * until a subclass overrides them. GetBits clips a window rectangle to the picture, lets each
 * visible component draw, cuts that component's area out of the window clip, and only then blits
 * the picture. The component list is touched only under the component lock, and Reset replaces the
 * display bitmap under the bitmap lock.
 */
#include "session/render/image_renderer.h"

#include <algorithm>

#include "toolkit/bitmap.h"
#include "toolkit/windows/window.h"

CImageRenderer::CImageRenderer(IRenderCanvas* canvas) : m_pCanvas(canvas) {}

CImageRenderer::~CImageRenderer()
{
    delete m_pDisplay;
    m_pDisplay = nullptr;
    m_pDisplayBits = nullptr;
    // The base's own: a subclass's override is gone by now.
    CImageRenderer::DestroyCompatibleStuff();
}

void CImageRenderer::RenderScreen(const Toolkit::Rect*)
{
}

void CImageRenderer::Invalidate(const Toolkit::Rect* r)
{
    if (!m_pCanvas)
        return;
    // Null asks for the whole picture; GetWidth and GetHeight are virtual, so a subclass's zoomed
    // size is what gets repainted.
    const Toolkit::Rect area = r ? *r : Toolkit::Rect{0, 0, GetWidth(), GetHeight()};
    m_pCanvas->UpdateBmp(area.left, area.top, area.right, area.bottom);
}

int CImageRenderer::GetWidth()
{
    return m_nWidth;
}

int CImageRenderer::GetHeight()
{
    return m_nHeight;
}

int CImageRenderer::GetInsideWidth()
{
    return m_nWidth;
}

int CImageRenderer::GetInsideHeight()
{
    return m_nHeight;
}

int CImageRenderer::GetBmpWidth()
{
    return m_nWidth;
}

int CImageRenderer::GetBmpHeight()
{
    return m_nHeight;
}

void CImageRenderer::InitCompatibleStuff(void* ctx)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
    for (CImageComponent* component : m_components)
        component->InitCompatibleStuff(ctx);
}

void CImageRenderer::DestroyCompatibleStuff()
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
    for (CImageComponent* component : m_components)
        component->DestroyCompatibleStuff();
}

void CImageRenderer::GetBits(void* ctx, const Toolkit::Rect* rect, int dx, int dy)
{
    Toolkit::Window* window = m_pCanvas ? m_pCanvas->GetCanvasWindow() : nullptr;
    if (!rect || !window)
        return;
    Toolkit::Rect dst = *rect;
    Toolkit::Rect src = *rect;
    // Shifting by the picture's window origin turns the window rectangle into display coordinates,
    // while dst keeps the window coordinates. Each clip below moves the matching edge of both by
    // the same amount. Example: rect {0,0,100,100} at dx 10, dy 20 over a 50 by 50 picture gives
    // src {0,0,50,50} and dst {10,20,60,70}.
    src.translate(-dx, -dy);
    if (src.isEmpty())
        return;
    // Clip the display area to the picture and keep the window area in step.
    if (src.left < 0) {
        dst.left -= src.left;
        src.left = 0;
    }
    if (src.top < 0) {
        dst.top -= src.top;
        src.top = 0;
    }
    const int insideWidth = GetInsideWidth();
    const int insideHeight = GetInsideHeight();
    if (src.right > insideWidth) {
        dst.right -= src.right - insideWidth;
        src.right = insideWidth;
    }
    if (src.bottom > insideHeight) {
        dst.bottom -= src.bottom - insideHeight;
        src.bottom = insideHeight;
    }
    // A rectangle wholly beside the picture is inverted now.
    if (src.isEmpty() || dst.isEmpty())
        return;

    // The clip is reset first. Each drawn component's area is then cut out so the picture cannot
    // paint over it, and the result is applied for the blit. The clip is reset again afterwards so
    // later painting in the window is not clipped.
    window->initClipRegion();
    {
        CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
        for (CImageComponent* component : m_components) {
            if (!component->IsVisible())
                continue;
            component->GetBits(ctx, &dst, dx, dy);
            Toolkit::Rect covered;
            component->GetRect(&covered);
            window->excludeClipRect(covered);
        }
    }
    window->setClipRegion();
    DoDrawContent(ctx, &dst, src);
    window->initClipRegion();
}

void CImageRenderer::DoDrawContent(void*, const Toolkit::Rect* dst, Toolkit::Rect& src)
{
    Toolkit::Window* window = m_pCanvas ? m_pCanvas->GetCanvasWindow() : nullptr;
    if (!window || !m_pDisplay)
        return;
    // Width and height come from src and dst supplies only the top-left corner, since the clipping
    // above kept both rectangles the same size.
    window->mirrorBlit(dst->left, dst->top, src.right - src.left, src.bottom - src.top, src.left, src.top,
                       m_pDisplay);
}

void CImageRenderer::OnResize()
{
}

void CImageRenderer::OnMouseMove(unsigned int, Toolkit::Point)
{
}

void CImageRenderer::OnLButtonDown(unsigned int, Toolkit::Point)
{
}

void CImageRenderer::OnLButtonUp(unsigned int, Toolkit::Point)
{
}

void CImageRenderer::Reset()
{
    // Under the bitmap lock, a paint holding that lock sees either the old bitmap with its size or
    // neither.
    RendererBitmapLock lock(*this);
    delete m_pDisplay;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nStride = 0;
    m_nDepth = 0;
    m_pDisplay = nullptr;
    m_pDisplayBits = nullptr;
}

int CImageRenderer::ZPos(int v)
{
    return v;
}

int CImageRenderer::NZPos(int v)
{
    return v;
}

void CImageRenderer::SetZoom(int, int, int)
{
}

int CImageRenderer::GetZoom()
{
    return 100;
}

void CImageRenderer::SetAutoZoomMode(int, int)
{
}

int CImageRenderer::IsAutoZoomMode()
{
    return 0;
}

void CImageRenderer::ApplyAutoZoom(int)
{
}

void CImageRenderer::LockBitmap()
{
    RendererBitmapLock lock(*this);
    m_bReady = 0;
}

void CImageRenderer::ReleaseBitmap()
{
    RendererBitmapLock lock(*this);
    m_bReady = 1;
}

int CImageRenderer::AddComponent(CImageComponent* c)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
    // The returned index is the position at insertion and shifts when earlier entries are removed.
    // Adding the same pointer twice keeps two entries, so that component is drawn twice and needs
    // two removals.
    m_components.push_back(c);
    return static_cast<int>(m_components.size()) - 1;
}

void CImageRenderer::RemoveComponent(CImageComponent* c)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
    auto it = std::find(m_components.begin(), m_components.end(), c);
    if (it != m_components.end())
        m_components.erase(it);
}
