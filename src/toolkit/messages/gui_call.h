// Toolkit::queueGUICall: work for the GUI thread that its sender does not wait for.
// Messages (toolkit/messages/message.h) are synchronous; a worker that must have something done
// on the GUI thread without stalling queues it here. The call runs from the GLib loop
// at the priority of message deliveries, so it comes after the deliveries queued
// before it and before those queued after it. A call queued on the GUI thread runs
// later too, never nested.
//
// The call must check itself that what it touches still exists when it runs (the
// sender may be gone by then). Calls that never run (the loop ends first) are dropped
// with their function objects.
//
// Toolkit::CoalescedGUICall: for state of which only the newest counts (a host that
// sends the same list again and again). The worker stores the newest state where the
// call finds it and asks for a run; however often it asks before the run begins, the
// call runs once, at the loop's next turn, and takes whatever is there then. So the GUI
// thread's work follows its own pace, not the worker's, and the worker never waits.
#pragma once

#include <functional>
#include <memory>

namespace Toolkit {

// Any thread. An empty function queues nothing.
void queueGUICall(std::function<void()> call);

class CoalescedGUICall {
public:
    explicit CoalescedGUICall(std::function<void()> call);
    // A run still queued does nothing. On the GUI thread (where runs happen), or while
    // no run can begin; never from within the call.
    ~CoalescedGUICall();
    CoalescedGUICall(const CoalescedGUICall&) = delete;
    CoalescedGUICall& operator=(const CoalescedGUICall&) = delete;

    // Any thread: the call runs after this, once for every request made before the run
    // began (queued as queueGUICall's calls). On the GUI thread it runs at once, nested,
    // like a message's handler.
    void request();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Toolkit
