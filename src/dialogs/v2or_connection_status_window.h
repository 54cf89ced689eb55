// V2ORConnectionStatusWindow, the connecting dialog's window: a child window in the
// plug-in's area that starts closed, appends lines to the dialog's log (element 115)
// from any thread, and, while the dialog's details pane is open, paints a black band
// from a given row down to the bottom, behind the lower controls and the log. Its GTK
// half, V2ORConnectionStatusWindowPrivate, carries the lines to the GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "base/cstring.h"
#include "widgets/v2or_layout_child_window.h"

class V2ORConnectionStatusWindowPrivate;

class V2ORConnectionStatusWindow : public V2ORLayoutChildWindow {
public:
    static constexpr unsigned kLogID = 115;
    // The log keeps this many lines, the newest.
    static constexpr int kMaxLogLines = 500;

    // A child window of the context with that placement, layout type, paddings (left,
    // right, top, bottom) and element id, its style flag set, closed. The command target
    // and the flag are not used. The window owns the half (a new one when null).
    V2ORConnectionStatusWindow(V2ORInstanceGlobalData* data, PlacementProperties placement, Types type,
                               int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, int id,
                               IG2UIControlCommandTarget* target, bool flag,
                               V2ORConnectionStatusWindowPrivate* impl = nullptr);

    // Any thread: appends the line to the log through the half (see its Write); false
    // when it did not get there.
    bool Write(CString line);
    // Placed, drawn and moved as a child window; then, while open, onPlaced runs.
    void Redraw(bool full) override;
    // The background, then, with a band offset, the band from that row to the bottom.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    // The half, when it is a status window's half.
    V2ORConnectionStatusWindowPrivate* statusImpl() const;

    // 0: no band; otherwise the band's first row. The dialog sets it directly.
    int32_t m_nBandOffset = 0;
    // Told after each redraw of the open window (the dialog logs where it is).
    std::function<void()> onPlaced;
};
