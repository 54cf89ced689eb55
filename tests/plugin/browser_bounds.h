// Whether the plug-in holds the test browser's user, whatever a host or a page sends: the
// browser's main thread answers every status request throughout a run, and NPP_Destroy
// returns. The round trip of "status" is measured here (a main thread that is held cannot
// even read the request); NPP_Destroy is timed by the browser itself ("EMBEDHOST TOOK
// NPP_Destroy <ms> ms", however the instance went).
//
// The tests hold the browser to bounds that only a fault reaches on a busy machine under
// the sanitizers (the faults they catch held it for 18 s to minutes); how fast the product
// answers (its targets: a second, and two for NPP_Destroy) is bench_browser_bounds's
// figure, on the release build. The same tests run on the release build too: scripts/test
// names its library and test browser in KM_TEST_PLUGIN_LIBRARY and KM_TEST_BROWSER
// (support/embed_host.h).
#pragma once

#include <functional>
#include <string>

#include "support/embed_host.h"

namespace plugin_test {

// A main thread held longer than this is held by a fault. The faults were main-thread work
// that grew with what the host or the page sent (laying out a 64 KiB host line or 100 KB of
// page text, 100,000 on-the-fly items): the least of them held the release browser 18 s at a
// load of a fifth of its cores, where the healthy browser's slowest answer took 57 ms. Load
// and the sanitizers stretch a fault's work at least as much as the healthy browser's: under
// the sanitizers at load 35 to 50 on 8 cores the healthy slowest answers took 1.3 to 8.8 s
// (300 console switches the longest) while the medians stayed at 27 to 124 ms. So the bound
// sits below the least a fault held at a machine's usual pace, where the release run of
// scripts/test finds it, and above what the sanitized build reaches at six times its cores'
// load; a bound above 18 s would miss that fault at a usual pace, and one tied to the run's
// median would not follow the healthy bursts (their slowest was 26 to 360 medians).
constexpr int kStatusHangMs = 15000;
// An NPP_Destroy longer than this waits on a fault.
constexpr int kDestroyHangMs = 20000;

// The plug-in library these tests load: the one KM_TEST_PLUGIN_LIBRARY names when it is
// set, else this build's.
std::string PluginUnderTest();

// Asks the browser for its status line, again and again, and keeps the slowest answer.
class ResponsivenessWatch {
public:
    explicit ResponsivenessWatch(km_test::EmbedHost& browser) : m_browser(browser) {}

    // One request and its answer; false when none came within 60 s (the browser is held
    // or gone). A late answer still counts with its whole time.
    bool Ask();
    // Asks until `done` holds (checked after each answer) or timeoutMs has passed; false
    // when the time ran out or an answer never came. Between requests the browser's lines
    // are read for a moment, so its output never fills up.
    bool AskUntil(const std::function<bool()>& done, int timeoutMs);

    int SlowestMs() const { return m_slowestMs; }
    int Asked() const { return m_asked; }
    // "N status requests, the slowest answered in M ms", for a failure's message.
    std::string Summary() const;

private:
    km_test::EmbedHost& m_browser;
    int m_slowestMs = 0;
    int m_asked = 0;
};

// Destroys the instance with the browser's "destroy" and returns how long NPP_Destroy took
// by the browser's own clock; -1 when it did not end within timeoutMs.
int DestroyTimed(km_test::EmbedHost& browser, int timeoutMs = km_test::kProcessWaitMs);
// The time of the last NPP_Destroy among the browser's lines (-1 when there was none).
int LastDestroyMs(const std::string& seen);

}  // namespace plugin_test
