// The controller with the product's toolbar in a session with the test host: the host's
// resolutions, monitors and sessions end in the toolbar's panel, ribbon and menus, and a
// press on a monitor's item reaches the controller with that monitor's key; the host's
// texts beyond the BMP reach the widgets whole.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "dialogs/v2or_notification_handler.h"
#include "support/gui_loop.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_static_text.h"
#include "transport/testhost_fixture.h"

namespace {

using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using Lines = std::vector<std::string>;

class ShownToolbar : public V2ORToolBarHandler {
public:
    using V2ORToolBarHandler::m_pMonitorMenu;
    using V2ORToolBarHandler::m_pResolutionPanel;
    using V2ORToolBarHandler::m_pRibbon;
    using V2ORToolBarHandler::m_pTSMenu;
    using V2ORToolBarHandler::RibbonButton;
};

// The instance with the product's toolbar, without connecting dialog; the monitor changes
// it hears are recorded.
class RealToolbarInstance : public KMRemoteControlMoz {
public:
    ~RealToolbarInstance() override { Stop(); }
    ShownToolbar* Toolbar() { return static_cast<ShownToolbar*>(GetToolbarHandler()); }
    void OnMonitorChange(long long key) override
    {
        calls.Add("OnMonitorChange " + std::to_string(key));
        KMRemoteControlMoz::OnMonitorChange(key);
    }

    km_test::CallRecord calls;

protected:
    IToolbarHandlerInputInterface* NewToolbarHandler() override { return new ShownToolbar(); }
    // No connecting dialog: the session starts at once.
    IConnectingFlowInputInterface* NewConnectingDialog(GtkWidget*, const CString&) override { return nullptr; }
};

// The instance with the product's toolbar in a session with the test host, which shows a
// 300 x 200 desktop and then runs these steps.
class RealToolbarSession {
public:
    explicit RealToolbarSession(const Lines& steps) : host(HostOptions(steps)) {}

    // Starts the session and waits until the host's script is done.
    void Start()
    {
        ASSERT_GT(host.port(), 0);
        plugin = &page.Start<RealToolbarInstance>(HostParameters(host.port(), {{"machine", "desk"}}));
        ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return !host.Event("SCRIPT-DONE", 5).empty(); }));
        toolbar = plugin->Toolbar();
        ASSERT_NE(toolbar, nullptr);
    }

    transport_test::TestHost host;
    ControllerPage page;
    RealToolbarInstance* plugin = nullptr;
    ShownToolbar* toolbar = nullptr;

private:
    static Lines HostOptions(const Lines& steps)
    {
        Lines options = {"--plain", "--session-step", "DESKTOP 300x200x32 frames=1"};
        for (const std::string& step : steps)
            options.insert(options.end(), {"--session-step", step});
        return options;
    }
};

// The items of a window: "id text", with " ticked" for a pushed one.
Lines Items(V2ORLayoutElement* window)
{
    Lines items;
    for (V2ORLayoutElement* child : window->m_children)
        if (auto* item = dynamic_cast<V2ORButton*>(child)) {
            const std::wstring text = item->GetText();
            items.push_back(std::to_string(item->m_nID) + " " + std::string(text.begin(), text.end()) +
                            (item->m_bPushed ? " ticked" : ""));
        }
    return items;
}

// The texts of every label inside an element.
std::vector<std::wstring> LabelTexts(V2ORLayoutElement* element)
{
    std::vector<std::wstring> texts;
    if (auto* label = dynamic_cast<V2ORStaticText*>(element))
        texts.push_back(label->m_text);
    for (V2ORLayoutElement* child : element->m_children) {
        const std::vector<std::wstring> inner = LabelTexts(child);
        texts.insert(texts.end(), inner.begin(), inner.end());
    }
    return texts;
}

TEST(ControllerWithTheToolbar, TheHostsListsFillTheToolbarAndAMonitorChoiceReachesTheController)
{
    // Modes 1024 x 768 and 300 x 200 (the desktop's), depths 16 and 32.
    RealToolbarSession session({"PACKET RCTL 101 u32:0,0,16,0,2,2,16,32,1024,768,300,200",
                                "MONITORS shown=1 list=1:A,2:B", "WTSINFO console=1 shown=1 list=1:alice:0,2:bob:0"});
    ASSERT_NO_FATAL_FAILURE(session.Start());
    RealToolbarInstance& plugin = *session.plugin;
    ShownToolbar* toolbar = session.toolbar;
    const auto sessionsIn = [&] { return toolbar->m_pTSMenu && toolbar->m_pTSMenu->m_children.size() == 2; };
    ASSERT_TRUE(km_test::RunLoopUntil(sessionsIn));
    km_test::RunLoopFor(200);

    ASSERT_NE(toolbar->m_pResolutionPanel, nullptr);
    EXPECT_EQ(Items(toolbar->m_pResolutionPanel),
              (Lines{"1159 Match Resolution", "1157 1024 x 768", "1158 300 x 200 ticked"}));
    EXPECT_EQ(toolbar->RibbonButton(ToolbarElement::Resolution)->GetText(), L"300x200");
    EXPECT_FALSE(toolbar->RibbonButton(ToolbarElement::MonitorsRibbon)->m_bGhost);
    EXPECT_FALSE(toolbar->RibbonButton(ToolbarElement::TerminalServer)->m_bGhost);
    EXPECT_EQ(Items(toolbar->m_pMonitorMenu), (Lines{"155 A ticked", "156 B"}));
    EXPECT_EQ(Items(toolbar->m_pTSMenu).size(), 2u);

    // The ribbon's Monitors button opens the menu; a click on B's item on the screen
    // reaches the controller with B's key.
    V2ORPopupMenu* menu = toolbar->m_pMonitorMenu;
    toolbar->ControlEventHandler(ToolbarElement::MonitorsRibbon, 0, 10, 30);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return menu->IsOpen() && menu->IsVisible(); }));
    toolkit_test::Settle();
    auto* b = dynamic_cast<V2ORButton*>(menu->GetElementControlByID(156));
    ASSERT_NE(b, nullptr);
    // The item's place in the window: element positions count from the window's own.
    GtkWidget* widget = *menu->getWindowImpl();
    ASSERT_TRUE(widget && widget->window);
    int x = 0, y = 0;
    gdk_window_get_origin(widget->window, &x, &y);
    x += b->m_nPosX - menu->m_nPosX + b->m_nActualWidth / 2;
    y += b->m_nPosY - menu->m_nPosY + b->m_nActualHeight / 2;
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return !plugin.calls.Calls().empty(); }));
    EXPECT_EQ(plugin.calls.Calls(), (Lines{"OnMonitorChange 2"}));
    EXPECT_TRUE(b->m_bPushed);
}

// 20 x U+1D400 (40 UTF-16 units) as a monitor's name and as a host box's text and button
// label: each showed as 40 U+FFFD.
TEST(ControllerWithTheToolbar, CharactersBeyondTheBmpReachTheWidgetsWhole)
{
    std::string bold;  // the test host's escapes
    for (int i = 0; i < 20; ++i)
        bold += "\\U0001d400";
    const std::wstring expected(20, L'\U0001D400');
    RealToolbarSession session(
        {"MONITORS shown=1 list=1:" + bold + ",2:B", "MSGBOX id=3 text=" + bold + " buttons=1:" + bold});
    ASSERT_NO_FATAL_FAILURE(session.Start());
    RealToolbarInstance& plugin = *session.plugin;
    ShownToolbar* toolbar = session.toolbar;
    ASSERT_TRUE(km_test::RunLoopUntil(
        [&] { return toolbar->m_pMonitorMenu && toolbar->m_pMonitorMenu->m_children.size() == 2; }));
    auto* monitor = dynamic_cast<V2ORButton*>(toolbar->m_pMonitorMenu->GetElementControlByID(155));
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->GetText(), expected);

    // Nothing holds the box once the session's start is over.
    V2ORNotificationHandler* notices = plugin.GetNotificationHandler();
    ASSERT_NE(notices, nullptr);
    plugin.OnShow(false);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return notices->MessageWindow() != nullptr; }));
    V2ORLayoutWindow* box = notices->MessageWindow();
    const std::vector<std::wstring> labels = LabelTexts(box);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), expected), 1) << "the box's text";
    auto* button = dynamic_cast<V2ORButton*>(box->GetElementControlByID(122));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetText(), expected);
}

}  // namespace
