// What a window's GTK half gives the widgets to draw on, for the drawing tests: a
// back-buffer pixmap tagged "zvrwindow" with a shown window, a device over it, and
// read-backs of its pixels and of the area the drawing invalidated on the window.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/v2or_device.h"

namespace widgets_test {

// An RGB read-back of a drawable; colours as 0xRRGGBB.
class PixelImage {
public:
    explicit PixelImage(GdkPixbuf* pixbuf);  // takes the reference
    // An image file read back (a screenshot); not valid when it cannot be read.
    static PixelImage FromFile(const std::string& path);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    bool valid() const { return m_pixbuf; }
    int width() const;
    int height() const;
    uint32_t at(int x, int y) const;
    // The smallest rectangle holding every pixel that differs from `background`
    // (width 0 when none does).
    GdkRectangle inkBox(uint32_t background = 0xFFFFFF) const;
    // The smallest rectangle holding every pixel of exactly that colour (width 0 when
    // none is).
    GdkRectangle colourBox(uint32_t colour) const;
    // Pixels of the rectangle that differ from `colour`.
    int countOther(const GdkRectangle& area, uint32_t colour) const;

private:
    GdkRectangle boxWhere(const std::function<bool(uint32_t)>& wanted) const;

    GdkPixbuf* m_pixbuf;
};

class DrawingSurface {
public:
    // A white back buffer of the given size for a shown window of the same size.
    DrawingSurface(int width, int height);
    ~DrawingSurface();
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    V2ORDevice* device() { return m_device.get(); }
    GdkPixmap* pixmap() const { return m_pixmap; }
    GdkWindow* window() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

    void fill(uint32_t rgb);
    void fill(const GdkRectangle& area, uint32_t rgb);
    std::unique_ptr<PixelImage> read() const;
    // The rectangles invalidated on the window since the last call (none: empty).
    std::vector<GdkRectangle> takeInvalidated();

private:
    int m_width;
    int m_height;
    GtkWidget* m_window;
    GtkWidget* m_area;
    GdkPixmap* m_pixmap;
    std::unique_ptr<V2ORDevice> m_device;
};

// Two rectangles equal.
bool SameRect(const GdkRectangle& a, const GdkRectangle& b);

}  // namespace widgets_test
