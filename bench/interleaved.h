// Figures that are read against each other are timed on one clock and in turn: each
// round runs every case once, so a busy machine slows them alike and their ratio
// holds. The clock is the calling thread's CPU time (other processes on the machine do
// not count), or the wall clock for what waits on other processes.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

enum class Clock { ThreadCpu, Wall };

inline double Now(Clock clock)
{
    if (clock == Clock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The times of a few cases, one sample of each a round.
class Interleaved {
public:
    explicit Interleaved(size_t cases, Clock clock = Clock::ThreadCpu) : m_clock(clock), m_samples(cases) {}

    // Runs f once as case `index` and keeps its time; returns the time.
    template <class F>
    double Time(size_t index, F&& f)
    {
        const double start = Now(m_clock);
        f();
        const double took = Now(m_clock) - start;
        m_samples[index].push_back(took);
        return took;
    }

    // The median time of a case (0 without samples).
    double Median(size_t index) const
    {
        std::vector<double> times = m_samples[index];
        if (times.empty())
            return 0;
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        return times[times.size() / 2];
    }

    // Runs per second of a case, from its median.
    double Rate(size_t index) const
    {
        const double median = Median(index);
        return median > 0 ? 1.0 / median : 0;
    }

    // How many times longer case a takes than case b (medians).
    double Ratio(size_t a, size_t b) const
    {
        const double base = Median(b);
        return base > 0 ? Median(a) / base : 0;
    }

private:
    Clock m_clock;
    std::vector<std::vector<double>> m_samples;
};

}  // namespace bench
