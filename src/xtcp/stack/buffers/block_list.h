// The free blocks of a fixed pool of N, lock-free for any number of threads: blocks are
// first handed out in order of their index, then freed ones, the most recently freed
// first. The list head carries a change count, so a block taken and given back between
// another thread's read of the head and its exchange does not corrupt the list.
#pragma once

#include <atomic>
#include <cstdint>

namespace xtcp {

template <int N>
class BlockList {
public:
    // Every block free again (nobody may use the list meanwhile).
    void reset()
    {
        for (auto& used : used_)
            used.store(0, std::memory_order_relaxed);
        head_.store(0);
        fresh_.store(0);
        inUse_.store(0);
    }

    // A free block's index, or -1 when none is.
    int take()
    {
        int index = pop();
        if (index < 0)
            index = take_fresh();
        if (index >= 0) {
            used_[index].store(1, std::memory_order_relaxed);
            inUse_.fetch_add(1, std::memory_order_relaxed);
        }
        return index;
    }

    // Gives the block back; false (nothing changed) when it was not taken.
    bool give(int index)
    {
        if (used_[index].exchange(0, std::memory_order_relaxed) == 0)
            return false;
        inUse_.fetch_sub(1, std::memory_order_relaxed);
        push(index);
        return true;
    }

    int in_use() const { return inUse_.load(); }
    // Blocks handed out in index order so far: the highest index ever taken, plus one.
    int reached() const { return fresh_.load(); }

private:
    static uint64_t with_first(uint64_t old, uint32_t first) { return ((old >> 32) + 1) << 32 | first; }

    int pop()
    {
        uint64_t head = head_.load(std::memory_order_acquire);
        for (;;) {
            const auto first = static_cast<uint32_t>(head);
            if (first == 0)
                return -1;
            const uint32_t next = next_[first - 1].load(std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, with_first(head, next), std::memory_order_acquire,
                                            std::memory_order_acquire))
                return static_cast<int>(first - 1);
        }
    }

    void push(int index)
    {
        uint64_t head = head_.load(std::memory_order_relaxed);
        for (;;) {
            next_[index].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, with_first(head, static_cast<uint32_t>(index + 1)),
                                            std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }

    int take_fresh()
    {
        int fresh = fresh_.load(std::memory_order_relaxed);
        while (fresh < N) {
            if (fresh_.compare_exchange_weak(fresh, fresh + 1, std::memory_order_relaxed))
                return fresh;
        }
        return -1;
    }

    std::atomic<uint8_t> used_[N] = {};
    std::atomic<uint32_t> next_[N] = {};  // on the list: the next free block's index + 1 (0: none)
    // The first free block's index + 1 (0: none) in the low half, a change count above.
    std::atomic<uint64_t> head_{0};
    std::atomic<int> fresh_{0};
    std::atomic<int> inUse_{0};
};

}  // namespace xtcp
