// The overlays of the session's display: the progress bars, the thin magnifier and the
// remote cursor.
#pragma once

#include "session/rc_progress_bar.h"
#include "session/rc_remote_cursor.h"
#include "session/rc_thin_magnifier.h"
