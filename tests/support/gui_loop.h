// The GLib loop of the GUI thread (a GUI suite's main thread) run for a while, so that
// worker threads' deliveries are handled while the test waits.
#pragma once

#include <functional>

#include "support/waits.h"

namespace km_test {

// Runs the default GLib context on the calling thread until done() holds or the time
// limit has passed; returns done(). The default limit is one that only a fault reaches,
// however loaded the machine: what the loop waits for is mostly another process's doing
// (the X server's, a peer's).
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = kProcessWaitMs);
// Runs the loop for the given time.
void RunLoopFor(int milliseconds);

}  // namespace km_test
