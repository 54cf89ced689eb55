// A window's events under a real X server: synthetic input from xdotool reaches every
// listener translated (button bits, wheel steps, virtual keys), and a key the key table
// drops reaches none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/gtk/window_private.h"
#include "toolkit/keyboard.h"
#include "toolkit/windows/window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::MainWindowHost;
using toolkit_test::RecordingWindowListener;
using toolkit_test::RunLoopUntil;
using toolkit_test::Settle;
using toolkit_test::Xdotool;

// A plain window at the main window's origin (the screen's origin) with two listeners.
struct WindowWithListeners {
    WindowWithListeners() : host(400, 300), window(new Toolkit::WindowPrivate(nullptr))
    {
        host.mainWindow.addWindow(&window);
        window.registerListener(&first, false);
        window.registerListener(&second, false);
        window.create(0, 0, 200, 150, true, false);
        Settle(200);
        first.events.clear();
        second.events.clear();
    }
    ~WindowWithListeners() { window.destroy(); }

    MainWindowHost host;
    Toolkit::Window window;
    RecordingWindowListener first;
    RecordingWindowListener second;
};

TEST(WindowEvents, SyntheticInputReachesEveryListenerInWindowsTermsUnlessTheKeyTableDropsIt)
{
    {
        WindowWithListeners fixture;
        ASSERT_TRUE(fixture.window.isCreated());
        ASSERT_EQ(Xdotool({"mousemove", "50", "60", "click", "1", "click", "3", "click", "2", "click", "4", "click",
                           "5", "key", "a"}),
                  0);
        EXPECT_TRUE(RunLoopUntil([&] { return fixture.second.count("keyUp") == 1; }));
        const std::vector<std::string> expected = {
            "move(50,60,0)", "down(50,60,1)",     "up(50,60,1)",        "down(50,60,2)", "up(50,60,2)", "down(50,60,4)",
            "up(50,60,4)",   "scroll(50,60,120)", "scroll(50,60,-120)", "keyDown(0x41)", "keyUp(0x41)"};
        EXPECT_EQ(fixture.first.input(), expected);
        EXPECT_EQ(fixture.second.input(), expected);
    }
    // A key the key table drops reaches no listener.
    {
        // XF86AudioMute has no virtual-key code.
        constexpr unsigned int kMute = 0x1008FF12;
        ASSERT_EQ(Toolkit::Keyboard::convert(kMute), 0u);
        WindowWithListeners fixture;
        ASSERT_EQ(Xdotool({"mousemove", "20", "20", "key", "XF86AudioMute", "key", "b"}), 0);
        EXPECT_TRUE(RunLoopUntil([&] { return fixture.second.count("keyUp") == 1; }));
        for (const RecordingWindowListener* listener : {&fixture.first, &fixture.second})
            EXPECT_EQ(listener->input(), (std::vector<std::string>{"move(20,20,0)", "keyDown(0x42)", "keyUp(0x42)"}));
    }
}

}  // namespace
