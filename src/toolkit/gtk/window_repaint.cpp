// Repaint requests: the one window operation that worker threads call. A request holds
// the window's repaint target (shared) and the generation of the widget it was made for;
// the target's state is read and written under the target's mutex. While a request is
// queued for the widget, later ones only add their areas to the target (merged into one
// box beyond a few), so a busy worker costs the GUI thread one wake-up per turn of its
// loop; the request stays queued while it paints, so areas asked for meanwhile join it
// and are painted on the loop's next turn. A window that paints on request is painted
// right there (no round through GTK's invalidation, its update idle and the expose
// signal); others get their areas queued for GTK's expose. Requests reach the GUI
// thread through RepaintWakeup.
#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/repaint_wakeup.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

// Areas a queued request keeps apart; more are merged into their box.
constexpr size_t kMostAreas = 16;

std::atomic<uint64_t> s_queued{0};
std::atomic<uint64_t> s_drawn{0};
std::atomic<uint64_t> s_dropped{0};
std::atomic<uint64_t> s_atOnce{0};

int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

RepaintCounts WindowPrivate::repaintCounts()
{
    return {s_queued.load(), s_drawn.load(), s_dropped.load(), s_atOnce.load()};
}

void WindowPrivate::update(const Rect* rect)
{
    if (!rect)
        return;
    const GdkRectangle area = {rect->left, rect->top, ClampToInt(static_cast<long long>(rect->right) - rect->left),
                               ClampToInt(static_cast<long long>(rect->bottom) - rect->top)};
    uint64_t generation = 0;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_repaint->mutex);
        RepaintTarget& target = *m_repaint;
        if (!target.widget)
            return;
        if (!target.queued || target.queuedGeneration != target.generation) {
            post = true;
            generation = target.generation;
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
    if (!post)
        return;
    s_queued.fetch_add(1, std::memory_order_relaxed);
    RepaintWakeup::post(m_repaint, generation);
}

bool WindowPrivate::runRequest(const std::shared_ptr<RepaintTarget>& request, uint64_t generation)
{
    KM_ASSERT_GUI_THREAD();
    RepaintTarget& target = *request;
    const auto current = [&] { return target.queued && target.queuedGeneration == generation; };
    WindowPrivate* half = nullptr;
    std::vector<GdkRectangle> areas;
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        if (!target.widget || target.generation != generation) {
            s_dropped.fetch_add(1, std::memory_order_relaxed);
            if (current()) {
                target.queued = false;
                target.areas.clear();
            }
            return false;
        }
        half = target.half;
        if (current())
            areas.swap(target.areas);
    }
    // Painting runs the listeners, which may ask for repaints again: outside the lock.
    // The half holds the widget until it forgets it on this thread, so it is alive here.
    if (half && !areas.empty() && half->paintRequested(areas))
        s_atOnce.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(target.mutex);
    const bool live = target.widget && target.generation == generation;
    if (live && current() && !target.areas.empty())
        return true;
    // Each request is counted once, when it ends.
    s_drawn.fetch_add(1, std::memory_order_relaxed);
    if (current()) {
        target.queued = false;
        target.areas.clear();
    }
    return false;
}

bool WindowPrivate::paintRequested(const std::vector<GdkRectangle>& areas)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = drawingWindow();
    if (!m_bPaintsOnRequest || !m_handlers[kExpose] || m_nPainting > 0 || !window ||
        !gtk_widget_is_drawable(m_pWidget) || !gdk_window_is_viewable(window)) {
        for (const GdkRectangle& area : areas)
            gtk_widget_queue_draw_area(m_pWidget, area.x, area.y, area.width, area.height);
        return false;
    }
    // What an expose of the same damage would bring: its pieces inside the window (the
    // request keeps them few; pieces that overlap are cut apart as a region cuts them),
    // or their box.
    int width = 0, height = 0;
    gdk_drawable_get_size(GDK_DRAWABLE(window), &width, &height);
    const GdkRectangle whole = {0, 0, width, height};
    std::vector<GdkRectangle> inside;
    bool overlap = false;
    for (const GdkRectangle& area : areas) {
        GdkRectangle piece;
        if (!gdk_rectangle_intersect(&area, &whole, &piece))
            continue;
        GdkRectangle common;
        for (const GdkRectangle& other : inside)
            overlap = overlap || gdk_rectangle_intersect(&piece, &other, &common);
        inside.push_back(piece);
    }
    if (inside.empty())
        return true;
    std::vector<Rect> pieces;
    if (overlap) {
        GdkRegion* region = gdk_region_new();
        for (const GdkRectangle& piece : inside)
            gdk_region_union_with_rect(region, &piece);
        GdkRectangle box;
        gdk_region_get_clipbox(region, &box);
        pieces = paintAreas(region, box);
        gdk_region_destroy(region);
    } else if (!m_bPaintsRectangles) {
        GdkRectangle box = inside.front();
        for (const GdkRectangle& piece : inside)
            gdk_rectangle_union(&box, &piece, &box);
        pieces.push_back({box.x, box.y, box.x + box.width, box.y + box.height});
    } else {
        for (const GdkRectangle& piece : inside)
            pieces.push_back({piece.x, piece.y, piece.x + piece.width, piece.y + piece.height});
    }
    paint(pieces);
    return true;
}

}  // namespace Toolkit
