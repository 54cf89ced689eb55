// The connecting dialog of the plug-in in the test browser, as the plug-in's log tells
// where it is: each time its open window or the page it shows moves, the dialog logs
// "the connecting dialog: page N at (x, y) W x H; <id> (x, y) w x h ..." in the plug-in
// area's coordinates, with the controls of that page (OK 97, Cancel 95, remember 103 on
// the options page; Cancel 96, Continue 98 or Close 99, auto-close 104 and details 105
// on the others). Tests click them with the browser's "click X Y".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/embed_host.h"
#include "toolkit/toolkit_test_support.h"
#include "transport/testhost_fixture.h"

namespace plugin_test {

// Writes a page of the remote-control type (its address https://server/page.html) with
// these further lines ("size W H", "param NAME VALUE", ...).
void WriteRemotePage(const std::string& path, const std::vector<std::string>& lines);

struct DialogBox {
    int x = -1, y = -1, width = -1, height = -1;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool operator==(const DialogBox&) const = default;
};

struct DialogPlacement {
    int page = -1;  // -1: no such line
    DialogBox window;
    std::map<unsigned, DialogBox> controls;
};

// Another window of the plug-in that logs where it is, in the same form: "<what> at (x, y)
// W x H; <control> (x, y) w x h ..." (the toolbar "the toolbar:" with its buttons by id, the
// host's message window "the message window:", the question box "the question box:" with
// "yes").
struct WindowPlacement {
    bool found = false;
    DialogBox window;
    std::map<std::string, DialogBox> controls;
};

// Reads the browser's lines for a while (kept in its seen()): a test that waits for
// something else meanwhile keeps the browser's output pipe from filling up, which would
// stop the browser (with the log on, every log line goes there too).
void ReadBrowserLines(km_test::EmbedHost& browser, int milliseconds);
// The rest of the host's next event line of that name, or "" when none came in time
// (TestHost::Event), reading the browser's lines meanwhile.
std::string WaitForHostEvent(km_test::EmbedHost& browser, transport_test::TestHost& host, const std::string& event,
                             int timeoutMs = km_test::kProcessWaitMs);
// Waits until the log's text satisfies `done`, reading the browser's lines meanwhile.
bool WaitForLog(km_test::EmbedHost& browser, const toolkit_test::LogHome& home,
                const std::function<bool(const std::string&)>& done, int timeoutMs = km_test::kProcessWaitMs);
// The last placement line of the log for that page.
DialogPlacement LastDialogPlacement(const std::string& log, int page);
// The last placement line of that window in the log.
WindowPlacement LastPlacement(const std::string& log, const std::string& what);
// Waits until the log places that window (with its control, when one is named); its
// placement.
WindowPlacement WaitForPlacement(km_test::EmbedHost& browser, const toolkit_test::LogHome& home,
                                 const std::string& what, const std::string& control = "");
// The end of a text (the browser's lines, the log), for a failure's message.
std::string LastOf(const std::string& text);
// Quits the browser: it ends with exit code 0 and nothing of it left alive (`why` heads a
// failure's message).
void ExpectCleanQuit(km_test::EmbedHost& browser, const std::string& why = "");
// Clicks the middle of a box of the plug-in area with the browser's "click"; false when
// the browser did not.
bool ClickBox(km_test::EmbedHost& browser, const DialogBox& box);
// Waits until the log shows the dialog on that page inside the area (a dialog made
// before the area had its size is first logged beyond the area's top left corner); its
// placement.
DialogPlacement WaitForDialogPage(km_test::EmbedHost& browser, const toolkit_test::LogHome& home, int page);
// Clicks OK on the options page once it shows and waits for the progress page; false
// (with the log's end in `why`) when either did not come.
bool ProceedFromTheOptionsPage(km_test::EmbedHost& browser, const toolkit_test::LogHome& home, std::string& why);

}  // namespace plugin_test
