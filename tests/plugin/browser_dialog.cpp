/*
 * Finds the plug-in's windows and controls from the placement lines in its log, and clicks them in
 * the test browser. LastPlacement parses the last "<what> at" line into a window box and named
 * control boxes. LastDialogPlacement keys those boxes by numeric id for one dialog page. The
 * WaitFor helpers poll the log or the host until a condition holds, reading the browser's output
 * 20 ms at a time meanwhile. ProceedFromTheOptionsPage chains them to click OK and wait for page
 * 1.
 */
#include "browser_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace plugin_test {

namespace {

constexpr const char* kPrefix = "the connecting dialog: page ";
constexpr unsigned kOkID = 97;

// Moves the cursor past a box only when all four numbers were read. %n gives the count of
// characters consumed; for example, " (10, 20) 300 x 200" sets 10, 20, 300 and 200.
bool ReadBox(const char*& cursor, DialogBox& box)
{
    int used = 0;
    if (std::sscanf(cursor, " (%d, %d) %d x %d%n", &box.x, &box.y, &box.width, &box.height, &used) != 4)
        return false;
    cursor += used;
    return true;
}

}  // namespace

void WriteRemotePage(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream page(path);
    page << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\n";
    for (const std::string& line : lines)
        page << line << "\n";
}

void ReadBrowserLines(km_test::EmbedHost& browser, int milliseconds)
{
    browser.waitFor("\n", milliseconds);  // no line starts with a line feed
}

DialogPlacement LastDialogPlacement(const std::string& log, int page)
{
    DialogPlacement placement;
    // LastPlacement appends " at", so page 1 never matches a "page 10 at" line. Page stays -1
    // unless a line was found, and a control name that is not a number becomes id 0.
    const WindowPlacement found = LastPlacement(log, kPrefix + std::to_string(page));
    if (!found.found)
        return placement;
    placement.window = found.window;
    for (const auto& [id, box] : found.controls)
        placement.controls[static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10))] = box;
    placement.page = page;
    return placement;
}

WindowPlacement LastPlacement(const std::string& log, const std::string& what)
{
    WindowPlacement placement;
    const std::string start = what + " at";
    const size_t found = log.rfind(start);
    if (found == std::string::npos)
        return placement;
    // When the last placement line has no line feed, the length wraps to a huge value and substr
    // takes the rest of the log.
    const std::string line = log.substr(found + start.size(), log.find('\n', found) - found - start.size());
    const char* cursor = line.c_str();
    // The ';' must follow the window box directly, with no space before it.
    if (!ReadBox(cursor, placement.window) || *cursor++ != ';')
        return placement;
    char name[32];
    int used = 0;
    // Each control is a name of up to 31 characters followed by its box. The loop ends at the
    // line's end. A name whose box does not parse leaves found false, and a repeated name keeps
    // its last box.
    while (std::sscanf(cursor, " %31s%n", name, &used) == 1) {
        cursor += used;
        if (!ReadBox(cursor, placement.controls[name]))
            return placement;
    }
    placement.found = true;
    return placement;
}

WindowPlacement WaitForPlacement(km_test::EmbedHost& browser, const toolkit_test::LogHome& home,
                                 const std::string& what, const std::string& control)
{
    WindowPlacement placement;
    // An empty control accepts any found line. On timeout the last parse is returned, so callers
    // check found.
    WaitForLog(browser, home, [&](const std::string& log) {
        placement = LastPlacement(log, what);
        return placement.found && (control.empty() || placement.controls.count(control));
    });
    return placement;
}

std::string LastOf(const std::string& text)
{
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

void ExpectCleanQuit(km_test::EmbedHost& browser, const std::string& why)
{
    browser.send("quit");
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << why << LastOf(browser.seen());
    EXPECT_EQ(browser.waitForExit(), 0);
    EXPECT_NE(browser.seen().find("EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0"), std::string::npos)
        << why << LastOf(browser.seen());
}

bool ClickBox(km_test::EmbedHost& browser, const DialogBox& box)
{
    const std::string click = std::to_string(box.centreX()) + " " + std::to_string(box.centreY());
    browser.send("click " + click);
    return !browser.waitFor("EMBEDHOST CLICK " + click).empty();
}

std::string WaitForHostEvent(km_test::EmbedHost& browser, transport_test::TestHost& host, const std::string& event,
                             int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    // Each round reads the browser and then waits on the host, 20 ms each, so the wait can pass
    // the deadline by up to one round.
    while (line.empty() && std::chrono::steady_clock::now() < deadline) {
        ReadBrowserLines(browser, 20);
        line = host.Event(event, 20);
    }
    return line;
}

bool WaitForLog(km_test::EmbedHost& browser, const toolkit_test::LogHome& home,
                const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `done` is tested before the deadline, so it runs at least once even with timeoutMs 0, each
    // time on a fresh copy of the log.
    while (!done(home.logText())) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ReadBrowserLines(browser, 20);
    }
    return true;
}

DialogPlacement WaitForDialogPage(km_test::EmbedHost& browser, const toolkit_test::LogHome& home, int page)
{
    DialogPlacement placement;
    WaitForLog(browser, home, [&](const std::string& log) {
        placement = LastDialogPlacement(log, page);
        return placement.page == page && placement.window.x >= 0 && placement.window.y >= 0;
    });
    return placement;
}

bool ProceedFromTheOptionsPage(km_test::EmbedHost& browser, const toolkit_test::LogHome& home, std::string& why)
{
    // The dialog's lines, then the log's end.
    auto fail = [&](const std::string& what) {
        const std::string log = home.logText();
        why = what + "\n";
        // Gathers every dialog line of the log in order, then the log's last 3000 characters.
        for (size_t at = log.find(kPrefix); at != std::string::npos; at = log.find(kPrefix, at + 1))
            why += log.substr(at, log.find('\n', at) - at) + "\n";
        why += log.size() > 3000 ? log.substr(log.size() - 3000) : log;
        return false;
    };
    const DialogPlacement options = WaitForDialogPage(browser, home, 0);
    if (options.page != 0 || !options.controls.count(kOkID))
        return fail("no options page");
    const DialogBox ok = options.controls.at(kOkID);
    const std::string click = std::to_string(ok.centreX()) + " " + std::to_string(ok.centreY());
    browser.send("click " + click);
    if (browser.waitFor("EMBEDHOST CLICK " + click).empty())
        return fail("the browser did not click");
    if (!WaitForLog(browser, home, [](const std::string& log) { return LastDialogPlacement(log, 1).page == 1; }))
        return fail("no progress page after OK " + click);
    return true;
}

}  // namespace plugin_test
