/*
 * Defines the three stack-wide mutexes; stack_locks_init names and initializes them, and
 * stack_locks_fini destroys them in reverse order.
 */
#include "xtcp/stack/runtime/stack_locks.h"

namespace xtcp {

mtx Giant;
mtx so_global_mtx;
mtx accept_mtx;

void stack_locks_init()
{
    mtx_init(&Giant, "Giant", nullptr, 0);
    mtx_init(&so_global_mtx, "so_global", nullptr, 0);
    mtx_init(&accept_mtx, "Accept", nullptr, 0);
}

void stack_locks_fini()
{
    mtx_destroy(&accept_mtx);
    mtx_destroy(&so_global_mtx);
    mtx_destroy(&Giant);
}

}  // namespace xtcp
