/*
 * Tests MsgQueue's peek and get against filters on message number range and window. Messages are
 * pushed as MSG values built by Message; peek returns 1 on a match, 0 when nothing matches and -1
 * with error 87 for a null output, and removes the match only with PM_REMOVE. get blocks until a
 * matching message arrives, returns 0 instead of 1 for WM_QUIT, and with a timeout returns -1 and
 * error 258 when nothing arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/errors/last_error.h"
#include "platform/kernel/msg_queue.h"

namespace {

MSG Message(UINT id, HWND window = nullptr, DWORD wParam = 0)
{
    MSG message{};
    message.message = id;
    message.hwnd = window;
    message.wParam = wParam;
    return message;
}

HWND Window(intptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

TEST(MsgQueue, PeekFiltersByRangeAndWindow)
{
    MsgQueue queue;
    MSG out{};
    EXPECT_EQ(queue.peek(nullptr, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(queue.peek(&out, nullptr, 0, 0, 0), 0);

    queue.push(Message(0x100, Window(5), 1));
    queue.push(Message(0x200, nullptr, 2));
    queue.push(Message(0x300, Window(6), 3));

    // A range of 0 to 0 means no range filter, and a null window matches messages for any window.
    struct Case {
        HWND window;
        UINT first, last;
        int result;
        DWORD wParam;
    } cases[] = {
        {nullptr, 0, 0, 1, 1},           // no filter: the oldest
        {nullptr, 0x200, 0x300, 1, 2},   // range
        {nullptr, 0x400, 0x500, 0, 0},   // nothing in range
        {Window(6), 0, 0, 1, 3},         // window
        {Window(-1), 0, 0, 1, 2},        // -1: messages without a window too
        {Window(7), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        out = MSG{};
        // Without PM_REMOVE nothing is taken, so each case sees all three messages.
        EXPECT_EQ(queue.peek(&out, c.window, c.first, c.last, 0), c.result);
        EXPECT_EQ(out.wParam, c.wParam);
    }
    EXPECT_EQ(queue.peek(&out, nullptr, 0x200, 0x200, PM_REMOVE), 1);
    // PM_REMOVE took the only 0x200 message.
    EXPECT_EQ(queue.peek(&out, nullptr, 0x200, 0x200, 0), 0);

    // The quit message matches every filter.
    queue.push(Message(WM_QUIT));
    EXPECT_EQ(queue.peek(&out, Window(9), 0x400, 0x500, 0), 1);
    EXPECT_EQ(out.message, static_cast<UINT>(WM_QUIT));
}

TEST(MsgQueue, GetWaitsForAMatchingMessage)
{
    MsgQueue queue;
    queue.push(Message(0x100));  // outside the range asked for below
    std::atomic<int> stage{0};
    std::thread consumer([&] {
        MSG out{};
        int first = queue.get(&out, nullptr, 0x200, 0x2FF);
        stage = first == 1 && out.wParam == 42 ? 1 : -1;
        int second = queue.get(&out, nullptr, 0x200, 0x2FF);
        // WM_QUIT passes the 0x200 to 0x2FF range filter and makes get return 0.
        stage = second == 0 && out.message == WM_QUIT ? 2 : -2;
    });
    // Gives the consumer time to block; stage still 0 shows get did not return on the excluded
    // message.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.load(), 0);
    queue.push(Message(0x250, nullptr, 42));
    while (stage.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1);
    queue.push(Message(WM_QUIT));
    consumer.join();
    EXPECT_EQ(stage.load(), 2);

    MSG out{};
    EXPECT_EQ(queue.peek(&out, nullptr, 0, 0, 0), 1);  // the excluded message is still there
    EXPECT_EQ(out.message, 0x100u);
    EXPECT_EQ(queue.get(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(MsgQueue, GetWithTimeoutGivesUp)
{
    MsgQueue queue;
    MSG out{};
    EXPECT_EQ(queue.get(&out, nullptr, 0, 0, 10), -1);
    EXPECT_EQ(GetLastError(), 258u);
    queue.push(Message(0x123));
    EXPECT_EQ(queue.get(&out, nullptr, 0, 0, 10), 1);
    EXPECT_EQ(out.message, 0x123u);
}

}  // namespace
