#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/tsd_buffer.h"
#include "platform/kernel/tsd_object.h"
#include "platform/kernel/tsd_pointer.h"

namespace {

bool AllZero(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

TEST(TSDBuffer, EachThreadHasItsOwnZeroFilledBuffer)
{
    TSDBuffer buffer(64);
    char* mine = static_cast<char*>(buffer.getBuffer());
    EXPECT_TRUE(AllZero(mine, 64));
    std::strcpy(mine, "main");
    EXPECT_EQ(buffer.getBuffer(), mine);  // same buffer on the next call

    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                int* own = static_cast<int*>(buffer.getBuffer());
                if (round == 0 && !AllZero(own, 64))
                    ++failures;
                own[0] = t;
                own[1] = round;
                std::this_thread::yield();
                if (own[0] != t || own[1] != round || buffer.getBuffer() != own)
                    ++failures;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_STREQ(static_cast<char*>(buffer.getBuffer()), "main");
}

TEST(TSDBuffer, ResizeByOneThreadGrowsEveryThreadsBuffer)
{
    TSDBuffer buffer(16);
    std::memset(buffer.getBuffer(), 0x5A, 16);
    std::thread([&] { buffer.resize(4096); }).join();
    EXPECT_EQ(buffer.size(), 4096u);
    void* grown = buffer.getBuffer();  // the old one was too small: a new zero-filled one
    EXPECT_TRUE(AllZero(grown, 4096));

    buffer.resize(8192);
    EXPECT_TRUE(AllZero(buffer.getBuffer(), 8192));
}

// A thread that holds its block while another thread grows the shared size must keep
// writing within its own block: the capacity it was given, not the new size().
TEST(TSDBuffer, TheCapacityHandedOutIsTheThreadsOwnBlock)
{
    TSDBuffer buffer(64);
    size_t capacity = 0;
    char* mine = static_cast<char*>(buffer.getBuffer(&capacity));
    EXPECT_EQ(capacity, 64u);
    std::thread([&] {
        size_t theirs = 0;
        buffer.getBuffer(&theirs);
        buffer.resize(4096);
    }).join();
    EXPECT_EQ(buffer.size(), 4096u);  // no longer the size of the block held above
    std::memset(mine, 0x5A, capacity);  // AddressSanitizer checks that this stays inside

    // The next call hands out a block of the new size and says so.
    char* grown = static_cast<char*>(buffer.getBuffer(&capacity));
    EXPECT_EQ(capacity, 4096u);
    EXPECT_TRUE(AllZero(grown, capacity));
}

TEST(TSDPointer, ValuesArePerThreadAndFreedOnExitWhenAsked)
{
    TSDPointer freeing(true);
    TSDPointer keeping(false);
    int local = 7;
    keeping.set(&local);
    freeing.set(std::malloc(32));  // the main thread's value is freed by hand below
    std::thread([&] {
        EXPECT_EQ(keeping.get(), nullptr);
        EXPECT_EQ(freeing.get(), nullptr);
        freeing.set(std::malloc(32));  // freed when this thread ends (LeakSanitizer checks)
        keeping.set(&local);           // must not be freed
    }).join();
    EXPECT_EQ(keeping.get(), &local);
    std::free(freeing.get());
    freeing.set(nullptr);
}

class CountingObject : public TSDObject {
public:
    std::atomic<int> destroyed{0};
    std::atomic<int> destroyedNull{0};

protected:
    void destructObject(void* object) override
    {
        if (object) {
            ++destroyed;
            delete static_cast<int*>(object);
        } else {
            ++destroyedNull;
        }
    }
};

TEST(TSDObject, EndingThreadsHandTheirObjectsBack)
{
    CountingObject owner;
    TSDObject::Ptrs* mine = owner.getPtrs();
    EXPECT_EQ(mine->owner, &owner);
    EXPECT_EQ(mine->object, nullptr);
    EXPECT_EQ(owner.getPtrs(), mine);

    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            TSDObject::Ptrs* ptrs = owner.getPtrs();
            if (t % 2 == 0)
                ptrs->object = new int(t);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(owner.destroyed.load(), kThreads / 2);
    EXPECT_EQ(owner.destroyedNull.load(), kThreads / 2);
}

}  // namespace
