#include "dialogs/gtk/v2or_connection_status_window_private.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <limits>
#include <string>

#include "base/shown_text.h"
#include "dialogs/v2or_connection_status_window.h"
#include "toolkit/gui_thread.h"
#include "toolkit/messages/messages.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_edit.h"

namespace {

// A line written may hold line breaks (a catalogue text): only its length is bounded.
constexpr int kAnyLines = std::numeric_limits<int>::max();

}  // namespace

V2ORConnectionStatusWindowPrivate::V2ORConnectionStatusWindowPrivate()
{
    m_activeCount = 1;
}

V2ORConnectionStatusWindowPrivate::~V2ORConnectionStatusWindowPrivate()
{
    closeToWorkers();
    --m_activeCount;
}

bool V2ORConnectionStatusWindowPrivate::Write(CString line)
{
    Toolkit::MessageWriteStatus message(line);
    return message.sendTo(this);
}

bool V2ORConnectionStatusWindowPrivate::onWriteStatus(const wchar_t* text)
{
    KM_ASSERT_GUI_THREAD();
    V2ORLayoutWindow* window = getInterface();
    if (!window)
        return true;
    if (auto* log = dynamic_cast<V2OREdit*>(window->GetElementControlByID(V2ORConnectionStatusWindow::kLogID))) {
        // Appended, not read and set again: a long log would cost its whole length per line.
        // The host's and the page's texts come here: each is cut short, and the oldest lines
        // go, so that what GTK lays out stays small whatever they send. Their line ends
        // come as LF: the text view ends no line at VT, FF or NEL, and draws them as boxes.
        const CString shown = km::Shortened(CString(text ? text : L""), km::kMaxShownLineCharacters, kAnyLines);
        const std::wstring line = L"\r\n" + km::WithLineFeeds(shown.GetString());
        log->AppendText(line.c_str());
        log->KeepLastLines(V2ORConnectionStatusWindow::kMaxLogLines);
        log->ScrollDown();
    }
    processMessageQueue();
    return true;
}

void V2ORConnectionStatusWindowPrivate::Paint(int64_t from, int64_t to, V2ORColor colour)
{
    KM_ASSERT_GUI_THREAD();
    V2ORLayoutWindow* window = getInterface();
    if (!window || !m_pBackBuffer)
        return;
    const int64_t width = window->m_placement[V2ORLayoutWindow::PlacementWidth];
    const int64_t height = window->m_placement[V2ORLayoutWindow::PlacementHeight];
    if (width <= 0 || height <= 0)
        return;
    int bufferWidth = 0, bufferHeight = 0;
    getBackBufferSize(bufferWidth, bufferHeight);
    const int64_t bottomLimit = std::min<int64_t>(height, bufferHeight);
    const int64_t top = std::clamp<int64_t>(height - to / width, 0, bottomLimit);
    const int64_t bottom = std::clamp<int64_t>(height - from / width, 0, bottomLimit);
    const int64_t columns = std::min<int64_t>(width, bufferWidth);
    if (bottom <= top || columns <= 0)
        return;
    GdkGC* gc = gdk_gc_new(m_pBackBuffer);
    GdkColor fill = {0, static_cast<guint16>(V2OR::ColorRed(colour) * 257),
                     static_cast<guint16>(V2OR::ColorGreen(colour) * 257),
                     static_cast<guint16>(V2OR::ColorBlue(colour) * 257)};
    gdk_gc_set_rgb_fg_color(gc, &fill);
    gdk_draw_rectangle(m_pBackBuffer, gc, TRUE, 0, static_cast<int>(top), static_cast<int>(columns),
                       static_cast<int>(bottom - top));
    g_object_unref(gc);
    V2OR::InvalidateZvrWindow(m_pBackBuffer, 0, static_cast<int>(top), static_cast<int>(columns),
                              static_cast<int>(bottom - top));
}
