// Helpers shared by the kernel-object tests.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kernel/handle_table.h"
#include "support/waits.h"

namespace kernel_test {

inline HANDLE H(uintptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

// The process's thread count from /proc/self/status.
inline int ProcessThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

// Polls the condition for up to the given time (by default the bound of a wait on a
// thread of this process); true once it holds.
template <typename Condition>
bool Eventually(Condition condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(km_test::kThreadWaitMs))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureHandleTable(); }
};

}  // namespace kernel_test
