// The stack-wide locks besides those of the areas: "Giant" (held around callouts that
// are not marked safe without it; none of this stack's are), "so_global" (the socket
// generation counter and the open-socket count) and "Accept" (taken with a socket's
// receive-buffer lock when a socket is freed or loses its PCB).
#pragma once

#include "xtcp/stack/runtime/mtx.h"

namespace xtcp {

extern mtx Giant;
extern mtx so_global_mtx;
extern mtx accept_mtx;

void stack_locks_init();
void stack_locks_fini();

}  // namespace xtcp
