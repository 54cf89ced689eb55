// CRCThinMagnifier: a lens of 200 x 200 window pixels that follows the pointer over the
// picture and shows the remote screen at 100 percent around the pointer's screen
// position, inside a one-pixel black frame. Hidden from creation; shown in magnifier
// mode 1.
//
// Threads: SetPos, OnMouseMove, OnResize, SetVisible and GetBits run on the GUI thread;
// UpdateRect and CreateBitmap on the session thread. The centre is one atomic pair, so
// UpdateRect reads a consistent one. The lens bitmap is replaced and written under the
// component's own lock (taken after the renderer's bitmap and component locks).
#pragma once

#include <atomic>
#include <cstdint>

#include "session/render/image_component.h"

class CRCImageRenderer;

class CRCThinMagnifier : public CImageComponent {
public:
    static constexpr int kSide = 200;

    explicit CRCThinMagnifier(CRCImageRenderer* renderer);

    // Draws the whole lens and its frame, clipped to the picture area.
    void GetBits(void* ctx, Toolkit::Rect* dst, int dx, int dy) override;
    // The lens rectangle around the centre, window coordinates.
    void GetRect(Toolkit::Rect* rect) override;
    // The centre, clamped to the picture area in window coordinates.
    void SetPos(int x, int y) override;
    // Repaints the window area where the lens shows the changed screen area.
    void UpdateRect(const Toolkit::Rect* rect) override;
    void OnMouseMove(unsigned int flags, Toolkit::Point pt) override;
    void SetVisible(int visible) override;
    // A new lens bitmap (a new screen format). 1.
    int CreateBitmap(const void* header, DWORD length) override;
    void OnResize() override;

    // The lens rectangle passed through the renderer's zoom, and its union with the one
    // around the previous centre, each limited to the screen image.
    void GetZRect(Toolkit::Rect* rect);
    void GetInvalRect(Toolkit::Rect* rect);

    int GetCenterX() const { return static_cast<int32_t>(m_center.load() >> 32); }
    int GetCenterY() const { return static_cast<int32_t>(m_center.load() & 0xFFFFFFFFu); }

private:
    void StoreCenter(int x, int y);
    void Clamp(int& x, int& y);
    void Repaint(const Toolkit::Rect& rect);
    static Toolkit::Rect LensAround(int x, int y);

    CRCImageRenderer* m_pRenderer;  // not owned
    std::atomic<uint64_t> m_center{0};  // x in the high half, y in the low
    int m_nPrevX = 0;  // GUI thread
    int m_nPrevY = 0;
};
