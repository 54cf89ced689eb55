// V2ORConnectionStatusWindowPrivate, the GTK half of the connecting dialog's window: a
// child window's half that is also the toolkit listener of the window's log lines, so
// that any thread can append a line (it reaches the log on the GUI thread), and that
// paints the black band behind the open details pane.
//
// The listener takes deliveries from worker threads for its whole life (its activity
// count is 1 from construction). Before it dies it closes itself to worker threads: a
// line still waiting is withdrawn and its sender's Write returns false at once.
#pragma once

#include <cstdint>

#include "base/cstring.h"
#include "toolkit/messages/message_listener.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/v2or_types.h"

class V2ORConnectionStatusWindowPrivate : public V2ORLayoutChildWindowPrivate, public Toolkit::MessageListener {
public:
    V2ORConnectionStatusWindowPrivate();
    ~V2ORConnectionStatusWindowPrivate() override;

    // Any thread: the line as a toolkit message to this listener. On the GUI thread it is
    // in the log when this returns; a worker waits for the GUI thread (at most the
    // toolkit's limit). False when the line did not reach the log.
    bool Write(CString line);
    // GUI thread: appends CR LF and the line, cut to km::kMaxShownLineCharacters
    // characters, at the end of the window's log, drops the oldest lines beyond the log's
    // bound and shows the end, then processes the window's pending element messages.
    bool onWriteStatus(const wchar_t* text) override;
    // Fills, in the colour, the rows of the back buffer that `from` and `to` name as
    // pixel counts measured back from the end of the window's content area (W' x H'):
    // from row H' - to / W' up to, not including, row H' - from / W', over the full
    // width. Computed in 64 bits and kept inside the content area; then the band is
    // invalidated on the window.
    void Paint(int64_t from, int64_t to, V2ORColor colour);
};
