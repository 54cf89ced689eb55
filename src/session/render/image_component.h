// CImageComponent: an overlay that a renderer draws on top of its picture (the remote
// cursor, the magnifiers, progress bars). The renderer keeps a list of them (not owned;
// their creator removes them before deleting them) and composes each window rectangle
// from the visible components first and the picture around them.
//
// Threads and locks: the renderer calls a component with its component lock held (after
// its bitmap lock, when it holds that too); a component takes its own lock last.
#pragma once

#include <atomic>

#include "platform/system/win_types.h"
#include "toolkit/point.h"
#include "toolkit/rect.h"
#include "transport/crit_sec_lock.h"

namespace Toolkit {
class Bitmap;
}

class CImageComponent {
public:
    CImageComponent() = default;
    // Deletes the component's bitmap.
    virtual ~CImageComponent();
    CImageComponent(const CImageComponent&) = delete;
    CImageComponent& operator=(const CImageComponent&) = delete;

    virtual void InitCompatibleStuff(void* ctx);
    virtual void DestroyCompatibleStuff();
    // Draws the component into the canvas window (dst: the window rectangle being
    // painted; dx, dy: the window position of the picture's top-left corner). The base
    // takes its rectangle and its lock and draws nothing.
    virtual void GetBits(void* ctx, Toolkit::Rect* dst, int dx, int dy);
    // {x, y, x + width, y + height}: the area the component covers, window coordinates.
    virtual void GetRect(Toolkit::Rect* rect);
    virtual void SetPos(int x, int y);
    // The picture area r (image coordinates, rows from the top) changed.
    virtual void UpdateRect(const Toolkit::Rect* rect);
    virtual void OnMouseMove(unsigned int flags, Toolkit::Point pt);
    virtual void SetVisible(int visible);
    virtual int IsVisible();
    // The remote screen got a new format (header of `length` bytes); 1.
    virtual int CreateBitmap(const void* header, DWORD length);
    virtual void OnResize();

protected:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nX = 0;
    int m_nY = 0;
    Toolkit::Bitmap* m_pBitmap = nullptr;  // owned
    unsigned char* m_pBits = nullptr;      // the bitmap's memory, for subclasses that write it
    std::atomic<int> m_bVisible{0};
    CComAutoCriticalSection m_cs;  // the component's own lock; taken last
};
