/*
 * Forwards arming and cancelling to TimerPrivate, which calls onTimeout at expiry. onTimeout then
 * passes the stored data to the listener, if there is one.
 */
#include "toolkit/timer.h"

#include "toolkit/gtk/timer_private.h"

namespace Toolkit {

Timer::Timer(TimerListener* listener, void* data)
    : m_pImpl(new TimerPrivate(this)), m_pListener(listener), m_pData(data)
{
}

Timer::~Timer()
{
    // Cancelling before the implementation is deleted means no expiry can reach a destroyed timer.
    cancel();
    delete m_pImpl;
}

void Timer::setTimer(unsigned int milliseconds)
{
    m_pImpl->setTimer(milliseconds);
}

void Timer::cancel()
{
    m_pImpl->cancel();
}

void Timer::onTimeout()
{
    if (m_pListener)
        m_pListener->onTimeout(m_pData);
}

}  // namespace Toolkit
