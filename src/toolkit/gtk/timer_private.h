// Toolkit::TimerPrivate, the GLib half of a timer: one timeout source while armed.
#pragma once

#include <glib.h>

namespace Toolkit {

class Timer;

class TimerPrivate {
public:
    explicit TimerPrivate(Timer* timer);
    // Cancels once more when still armed.
    ~TimerPrivate();
    TimerPrivate(const TimerPrivate&) = delete;
    TimerPrivate& operator=(const TimerPrivate&) = delete;

    void setTimer(unsigned int milliseconds);
    void cancel();
    bool isArmed() const { return m_sourceId != 0; }

    // The expiry on the GUI thread: forgets the source (it ends) and calls the timer.
    static gboolean timeoutCallback(gpointer data);

private:
    Timer* m_timer;
    guint m_sourceId;
};

}  // namespace Toolkit
