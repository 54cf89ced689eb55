// Repaint requests: the one window operation that worker threads call. A request holds
// the window's repaint target (shared) and the generation of the widget it was made for;
// the target's state is read and written under the target's mutex. While a request is
// queued for the widget, later ones only add their areas to the target (merged into one
// box beyond a few), so a busy worker costs the GUI thread one idle call per turn of
// its loop. The request itself is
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
    std::atomic<bool> published{false};
};

// Areas a queued request keeps apart; more are merged into their box.
constexpr size_t kMostAreas = 16;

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
    const GdkRectangle area = {rect->left, rect->top, ClampToInt(static_cast<long long>(rect->right) - rect->left),
                               ClampToInt(static_cast<long long>(rect->bottom) - rect->top)};
    RepaintRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_repaint->mutex);
        RepaintTarget& target = *m_repaint;
        if (!target.widget)
            return;
        if (!target.queued || target.queuedGeneration != target.generation) {
            request = new RepaintRequest;
            request->target = m_repaint;
            request->generation = target.generation;
            target.queued = true;
            target.queuedGeneration = target.generation;
            target.areas.clear();
        }
        if (area.width > 0 && area.height > 0) {
            if (target.areas.size() < kMostAreas) {
                target.areas.push_back(area);
            } else {
                GdkRectangle box = target.areas.front();
                for (const GdkRectangle& each : target.areas)
                    gdk_rectangle_union(&box, &each, &box);
                gdk_rectangle_union(&box, &area, &box);
                target.areas.assign(1, box);
            }
        }
    }
    if (!request)
        return;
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
    const bool current = target.queued && target.queuedGeneration == request->generation;
    if (current)
        target.queued = false;
    if (target.widget && target.generation == request->generation) {
        for (const GdkRectangle& area : target.areas)
            gtk_widget_queue_draw_area(target.widget, area.x, area.y, area.width, area.height);
        s_drawn.fetch_add(1, std::memory_order_relaxed);
    } else {
        s_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    if (current)
        target.areas.clear();
    return FALSE;
}

}  // namespace Toolkit
