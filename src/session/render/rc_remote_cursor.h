// CRCRemoteCursor: the host's cursor shape drawn into the picture at the remote pointer
// position. It takes every shape the host sends, but nothing in this client positions
// it or shows it, so it stays hidden and draws nothing.
//
// The shape bitmap is shared with the session's cursor cache: the overlay holds it as
// long as it shows it, so a replaced shape goes only when neither holds it.
// Threads: SetCursor on the session thread; SetPos, SetVisible and GetBits wherever the
// renderer calls them. Locks: the renderer's component lock, then the overlay's own.
#pragma once

#include <memory>

#include "session/render/image_component.h"

class CImageRenderer;

class CRCRemoteCursor : public CImageComponent {
public:
    explicit CRCRemoteCursor(CImageRenderer* renderer);

    // Draws the picture under the cursor, then the shape over it.
    void GetBits(void* ctx, Toolkit::Rect* dst, int dx, int dy) override;
    // The shape's rectangle with its hot spot at the position, window coordinates.
    void GetRect(Toolkit::Rect* rect) override;
    // The remote pointer position in screen coordinates; only while visible.
    void SetPos(int x, int y) override;
    void SetVisible(int visible) override;

    // Takes a new shape (null: none); the mask is not used. A visible overlay repaints
    // the old and the new rectangle.
    void SetCursor(std::shared_ptr<Toolkit::Bitmap> bitmap, void* mask, DWORD width, DWORD height, int hotX, int hotY);
    // Asks the canvas to repaint the cursor rectangle.
    void Invalidate();
    int GetPosX() const { return m_nPosX; }
    int GetPosY() const { return m_nPosY; }
    // The shape it holds (tests).
    std::shared_ptr<Toolkit::Bitmap> GetShape();

private:
    Toolkit::Rect Covered() const;

    CImageRenderer* m_pRenderer;  // not owned
    std::shared_ptr<Toolkit::Bitmap> m_pShape;  // m_cs
    int m_nHotX = 0;
    int m_nHotY = 0;
    int m_nPosX = 0;
    int m_nPosY = 0;
};
