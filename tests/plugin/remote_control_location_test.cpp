// Where the remote-control instance sends the browser: every address through the
// navigation check, targets and features checked, a host's redirect from the session's
// thread carried out on the browser's main thread, and instances that come and go while
// the page still holds their objects.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_log.h"
#include "platform/support/test_files.h"
#include "plugin/module_exports.h"
#include "plugin/module_identity.h"
#include "remote_control_fixture.h"
#include "session/session_controller.h"
#include "session/task/rc_task.h"
#include "support/embed_host.h"
#include "support/gui_loop.h"
#include "toolkit_test_support.h"
#include "transport/testhost_fixture.h"

namespace {

using plugin_test::RemoteControlPage;
using toolkit_test::LogHome;

// What the browser said while the call ran.
template <typename Call>
std::string SaidDuring(Call call)
{
    const size_t before = tb::SaidSoFar().size();
    call();
    return tb::SaidSoFar().substr(before);
}

TEST(SetLocation, NavigatesCheckedAddressesOnly)
{
    LogHome home;
    RemoteControlPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    struct Case {
        const wchar_t* url;
        const wchar_t* target;
        const wchar_t* features;
        const char* said;  // the browser's line, or null: refused, GetURL never called
    };
    const Case cases[] = {
        {L"/main.html", L"_top", L"", "EMBEDHOST NAVIGATE _top /main.html\n"},
        {L"https://h/p", L"_self", L"", "EMBEDHOST NAVIGATE _self https://h/p\n"},
        {L"filexfer.html", L"", L"status=0,toolbar=0,resizable=1",
         "EMBEDHOST OPEN filexfer.html  status=0,toolbar=0,resizable=1\n"},
        {L"/a'b", L"help-1", L"width=10", "EMBEDHOST OPEN /a'b help-1 width=10\n"},
        {L"javascript:alert(1)", L"_top", L"", nullptr},
        {L"data:text/html,x", L"_top", L"", nullptr},
        {L"file:///etc/passwd", L"_self", L"", nullptr},
        {L"/main.html", L"_top'+x+'", L"", nullptr},
        {L"/main.html", L"_top", L"a=1;b", nullptr},
        {L"/main.html", L"", L"", nullptr},
        {nullptr, L"_top", L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said ? c.said : "refused");
        const size_t refusals = home.logCount("navigation refused: ");
        const std::string said = SaidDuring([&] { plugin.SetLocation(c.url, c.target, c.features); });
        if (c.said) {
            EXPECT_NE(said.find("EMBEDHOST NPN GetURL"), std::string::npos) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("GetURL"), std::string::npos) << said;
            EXPECT_EQ(home.logCount("navigation refused: "), refusals + 1) << home.logText();
        }
    }
    // The listener's request and the controller's new window take the same way.
    EXPECT_NE(SaidDuring([&] { plugin.onSetLocation(L"/x.html"); }).find("EMBEDHOST NAVIGATE _self /x.html"),
              std::string::npos);
    const size_t refusals = home.logCount("navigation refused: ");
    EXPECT_EQ(SaidDuring([&] { plugin.onSetLocation(L"javascript:alert(1)"); }).find("GetURL"), std::string::npos);
    EXPECT_EQ(home.logCount("navigation refused: "), refusals + 1);
    EXPECT_NE(SaidDuring([&] { plugin.OpenUrlInNewBrowser(L"/help.html"); }).find("EMBEDHOST OPEN /help.html new "),
              std::string::npos);
    EXPECT_EQ(SaidDuring([&] { plugin.onSetLocation(L"javascript:x"); }).find("GetURL"), std::string::npos);
}

// The session of a page, as far as this test needs one: the instance is its connection
// context and gives its parameters; the session's messages come here.
class PageSession : public ISessionController, public Toolkit::MessageListener {
public:
    explicit PageSession(KMRemoteControlMoz& instance) : m_instance(instance) { m_activeCount = 1; }

    SessionParameters& GetSessionParameters() override { return m_instance.GetSessionParameters(); }
    CKMContext* GetContext() override { return &m_instance; }
    Toolkit::MessageListener* GetSessionListener() override { return this; }
    ISessionToolbar* GetToolbar() override { return nullptr; }
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT, int* settings, long, int* result) override
    {
        *settings = 0;
        *result = 1;
    }
    int IsCtrlAltUp(unsigned, int) override { return 0; }
    void ClearCtrlAltFlags() override {}
    // No options page: the session starts at once.
    bool onConnectingDialogCreate(CConnectDlg**) override { return false; }
    bool onConnectingDialogDisconnected() override
    {
        disconnected = true;
        return true;
    }

    bool disconnected = false;

private:
    KMRemoteControlMoz& m_instance;
};

// The host refuses the session and names another address: the session's thread asks for
// it, the browser's main thread navigates there, once.
TEST(SetLocation, AHostsRedirectNavigatesOnTheBrowsersMainThread)
{
    transport_test::TestHost host({"--plain", "--reply", "REDIRECT|https://h/p|", "--reply", "FAIL|no|"});
    ASSERT_GT(host.port(), 0);
    RemoteControlPage page;
    KMRemoteControlMoz& plugin =
        page.Start({{"bughost", "127.0.0.1"}, {"bugport", std::to_string(host.port())}, {"sslok", "0"},
                    {"commv", "3"}, {"SessionID", "sid"}});
    plugin.LoadMsgs();
    PageSession controller(plugin);
    const size_t before = tb::SaidSoFar().size();
    {
        CRCTask task(&controller, CString());
        task.Create();
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return controller.disconnected; }));
        ASSERT_TRUE(km_test::RunLoopUntil(
            [&] { return tb::SaidSoFar().find("EMBEDHOST NAVIGATE", before) != std::string::npos; }));
        km_test::RunLoopFor(100);
    }
    const std::string said = tb::SaidSoFar().substr(before);
    EXPECT_NE(said.find("EMBEDHOST NAVIGATE _top https://h/p\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("EMBEDHOST NAVIGATE"), said.rfind("EMBEDHOST NAVIGATE")) << "once: " << said;
    EXPECT_EQ(said.find("OFF-THREAD"), std::string::npos) << said;
    EXPECT_EQ(page.browser().offThreadCalls(), 0);
}

// A navigation queued from another thread finds the instance gone: nothing happens.
TEST(SetLocation, ANavigationQueuedForAGoneInstanceIsDropped)
{
    RemoteControlPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    std::thread session([&] { plugin.SetLocation(L"/late.html", L"_top", L""); });
    session.join();
    page.Destroy();
    const std::string said = SaidDuring([] { km_test::RunLoopFor(100); });
    EXPECT_EQ(said.find("GetURL"), std::string::npos) << said;
}

// Instances come and go through the exported functions while the page keeps their
// objects; the objects are given back afterwards and nothing of the browser is left.
TEST(RemoteControlInstances, ComeAndGoWhileThePageHoldsTheirObjects)
{
    plugin_test::InProcessBrowser browser("url https://server/page.html\n");
    std::vector<NPObject*> held;
    for (int round = 0; round < 100; ++round) {
        NPP_t instance{};
        browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&instance));
        std::string type = kRemoteControlMimeType;
        char name[] = "SessionID";
        char value[] = "sid";
        char* names[] = {name};
        char* values[] = {value};
        ASSERT_EQ(NPP_New(type.data(), &instance, NP_EMBED, 1, names, values, nullptr), NPERR_NO_ERROR);
        NPObject* object = nullptr;
        ASSERT_EQ(NPP_GetValue(&instance, NPPVpluginScriptableNPObject, &object), NPERR_NO_ERROR);
        NPVariant result;
        ASSERT_TRUE(object->_class->getProperty(object, browser.browser().identifier("SessionID"), &result));
        NPN_ReleaseVariantValue(&result);
        held.push_back(object);
        ASSERT_EQ(NPP_Destroy(&instance, nullptr), NPERR_NO_ERROR);
        browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&instance));
    }
    EXPECT_EQ(browser.browser().liveObjects(), held.size()) << "the page's references keep them";
    for (NPObject* object : held) {
        NPVariant result;
        EXPECT_FALSE(object->_class->getProperty(object, browser.browser().identifier("SessionID"), &result));
        NPN_ReleaseObject(object);
    }
    EXPECT_EQ(browser.browser().liveObjects(), 0u);
    EXPECT_EQ(browser.browser().liveAllocations(), 0u);
}

// The page in the test browser: it reads the session id, nothing else, writes change
// nothing, and the session id appears in no log.
TEST(RemoteControlInBrowser, ThePageReadsTheSessionIdOnly)
{
    LogHome home;
    const std::string sid = "Xy7SecretSessionId";
    test_files::TempDir dir("km-remote");
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\n"
                                   "size 320 200\nparam sessionid abc\nparam SessionID " << sid << "\n";
    std::ofstream(dir / "script") << "get SessionID\nget machine\nset SessionID q\nget SessionID\ncall pmethod1\n"
                                     "destroy\nget SessionID\n";
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page", {"--script", dir / "script"});
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << browser.seen();
    EXPECT_EQ(browser.waitForExit(), 0);
    const std::string& seen = browser.seen();
    const std::string read = "EMBEDHOST GET SessionID -> 1 string \"" + sid + "\"";
    size_t position = 0;
    for (const std::string& line : {read, std::string("EMBEDHOST GET machine -> 0 void"),
                                    std::string("EMBEDHOST SET SessionID string \"q\" -> 1"), read,
                                    std::string("EMBEDHOST CALL pmethod1 -> 1 null"),
                                    std::string("EMBEDHOST NPP_Destroy -> 0"),
                                    std::string("EMBEDHOST GET SessionID -> 0 void"),
                                    std::string("EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0")}) {
        position = seen.find(line, position);
        ASSERT_NE(position, std::string::npos) << line << "\n" << seen;
        ++position;
    }
    // Only the page's own reads show it.
    std::string others;
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);) {
        if (line != read)
            others += line + "\n";
    }
    EXPECT_EQ(others.find(sid), std::string::npos) << others;
    EXPECT_TRUE(home.logContains("NPP_New")) << "the plug-in logged";
    EXPECT_FALSE(home.logContains(sid)) << home.logText();
}

}  // namespace
