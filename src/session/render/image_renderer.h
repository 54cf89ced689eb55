// CImageRenderer: the base of everything the canvas window shows. A renderer owns the
// picture (the display bitmap, 24-bit colour, rows bottom row first in memory, drawn
// with the window's mirrored blit) and a list of overlay components drawn on top of it;
// the canvas asks it to paint a window rectangle (GetBits) and maps coordinates through it.
//
// Coordinates: image (remote-screen pixels, origin top left), display (pixels of the
// zoomed display bitmap, origin top left) and window (canvas pixels).
//
// Threads: the session thread builds the bitmaps and renders; the GUI thread paints,
// zooms and passes mouse events. Locks, in this order: the bitmap lock (the bitmaps'
// replacement, the display bitmap's contents and the ready flag; the canvas holds it
// around GetBits), then the component lock (the component list), then a component's
// own lock. Both are recursive. Nothing is delivered synchronously to the GUI thread
// while either is held (the canvas only queues, see IRenderCanvas).
#pragma once

#include <atomic>
#include <vector>

#include "platform/system/win_types.h"
#include "session/render/image_component.h"
#include "session/render/render_canvas.h"
#include "toolkit/point.h"
#include "toolkit/rect.h"
#include "transport/crit_sec_lock.h"

namespace Toolkit {
class Bitmap;
}

class CImageRenderer {
public:
    // Stores the canvas (not owned, may be null in tests); its maker hands it to the
    // canvas (IRenderCanvas::SetRenderer). Not ready until a subclass has built its
    // bitmaps.
    explicit CImageRenderer(IRenderCanvas* canvas);
    // Deletes the display bitmap and tells the components to drop their drawing state;
    // the components themselves are not deleted.
    virtual ~CImageRenderer();
    CImageRenderer(const CImageRenderer&) = delete;
    CImageRenderer& operator=(const CImageRenderer&) = delete;

    // Renders the image area r (null: all) into the display bitmap and repaints it; base:
    // nothing.
    virtual void RenderScreen(const Toolkit::Rect* r);
    // Asks the canvas to repaint the display rectangle r (null: the whole picture).
    virtual void Invalidate(const Toolkit::Rect* r);
    // The picture as shown, the drawable display bitmap, the source image; base: the
    // image size for all three.
    virtual int GetWidth();
    virtual int GetHeight();
    virtual int GetInsideWidth();
    virtual int GetInsideHeight();
    virtual int GetBmpWidth();
    virtual int GetBmpHeight();
    // Each component's, under the component lock.
    virtual void InitCompatibleStuff(void* ctx);
    virtual void DestroyCompatibleStuff();
    // Paints one window rectangle: the visible components first (each excluded from the
    // clip), then the picture around them. dx, dy: the window position of the picture's
    // top-left corner. An empty or inverted rectangle, before or after clipping to the
    // picture, draws nothing. GUI thread, with the bitmap lock held by the caller.
    virtual void GetBits(void* ctx, const Toolkit::Rect* rect, int dx, int dy);
    // Draws the display area src at window rectangle dst (mirrored blit).
    virtual void DoDrawContent(void* ctx, const Toolkit::Rect* dst, Toolkit::Rect& src);
    virtual void OnResize();
    virtual void OnMouseMove(unsigned int flags, Toolkit::Point pt);
    // A left press or release outside the picture; nothing.
    virtual void OnLButtonDown(unsigned int flags, Toolkit::Point pt);
    virtual void OnLButtonUp(unsigned int flags, Toolkit::Point pt);
    // Forgets the image geometry and deletes the display bitmap.
    virtual void Reset();
    // Image to display coordinate and back; base: v.
    virtual int ZPos(int v);
    virtual int NZPos(int v);
    virtual void SetZoom(int percent, int render, int resize);
    virtual int GetZoom();
    virtual void SetAutoZoomMode(int on, int render);
    virtual int IsAutoZoomMode();
    virtual void ApplyAutoZoom(int render);
    // Clear and set the ready flag under the bitmap lock (the lock is not kept).
    virtual void LockBitmap();
    virtual void ReleaseBitmap();
    // Appends c under the component lock; its index.
    virtual int AddComponent(CImageComponent* c);
    // Removes the first entry equal to c; nothing when absent.
    virtual void RemoveComponent(CImageComponent* c);

    // The bitmap lock, for the canvas's paint and the screen-image handlers.
    void EnterBitmapLock() { m_csBitmap.Lock(); }
    void LeaveBitmapLock() { m_csBitmap.Unlock(); }
    // The component lock, for components that change what they cover (taken before
    // their own lock, as drawing takes them).
    CComAutoCriticalSection& ComponentLock() { return m_csComponents; }
    // The ready flag; meaningful under the bitmap lock.
    bool IsReady() const { return m_bReady.load() != 0; }
    IRenderCanvas* GetCanvas() const { return m_pCanvas; }
    // The display bitmap (under the bitmap lock).
    Toolkit::Bitmap* GetDisplayBitmap() const { return m_pDisplay; }

protected:
    // Calls f(component) for each visible component under the component lock.
    template <class F>
    void ForEachVisibleComponent(F&& f);

    IRenderCanvas* m_pCanvas;
    CComAutoCriticalSection m_csBitmap;
    std::atomic<int> m_bReady{0};  // written under m_csBitmap
    CComAutoCriticalSection m_csComponents;
    Toolkit::Bitmap* m_pDisplay = nullptr;  // owned; replaced under m_csBitmap
    unsigned char* m_pDisplayBits = nullptr;
    // Image geometry: written under m_csBitmap, read anywhere.
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
    std::atomic<int> m_nStride{0};
    std::atomic<int> m_nDepth{0};
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    std::vector<CImageComponent*> m_components;  // m_csComponents; not owned
};

// The bitmap lock held for a scope.
class RendererBitmapLock {
public:
    explicit RendererBitmapLock(CImageRenderer& renderer) : m_renderer(renderer) { m_renderer.EnterBitmapLock(); }
    ~RendererBitmapLock() { m_renderer.LeaveBitmapLock(); }
    RendererBitmapLock(const RendererBitmapLock&) = delete;
    RendererBitmapLock& operator=(const RendererBitmapLock&) = delete;

private:
    CImageRenderer& m_renderer;
};

template <class F>
void CImageRenderer::ForEachVisibleComponent(F&& f)
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_csComponents);
    for (CImageComponent* component : m_components)
        if (component->IsVisible())
            f(component);
}
