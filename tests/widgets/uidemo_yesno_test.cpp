// The test bed's yes/no scene on the suite's X server: the question returns before its
// answer, a click on Yes and Escape answer from the main loop itself, and an answer for
// an asker that went is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/line_process.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

// The centre of the element of an "UIDEMO ELEMENT id x y w h" line.
bool Centre(const std::string& line, int& x, int& y)
{
    unsigned id = 0;
    int left = 0, top = 0, width = 0, height = 0;
    if (std::sscanf(line.c_str(), "UIDEMO ELEMENT %u %d %d %d %d", &id, &left, &top, &width, &height) != 5)
        return false;
    x = left + width / 2;
    y = top + height / 2;
    return true;
}

bool ClickYes(km_test::LineProcess& demo)
{
    int x = 0, y = 0;
    if (!Centre(demo.waitFor("UIDEMO ELEMENT 1 "), x, y) || demo.waitFor("UIDEMO ELEMENT 2 ").empty())
        return false;
    // From elsewhere: the box may have appeared under the pointer.
    return Xdotool({"mousemove", "--sync", "0", "0"}) == 0 &&
           Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

TEST(UiDemo, YesNoQuestionAnswersFromTheMainLoop)
{
    km_test::LineProcess demo(UIDEMO_PATH, {"yesno"});
    ASSERT_FALSE(demo.waitFor("UIDEMO READY").empty());
    ASSERT_FALSE(demo.waitFor("UIDEMO ASKED").empty());  // before the box is even on the screen
    ASSERT_TRUE(ClickYes(demo));
    EXPECT_EQ(demo.waitFor("UIDEMO ANSWER"), "UIDEMO ANSWER yes depth 1");

    demo.send("ask");
    ASSERT_FALSE(demo.waitFor("UIDEMO ELEMENT 2 ").empty());
    ASSERT_EQ(Xdotool({"search", "--sync", "--name", "uidemo question", "windowfocus", "--sync"}), 0);
    ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
    EXPECT_EQ(demo.waitFor("UIDEMO ANSWER"), "UIDEMO ANSWER no depth 1");

    // The asker goes before the answer: the click closes the box and nothing arrives.
    demo.send("ask");
    demo.send("drop");
    ASSERT_FALSE(demo.waitFor("UIDEMO DROPPED").empty());
    ASSERT_TRUE(ClickYes(demo));
    bool gone = false;
    for (int round = 0; round < 100 && !gone; ++round)
        gone = Xdotool({"search", "--name", "uidemo question"}) != 0;
    EXPECT_TRUE(gone);
    demo.send("quit");
    EXPECT_EQ(demo.waitForExit(), 0);
    demo.waitFor("UIDEMO ANSWER", 100);
    size_t answers = 0;
    for (size_t at = 0; (at = demo.seen().find("UIDEMO ANSWER", at)) != std::string::npos; ++at)
        ++answers;
    EXPECT_EQ(answers, 2u);
}

}  // namespace
