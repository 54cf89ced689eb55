// The overlays of the session's display: the progress bars, the thin magnifier and the
// remote cursor.
#pragma once

#include "session/render/rc_progress_bar.h"
#include "session/render/rc_remote_cursor.h"
#include "session/render/rc_thin_magnifier.h"
