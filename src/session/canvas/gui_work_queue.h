// GuiWorkQueue: work that any thread hands to the GUI thread without waiting for it
// (a toolkit message would wait). Items run in order on the GUI thread's loop, one a
// turn of the loop, so sources of higher priority run between any two; the
// queue's owner destroys it on the GUI thread, and items still queued then never run.
// Nothing here holds a lock while an item runs, so a caller may hold its own locks
// (the renderer's bitmap lock) while it posts.
#pragma once

#include <functional>
#include <memory>

class GuiWorkQueue {
public:
    // The GLib priority of the items' source (lower runs first); by default above the
    // toolkit's repaint requests, so that a layout comes before the paints it causes.
    static constexpr int kDefaultPriority = 90;

    explicit GuiWorkQueue(int priority = kDefaultPriority);
    // GUI thread: queued items are dropped.
    ~GuiWorkQueue();
    GuiWorkQueue(const GuiWorkQueue&) = delete;
    GuiWorkQueue& operator=(const GuiWorkQueue&) = delete;

    // Any thread: runs work on the GUI thread later.
    void Post(std::function<void()> work);
    // GUI thread: queued items are dropped and later posts are ignored.
    void Close();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
