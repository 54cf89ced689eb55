// CPngImagePrivate, the GDK half of CPngImage: the source pixbuf (a private copy of the
// built-in image's pixels, so one image can be greyed without touching another) and the
// copy scaled to the size last asked for. GUI thread only.
#pragma once

#include <gdk/gdk.h>

class V2ORDevice;

class CPngImagePrivate {
public:
    // Decodes the built-in image through the toolkit's checked reader; an id without an
    // image ("cannot find resource id") or a stream that is refused ("cannot create
    // pixmap from resource") gives an empty image, logged.
    explicit CPngImagePrivate(unsigned id);
    // Takes over one reference on the pixbuf (null: an empty image).
    explicit CPngImagePrivate(GdkPixbuf* pixbuf);
    ~CPngImagePrivate();
    CPngImagePrivate(const CPngImagePrivate&) = delete;
    CPngImagePrivate& operator=(const CPngImagePrivate&) = delete;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Every draw of an empty image, into a box of no area or on a device without a
    // drawable, draws nothing and asks for no repaint.
    void AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);
    void StretchBlt(V2ORDevice* device, int x, int y, int width, int height);
    void AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha);
    // The top-left part of the source that fits the box, unscaled.
    void AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);
    void MakeGrayScale();

    GdkPixbuf* pixbuf() const { return m_pPixbuf; }
    // The cached scaled copy (null before the first draw at another size than the source's).
    GdkPixbuf* scaledCopy() const { return m_pScaled; }

private:
    // The source for its own size, else the cached copy at exactly that size, made anew
    // (nearest neighbour) when the size differs.
    GdkPixbuf* scaledTo(int width, int height);
    // The drawable of a device; null, logged, when there is none.
    GdkDrawable* drawableOf(V2ORDevice* device);
    // Reads the part of the box that lies on the drawable, composites the image over it
    // at the overall alpha and draws the result back; false when nothing was drawn.
    bool blendOnto(V2ORDevice* device, GdkPixbuf* image, int x, int y, unsigned char alpha);

    int m_nWidth = 0;
    int m_nHeight = 0;
    GdkPixbuf* m_pPixbuf = nullptr;
    GdkPixbuf* m_pScaled = nullptr;
};
