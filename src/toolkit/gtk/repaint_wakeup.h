// Toolkit::RepaintWakeup: how repaint requests reach the GUI thread. One GLib source of
// the default main context, made on first use, watches an eventfd; a worker that queues
// a request adds it to a list under a mutex of its own and writes the eventfd when the
// list was empty. So a worker never takes the main context's lock (an idle source per
// request would, and a GUI thread busy in its loop then sleeps on that lock and has to
// be woken again), and nothing is allocated per request. Without an eventfd the list is
// handed over through an idle source instead.
//
// post: any thread. The source's dispatch runs on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

namespace Toolkit {

struct RepaintTarget;

namespace RepaintWakeup {

// Queues the request of `generation` for the target; the GUI thread runs it as
// WindowPrivate::runRequest, and again on its loop's next turn while that asks for it.
void post(std::shared_ptr<RepaintTarget> target, uint64_t generation);

}  // namespace RepaintWakeup

}  // namespace Toolkit
