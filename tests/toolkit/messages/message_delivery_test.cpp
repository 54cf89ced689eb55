// Deliveries of toolkit messages under a real GLib loop on the GUI thread (the test's
// main thread) with worker threads that send: who runs the handler, its result, the
// refusals and their log lines, ownership of posted messages, copies of texts, listener
// counts, and two workers at once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/messages/listener_list.h"
#include "toolkit/messages/messages.h"
#include "../toolkit_test_support.h"

namespace {

using toolkit_test::LogHome;
using toolkit_test::RunLoopUntil;

// Reset to 0 before each check; atomic because the destruction may happen on a worker or on the
// GUI thread.
std::atomic<int> g_destroyedMessages{0};

// A permission message that counts its destruction, to see postTo delete it.
class CountedMessage : public Toolkit::MessagePermission {
public:
    explicit CountedMessage(int permission) : MessagePermission(permission) {}
    // Runs for every deletion, whether a sender's stack message leaves scope or postTo deletes its
    // own.
    ~CountedMessage() override { g_destroyedMessages.fetch_add(1); }
};

// Records each delivered value and the thread that ran the handler, and returns the result fixed
// at construction, so a case can test both handler outcomes.
class PermissionListener : public Toolkit::MessageListener {
public:
    explicit PermissionListener(bool result = true) : m_result(result) {}
    bool onPermission(int permission) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_values.push_back(permission);
        m_threads.push_back(pthread_self());
        return m_result;
    }
    bool onConnectingDialogSetTitle(const wchar_t* title) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Stored as a wstring copy, so the title stays readable after the message is gone.
        m_titles.push_back(title);
        return m_result;
    }
    int calls() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<int>(m_values.size());
    }
    std::vector<int> values() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_values;
    }
    std::vector<pthread_t> threads() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_threads;
    }
    std::vector<std::wstring> titles() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_titles;
    }

private:
    const bool m_result;
    // mutable so the const getters can lock it.
    mutable std::mutex m_lock;
    std::vector<int> m_values;
    std::vector<pthread_t> m_threads;
    std::vector<std::wstring> m_titles;
};

// Runs fn on a new thread while the GUI loop runs here; returns when fn has returned.
template <typename Fn>
void OnWorker(Fn fn)
{
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        fn();
        finished.store(true);
    });
    // The loop must turn here: a worker's sendTo returns the result of a handler that runs on this
    // GUI thread, so fn would not return without it.
    EXPECT_TRUE(RunLoopUntil([&] { return finished.load(); }));
    worker.join();
}

enum class From { Gui, Worker };
enum class State { Active, Inactive, Closed };  // Closed: active, but closed to workers
enum class Way { SendTo, PostTo };

struct DeliveryCase {
    From from;
    State state;
    Way way;
    bool handlerResult;
    // Whether the handler ran at all.
    bool handled;
    const char* logLine;  // expected in the log, or null
};

constexpr const char* kInactive = "Listener is not active, message ignored\n";
constexpr const char* kClosed = "Listener is closed to worker threads, message ignored\n";

// On the GUI thread sendTo runs the handler in every state and postTo refuses only an inactive
// listener; from a worker either way refuses an inactive listener with kInactive and a closed one
// with kClosed.
const DeliveryCase kDeliveryCases[] = {
    {From::Gui, State::Active, Way::SendTo, true, true, nullptr},
    {From::Gui, State::Active, Way::SendTo, false, true, nullptr},
    {From::Gui, State::Inactive, Way::SendTo, true, true, nullptr},
    {From::Gui, State::Inactive, Way::SendTo, false, true, nullptr},
    {From::Gui, State::Closed, Way::SendTo, true, true, nullptr},
    {From::Gui, State::Active, Way::PostTo, true, true, nullptr},
    {From::Gui, State::Inactive, Way::PostTo, true, false, kInactive},
    {From::Gui, State::Closed, Way::PostTo, true, true, nullptr},
    {From::Worker, State::Active, Way::SendTo, true, true, nullptr},
    {From::Worker, State::Active, Way::SendTo, false, true, nullptr},
    {From::Worker, State::Inactive, Way::SendTo, true, false, kInactive},
    {From::Worker, State::Closed, Way::SendTo, true, false, kClosed},
    {From::Worker, State::Active, Way::PostTo, true, true, nullptr},
    {From::Worker, State::Inactive, Way::PostTo, true, false, kInactive},
    {From::Worker, State::Closed, Way::PostTo, true, false, kClosed},
};

TEST(MessageDelivery, TableOfSendersListenerStatesAndWays)
{
    const pthread_t gui = pthread_self();
    for (const DeliveryCase& c : kDeliveryCases) {
        SCOPED_TRACE(testing::Message() << "from " << (c.from == From::Gui ? "GUI" : "worker") << ", state "
                                        << static_cast<int>(c.state) << ", "
                                        << (c.way == Way::SendTo ? "sendTo" : "postTo") << ", handler "
                                        << c.handlerResult);
        LogHome log;
        PermissionListener listener(c.handlerResult);
        // The count is set directly, without a ListenerList; Closed keeps the listener active and
        // then closes it to workers.
        if (c.state != State::Inactive)
            listener.m_activeCount = 1;
        if (c.state == State::Closed)
            listener.closeToWorkers();
        g_destroyedMessages = 0;

        bool result = false;
        // postTo takes the heap message and deletes it whether it delivers it or refuses it.
        auto deliver = [&] {
            if (c.way == Way::SendTo) {
                CountedMessage message(7);
                result = message.sendTo(&listener);
            } else {
                (new CountedMessage(7))->postTo(&listener);
            }
        };
        if (c.from == From::Gui)
            deliver();
        else
            OnWorker(deliver);

        EXPECT_EQ(listener.calls(), c.handled ? 1 : 0);
        EXPECT_EQ(g_destroyedMessages.load(), 1);  // the sender's, or postTo's own delete
        if (c.handled) {
            // Even a worker's delivery runs its handler on the GUI thread.
            EXPECT_TRUE(pthread_equal(listener.threads().at(0), gui));
            EXPECT_EQ(listener.values().at(0), 7);
        }
        if (c.way == Way::SendTo) {
            // Example: GUI, Inactive, sendTo, handler false: the handler runs, so the case is
            // handled, yet sendTo returns false.
            EXPECT_EQ(result, c.handled && c.handlerResult);
        }
        if (c.logLine) {
            EXPECT_TRUE(log.logContains(c.logLine)) << log.logText();
        }
    }
}

TEST(MessageDelivery, NoListenerIsRefused)
{
    Toolkit::MessagePermission message(1);
    // sendTo(nullptr) fails without running anything; postTo(nullptr) below still deletes its
    // message.
    EXPECT_FALSE(message.sendTo(nullptr));
    g_destroyedMessages = 0;
    (new CountedMessage(1))->postTo(nullptr);
    EXPECT_EQ(g_destroyedMessages.load(), 1);
}

TEST(MessageDelivery, TextPayloadsAreCopies)
{
    PermissionListener listener;
    listener.m_activeCount = 1;
    wchar_t buffer[] = L"first title";
    // The message copies its text when built: overwriting buffer afterwards does not reach the
    // handler, and a null title arrives as an empty string.
    Toolkit::MessageConnectingDialogSetTitle fromGui(buffer);
    Toolkit::MessageConnectingDialogSetTitle empty(nullptr);
    std::wcscpy(buffer, L"overwritten");
    EXPECT_TRUE(fromGui.sendTo(&listener));
    EXPECT_TRUE(empty.sendTo(&listener));
    OnWorker([&] {
        wchar_t local[] = L"worker title";
        Toolkit::MessageConnectingDialogSetTitle message(local);
        // On the worker too, overwriting local after construction leaves the delivered copy as
        // "worker title".
        std::wmemset(local, L'x', std::wcslen(local));
        EXPECT_TRUE(message.sendTo(&listener));
    });
    EXPECT_EQ(listener.titles(), (std::vector<std::wstring>{L"first title", L"", L"worker title"}));
}

TEST(MessageDelivery, ActiveCountFollowsTheListenerLists)
{
    PermissionListener listener;
    Toolkit::ListenerList first;
    Toolkit::ListenerList second;
    auto workerSends = [&] {
        bool result = false;
        OnWorker([&] {
            Toolkit::MessagePermission message(3);
            result = message.sendTo(&listener);
        });
        return result;
    };

    first.add(&listener, false);
    // Adding again with the other flag moves the entry within the same list, so there is still one
    // entry and the count stays 1.
    first.add(&listener, true);  // registered twice with one list: moved, counted once
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(listener.m_activeCount.load(), 1);
    // Each list holding the listener adds one to m_activeCount.
    second.add(&listener, false);
    EXPECT_EQ(listener.m_activeCount.load(), 2);
    EXPECT_TRUE(first.remove(&listener));
    // Removing an absent listener returns false and leaves the count alone.
    EXPECT_FALSE(first.remove(&listener));  // not there: nothing changes
    EXPECT_EQ(listener.m_activeCount.load(), 1);
    EXPECT_TRUE(workerSends());
    second.clear();
    EXPECT_EQ(listener.m_activeCount.load(), 0);
    // At count 0 a worker's send is refused and its handler never runs, so calls stays at the 1
    // from the send at the previous check.
    EXPECT_FALSE(workerSends());
    EXPECT_EQ(listener.calls(), 1);
}

TEST(MessageDelivery, ListenerListOrder)
{
    PermissionListener a, b, c;
    Toolkit::ListenerList list;
    list.add(&a, false);
    list.add(&b, false);
    list.add(&c, true);
    list.add(&b, true);
    // Trace: a and b added with false give [a, b]; c with true goes in front, [c, a, b]; b again
    // with true moves to the front, [b, c, a].
    EXPECT_EQ(list.listeners(), (std::vector<Toolkit::MessageListener*>{&b, &c, &a}));
}

TEST(MessageDelivery, TwoWorkersSendingAtOnceEachGetTheirOwnHandler)
{
    PermissionListener listener;
    listener.m_activeCount = 1;
    std::atomic<int> ready{0};
    std::atomic<int> finished{0};
    bool results[2] = {false, false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        workers.emplace_back([&, i] {
            ready.fetch_add(1);
            // Spin until both workers are ready so that their sends overlap.
            while (ready.load() < 2) {
            }
            Toolkit::MessagePermission message(100 + i);
            results[i] = message.sendTo(&listener);
            finished.fetch_add(1);
        });
    }
    EXPECT_TRUE(RunLoopUntil([&] { return finished.load() == 2; }));
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    // The handlers may run in either order, so values are sorted before comparing.
    std::vector<int> values = listener.values();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{100, 101}));
}

TEST(MessageDelivery, HandlersOnTheGuiThreadMaySendAgain)
{
    // A handler that sends on the GUI thread runs the nested handler at once.
    class Nesting : public PermissionListener {
    public:
        // Only here is onCreateToolbar overridden; it records nothing itself, so values shows only
        // the nested 9.
        bool onCreateToolbar() override
        {
            Toolkit::MessagePermission inner(9);
            // This nested sendTo is on the GUI thread, so it runs at once, and its result becomes
            // the outer message's result.
            return inner.sendTo(this);
        }
    } listener;
    listener.m_activeCount = 1;
    bool result = false;
    OnWorker([&] {
        Toolkit::MessageCreateToolbar message;
        result = message.sendTo(&listener);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(listener.values(), std::vector<int>{9});
}

}  // namespace
