// The host's message boxes on the whole product in the test browser, in the page and in
// full screen: whatever text and captions the host sends (line breaks of every kind, tabs,
// long words, captions of 64 wide characters), the box and each of its buttons lie inside
// the area it is shown in, and a click on each button answers the host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser_dialog.h"
#include "platform/support/run_command.h"
#include "session_in_browser.h"

namespace {

using plugin_test::DialogBox;
using plugin_test::WindowPlacement;

constexpr int kBoxAreaWidth = 1024, kBoxAreaHeight = 700;
constexpr int kBoxScreenWidth = 1280, kBoxScreenHeight = 1024;  // the suite's X server
constexpr unsigned kFirstBoxButton = 122, kBoxFullScreenButton = 32;
constexpr const char* kBoxLine = "the message window:";
constexpr const char* kAnswerLine = "answered: ";  // "the message box <id> answered: <value>"
// Generous: a sanitized build on a busy machine.
constexpr int kBoxWaitMs = 120000;

std::string BoxTimes(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// A box of the host: its text and its two captions, in the test host's escapes.
struct BoxCase {
    const char* name;
    std::string text;
    std::string labels[2];
};

const BoxCase kBoxCases[] = {
    {"300 x a CR", BoxTimes("a\\r", 300), {"Yes", "No"}},
    {"300 x a U+2028", BoxTimes("a\\u2028", 300), {"Yes", "No"}},
    {"500 tabs", BoxTimes("\\t", 500), {"Yes", "No"}},
    {"1,000 characters of 18-letter words", BoxTimes("abcdefghijklmnopqr\\x20", 53), {"Yes", "No"}},
    {"captions of 64 x W", "Which?", {BoxTimes("W", 64), BoxTimes("W", 64)}},
    {"captions of 64 x U+1F600", "Which?", {BoxTimes("\\U0001f600", 64), BoxTimes("\\U0001f600", 64)}},
};

// Each case twice, once for each button to be clicked, box ids from `firstId`; each box
// waits for the answer to the one before.
std::vector<std::string> BoxSteps(int firstId)
{
    std::vector<std::string> steps;
    int id = firstId;
    for (const BoxCase& box : kBoxCases) {
        for (int button = 0; button < 2; ++button, ++id) {
            steps.push_back("MSGBOX id=" + std::to_string(id) + " text=" + box.text + " buttons=" +
                            std::to_string(10 * id + 1) + ":" + box.labels[0] + "," + std::to_string(10 * id + 2) +
                            ":" + box.labels[1]);
            steps.push_back("EXPECT RCTL 314 count=" + std::to_string(id) + " timeout=600000");
        }
    }
    return steps;
}

bool BoxInside(const DialogBox& box, int left, int top, int right, int bottom)
{
    return box.width > 0 && box.height > 0 && box.x >= left && box.y >= top && box.x + box.width <= right &&
           box.y + box.height <= bottom;
}

class MessageBoxInBrowser : public ::testing::Test {
protected:
    // The product on a 1024 x 700 page against a host that runs these steps; returns once
    // the canvas takes input.
    void Start(const std::vector<std::string>& steps)
    {
        session = std::make_unique<plugin_test::SessionInBrowser>(
            "km-message-box", steps,
            std::vector<std::string>{"size " + std::to_string(kBoxAreaWidth) + " " + std::to_string(kBoxAreaHeight)});
        std::string why;
        ASSERT_TRUE(session->Start(why)) << why;
        ASSERT_TRUE(session->WaitForLogLine("the canvas takes input")) << session->Tail();
    }

    // The log from where the next box can be placed: after the answer to the `answered`th box
    // (a box answered can still be placed anew as it closes), or whole before any answer.
    std::string LogAfterAnswer(size_t answered) const
    {
        const std::string log = session->home().logText();
        size_t from = 0;
        for (size_t i = 0; i < answered; ++i) {
            const size_t at = log.find(kAnswerLine, from);
            if (at == std::string::npos)
                return "";
            from = at + std::strlen(kAnswerLine);
        }
        return log.substr(from);
    }

    // The last placement of the box shown after `answered` answers (and after `from` in
    // that part of the log), once it has its buttons.
    WindowPlacement NextBox(size_t answered, int buttons, size_t from = 0)
    {
        WindowPlacement box;
        plugin_test::WaitForLog(
            session->browser(), session->home(),
            [&](const std::string&) {
                const std::string log = LogAfterAnswer(answered);
                box = plugin_test::LastPlacement(log.size() > from ? log.substr(from) : "", kBoxLine);
                return box.found && box.controls.count(std::to_string(kFirstBoxButton + buttons - 1));
            },
            kBoxWaitMs);
        return box;
    }

    // The box and each of its buttons lie inside the area (0, 0) - (right, bottom); a
    // button out of reach ends the test (the host waits for its answer).
    static void AssertInside(const WindowPlacement& box, int buttons, int right, int bottom)
    {
        ASSERT_TRUE(BoxInside(box.window, 0, 0, right, bottom))
            << "the box at (" << box.window.x << ", " << box.window.y << ") " << box.window.width << " x "
            << box.window.height;
        for (int i = 0; i < buttons; ++i) {
            const std::string id = std::to_string(kFirstBoxButton + i);
            ASSERT_EQ(box.controls.count(id), 1u) << id;
            const DialogBox& button = box.controls.at(id);
            ASSERT_TRUE(BoxInside(button, box.window.x, box.window.y, box.window.x + box.window.width,
                               box.window.y + box.window.height))
                << "button " << id << " at (" << button.x << ", " << button.y << ") " << button.width << " x "
                << button.height;
        }
    }

    // The top-level window under the pointer (window_under_pointer.py).
    static DialogBox TopLevelUnderPointer()
    {
        const CommandResult under =
            RunShell(std::string(KM_PYTHON) + " " + KM_SOURCE_DIR + "/tests/support/window_under_pointer.py");
        DialogBox window;
        std::istringstream(under.out) >> window.x >> window.y >> window.width >> window.height;
        return window;
    }

    // Whether GTK has put the box in the page where the log's last placement says: its
    // configure event at that size came after the placement (the drawing area's own
    // event, which follows its allocation in the layout pass after the placement).
    static bool AllocatedInPage(const std::string& log, const DialogBox& box)
    {
        const size_t placed = log.rfind(std::string(kBoxLine) + " at");
        const std::string configured =
            "MessageWindowPrivate) - " + std::to_string(box.width) + " " + std::to_string(box.height);
        for (size_t at = log.find(configured, placed); at != std::string::npos; at = log.find(configured, at + 1)) {
            const char after = at + configured.size() < log.size() ? log[at + configured.size()] : '\n';
            if (after == '\r' || after == '\n')
                return true;
        }
        return false;
    }

    // A click on the button of the box once it is where the log places it (the log places
    // it before GTK lays it out and the X server shows it, and a box made again for its
    // area is placed anew: the last placement counts). On the screen the box is a
    // top-level window, shown once it is under the pointer; in the page, a window of the
    // browser's, laid out once its configure event followed.
    bool ClickWhenShown(unsigned button, size_t answered, bool onScreen)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoxWaitMs);
        for (;;) {
            const std::string log = LogAfterAnswer(answered);
            const WindowPlacement box = plugin_test::LastPlacement(log, kBoxLine);
            const auto control = box.controls.find(std::to_string(button));
            if (box.found && control != box.controls.end()) {
                const std::string point =
                    std::to_string(control->second.centreX()) + " " + std::to_string(control->second.centreY());
                if (!onScreen && AllocatedInPage(log, box.window))
                    return plugin_test::ClickBox(session->browser(), control->second);
                if (onScreen) {
                    RunShell("xdotool mousemove " + point);
                    if (TopLevelUnderPointer() == box.window)
                        return RunShell("xdotool mousemove " + point + " click 1").exitCode == 0;
                }
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            plugin_test::ReadBrowserLines(session->browser(), 100);
        }
    }

    // Every box of the table in turn (ids from `firstId`, after `answered` boxes answered
    // before them), each button clicked once: each box lies inside the area of `right` x
    // `bottom`, and each click answers the host.
    void AnswerEveryBox(int firstId, size_t answered, bool onScreen, int right, int bottom)
    {
        int id = firstId;
        for (const BoxCase& c : kBoxCases) {
            for (int button = 0; button < 2; ++button, ++id) {
                SCOPED_TRACE(std::string(c.name) + ", button " + std::to_string(button + 1));
                const WindowPlacement box = NextBox(answered, 2);
                ASSERT_TRUE(box.found) << session->Tail();
                ASSERT_NO_FATAL_FAILURE(AssertInside(box, 2, right, bottom));
                ASSERT_TRUE(ClickWhenShown(kFirstBoxButton + button, answered, onScreen)) << session->Tail();
                const std::string answer =
                    plugin_test::WaitForHostEvent(session->browser(), session->host(), "MSGBOXANSWER", kBoxWaitMs);
                ASSERT_EQ(answer.substr(answer.find(' ') + 1),
                          std::to_string(id) + " " + std::to_string(10 * id + button + 1))
                    << session->Tail();
                ++answered;
            }
        }
    }

    std::unique_ptr<plugin_test::SessionInBrowser> session;
};

// In the page, a box of 300 CR was clamped to 280 x 676 with its buttons at y 3,967;
// captions of 64 W put the second button outside the box.
TEST_F(MessageBoxInBrowser, EveryBoxFitsThePageWithEachButtonInReach)
{
    ASSERT_NO_FATAL_FAILURE(Start(BoxSteps(1)));
    AnswerEveryBox(1, 0, false, kBoxAreaWidth, kBoxAreaHeight);
    session->ExpectCleanEnd();
}

// In full screen a box of captions of 64 W was 1,513 px wide, its title and close button
// off the screen.
TEST_F(MessageBoxInBrowser, EveryBoxFitsTheScreenInFullScreenWithEachButtonInReach)
{
    std::vector<std::string> steps = {"MSGBOX id=1 text=Ready? buttons=9:Go", "EXPECT RCTL 314 count=1 timeout=600000"};
    const std::vector<std::string> boxes = BoxSteps(2);
    steps.insert(steps.end(), boxes.begin(), boxes.end());
    ASSERT_NO_FATAL_FAILURE(Start(steps));
    // The first box waits in the page while the toolbar's button takes the product into
    // full screen, where it shows again as a popup.
    ASSERT_TRUE(NextBox(0, 1).found) << session->Tail();
    const WindowPlacement toolbar = plugin_test::WaitForPlacement(session->browser(), session->home(), "the toolbar:",
                                                                  std::to_string(kBoxFullScreenButton));
    ASSERT_TRUE(toolbar.found) << session->Tail();
    const size_t pageLog = LogAfterAnswer(0).size();
    ASSERT_TRUE(plugin_test::ClickBox(session->browser(), toolbar.controls.at(std::to_string(kBoxFullScreenButton))));
    ASSERT_TRUE(session->WaitForLogLine("the canvas at (0, 0), 1280 x 1024")) << session->Tail();
    const WindowPlacement ready = NextBox(0, 1, pageLog);
    ASSERT_TRUE(ready.found) << session->Tail();
    ASSERT_TRUE(ClickWhenShown(kFirstBoxButton, 0, true)) << session->Tail();
    ASSERT_FALSE(
        plugin_test::WaitForHostEvent(session->browser(), session->host(), "MSGBOXANSWER", kBoxWaitMs).empty());

    AnswerEveryBox(2, 1, true, kBoxScreenWidth, kBoxScreenHeight);
    session->ExpectCleanEnd();
}

}  // namespace
