// Repaint requests: the one window operation that worker threads call. A request holds
// the window's repaint target (shared) and the generation of the widget it was made for;
// the target's state is read and written under the target's mutex. The request itself is
// handed to the GUI thread through GLib, whose locking the thread checkers cannot see: a
// release store after it is filled and an acquire load before it is read order it for them.
#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

struct RepaintRequest {
    std::shared_ptr<RepaintTarget> target;
    uint64_t generation = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::atomic<bool> published{false};
};

std::atomic<uint64_t> s_queued{0};
std::atomic<uint64_t> s_drawn{0};
std::atomic<uint64_t> s_dropped{0};

void DeleteRequest(gpointer data)
{
    auto* request = static_cast<RepaintRequest*>(data);
    KM_ASSERT(request->published.load(std::memory_order_acquire));
    delete request;
}

int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

RepaintCounts WindowPrivate::repaintCounts()
{
    return {s_queued.load(), s_drawn.load(), s_dropped.load()};
}

void WindowPrivate::update(const Rect* rect)
{
    if (!rect)
        return;
    auto* request = new RepaintRequest;
    {
        std::lock_guard<std::mutex> lock(m_repaint->mutex);
        if (!m_repaint->widget) {
            delete request;
            return;
        }
        request->target = m_repaint;
        request->generation = m_repaint->generation;
        request->x = rect->left;
        request->y = rect->top;
        request->width = ClampToInt(static_cast<long long>(rect->right) - rect->left);
        request->height = ClampToInt(static_cast<long long>(rect->bottom) - rect->top);
    }
    request->published.store(true, std::memory_order_release);
    s_queued.fetch_add(1, std::memory_order_relaxed);
    g_idle_add_full(kRepaintPriority, &WindowPrivate::_update, request, DeleteRequest);
}

gboolean WindowPrivate::_update(gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* request = static_cast<RepaintRequest*>(data);
    KM_ASSERT(request->published.load(std::memory_order_acquire));
    RepaintTarget& target = *request->target;
    std::lock_guard<std::mutex> lock(target.mutex);
    if (target.widget && target.generation == request->generation) {
        if (request->width > 0 && request->height > 0)
            gtk_widget_queue_draw_area(target.widget, request->x, request->y, request->width, request->height);
        s_drawn.fetch_add(1, std::memory_order_relaxed);
    } else {
        s_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    return FALSE;
}

}  // namespace Toolkit
