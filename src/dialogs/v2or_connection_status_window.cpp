/*
 * Lets a child window hand log lines and a band paint to its GTK half, which it owns and makes
 * itself when none is given. Write passes a line to that half. Redraw runs onPlaced after each
 * redraw of the open window. The background draw adds a band from row m_nBandOffset to the bottom,
 * which the half paints from a pixel count. The window is built closed.
 */
#include "dialogs/v2or_connection_status_window.h"

#include "dialogs/gtk/v2or_connection_status_window_private.h"

namespace {

constexpr V2ORColor kBandColour = 0xFF000000;

}  // namespace

V2ORConnectionStatusWindow::V2ORConnectionStatusWindow(V2ORInstanceGlobalData* data, PlacementProperties placement,
                                                       Types type, int paddingLeft, int paddingRight, int paddingTop,
                                                       int paddingBottom, int id, IG2UIControlCommandTarget*, bool,
                                                       V2ORConnectionStatusWindowPrivate* impl)
    : V2ORLayoutChildWindow(data, placement, type, paddingLeft, paddingRight, paddingTop, paddingBottom, id, true,
                            impl ? impl : new V2ORConnectionStatusWindowPrivate, 0)
{
    // Built closed, so Redraw does not call onPlaced until the window is opened.
    m_bOpen = false;
}

V2ORConnectionStatusWindowPrivate* V2ORConnectionStatusWindow::statusImpl() const
{
    // The cast gives null when the half is of another type; every caller checks for that.
    return dynamic_cast<V2ORConnectionStatusWindowPrivate*>(getWindowImpl());
}

bool V2ORConnectionStatusWindow::Write(CString line)
{
    V2ORConnectionStatusWindowPrivate* half = statusImpl();
    // False when there is no status half, or when the half's own Write fails.
    return half && half->Write(line);
}

void V2ORConnectionStatusWindow::Redraw(bool full)
{
    V2ORLayoutChildWindow::Redraw(full);
    // Runs after the base redraw, so the callback sees the new placement; an empty onPlaced is
    // skipped.
    if (IsOpen() && onPlaced)
        onPlaced();
}

void V2ORConnectionStatusWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    V2ORLayoutChildWindow::DrawSelfBackground(device, rect);
    V2ORConnectionStatusWindowPrivate* half = statusImpl();
    // An offset of 0 means no band.
    if (m_nBandOffset == 0 || !half)
        return;
    // Pixel counts from the end of the area: the rows from the offset down.
    const int64_t width = m_nActualWidth, height = m_nActualHeight;
    // Example: a 100 x 50 area with offset 40 gives 5000 - 4000 = 1000 pixels, rows 40 to 49. The
    // 64-bit product cannot overflow for large windows.
    half->Paint(0, width * height - int64_t{m_nBandOffset} * width, kBandColour);
}
