// A drawing widget with a back buffer, as the scenes without layout windows draw on: a
// GtkDrawingArea in the host's container, a pixmap of its size tagged "zvrwindow" with
// the widget's window and a device over it; exposes copy the back buffer to the screen.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "widgets/v2or_device.h"

namespace uidemo {

class BackBufferArea {
public:
    BackBufferArea(GtkWidget* container, int x, int y, int width, int height);
    ~BackBufferArea();
    BackBufferArea(const BackBufferArea&) = delete;
    BackBufferArea& operator=(const BackBufferArea&) = delete;

    V2ORDevice* device() { return m_device.get(); }
    GtkWidget* widget() const { return m_area; }
    // Paints a rectangle of the back buffer in one colour 0xRRGGBB.
    void fill(int x, int y, int width, int height, uint32_t rgb);

private:
    static gboolean onExpose(GtkWidget* widget, GdkEventExpose* event, gpointer data);

    GtkWidget* m_area;
    GdkPixmap* m_pixmap;
    std::unique_ptr<V2ORDevice> m_device;
};

}  // namespace uidemo
