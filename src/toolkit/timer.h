// Toolkit::Timer: a one-shot timer on the GLib main loop that calls its listener on the
// GUI thread. Arming, cancelling and expiry all happen on the GUI thread.
#pragma once

namespace Toolkit {

class TimerPrivate;

class TimerListener {
public:
    virtual ~TimerListener() = default;
    virtual void onTimeout(void* data) = 0;
};

class Timer {
public:
    // listener may be null (the timer then expires silently); data is handed back to it.
    Timer(TimerListener* listener, void* data);
    // Cancels; the listener is never called afterwards.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Cancels a pending expiry, then arms the timer: it fires once, after the interval.
    void setTimer(unsigned int milliseconds);
    // When armed: disarms it; otherwise nothing.
    void cancel();
    // Calls the listener with the data (the GTK half calls this at expiry).
    void onTimeout();

private:
    TimerPrivate* m_pImpl;
    TimerListener* m_pListener;
    void* m_pData;
};

}  // namespace Toolkit
