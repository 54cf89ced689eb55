// Reaches the screen state of a task that runs no session (unit tests and fuzz targets),
// and a canvas that shows nothing.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/time/monotonic_time.h"
#include "session/task/rc_task.h"
#include "session/render/render_canvas.h"
#include "toolkit/rect.h"

#include "pass_canvas.h"

struct ScreenTestAccess {
    // The protocol version and options a handshake would have agreed, the session state,
    // and the display (the screen renderer on the controller's canvas).
    static void Prepare(CRCTask& task, int version, bool backBuffer, bool running)
    {
        task.m_nVersion = version;
        task.m_Options.BACKBUFFER = backBuffer ? 1 : 0;
        task.m_nState = running ? CRCTask::kStateRunning : CRCTask::kStateConnecting;
        task.InitDisplay();
    }
    static const ScreenImageState& Screen(const CRCTask& task) { return task.m_screen; }
    // The progress bars' texts ("" without the bar).
    static CString ProgressText(CRCTask& task, bool download);
    static void SetState(CRCTask& task, int state) { task.m_nState = state; }
    static uint64_t LastInflateInput(const CRCTask& task) { return task.m_delta.lastInflateInput; }
    // As if the last look at a partial delta was long ago.
    static void AgePartialCheck(CRCTask& task)
    {
        if (task.m_delta.lastCheckMs != 0)
            task.m_delta.lastCheckMs = MonotonicMilliseconds() - 1000;
    }
};

#include "session/render/rc_progress_bar.h"

inline CString ScreenTestAccess::ProgressText(CRCTask& task, bool download)
{
    std::lock_guard<std::mutex> hold(task.m_progressLock);
    CRCProgressBar* bar = download ? task.m_pDownloadBar : task.m_pUploadBar;
    return bar ? bar->GetText() : CString();
}

// A canvas that is open and running and draws nowhere.
using NullCanvas = session_test::PassCanvas;
