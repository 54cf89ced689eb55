/*
 * Pumps the default GLib context on the calling thread until a predicate holds or a deadline
 * passes.
 */
#include "support/gui_loop.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace km_test {

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // An iteration that dispatched nothing sleeps 1 ms, so the wait does not spin.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void RunLoopFor(int milliseconds)
{
    RunLoopUntil([] { return false; }, milliseconds);
}

}  // namespace km_test
