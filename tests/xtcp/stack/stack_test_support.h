// Ground for the stack's tests: the pool and locks set up per test, a capture of the
// stack's debug lines (debug_capture.h), chains cut at chosen points, and a timer thread on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/timer_thread.h"
#include "support/waits.h"
#include "debug_capture.h"

namespace stacktest {

using Bytes = std::vector<uint8_t>;

// The pool, the stack-wide locks and the callout wheel, fresh for each test; every test
// must give back all its mbufs.
class StackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xtcp::mbuf_init();
        xtcp::stack_locks_init();
        ASSERT_TRUE(xtcp::kern_timeout_callwheel_alloc());
        xtcp::kern_timeout_callwheel_init();
    }
    void TearDown() override
    {
        StopClock();
        xtcp::callout_fini();
        xtcp::stack_locks_fini();
        EXPECT_EQ(xtcp::mbuf_inuse(), 0) << "mbufs left in use";
    }

    // The timer thread on a manual clock; Hold() takes a timer reference so it ticks.
    xtcp::ManualTickSource* StartManualClock()
    {
        auto source = std::make_unique<xtcp::ManualTickSource>();
        clock_ = source.get();
        xtcp::xtcp_set_tick_source(std::move(source));
        EXPECT_TRUE(xtcp::xtcp_timer_start());
        return clock_;
    }
    void Hold()
    {
        xtcp::incrementTimerRefs();
        ++holds_;
        xtcp::xtcp_timer_signal();
        ASSERT_TRUE(clock_ && clock_->WaitUntilTicking(km_test::kThreadWaitMs));
    }
    void Release()
    {
        xtcp::decrementTimerRefs();
        --holds_;
    }
    void StopClock()
    {
        while (holds_ > 0)
            Release();
        xtcp::xtcp_timer_stop();
        xtcp::xtcp_set_tick_source(nullptr);
        clock_ = nullptr;
    }

    xtcp::ManualTickSource* clock_ = nullptr;
    int holds_ = 0;
};

inline Bytes RandomBytes(std::mt19937& random, size_t size)
{
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// A chain holding `data`, cut into mbufs of the given lengths (the last takes the rest),
// each starting `lead` bytes into its data area, those marked in `clustered` with a
// cluster; the first has a packet header.
inline xtcp::mbuf* ChainOf(const Bytes& data, const std::vector<int>& cuts, const std::vector<int>& leads = {},
                           const std::vector<bool>& clustered = {})
{
    xtcp::mbuf* top = nullptr;
    xtcp::mbuf** link = &top;
    size_t done = 0;
    for (size_t i = 0; done < data.size() || i == 0; ++i) {
        xtcp::mbuf* m = i == 0 ? xtcp::m_gethdr(xtcp::M_DONTWAIT, xtcp::MT_DATA) : xtcp::m_get(xtcp::M_DONTWAIT,
                                                                                                   xtcp::MT_DATA);
        if (!m) {
            xtcp::m_freem(top);
            return nullptr;
        }
        if (i < clustered.size() && clustered[i] && !xtcp::m_clget(m)) {
            xtcp::m_freem(m);
            xtcp::m_freem(top);
            return nullptr;
        }
        const int lead = i < leads.size() ? leads[i] : 0;
        m->m_data += lead;
        const int room = xtcp::M_TRAILINGSPACE(m);
        int want = i < cuts.size() ? cuts[i] : room;
        want = std::min({want, room, static_cast<int>(data.size() - done)});
        std::copy(data.begin() + static_cast<long>(done), data.begin() + static_cast<long>(done) + want,
                  m->m_data);
        m->m_len = want;
        done += static_cast<size_t>(want);
        *link = m;
        link = &m->m_next;
    }
    top->m_pkthdr.len = static_cast<int>(data.size());
    return top;
}

// Random cut lengths (1..120, some 0) and leads (0..39, odd ones included); one mbuf in
// five has a cluster and takes up to 1,500 bytes.
inline xtcp::mbuf* RandomChainOf(std::mt19937& random, const Bytes& data)
{
    std::vector<int> cuts, leads;
    std::vector<bool> clustered;
    for (size_t i = 0; i < data.size() + 1; ++i) {
        clustered.push_back(random() % 5 == 0);
        const int most = clustered.back() ? 1500 : 120;
        cuts.push_back(static_cast<int>(random() % 8 == 0 ? 0 : 1 + random() % most));
        leads.push_back(static_cast<int>(random() % 40));
    }
    return ChainOf(data, cuts, leads, clustered);
}

inline Bytes Flatten(const xtcp::mbuf* m)
{
    Bytes out;
    for (; m; m = m->m_next)
        out.insert(out.end(), m->m_data, m->m_data + m->m_len);
    return out;
}

inline std::vector<int> Lengths(const xtcp::mbuf* m)
{
    std::vector<int> out;
    for (; m; m = m->m_next)
        out.push_back(m->m_len);
    return out;
}

}  // namespace stacktest
