// Toolkit::Bitmap, the toolkit's pixel bitmap: 8-bit RGB (3 channels) or RGBA (4), or
// Xrgb (below), rows from the top down, each getBytesPerLine() bytes (width x bytes a
// pixel rounded up to 4 for bitmaps made by size). The renderers write into
// getPointer() directly. Its GTK half
// BitmapPrivate holds one GDK-Pixbuf buffer; a bitmap whose buffer could not be made has
// none (getPointer null, sizes 0). GDK-Pixbuf needs no display: bitmaps are made and
// written on any thread (the session's renderers); a shared bitmap is serialised by its
// users (the renderer's bitmap lock).
#pragma once

#include "toolkit/color.h"
#include "toolkit/rect.h"

namespace Toolkit {

class BitmapPrivate;

// How a bitmap's bytes hold a pixel. Xrgb: one 32-bit word 0x00RRGGBB in the machine's
// byte order (blue, green, red and an unused byte in memory here), the layout of the X
// server's usual 24-bit TrueColor visual: such a bitmap is blitted without a conversion.
enum class PixelFormat { Rgb, Rgba, Xrgb };

class Bitmap {
public:
    // An uninitialised buffer: 4 channels when bpp is 32, else 3. A width or height
    // below 1, or no memory, gives no buffer ("cannot allocate buffer").
    Bitmap(int width, int height, int bpp);
    // An uninitialised buffer of that format (4 bytes a pixel for Rgba and Xrgb).
    Bitmap(int width, int height, PixelFormat format);
    // Decoded from XPM data (an array of C strings).
    explicit Bitmap(const char* const* xpm);
    // The built-in image with that id (toolkit/resource_manager.h). GUI thread.
    explicit Bitmap(int id);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // The first byte of the top row, null without a buffer.
    unsigned char* getPointer();
    void releasePointer() {}
    BitmapPrivate* get() const { return m_pImpl; }
    // (0, 0, width, height).
    void getRect(Rect* rect) const;
    // The pixel at column x, row y (inside the bitmap): alpha (0 for Rgb and Xrgb), red,
    // green, blue.
    Color getPixel(int x, int y) const;
    PixelFormat getFormat() const;
    int getBytesPerPixel() const;
    int getBytesPerLine() const;
    // Makes an Rgb bitmap an Rgba one with every alpha 255 (an Xrgb one stays as it is);
    // pointers taken before are stale afterwards.
    void addAlphaChannel();
    int getWidth() const;
    int getHeight() const;

private:
    BitmapPrivate* m_pImpl;
};

}  // namespace Toolkit
