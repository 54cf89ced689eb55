// What an instance asks of the browser besides its calls: the page's address through the
// window object, and the browser's preferences through its preferences service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_prefs.h"
#include "in_process_browser.h"
#include "plugin/browser_interface.h"
#include "plugin/gen_moz_plugin.h"
#include "plugin/pref_source.h"
#include "plugin/xpcom_pref_source.h"

namespace {

using plugin_test::InProcessBrowser;

TEST(DocUrlFromTheBrowser, ReadsTheAddressOrNothingAndReleasesWhatItGot)
{
    struct Case {
        const char* page;
        const wchar_t* expected;
    };
    // Each case describes a page for a fresh test browser; the second expects the UTF-8 address
    // widened to one wide character per code point, and the last three add a directive under which
    // GetDocumentURL must give an empty string.
    const Case cases[] = {
        {"url https://server:8443/page.html\n", L"https://server:8443/page.html"},
        {"url https://s\xC3\xA9rver/p\n", L"https://s\u00E9rver/p"},
        {"url https://server/\ndocument-url int\n", L""},
        {"url https://server/\ndocument-url fail\n", L""},
        {"url https://server/\nwindow-object none\n", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        InProcessBrowser browser(c.page);
        NPP_t instance{};
        // The NPP_t's address doubles as the test browser's instance handle, and the same cast is
        // used again to close it.
        browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&instance));
        {
            // The inner scope destroys BrowserInterface before closeInstance, so the counts below
            // see whatever it still held.
            BrowserInterface browserInterface;
            EXPECT_EQ(browserInterface.GetDocumentURL(&instance), c.expected);
        }
        browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&instance));
        // Zero live allocations and objects after each case, the failing ones included, show that
        // everything the browser handed out was released.
        EXPECT_EQ(browser.browser().liveAllocations(), 0u);
        EXPECT_EQ(browser.browser().liveObjects(), 0u);
    }
}

// The instance keeps the split address of its page.
TEST(DocUrlFromTheBrowser, InitSplitsThePageAddress)
{
    InProcessBrowser browser("url https://server:8443/page.html\n");
    NPP_t instance{};
    browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&instance));
    {
        GenMozPlugin plugin;
        plugin.Init(&instance, NP_EMBED, 0, nullptr, nullptr);
        EXPECT_EQ(instance.pdata, &plugin);
        EXPECT_EQ(plugin.GetDocumentPrefix(), L"https://");
        EXPECT_EQ(plugin.GetDocumentHost(), L"server");
        EXPECT_EQ(plugin.GetDocumentPort(), 8443u);
    }
    browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&instance));
    EXPECT_EQ(browser.browser().liveObjects(), 0u);
}

// ---- Preferences ----

// Installs a source for one test.
class InstalledSource {
public:
    // The source must outlive this object, because it stays installed until the destructor puts
    // nullptr back, which returns later tests to the default source.
    explicit InstalledSource(IPrefSource* source) { SetPrefSource(source); }
    ~InstalledSource() { SetPrefSource(nullptr); }
};

TEST(BrowserPreferences, WithoutAServiceManagerEveryReadFails)
{
    // The test process exports no NS_GetServiceManager: the default source finds none.
    int value = 7;
    std::wstring text = L"kept";
    // A failed read leaves both outputs as they were: 7 and "kept".
    EXPECT_NE(GenMozPlugin::GetBrowserPropertyI("network.proxy.type", &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_NE(GenMozPlugin::GetBrowserPropertyS("network.proxy.http", text), 0);
    EXPECT_EQ(text, L"kept");
}

// Given to XpcomPrefSource as its symbol lookup: the two names map to this process's functions,
// and any other name gives nullptr.
void* TestBrowserSymbol(const char* name)
{
    if (std::strcmp(name, "NS_GetServiceManager") == 0)
        return reinterpret_cast<void*>(&NS_GetServiceManager);
    if (std::strcmp(name, "NS_Free") == 0)
        return reinterpret_cast<void*>(&NS_Free);
    return nullptr;
}

TEST(BrowserPreferences, ReadThroughTheTestBrowsersServiceAndReleaseWhatTheyGot)
{
    InProcessBrowser browser("pref network.proxy.type int 1\npref network.proxy.http string pr\xC3\xB8xy.\xE4\xBE\x8B.jp\n"
                             "pref network.proxy.http_port int 3128\n");
    // Declared before `installed`, so it is uninstalled before it is destroyed.
    XpcomPrefSource source(TestBrowserSymbol);
    InstalledSource installed(&source);

    int type = 0, port = 0;
    std::wstring host;
    EXPECT_EQ(GenMozPlugin::GetBrowserPropertyI("network.proxy.type", &type), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(GenMozPlugin::GetBrowserPropertyS("network.proxy.http", host), 0);
    // The UTF-8 preference comes back widened, one wide character per code point.
    EXPECT_EQ(host, L"pr\u00F8xy.\u4F8B.jp");
    EXPECT_EQ(GenMozPlugin::GetBrowserPropertyI("network.proxy.http_port", &port), 0);
    EXPECT_EQ(port, 3128);

    // Missing or of the other kind: a failure, the output as it was.
    int untouched = 5;
    std::wstring empty;
    EXPECT_NE(GenMozPlugin::GetBrowserPropertyI("network.proxy.ssl_port", &untouched), 0);
    EXPECT_EQ(untouched, 5);
    // Reading an integer preference as a string fails and leaves the string empty.
    EXPECT_NE(GenMozPlugin::GetBrowserPropertyS("network.proxy.type", empty), 0);
    EXPECT_TRUE(empty.empty());

    EXPECT_EQ(tb::PreferenceReferencesHeld(), 0) << "every object handed out is released";
    EXPECT_EQ(tb::PreferenceOverReleases(), 0) << "and only once";
    EXPECT_EQ(tb::PreferenceStringsHeld(), 0) << "every string goes back to the browser's allocator";
}

// A source that answers as the case says.
class FakeSource : public IPrefSource {
public:
    // Status 0 means success and fills the output; any other status is returned as it is and
    // leaves the output alone.
    uint32_t status = 0;
    std::string text;
    uint32_t getInt(const char*, int* value) override
    {
        if (status == 0)
            *value = 42;
        return status;
    }
    uint32_t getString(const char*, std::string* value) override
    {
        if (status == 0)
            *value = text;
        return status;
    }
};

TEST(BrowserPreferences, StatusesAreCutToSixteenBitsAndStayFailures)
{
    FakeSource fake;
    InstalledSource installed(&fake);
    struct Case {
        uint32_t status;
        int16 expected;
    };
    // Only the low 16 bits are kept: 0x80004005 gives 0x4005, and 0x8000FFFF gives 0xFFFF, which
    // is -1 as int16; 0x80010000 would cut to 0 and read as success, so the expected result is 1.
    for (const Case c : {Case{0, 0}, Case{0x80004005u, 0x4005}, Case{0x8000FFFFu, -1}, Case{0x80010000u, 1}}) {
        fake.status = c.status;
        // The invalid byte in the middle is expected back as U+FFFD, with the letters around it
        // kept.
        fake.text = "a\xFFz";
        int value = 0;
        std::wstring text;
        EXPECT_EQ(GenMozPlugin::GetBrowserPropertyI("x", &value), c.expected) << std::hex << c.status;
        // On failure the value keeps its initial 0.
        EXPECT_EQ(value, c.status == 0 ? 42 : 0);
        EXPECT_EQ(GenMozPlugin::GetBrowserPropertyS("x", text), c.expected);
        EXPECT_EQ(text, c.status == 0 ? L"a\uFFFDz" : L"");
    }
}

}  // namespace
