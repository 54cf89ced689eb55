/*
 * Tests winlog: records written while no sink is set are queued, up to kWinlogQueueLimit, and are
 * replayed when winlog_setcallback installs a sink; while a sink is set, records go straight to
 * it, and clearing it makes them queue again. The tests cover formatting, long texts, a full
 * queue, a sink that logs from inside itself, a sink that takes a lock of its own, and many writer
 * threads during an install.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/winlog.h"
#include "support/waits.h"

namespace {

// One call the sink received; context is kept so tests can check that the sink gets the pointer it
// was installed with.
struct Record {
    void* context;
    WINLOG_LEVEL level;
    std::wstring module;
    std::wstring text;
};

// A sink that keeps what it receives; any thread may call it.
struct Collector {
    std::mutex mutex;
    std::vector<Record> records;

    static void Sink(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text)
    {
        // context is the Collector passed to winlog_setcallback; the mutex matters because replays
        // and writer threads can call the sink at the same time.
        Collector* self = static_cast<Collector*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->records.push_back({context, level, module, text});
    }

    std::vector<Record> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(records);
    }
};

void IgnoringSink(void*, WINLOG_LEVEL, const wchar_t*, const wchar_t*) {}

// Every test starts with an empty queue and no sink: earlier records are drained.
class Winlog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installing a sink replays, and so drains, whatever earlier tests left queued; clearing
        // it at once puts winlog back into queuing with an empty queue.
        winlog_setcallback(IgnoringSink, nullptr);
        winlog_setcallback(nullptr, nullptr);
    }
    void TearDown() override { winlog_setcallback(nullptr, nullptr); }
};

TEST_F(Winlog, QueuedRecordsReachTheSinkInOrder)
{
    // Three records queued before any sink: one with a null module, one with %hs for a narrow
    // argument, and one mixing %S, %ls and %s.
    winlog(WINLOG_ERROR, L"RegLoader", L"first %d", 1);
    winlog(WINLOG_INFO, nullptr, L"second %hs", "narrow");
    // errno is set just before the call, so the check after it shows that winlog leaves errno as
    // it found it.
    errno = EACCES;
    winlog(WINLOG_DEBUG, L"Fifo/WFifo", L"third %S/%ls/%s", L"wide", L"wide", "\xC3\xA4");  // UTF-8 "ä"
    EXPECT_EQ(errno, EACCES);  // the last error survives logging

    Collector collector;
    // All three records are in the collector as soon as winlog_setcallback returns, so the replay
    // happens during the install.
    winlog_setcallback(Collector::Sink, &collector);
    std::vector<Record> records = collector.Take();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].context, &collector);
    EXPECT_EQ(records[0].level, WINLOG_ERROR);
    EXPECT_EQ(records[0].module, L"RegLoader");
    EXPECT_EQ(records[0].text, L"first 1");
    // A null module reaches the sink as an empty string.
    EXPECT_EQ(records[1].module, L"");
    EXPECT_EQ(records[1].text, L"second narrow");
    EXPECT_EQ(records[2].level, WINLOG_DEBUG);
    EXPECT_EQ(records[2].text, L"third wide/wide/\u00E4");

    // With the sink set, this record reaches the collector during the winlog call itself.
    winlog(WINLOG_INFO, nullptr, L"fourth");
    records = collector.Take();
    ASSERT_EQ(records.size(), 1u);  // straight to the sink
    EXPECT_EQ(records[0].text, L"fourth");
    EXPECT_EQ(records[0].module, L"");
}

TEST_F(Winlog, ClearedSinkQueuesAgainForTheNextOne)
{
    Collector first, second;
    winlog_setcallback(Collector::Sink, &first);
    winlog(WINLOG_INFO, L"m", L"a");
    // Clearing the sink makes "b" queue, so first keeps only "a"; installing second replays "b"
    // with second as its context.
    winlog_setcallback(nullptr, nullptr);
    winlog(WINLOG_INFO, L"m", L"b");
    EXPECT_EQ(first.Take().size(), 1u);
    winlog_setcallback(Collector::Sink, &second);
    std::vector<Record> records = second.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, L"b");
    EXPECT_EQ(records[0].context, &second);
}

TEST_F(Winlog, LongTextsGrowTheBufferUpToItsLimit)
{
    Collector collector;
    winlog_setcallback(Collector::Sink, &collector);
    std::wstring medium(1500, L'm');
    std::wstring huge(200000, L'h');
    // The 200000-character text comes back cut to a length between 60000 and 128000 and holds only
    // 'h'. Bad UTF-8 must still give a record (its text is not checked), a null format gives an
    // empty text, and a text formatted on another thread must come back whole.
    winlog(WINLOG_INFO, L"m", L"%ls", medium.c_str());
    winlog(WINLOG_INFO, L"m", L"%ls", huge.c_str());
    winlog(WINLOG_INFO, L"m", L"%s", "bad \xFF utf-8");  // must end, not loop
    winlog(WINLOG_INFO, L"m", nullptr);
    std::thread([] { winlog(WINLOG_INFO, L"m", L"%ls", std::wstring(3000, L'o').c_str()); }).join();

    std::vector<Record> records = collector.Take();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].text, medium);
    EXPECT_GT(records[1].text.size(), 60000u);
    EXPECT_LT(records[1].text.size(), 128000u);
    EXPECT_EQ(records[1].text, std::wstring(records[1].text.size(), L'h'));
    EXPECT_EQ(records[3].text, L"");
    EXPECT_EQ(records[4].text, std::wstring(3000, L'o'));
}

TEST_F(Winlog, QueueBeforeASinkIsBounded)
{
    // Five records past the limit: with limit L, records 0 to L+4 are written and 0 to 4 are
    // dropped, so the replay gives a summary record from module "winlog" counting 5, then "5" up
    // to "L+4", L+1 records in all.
    const size_t extra = 5;
    for (size_t i = 0; i < kWinlogQueueLimit + extra; ++i)
        winlog(WINLOG_DEBUG, L"m", L"%zu", i);
    Collector collector;
    winlog_setcallback(Collector::Sink, &collector);
    std::vector<Record> records = collector.Take();
    ASSERT_EQ(records.size(), kWinlogQueueLimit + 1);
    EXPECT_EQ(records[0].module, L"winlog");
    EXPECT_EQ(records[0].text.rfind(L"5 earlier records were dropped", 0), 0u) << records[0].text;
    EXPECT_EQ(records[1].text, std::to_wstring(extra));  // the oldest went
    EXPECT_EQ(records.back().text, std::to_wstring(kWinlogQueueLimit + extra - 1));

    // The count starts again after a replay.
    winlog_setcallback(nullptr, nullptr);
    winlog(WINLOG_DEBUG, L"m", L"later");
    winlog_setcallback(Collector::Sink, &collector);
    records = collector.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, L"later");
}

// A sink that writes a record of its own for each record it receives.
struct EchoingSink {
    Collector collector;
    static void Sink(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text)
    {
        EchoingSink* self = static_cast<EchoingSink*>(context);
        // The text is copied first, so a nested winlog call that reused the memory text points
        // into is seen as "<clobbered>"; records from module "echo" are not echoed, which stops
        // the nesting after one level.
        std::wstring before = text;
        if (std::wstring(module) != L"echo")  // a long echo regrows the formatting buffer
            winlog(level, L"echo", L"%ls %ls", std::wstring(5000, L'e').c_str(), text);
        Collector::Sink(&self->collector, level, module, before == text ? text : L"<clobbered>");
    }
};

TEST_F(Winlog, SinkMayWriteAgain)
{
    // Installing replays "queued"; the sink logs its echo before collecting, so the echo comes
    // first. "direct" then goes the same way, giving echo, "queued", echo of "direct", "direct".
    EchoingSink echoing;
    winlog(WINLOG_INFO, L"m", L"queued");
    winlog_setcallback(EchoingSink::Sink, &echoing);
    winlog(WINLOG_INFO, L"m", L"direct");
    std::vector<Record> records = echoing.collector.Take();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].module, L"echo");
    EXPECT_EQ(records[1].text, L"queued");
    EXPECT_EQ(records[2].text, std::wstring(5000, L'e') + L" direct");
    EXPECT_EQ(records[3].text, L"direct");
}

// A sink that takes a lock of its own, as a GUI toolkit's log does.
struct LockingSink {
    std::mutex own;
    std::atomic<bool> entered{false};
    Collector collector;

    static void Sink(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text)
    {
        auto* self = static_cast<LockingSink*>(context);
        // entered is set before the lock is taken, so the test can tell the replay has reached the
        // sink and is now waiting on the lock the test holds.
        self->entered = true;
        std::lock_guard<std::mutex> lock(self->own);
        Collector::Sink(&self->collector, level, module, text);
    }
};

// Polls condition every 2 ms; returns true once it holds, false once limit has passed.
template <typename Condition>
bool Within(std::chrono::milliseconds limit, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The replay does not hold the winlog lock while the sink runs: a thread writing a
// record while the sink waits for its own lock is not held up (holding that lock it
// would deadlock), and its record follows the replayed ones.
TEST_F(Winlog, ReplayDoesNotHoldTheLockWhileTheSinkRuns)
{
    // The installer lambda copies the shared pointer, so the sink stays alive while that thread
    // runs.
    auto sink = std::make_shared<LockingSink>();
    winlog(WINLOG_INFO, L"m", L"queued");
    // The test holds the sink's own lock, so the replay that installer starts blocks inside the
    // sink.
    std::unique_lock<std::mutex> held(sink->own);
    std::thread installer([sink] { winlog_setcallback(LockingSink::Sink, sink.get()); });
    ASSERT_TRUE(Within(std::chrono::milliseconds(km_test::kThreadWaitMs), [&] { return sink->entered.load(); }));

    std::atomic<bool> written{false};
    std::thread writer([&written] {
        winlog(WINLOG_INFO, L"m", L"during the replay");
        written = true;
    });
    // If the replay held winlog's lock, the writer would wait until own is released; the test
    // waits at most kThreadWaitMs before releasing it.
    const bool notHeldUp = Within(std::chrono::milliseconds(km_test::kThreadWaitMs), [&] { return written.load(); });
    held.unlock();  // lets a blocked replay (and so the writer) go on either way
    installer.join();
    writer.join();
    EXPECT_TRUE(notHeldUp);

    std::vector<Record> records = sink->collector.Take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, L"queued");
    EXPECT_EQ(records[1].text, L"during the replay");
}

TEST_F(Winlog, ManyWritersAndAnInstallLoseNothing)
{
    // 8 threads of 400 give 3200 records, some queued before the install and some written during
    // or after it; all must arrive, with each thread's numbers in order.
    constexpr int kThreads = 8, kPerThread = 400;
    Collector collector;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                winlog(WINLOG_DEBUG, L"thread", L"%d %d", t, i);
        });
    // Yields so writers can start, letting the install overlap their writing.
    std::this_thread::yield();
    winlog_setcallback(Collector::Sink, &collector);  // while the writers run
    for (auto& thread : threads)
        thread.join();

    std::vector<Record> records = collector.Take();
    ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kPerThread));
    std::map<int, int> nextOfThread;
    for (const Record& record : records) {
        int t = -1, i = -1;
        ASSERT_EQ(swscanf(record.text.c_str(), L"%d %d", &t, &i), 2);
        // nextOfThread[t] is 0 for a thread not yet seen, so each thread's first record must carry
        // 0 and each later one the next number.
        EXPECT_EQ(i, nextOfThread[t]) << "thread " << t;  // each thread's records in order
        nextOfThread[t] = i + 1;
    }
    // Records from all eight threads must have arrived.
    EXPECT_EQ(nextOfThread.size(), static_cast<size_t>(kThreads));
}

}  // namespace
