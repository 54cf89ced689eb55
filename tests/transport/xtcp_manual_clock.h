// The in-process xtcp stack on a clock the test steps, for the stack's own bounds (its
// keep-alive drop of a silent host at 18 s) reached in moments: installed before the
// stack starts, handed back once it has stopped (the object must outlive every socket
// of the test, so that the stack is down when it goes).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/waits.h"
#include "xtcp/stack/runtime/clock.h"

namespace transport_test {

class XtcpManualClock {
public:
    XtcpManualClock()
    {
        auto source = std::make_unique<xtcp::ManualTickSource>();
        m_clock = source.get();
        xtcp::xtcp_set_tick_source(std::move(source));
    }
    ~XtcpManualClock() { xtcp::xtcp_set_tick_source(nullptr); }
    XtcpManualClock(const XtcpManualClock&) = delete;
    XtcpManualClock& operator=(const XtcpManualClock&) = delete;

    // Runs the stack's clock a tick of 10 ms at a time, in short steps that give the
    // threads that see the ticks' effects their turn, until done() or maxTicks have run;
    // whether done() came.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        if (!m_clock->WaitUntilTicking(km_test::kThreadWaitMs))
            return false;
        constexpr int kStep = 20;
        for (int ran = 0; ran < maxTicks && !done(); ran += kStep) {
            m_clock->Advance(kStep);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return km_test::WaitUntil(done);
    }

private:
    xtcp::ManualTickSource* m_clock;
};

}  // namespace transport_test
