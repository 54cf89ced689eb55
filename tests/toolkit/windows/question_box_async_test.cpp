// The question box that does not wait (AskYesNo): it returns before any answer, a click
// on Yes and Escape each answer once from the main loop, and a box whose parent goes
// first answers nothing. The X server's real input reaches it through xdotool.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/windows/message_box.h"
#include "../toolkit_test_support.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::RunLoopUntil;
using toolkit_test::Settle;
using toolkit_test::ShownQuestionBox;
using toolkit_test::Xdotool;

// The centre of the box's button for the response, in screen coordinates, once it is on
// the screen.
bool ButtonCentre(GtkWidget* box, gint response, int& x, int& y)
{
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
    if (!button || !RunLoopUntil([&] { return button->window && gdk_window_is_viewable(button->window); }))
        return false;
    Settle();
    gdk_window_get_origin(button->window, &x, &y);
    x += button->allocation.x + button->allocation.width / 2;
    y += button->allocation.y + button->allocation.height / 2;
    return true;
}

// A top-level window with a container in it: the parent of the question.
struct ParentWindow {
    ParentWindow() : window(gtk_window_new(GTK_WINDOW_TOPLEVEL)), inner(gtk_fixed_new())
    {
        gtk_widget_set_size_request(inner, 200, 100);
        gtk_container_add(GTK_CONTAINER(window), inner);
        gtk_widget_show_all(window);
    }
    ~ParentWindow()
    {
        if (window)
            gtk_widget_destroy(window);
    }

    GtkWidget* window;
    GtkWidget* inner;
};

TEST(QuestionBoxAsync, ReturnsAtOnceAndAnswersOnceFromTheLoop)
{
    ParentWindow parent;
    std::vector<bool> answers;
    int depth = -1;
    const auto record = [&](bool yes) {
        answers.push_back(yes);
        depth = g_main_depth();
    };

    Toolkit::AskYesNo(parent.inner, L"End the session? 100%s \u00e9", L"Zelvaro", record);
    EXPECT_TRUE(answers.empty());
    GtkWidget* box = ShownQuestionBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(parent.window));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    EXPECT_STREQ(text, "End the session? 100%s \xc3\xa9");
    g_free(text);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Zelvaro");

    int x = 0, y = 0;
    ASSERT_TRUE(ButtonCentre(box, GTK_RESPONSE_YES, x, y));
    ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !answers.empty(); }));
    Settle();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(depth, 1);  // from the loop itself, not from a loop nested in the question
    EXPECT_EQ(ShownQuestionBox(), nullptr);

    // Escape in the box answers No, once.
    answers.clear();
    Toolkit::AskYesNo(parent.inner, L"Again?", nullptr, record);
    box = ShownQuestionBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ButtonCentre(box, GTK_RESPONSE_NO, x, y));
    const std::string xid = std::to_string(GDK_WINDOW_XID(box->window));
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", xid}), 0);
    ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !answers.empty(); }));
    Settle();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(ShownQuestionBox(), nullptr);
}

// The log tells where the box's Yes button is in the coordinates of the widget asked over,
// for tests that click it through a browser's plug-in area.
TEST(QuestionBoxAsync, TheLogPlacesTheYesButtonInTheParentsCoordinates)
{
    toolkit_test::LogHome home;
    ParentWindow parent;
    gtk_window_move(GTK_WINDOW(parent.window), 40, 30);
    Settle();
    Toolkit::AskYesNo(parent.inner, L"End?", L"Zelvaro", [](bool) {});
    GtkWidget* box = ShownQuestionBox();
    ASSERT_NE(box, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(ButtonCentre(box, GTK_RESPONSE_YES, x, y));
    ASSERT_TRUE(RunLoopUntil([&] { return home.logContains("the question box: at "); }));
    const std::string log = home.logText();
    int yesX = 0, yesY = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("; yes ("), "; yes (%d, %d) %d x %d", &yesX, &yesY, &width, &height), 4)
        << log;
    int innerX = 0, innerY = 0;
    gdk_window_get_origin(parent.inner->window, &innerX, &innerY);
    innerX += parent.inner->allocation.x;
    innerY += parent.inner->allocation.y;
    EXPECT_EQ(yesX + width / 2, x - innerX);
    EXPECT_EQ(yesY + height / 2, y - innerY);
    gtk_widget_destroy(box);
}

TEST(QuestionBoxAsync, BoxWhoseParentGoesFirstAnswersNothing)
{
    int answers = 0;
    {
        // The window that holds the parent goes: the box goes with it.
        ParentWindow parent;
        Toolkit::AskYesNo(parent.inner, L"Window goes", nullptr, [&](bool) { ++answers; });
        ASSERT_NE(ShownQuestionBox(), nullptr);
        gtk_widget_destroy(parent.window);
        parent.window = nullptr;
        Settle();
        EXPECT_EQ(ShownQuestionBox(), nullptr);
    }
    {
        // The parent itself goes while its window stays: the question is about nothing now.
        ParentWindow parent;
        Toolkit::AskYesNo(parent.inner, L"Parent goes", nullptr, [&](bool) { ++answers; });
        GtkWidget* box = ShownQuestionBox();
        ASSERT_NE(box, nullptr);
        gtk_widget_destroy(parent.inner);
        Settle();
        EXPECT_EQ(ShownQuestionBox(), nullptr);
    }
    {
        // Without a parent the box stands alone and still answers.
        bool answer = true;
        Toolkit::AskYesNo(nullptr, L"No parent", nullptr, [&](bool yes) {
            answer = yes;
            ++answers;
        });
        GtkWidget* box = ShownQuestionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), nullptr);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
        EXPECT_FALSE(answer);
    }
    Settle();
    EXPECT_EQ(answers, 1);
}

// A watch on a widget: a weak reference that forgets the widget when it goes.
struct WidgetWatch {
    explicit WidgetWatch(GtkWidget* watched) : widget(watched) { g_object_weak_ref(G_OBJECT(widget), Gone, this); }
    ~WidgetWatch()
    {
        if (widget)
            g_object_weak_unref(G_OBJECT(widget), Gone, this);
    }
    static void Gone(gpointer self, GObject*) { static_cast<WidgetWatch*>(self)->widget = nullptr; }
    GtkWidget* widget;
};

// What the answer holds goes cleanly when the parent goes first, whatever it holds: here a
// watch on the parent itself, taken after the question was asked and held by the answer
// alone (dropped while the parent's weak references were being told, it was freed before
// its own turn came, which then wrote into freed memory).
TEST(QuestionBoxAsync, WhatTheAnswerHoldsGoesCleanlyWithTheParent)
{
    ParentWindow parent;
    auto watch = std::make_shared<std::unique_ptr<WidgetWatch>>();
    std::weak_ptr<std::unique_ptr<WidgetWatch>> held = watch;
    int answers = 0;
    Toolkit::AskYesNo(parent.inner, L"Parent goes", nullptr, [watch, &answers](bool) { ++answers; });
    *watch = std::make_unique<WidgetWatch>(parent.inner);
    watch.reset();
    ASSERT_NE(ShownQuestionBox(), nullptr);
    gtk_widget_destroy(parent.inner);
    Settle();
    EXPECT_TRUE(held.expired()) << "the answer went with the question";
    EXPECT_EQ(ShownQuestionBox(), nullptr);
    EXPECT_EQ(answers, 0);
}

}  // namespace
