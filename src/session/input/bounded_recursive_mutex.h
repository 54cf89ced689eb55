// BoundedRecursiveMutex: a recursive mutex whose waits can be bounded, built from a plain
// mutex and a condition variable, so that ThreadSanitizer sees every hand-over (it does
// not follow the timed lock of std::recursive_timed_mutex in this toolchain). It meets
// the standard's TimedLockable requirements, for std::unique_lock and std::lock_guard.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class BoundedRecursiveMutex {
public:
    BoundedRecursiveMutex() = default;
    BoundedRecursiveMutex(const BoundedRecursiveMutex&) = delete;
    BoundedRecursiveMutex& operator=(const BoundedRecursiveMutex&) = delete;

    void lock()
    {
        std::unique_lock<std::mutex> hold(m_state);
        const std::thread::id self = std::this_thread::get_id();
        m_free.wait(hold, [&] { return Available(self); });
        Take(self);
    }
    bool try_lock()
    {
        std::lock_guard<std::mutex> hold(m_state);
        const std::thread::id self = std::this_thread::get_id();
        if (!Available(self))
            return false;
        Take(self);
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return try_lock_until(std::chrono::steady_clock::now() + wait);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        std::unique_lock<std::mutex> hold(m_state);
        const std::thread::id self = std::this_thread::get_id();
        if (!m_free.wait_until(hold, deadline, [&] { return Available(self); }))
            return false;
        Take(self);
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard<std::mutex> hold(m_state);
            if (--m_depth > 0)
                return;
            m_owner = std::thread::id();
        }
        m_free.notify_one();
    }

private:
    bool Available(std::thread::id self) const { return m_depth == 0 || m_owner == self; }
    void Take(std::thread::id self)
    {
        m_owner = self;
        ++m_depth;
    }

    std::mutex m_state;  // guards the owner and the depth
    std::condition_variable m_free;
    std::thread::id m_owner;
    unsigned m_depth = 0;
};
