// The navigation check every address passes, the script literals the plug-in builds, and
// opening a new window as the test browser sees it: the address comes back unchanged
// from the browser's own reading of the script, or is refused with a log line and never
// reaches the browser.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8_text.h"
#include "browser_log.h"
#include "browser_script.h"
#include "in_process_browser.h"
#include "plugin/browser_interface.h"
#include "plugin/navigation_check.h"
#include "plugin/script_literal.h"
#include "toolkit_test_support.h"

namespace {

using plugin_test::InProcessBrowser;
using toolkit_test::LogHome;

// Each accepted address comes back in `check.address`, with spaces percent-encoded ("a b/c d"
// gives "a%20b/c%20d"); each refused one leaves `address` empty and is expected to carry a refusal
// reason.
TEST(NavigationCheck, TakesWebAddressesAndRelativeReferencesOnly)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* taken;  // null: refused
    };
    // `longest` is a slash and `kMaxNavigationAddressBytes - 1` letters, all ASCII, so its UTF-8
    // form is exactly the limit in bytes; `tooLong` is one byte over and must be refused.
    const std::wstring longest = L"/" + std::wstring(kMaxNavigationAddressBytes - 1, L'a');
    const std::wstring tooLong = longest + L"a";
    const Case cases[] = {
        {L"https://h/p?x='y'", L"https://h/p?x='y'"},
        {L"/main.html", L"/main.html"},
        {L"filexfer.html", L"filexfer.html"},
        {L"HTTP://host:8080/a", L"HTTP://host:8080/a"},
        {L"//host/path", L"//host/path"},
        {L"?view=1#top", L"?view=1#top"},
        {L"a b/c d", L"a%20b/c%20d"},
        {L"/p\u00E9/\U0001F600", L"/p\u00E9/\U0001F600"},
        {longest.c_str(), longest.c_str()},
        {tooLong.c_str(), nullptr},
        {L"javascript:alert(1)", nullptr},
        {L"JavaScript:x", nullptr},
        {L" javascript:x", nullptr},
        {L"/main.html ", nullptr},
        {L"data:text/html,x", nullptr},
        {L"file:///etc/passwd", nullptr},
        {L"ftp://host/", nullptr},
        {L"a b:c", nullptr},
        {L":x", nullptr},
        {L"http:/x", nullptr},
        {L"https:x", nullptr},
        {L"http:\\\\host/", nullptr},
        {L"/a\nb", nullptr},
        {L"/a\rb", nullptr},
        {L"/a\tb", nullptr},
        {L"/a\u0085b", nullptr},
        {L"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address ? km::EncodeUtf8(c.address) : "(null)");
        const NavigationCheck check = CheckNavigationAddress(c.address);
        // The refusal text is only streamed when the check fails, and is guarded because an
        // accepted check may have no refusal.
        EXPECT_EQ(check.accepted(), c.taken != nullptr) << (check.refusal ? check.refusal : "");
        EXPECT_EQ(check.address, c.taken ? c.taken : L"");
    }
    // A lone high surrogate has no UTF-8 form, so an address containing one must be refused like
    // any other malformed text.
    const wchar_t surrogate[] = {L'/', static_cast<wchar_t>(0xD800), 0};
    EXPECT_FALSE(CheckNavigationAddress(surrogate).accepted());
}

TEST(ScriptLiteral, EscapesEverythingThatCouldLeaveTheLiteral)
{
    EXPECT_EQ(EscapeScriptStringLiteral(L"plain/text?a=1&b=2"), "plain/text?a=1&b=2");
    EXPECT_EQ(EscapeScriptStringLiteral(L"\\'\"<>%"), "\\u005C\\u0027\\u0022\\u003C\\u003E\\u0025");
    EXPECT_EQ(EscapeScriptStringLiteral(L"\n\r\u2028\u2029\u00E9\x7F"),
              "\\u000A\\u000D\\u2028\\u2029\\u00E9\\u007F");
    // Code points above U+FFFF are written as a UTF-16 pair: 0x1F600 - 0x10000 = 0xF600, giving a
    // high half of 0xD800 + 0x3D = 0xD83D and a low half of 0xDC00 + 0x200 = 0xDE00.
    EXPECT_EQ(EscapeScriptStringLiteral(L"\U0001F600"), "\\uD83D\\uDE00");
    // All three arguments are escaped the same way and each is wrapped in single quotes.
    EXPECT_EQ(WindowOpenScript(L"u", L"_blank", L"a=1"), "javascript:window.open('u','_blank','a=1')");
}

// What the browser reads back out of the script is what went in.
TEST(ScriptLiteral, TheBrowserReadsTheTextsBackUnchanged)
{
    // Each text holds something that could break out of a quoted literal or a script block; the
    // round trip compares UTF-8 forms, since the parser returns UTF-8.
    const std::wstring texts[] = {L"https://h/p?x='y'", L"/a\\b", L"/f(x)", L"/</script>", L"/a\u2028b",
                                  L"/%27);alert(1);//", L"/\U0001F600\u00E9", L"\"q\""};
    for (const std::wstring& text : texts) {
        const std::optional<tb::WindowOpen> open = tb::ParseWindowOpen(WindowOpenScript(text, L"t_1", L"a=1,b=0"));
        ASSERT_TRUE(open.has_value()) << km::EncodeUtf8(text);
        EXPECT_EQ(open->url, km::EncodeUtf8(text));
        EXPECT_EQ(open->target, "t_1");
        EXPECT_EQ(open->features, "a=1,b=0");
    }
    // The browser's reading is strict: any other shape is no window to open.
    for (const char* script : {"javascript:window.open('a','b','c');alert(1)", "javascript:window.open('a','b')",
                               "javascript:window.open('a\\x41','b','c')", "javascript:alert(1)",
                               "javascript:window.open('\\uD800','b','c')"})
        EXPECT_FALSE(tb::ParseWindowOpen(script).has_value()) << script;
}

TEST(OpenUrlInNewWindow, OpensCheckedAddressesAndRefusesTheRest)
{
    LogHome home;
    InProcessBrowser browser("url https://server/page.html\n");
    NPP_t instance{};
    for (const wchar_t* url : {L"https://h/p?x='y'", L"/main.html", L"filexfer.html", L"/a\\b)</script>\u2028"}) {
        // `SaidSoFar` keeps growing across calls, so only the part after this offset belongs to
        // this call.
        const size_t before = tb::SaidSoFar().size();
        BrowserInterface::OpenUrlInNewWindow(&instance, url);
        const std::string said = tb::SaidSoFar().substr(before);
        // The accepted address must reach the browser byte for byte, including the backslash,
        // "</script>" and U+2028 in the last one.
        EXPECT_NE(said.find("EMBEDHOST OPEN " + km::EncodeUtf8(url) + " new \n"), std::string::npos) << said;
    }
    for (const wchar_t* url : {L"javascript:alert(1)", L"JavaScript:x", L" javascript:x", L"data:text/html,x",
                               L"file:///tmp/x", L"/a\nb"}) {
        SCOPED_TRACE(km::EncodeUtf8(url));
        // Counting before the call means each refused address must add exactly one refusal line.
        const size_t refusals = home.logCount("new window refused: ");
        const size_t before = tb::SaidSoFar().size();
        BrowserInterface::OpenUrlInNewWindow(&instance, url);
        EXPECT_EQ(tb::SaidSoFar().find("NPN GetURL", before), std::string::npos);
        EXPECT_EQ(home.logCount("new window refused: "), refusals + 1) << home.logText();
    }
    // Accepted and refused calls alike must leave no browser allocation behind.
    EXPECT_EQ(browser.browser().liveAllocations(), 0u);
}

}  // namespace
