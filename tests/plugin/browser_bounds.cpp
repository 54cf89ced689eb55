/*
 * Times the test browser's answers to status requests and reads the NPP_Destroy time the browser
 * reports. ResponsivenessWatch sends "status", times the reply, and keeps the count and the
 * slowest time. AskUntil repeats this with short reads of the browser's output between requests.
 * DestroyTimed sends "destroy" and parses the time from the reply line.
 */
#include "browser_bounds.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace plugin_test {

namespace {

constexpr const char* kTook = "EMBEDHOST TOOK NPP_Destroy ";
// A main thread held this long is a fault whatever the bound: the run stops waiting.
constexpr int kGiveUpMs = 60000;
// Between two requests the browser's lines are read for this long.
constexpr int kPaceMs = 50;

int ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

std::string PluginUnderTest()
{
    const char* other = std::getenv("KM_TEST_PLUGIN_LIBRARY");
    return other && *other ? other : KMCTRL_LIBRARY;
}

bool ResponsivenessWatch::Ask()
{
    const auto start = std::chrono::steady_clock::now();
    m_browser.send("status");
    const bool answered = !m_browser.waitFor("EMBEDHOST STATUS", kGiveUpMs).empty();
    // An unanswered request counts as kGiveUpMs, which is above kStatusHangMs, so SlowestMs shows
    // the hang; m_asked counts it too.
    const int ms = answered ? ElapsedMs(start) : kGiveUpMs;
    ++m_asked;
    if (ms > m_slowestMs)
        m_slowestMs = ms;
    return answered;
}

bool ResponsivenessWatch::AskUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    // Each round asks before it checks `done`, so at least one request goes out even with
    // timeoutMs 0. The deadline is checked only after `done` fails.
    while (true) {
        if (!Ask())
            return false;
        if (done())
            return true;
        if (ElapsedMs(start) >= timeoutMs)
            return false;
        m_browser.waitFor("\n", kPaceMs);  // no line starts with a line feed
    }
}

std::string ResponsivenessWatch::Summary() const
{
    return std::to_string(m_asked) + " status requests, the slowest answered in " + std::to_string(m_slowestMs) +
           " ms";
}

int DestroyTimed(km_test::EmbedHost& browser, int timeoutMs)
{
    browser.send("destroy");
    const std::string line = browser.waitFor(kTook, timeoutMs);
    return line.empty() ? -1 : LastDestroyMs(line);
}

int LastDestroyMs(const std::string& seen)
{
    // Parses from the last marker; for example, "EMBEDHOST TOOK NPP_Destroy 42 ms" gives 42. The
    // sscanf format repeats kTook's text, so the two must change together.
    const size_t found = seen.rfind(kTook);
    int ms = -1;
    if (found == std::string::npos || std::sscanf(seen.c_str() + found, "EMBEDHOST TOOK NPP_Destroy %d ms", &ms) != 1)
        return -1;
    return ms;
}

}  // namespace plugin_test
