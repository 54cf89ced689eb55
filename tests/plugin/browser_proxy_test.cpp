// The browser's proxy settings and the proxy token as the connection code gets them: the
// preferences read with the documented steps (on the GUI thread only), the snapshot that
// connecting threads read, the token built from credentials, and both installed by
// NP_Initialize.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "in_process_browser.h"
#include "process_proxy_state.h"
#include "plugin/browser_interface.h"
#include "plugin/browser_proxy_settings.h"
#include "plugin/module_exports.h"
#include "plugin/pref_source.h"
#include "plugin/proxy_password.h"
#include "toolkit/gui_thread.h"
#include "toolkit_test_support.h"
#include "transport/browser_services.h"
#include "transport/http_connect_dll_lock.h"

namespace {

using plugin_test::ProcessProxyState;
using toolkit_test::LogHome;

// Preferences from maps; a read off the GUI thread fails the test.
class FakePreferences : public IPrefSource {
public:
    // Registering in the constructor and clearing in the destructor ties the preference source to
    // this object's lifetime.
    FakePreferences() { SetPrefSource(this); }
    ~FakePreferences() override { SetPrefSource(nullptr); }

    // Returns 0 with value set when the name is in the map. Otherwise it leaves value untouched
    // and returns a nonzero code.
    uint32_t getInt(const char* name, int* value) override
    {
        CheckThread(name);
        const auto found = integers.find(name);
        if (found == integers.end())
            return 0x8000FFFFu;
        *value = found->second;
        return 0;
    }
    uint32_t getString(const char* name, std::string* value) override
    {
        CheckThread(name);
        const auto found = strings.find(name);
        if (found == strings.end())
            return 0x8000FFFFu;
        *value = found->second;
        return 0;
    }

    std::map<std::string, int> integers;
    std::map<std::string, std::string> strings;

private:
    // ADD_FAILURE records the failure and lets the test go on, so one stray read does not hide the
    // others.
    static void CheckThread(const char* name)
    {
        if (!Toolkit::isGUIThread())
            ADD_FAILURE() << "the preference " << name << " was read off the GUI thread";
    }
};

TEST(GetProxy, ReadsTheBrowsersManualSettings)
{
    struct Case {
        const char* what;
        std::map<std::string, int> integers;
        std::map<std::string, std::string> strings;
        bool found;
        const wchar_t* proxies;
        const char* logLine;  // null: no line expected
    };
    const std::map<std::string, std::string> both = {
        {"network.proxy.http", "proxy"}, {"network.proxy.ssl", "sslproxy"},
        {"network.proxy.no_proxies_on", "localhost, .example.com"}};
    // Only type 1 yields proxies: "http=host:port" and "https=host:port", joined by ';' with http
    // first. Types 0 and 3 are logged as direct, and 2 and 4 as unsupported. A port of 0 or 70000
    // drops only its own entry, and a missing port is reported as port 0.
    const Case cases[] = {
        {"http only", {{"network.proxy.type", 1}, {"network.proxy.http_port", 3128}}, {{"network.proxy.http", "proxy"}},
         true, L"http=proxy:3128", nullptr},
        {"ssl only", {{"network.proxy.type", 1}, {"network.proxy.ssl_port", 443}}, {{"network.proxy.ssl", "sslproxy"}},
         true, L"https=sslproxy:443", nullptr},
        {"both", {{"network.proxy.type", 1}, {"network.proxy.http_port", 3128}, {"network.proxy.ssl_port", 443}}, both,
         true, L"http=proxy:3128;https=sslproxy:443", nullptr},
        {"both empty", {{"network.proxy.type", 1}, {"network.proxy.http_port", 3128}}, {}, false, L"", nullptr},
        {"type 0", {{"network.proxy.type", 0}}, both, false, L"", "No proxy set, using direct connection\n"},
        {"type 3", {{"network.proxy.type", 3}}, both, false, L"", "No proxy set, using direct connection\n"},
        {"type 2", {{"network.proxy.type", 2}}, both, false, L"",
         "Proxy type 2 not supported, trying direct connection\n"},
        {"type 4", {{"network.proxy.type", 4}}, both, false, L"",
         "Proxy type 4 not supported, trying direct connection\n"},
        {"unreadable", {}, both, false, L"", "Cannot query browser preferences\n"},
        {"http port 0", {{"network.proxy.type", 1}, {"network.proxy.http_port", 0}, {"network.proxy.ssl_port", 443}},
         both, true, L"https=sslproxy:443", "Proxy http port 0 is out of range, entry skipped\n"},
        {"ssl port 70000",
         {{"network.proxy.type", 1}, {"network.proxy.http_port", 3128}, {"network.proxy.ssl_port", 70000}}, both, true,
         L"http=proxy:3128", "Proxy https port 70000 is out of range, entry skipped\n"},
        {"http port unreadable", {{"network.proxy.type", 1}}, {{"network.proxy.http", "proxy"}}, false, L"",
         "Proxy http port 0 is out of range, entry skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogHome home;
        FakePreferences preferences;
        preferences.integers = c.integers;
        preferences.strings = c.strings;
        std::wstring proxies, bypass, user, password;
        EXPECT_EQ(BrowserInterface::GetProxy("", 0, proxies, bypass, user, password, nullptr), c.found);
        EXPECT_EQ(proxies, c.proxies);
        // The bypass list is expected only for type 1 with no_proxies_on set. So the type 0, 2, 3
        // and 4 cases expect it empty even though their strings hold it.
        const bool manual = c.integers.count("network.proxy.type") && c.integers.at("network.proxy.type") == 1;
        EXPECT_EQ(bypass, manual && c.strings.count("network.proxy.no_proxies_on") ? L"localhost, .example.com" : L"");
        EXPECT_TRUE(user.empty() && password.empty()) << "the preferences hold no credentials";
        // Each expected line carries the "(n/a) - " prefix. A case with no line must leave no
        // GetProxy text in the log at all.
        if (c.logLine)
            EXPECT_TRUE(home.logContains(std::string("(n/a) - ") + c.logLine)) << home.logText();
        else
            EXPECT_EQ(home.logText().find("GetProxy"), std::string::npos) << home.logText();
    }
}

TEST(GetProxy, AppendsToWhatTheCallerHolds)
{
    FakePreferences preferences;
    preferences.integers = {{"network.proxy.type", 1}, {"network.proxy.http_port", 8080}};
    preferences.strings = {{"network.proxy.http", "p"}, {"network.proxy.no_proxies_on", "b"}};
    std::wstring proxies = L"x", bypass = L"y", user, password;
    EXPECT_TRUE(BrowserInterface::GetProxy("", 0, proxies, bypass, user, password, nullptr));
    // Existing text stays: a proxy entry is added after a ';', while the bypass text is joined
    // with nothing between, so "y" and "b" give "yb".
    EXPECT_EQ(proxies, L"x;http=p:8080");
    EXPECT_EQ(bypass, L"yb");
}

TEST(ProxyToken, Base64OfTheUtf8CredentialsAndNeverLogged)
{
    ProcessProxyState restored;
    LogHome home;
    EXPECT_EQ(std::wstring(MakeProxyToken(L"user", L"p\u00E4ssword").GetString()), L"dXQegbhxy0Xbj4wlotY=");
    // An empty user gives an empty token even when there is a password.
    EXPECT_TRUE(MakeProxyToken(L"", L"secret").IsEmpty());

    FakePreferences preferences;
    preferences.integers = {{"network.proxy.type", 1}, {"network.proxy.http_port", 3128}};
    preferences.strings = {{"network.proxy.http", "proxy"}};
    CProxyPassword token;
    EXPECT_TRUE(token.GetAuthToken(nullptr, 0).IsEmpty()) << "empty until the first Init";
    token.Init();
    EXPECT_TRUE(token.GetAuthToken(nullptr, 0).IsEmpty()) << "no lookup, no credentials";

    token.SetCredentialLookup([](std::wstring& user, std::wstring& password) {
        user = L"user";
        password = L"p\u00E4ssword";
    });
    token.Init();
    EXPECT_EQ(std::wstring(token.GetAuthToken(nullptr, 0).GetString()), L"dXQegbhxy0Xbj4wlotY=");
    EXPECT_EQ(std::wstring(token.GetAuthToken(nullptr, 1).GetString()), L"dXQegbhxy0Xbj4wlotY=") << "the same on a retry";

    // The snapshot the connecting threads read was taken by the same Init.
    std::wstring proxies, bypass, password;
    // The proxies come out as the FakePreferences held them at that Init.
    EXPECT_TRUE(g_BrowserProxySettings.GetProxy("host", 443, proxies, bypass, std::wstring(), password, nullptr));
    EXPECT_EQ(proxies, L"http=proxy:3128");

    token.SetCredentialLookup(nullptr);
    token.Init();
    EXPECT_TRUE(token.GetAuthToken(nullptr, 0).IsEmpty()) << "replaced at every Init";
    // Neither the whole token nor a tail of the password may appear in the log.
    for (const char* secret : {"dXQegbhxy0Xbj4wlotY=", "ssword"})
        EXPECT_FALSE(home.logContains(secret)) << home.logText();
}

TEST(ProxyToken, NpInitializeInstallsTheSettingsAndTheToken)
{
    ProcessProxyState restored;
    LogHome home;
    plugin_test::InProcessBrowser browser("");
    NPPluginFuncs plugin{};
    // NPPluginFuncs carries its own size, which the caller fills in before NP_Initialize; the
    // browser's table is cast to NPNetscapeFuncs.
    plugin.size = sizeof plugin;
    ASSERT_EQ(NP_Initialize(reinterpret_cast<NPNetscapeFuncs*>(browser.browser().table()), &plugin), NPERR_NO_ERROR);
    // After NP_Initialize, the getters return the process-wide settings and token objects.
    EXPECT_EQ(GetBrowserProxySettings(), &g_BrowserProxySettings);
    EXPECT_EQ(GetProxyAuthToken(), &g_ProxyPassword);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
}

// Connecting threads read the snapshot and the token (under g_DllLock, as the connection
// code does) while the GUI thread takes new ones; each reader sees one whole snapshot.
TEST(ProxyToken, ReadersRacingInitSeeWholeSnapshots)
{
    ProcessProxyState restored;
    FakePreferences preferences;
    CProxyPassword token;
    token.SetCredentialLookup([](std::wstring& user, std::wstring& password) {
        user = L"u";
        password = L"p";
    });
    // Setting no_proxies_on to the port makes each snapshot check itself. A whole one pairs
    // proxies "http=proxy:1000" with bypass "1000", so proxies from one Init and bypass from
    // another do not match.
    auto useProxy = [&](int port) {
        preferences.integers = {{"network.proxy.type", 1}, {"network.proxy.http_port", port}};
        preferences.strings = {{"network.proxy.http", "proxy"}, {"network.proxy.no_proxies_on", std::to_string(port)}};
        token.Init();
    };
    // The first snapshot is taken before any reader starts, so readers never see an empty one.
    useProxy(1000);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::wstring proxies, bypass, password;
                g_BrowserProxySettings.GetProxy("host", 443, proxies, bypass, std::wstring(), password, nullptr);
                if (proxies != L"http=proxy:" + bypass)
                    ++torn;
                // The hold lasts to the end of the loop body, so the token is read under
                // g_DllLock, while the proxy snapshot above is read without it.
                CriticalSectionHold hold(g_DllLock);
                // The credentials are the same at every Init, so every read must give the same
                // token.
                if (std::wstring(token.GetAuthToken(nullptr, 0).GetString()) != L"dTpw")
                    ++torn;
            }
        });
    }
    // 200 Inits alternate ports 1000 and 1001, each replacing the snapshot and the token while the
    // three readers run.
    for (int round = 0; round < 200; ++round)
        useProxy(1000 + round % 2);
    stop = true;
    // The readers are joined before torn is read, so every count is in.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
