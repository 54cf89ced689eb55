// Shared by the xtcp interface's files: its lock, its handle table and its clock.
#pragma once

#include <cstdint>

#include "platform/time/monotonic_time.h"
#include "xtcp/stack/api/xtcp_handles.h"
#include "xtcp/stack/runtime/mtx.h"

namespace xtcp {

struct socket;

// XTCPLOCK: guards the handle table, the number counter and the busy flags; taken
// before every lock of the stack. It lives as long as the process (calls racing a
// stop find the table gone, never a destroyed lock).
mtx* xtcp_interface_lock();
// The table while the stack runs, else null; under XTCPLOCK.
XtcpHandleTable* xtcp_handle_table();

// The platform's monotonic clock in milliseconds: signed 64-bit for deadlines, the low
// 32 bits for the handle table.
inline int64_t xtcp_monotonic_ms() { return static_cast<int64_t>(MonotonicMilliseconds()); }
inline uint32_t xtcp_now_ms() { return static_cast<uint32_t>(xtcp_monotonic_ms()); }

// What is left of a wait that ends at deadline (0 when it has passed), as a wait's int.
int xtcp_remaining_ms(int64_t deadline);

// Wakes whoever waits on either buffer of the socket, so that it looks at the
// connection's flags again.
void xtcp_wake_waiters(socket* so);

}  // namespace xtcp
