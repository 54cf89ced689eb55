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
#pragma once

#include <functional>

namespace Toolkit {

// Any thread. An empty function queues nothing.
void queueGUICall(std::function<void()> call);

}  // namespace Toolkit
