/*
 * Reads back what the connecting dialog drew and drives the dialog through its lifecycle for the
 * dialog's tests. A Pixels object copies a drawable into a GdkPixbuf it owns when it is
 * constructed, and releases it when destroyed. Its readers all go through at(), which packs RGB as
 * 0xRRGGBB. FlowTest::make builds the flow on the fixed host with the recording context and points
 * its reports at output. open() is show() followed by settle(), and backBuffer() reads the status
 * window device's drawable into a Pixels.
 */
#include "flow_fixture.h"

#include "dialogs/gtk/v2or_connection_status_window_private.h"
#include "support/gui_loop.h"
#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/resource_manager.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/v2or_device.h"
#include "window_test_support.h"

namespace dialogs_test {

// m_pixbuf stays null for a null drawable or a zero size, so valid() is false and width() and
// height() are 0.
Pixels::Pixels(GdkDrawable* drawable) : m_pixbuf(nullptr)
{
    int width = 0, height = 0;
    if (drawable)
        gdk_drawable_get_size(drawable, &width, &height);
    if (width > 0 && height > 0)
        m_pixbuf = gdk_pixbuf_get_from_drawable(nullptr, drawable, gdk_drawable_get_colormap(drawable), 0, 0, 0, 0,
                                                width, height);
}

Pixels::~Pixels()
{
    if (m_pixbuf)
        g_object_unref(m_pixbuf);
}

// Nothing is bounds-checked: the caller keeps x and y inside a valid pixbuf. Only the first three
// channels are read, so the bytes 0x12 0x34 0x56 give 0x123456 and any alpha is ignored.
uint32_t Pixels::at(int x, int y) const
{
    const guchar* p = gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf) +
                      x * gdk_pixbuf_get_n_channels(m_pixbuf);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

int Pixels::countInColumn(int x, int top, int bottom, uint32_t colour) const
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        count += at(x, y) == colour;
    return count;
}

int Pixels::imageMismatches(unsigned imageId, int x, int y) const
{
    GdkPixbuf* image = Toolkit::createPixbufFromPixdata(Toolkit::ResourceManager::instance()[imageId].bytes());
    if (!image)
        return -1;
    const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    int opaque = 0, mismatches = 0;
    // An image that does not fit entirely leaves opaque at 0, so the result is -1 rather than a
    // count.
    if (x >= 0 && y >= 0 && x + width <= this->width() && y + height <= this->height()) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const guchar* p = gdk_pixbuf_get_pixels(image) + row * gdk_pixbuf_get_rowstride(image) +
                                  column * gdk_pixbuf_get_n_channels(image);
                // Only a four-channel image can skip pixels; every pixel of a three-channel image
                // counts as opaque.
                if (gdk_pixbuf_get_n_channels(image) == 4 && p[3] != 255)
                    continue;
                ++opaque;
                mismatches += at(x + column, y + row) != (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
            }
    }
    g_object_unref(image);
    return opaque ? mismatches : -1;
}

FlowTest::~FlowTest()
{
    // The dialog goes while the host, output and context it was given still exist.
    flow.reset();
}

V2ORConnectingFlow* FlowTest::make(CConnectDlg::State state, const wchar_t* machine)
{
    flow = std::make_unique<V2ORConnectingFlow>(nullptr, host.fixed(), &context, CString(machine), state, nullptr);
    flow->SetOutputTarget(&output);
    return flow.get();
}

void FlowTest::open()
{
    show();
    settle();
}

void FlowTest::show()
{
    flow->Show(1);
    GtkWidget* area = *flow->GetStatusWindow();
    // Shown, and laid out at the dialog's size: GTK allocates it on a pass of the loop of
    // its own, which a loaded machine may run later than the window shows.
    const bool laidOut = km_test::RunLoopUntil([&] {
        return area->window && gdk_window_is_viewable(area->window) &&
               area->allocation.width == flow->DialogWidth() && area->allocation.height == flow->DialogHeight();
    });
    ASSERT_TRUE(laidOut) << "the dialog's window was not shown at its size";
    // The X server has mapped it before another client's input arrives.
    gdk_display_sync(gdk_display_get_default());
}

void FlowTest::settle()
{
    toolkit_test::Settle(30);
}

int FlowTest::xInWindow(const V2ORLayoutElement* element) const
{
    return element->m_nPosX - flow->GetStatusWindow()->m_nPosX;
}

int FlowTest::yInWindow(const V2ORLayoutElement* element) const
{
    return element->m_nPosY - flow->GetStatusWindow()->m_nPosY;
}

std::unique_ptr<Pixels> FlowTest::backBuffer() const
{
    V2ORDevice* device = flow->GetStatusWindow()->getWindowImpl()->getDevice();
    // A window without a device yields a Pixels whose valid() is false.
    return std::make_unique<Pixels>(device ? static_cast<GdkDrawable*>(*device->get()) : nullptr);
}

}  // namespace dialogs_test
