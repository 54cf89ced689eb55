// The text view on the suite's X server: its text both ways (line breaks, characters
// beyond U+FFFF), hidden until drawing is enabled, typing into it read-only and
// editable, moved only when its place changed, and a GtkFixed torn down before it.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "fixed_host.h"
#include "support/gui_loop.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_instance_global_data.h"
#include "window_test_support.h"

namespace {

using km_test::RunLoopUntil;
using toolkit_test::Settle;
using toolkit_test::Xdotool;

// A half that counts the moves of its widgets.
class CountingEditHalf : public V2OREditPrivate {
public:
    explicit CountingEditHalf(std::vector<std::pair<int, int>>& moves) : m_moves(moves) {}

protected:
    void moveWindow(int x, int y) override
    {
        m_moves.emplace_back(x, y);
        V2OREditPrivate::moveWindow(x, y);
    }

private:
    std::vector<std::pair<int, int>>& m_moves;
};

class EditTest : public testing::Test {
protected:
    // Read-only (style bit 0) or editable, 200 x 60 with paddings 4 and 3, font 12.
    V2OREdit* edit(bool readOnly, GtkWidget* parent = nullptr, bool flag = false, V2OREditPrivate* half = nullptr)
    {
        auto* made = new V2OREdit(&m_data, nullptr, parent ? parent : m_host.fixed(), 200, 60, readOnly ? 0x200001 : 0,
                                  12, 115, 4, 0, 3, 0, nullptr, flag, half);
        made->m_nActualWidth = 200;
        made->m_nActualHeight = 60;
        m_edits.push_back(made);
        return made;
    }
    ~EditTest() override
    {
        for (V2OREdit* made : m_edits)
            delete made;
    }
    // Shows it and draws it once (which puts it in place).
    void show(V2OREdit* edit)
    {
        edit->SetEnableDrawing(true);
        draw(edit);
        GtkWidget* view = edit->getImpl()->getTextView();
        RunLoopUntil([&] { return view->window && gdk_window_is_viewable(view->window); });
        Settle();
    }
    void draw(V2OREdit* edit) { edit->DrawContainer(&m_device, {0, 0, 199, 59}); }
    // The position of the scrolled window in the GtkFixed.
    static std::pair<int, int> placeOf(V2OREdit* edit)
    {
        int x = -1, y = -1;
        gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(edit->getImpl()->getWindow())),
                                edit->getImpl()->getWindow(), "x", &x, "y", &y, nullptr);
        return {x, y};
    }

    widgets_test::FixedHost m_host{500, 300};
    V2ORInstanceGlobalData m_data;
    V2ORDevice m_device{V2OR::DeviceMemory};
    std::vector<V2OREdit*> m_edits;
};

TEST_F(EditTest, TextGoesInAndComesOutWhole)
{
    V2OREdit* log = edit(true);
    const std::wstring texts[] = {L"a\r\nb", L"\u00e9\u20ac", L"smile \U0001F600 end", L""};
    for (const std::wstring& text : texts) {
        log->SetText(text.c_str());
        EXPECT_EQ(log->GetText(), text);
    }
    // A value that is no character becomes U+FFFD; null changes nothing.
    const wchar_t broken[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'y', 0};
    log->SetText(broken);
    EXPECT_EQ(log->GetText(), L"x\uFFFD\uFFFDy");
    log->SetText(nullptr);
    EXPECT_EQ(log->GetText(), L"x\uFFFD\uFFFDy");
    // Appending adds at the end, under the same rules.
    log->AppendText(L"\r\n\u00e9");
    log->AppendText(broken);
    log->AppendText(nullptr);
    EXPECT_EQ(log->GetText(), L"x\uFFFD\uFFFDy\r\n\u00e9x\uFFFD\uFFFDy");
    log->ScrollDown();  // no window yet: nothing
}

TEST_F(EditTest, ShowsNothingUntilDrawingIsEnabled)
{
    V2OREdit* log = edit(true);
    GtkWidget* scrolled = log->getImpl()->getWindow();
    ASSERT_NE(scrolled, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(scrolled), m_host.fixed());
    draw(log);
    Settle();
    EXPECT_FALSE(gtk_widget_get_visible(scrolled));
    EXPECT_FALSE(gtk_widget_get_mapped(log->getImpl()->getTextView()));
    show(log);
    EXPECT_TRUE(gtk_widget_get_mapped(log->getImpl()->getTextView()));
    EXPECT_EQ(scrolled->allocation.width, 200);
    EXPECT_EQ(scrolled->allocation.height, 60);
    log->SetText(L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\nlast");
    log->ScrollDown();
    Settle();
    GtkAdjustment* vertical = gtk_text_view_get_vadjustment(GTK_TEXT_VIEW(log->getImpl()->getTextView()));
    EXPECT_GT(gtk_adjustment_get_value(vertical), 0.0);
    log->SetEnableDrawing(false);
    Settle();
    EXPECT_FALSE(gtk_widget_get_mapped(log->getImpl()->getTextView()));
}

TEST_F(EditTest, TypingChangesOnlyTheEditableViewWhileSetTextWorksInBoth)
{
    V2OREdit* log = edit(true);
    V2OREdit* chat = edit(false);
    chat->m_nPosY = 100;
    show(log);
    show(chat);
    log->SetText(L"log");
    chat->SetText(L"chat");
    int originX = 0, originY = 0;
    m_host.origin(originX, originY);
    const auto typeInto = [&](V2OREdit* edit) {
        GtkWidget* scrolled = edit->getImpl()->getWindow();
        const int x = originX + scrolled->allocation.x + 150, y = originY + scrolled->allocation.y + 30;
        ASSERT_EQ(Xdotool({"mousemove", "--sync", "0", "0"}), 0);
        ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}), 0);
        ASSERT_EQ(Xdotool({"click", "1"}), 0);
        Settle();
        ASSERT_EQ(Xdotool({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(m_host.window()->window))}), 0);
        Settle();
        ASSERT_EQ(Xdotool({"type", "--delay", "20", "xyz"}), 0);
        Settle(200);
    };
    typeInto(log);
    typeInto(chat);
    EXPECT_EQ(log->GetText(), L"log");
    EXPECT_EQ(chat->GetText(), L"chatxyz");
    log->SetText(L"still settable");
    EXPECT_EQ(log->GetText(), L"still settable");
}

TEST_F(EditTest, MovesOnlyWhenItsPlaceChanged)
{
    std::vector<std::pair<int, int>> moves;
    V2OREdit* log = edit(true, nullptr, false, new CountingEditHalf(moves));
    EXPECT_EQ(placeOf(log), std::make_pair(4, 3));  // created at its paddings
    log->m_nPosX = 20;
    log->m_nPosY = 30;
    show(log);
    draw(log);
    using Moves = std::vector<std::pair<int, int>>;
    EXPECT_EQ(moves, (Moves{{24, 33}}));
    log->m_nPosX = 50;
    draw(log);
    draw(log);
    EXPECT_EQ(moves, (Moves{{24, 33}, {54, 33}}));
    EXPECT_EQ(placeOf(log), std::make_pair(54, 33));

    // With the flag the view keeps to the corner of its parent widget, wherever the
    // element lies.
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 100, 100);
    gtk_fixed_put(GTK_FIXED(m_host.fixed()), area, 300, 150);
    gtk_widget_show(area);
    Settle();
    moves.clear();
    V2OREdit* inWindow = edit(true, area, true, new CountingEditHalf(moves));
    inWindow->m_nPosX = 77;
    show(inWindow);
    draw(inWindow);
    EXPECT_EQ(moves, (Moves{{304, 153}}));
}

TEST_F(EditTest, AContainerTornDownFirstLeavesTheEditHarmless)
{
    V2OREdit* log = edit(true);
    show(log);
    m_host.destroy();
    EXPECT_EQ(log->getImpl()->getWindow(), nullptr);
    log->SetText(L"gone");
    EXPECT_EQ(log->GetText(), L"");
    log->SetEnableDrawing(true);
    draw(log);
    log->ScrollDown();
    // The edit is deleted by the fixture, after its widgets went.
}

}  // namespace
