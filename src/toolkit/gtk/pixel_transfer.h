// Toolkit::PixelTransfer: Xrgb pictures on their way to a window. An area is first
// copied into one of the window's two transfer images (made once at the window's size)
// and noted with the clip it is drawn under; flush then draws every noted area. Small
// areas go through a client-memory image: the X library sends their bytes before the
// request returns, so nothing waits for the server. Large ones go through shared memory
// where the X server offers it (no copy through the connection), and flush then waits
// for the server once (a round trip), after which that image may be written again. So
// the copy is all a painter does while it holds the picture's lock, and the transfer to
// the server happens after. The images take the words as they are when the window's
// visual is the usual 24-bit TrueColor one (red 0xFF0000, green 0xFF00, blue 0xFF, 32
// bits a pixel in the machine's byte order); for any other visual stage refuses and the
// window draws through GDK-Pixbuf instead.
//
// GUI thread only.
#pragma once

#include <gdk/gdk.h>

#include <vector>

namespace Toolkit {

class PixelTransfer {
public:
    // Areas of at least this many pixels (128 KB) go through shared memory.
    static constexpr long long kSharedFrom = 32 * 1024;

    PixelTransfer() = default;
    ~PixelTransfer();
    PixelTransfer(const PixelTransfer&) = delete;
    PixelTransfer& operator=(const PixelTransfer&) = delete;

    // Copies the w x h area of the Xrgb pixels (`stride` bytes a row) whose first row
    // is `rows` (each next row `step` rows on: -1 for a picture kept upside down) to
    // (dx, dy) of a transfer image, to be drawn there under `clip` (copied when it cuts
    // the area; null: no clip). The area lies inside the drawing window. False when it
    // cannot be staged (no image, or a visual that does not take Xrgb words).
    bool stage(GdkDrawable* window, const unsigned char* rows, long long stride, int step, int dx, int dy, int width,
               int height, const GdkRegion* clip);
    // Whether the area overlaps one staged and not yet drawn (it must be flushed first).
    bool overlapsStaged(const GdkRectangle& area) const;
    // Draws every staged area (with a GC of the transfer's own, clipped only where a
    // clip cuts the area) and waits for the X server when shared memory was drawn
    // from. False when nothing was staged.
    bool flush(GdkDrawable* window);
    // Drops the images, the GC and what was staged (the drawing window went).
    void reset();

private:
    struct Image {
        GdkImage* image = nullptr;
        bool direct = false;  // takes Xrgb words
        int width = 0, height = 0;
        GdkVisual* visual = nullptr;
    };
    // The transfer image of that type for a window of that size, made (again) when
    // needed; null when none can be had or it does not take Xrgb words.
    GdkImage* imageFor(GdkDrawable* window, GdkImageType type, int width, int height);
    void dropStaged();

    struct Staged {
        GdkImage* image;
        GdkRectangle area;
        GdkRegion* clip;
    };
    Image m_shared;  // GDK_IMAGE_FASTEST: shared memory where offered
    Image m_client;  // GDK_IMAGE_NORMAL
    std::vector<Staged> m_staged;
    GdkGC* m_gc = nullptr;
    bool m_gcClipped = false;  // the GC has a clip now
};

}  // namespace Toolkit
