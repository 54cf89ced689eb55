#include "toolkit/gtk/timer_private.h"

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/timer.h"

namespace Toolkit {

TimerPrivate::TimerPrivate(Timer* timer) : m_timer(timer), m_sourceId(0)
{
    TK_TRACE();
}

TimerPrivate::~TimerPrivate()
{
    TK_TRACE();
    cancel();
}

void TimerPrivate::setTimer(unsigned int milliseconds)
{
    KM_ASSERT_GUI_THREAD();
    cancel();
    m_sourceId = g_timeout_add(milliseconds, &TimerPrivate::timeoutCallback, this);
}

void TimerPrivate::cancel()
{
    TK_TRACE();
    if (m_sourceId == 0)
        return;
    KM_ASSERT_GUI_THREAD();
    g_source_remove(m_sourceId);
    m_sourceId = 0;
}

gboolean TimerPrivate::timeoutCallback(gpointer data)
{
    TK_TRACE_STATIC();
    KM_ASSERT_GUI_THREAD();
    if (data) {
        auto* timer = static_cast<TimerPrivate*>(data);
        // Forgotten first: the source ends with this call, and a listener that arms the
        // timer again, or deletes it, must not meet the old id.
        timer->m_sourceId = 0;
        timer->m_timer->onTimeout();
    }
    return FALSE;
}

}  // namespace Toolkit
