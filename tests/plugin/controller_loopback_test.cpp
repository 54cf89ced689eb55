// The loopback rule of the session start: the decision from the page's three addresses
// and the route to the host, the loopback page's address, and what the instance does
// with a page: it leaves for the loopback page in its own frame and connects nowhere, or
// it starts its session (an address missing or unreadable, a host name that does not
// resolve and whose public address leads elsewhere).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "browser_log.h"
#include "controller_fixture.h"
#include "plugin/controller/loopback_rule.h"
#include "session/task/rc_task.h"
#include "support/gui_loop.h"
#include "toolkit_test_support.h"

namespace {

using plugin_test::ControllerPage;
using plugin_test::Parameters;

// Turns dotted text into an address with ParseDottedIPv4 so that cases can be written as text;
// text that does not parse gives INADDR_NONE.
in_addr_t Address(const char* dotted)
{
    return ParseDottedIPv4(dotted).value_or(INADDR_NONE);
}

// Among these cases, decideLoopback is true only when all three addresses are readable, the
// client's public address equals the host's public one, and the route to the host starts at the
// host's private address.
TEST(LoopbackRule, DecidesFromThePagesAddressesAndTheRoute)
{
    // The case names below show the field order: host public, host private, client public. Here
    // the client's public address equals the host's.
    const LoopbackPageAddresses onHost{"192.0.2.1", "127.0.0.1", "192.0.2.1"};
    struct Case {
        const char* what;
        LoopbackPageAddresses page;
        // The address the route to the host starts at, or nullopt when there is no route.
        std::optional<in_addr_t> local;
        bool loopback;
    };
    // The last four cases show that the rule reads only four decimal parts of at most 255 with
    // nothing after them. Names, three parts, 256, a trailing space and hexadecimal each give
    // false, even with a matching route.
    const Case cases[] = {
        {"the browser runs on the host", onHost, Address("127.0.0.1"), true},
        {"the route starts at another address", onHost, Address("10.1.2.3"), false},
        {"no route", onHost, std::nullopt, false},
        {"the client is elsewhere", {"192.0.2.1", "127.0.0.1", "198.51.100.7"}, Address("127.0.0.1"), false},
        {"host public missing", {"", "127.0.0.1", "192.0.2.1"}, Address("127.0.0.1"), false},
        {"host private missing", {"192.0.2.1", "", "192.0.2.1"}, Address("127.0.0.1"), false},
        {"client public missing", {"192.0.2.1", "127.0.0.1", ""}, Address("127.0.0.1"), false},
        {"a name", {"abc", "127.0.0.1", "abc"}, Address("127.0.0.1"), false},
        {"three parts", {"192.0.2", "127.0.0.1", "192.0.2"}, Address("127.0.0.1"), false},
        {"a part above 255", {"192.0.2.1", "127.0.0.256", "192.0.2.1"}, Address("127.0.0.1"), false},
        {"text after the address", {"192.0.2.1", "127.0.0.1 ", "192.0.2.1"}, Address("127.0.0.1"), false},
        {"hexadecimal", {"192.0.2.1", "0x7f.0.0.1", "192.0.2.1"}, Address("127.0.0.1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decideLoopback(c.page, c.local), c.loopback);
    }
}

TEST(LoopbackRule, TheHostsAddressAndTheRouteToIt)
{
    // The host's public address, which LoopbackHostAddress returns when the name is empty or does
    // not resolve.
    const in_addr_t fallback = Address("192.0.2.1");
    EXPECT_EQ(LoopbackHostAddress("127.0.0.1", fallback), Address("127.0.0.1"));
    EXPECT_EQ(LoopbackHostAddress("localhost", fallback), Address("127.0.0.1"));
    EXPECT_EQ(LoopbackHostAddress("nohost.invalid", fallback), fallback) << "the public address stands in";
    EXPECT_EQ(LoopbackHostAddress("", fallback), fallback);
    EXPECT_EQ(RouteLocalAddress(Address("127.0.0.1")), std::optional<in_addr_t>(Address("127.0.0.1")));
}

TEST(LoopbackRule, ThePageAddressCarriesTheViewValueEncoded)
{
    struct Case {
        const wchar_t* view;
        const wchar_t* address;
    };
    // The view value is percent-encoded as UTF-8. Letters, digits and -._~ pass unchanged. A space
    // becomes %20, not +. For example, ä becomes %C3%A4 and € becomes %E2%82%AC, while the rest of
    // the address is fixed.
    const Case cases[] = {
        {L"1", L"/doraviv.html?app=1&type=activex&view=1&loopback=1"},
        {L"a&b#c", L"/doraviv.html?app=1&type=activex&view=a%26b%23c&loopback=1"},
        {L"", L"/doraviv.html?app=1&type=activex&view=&loopback=1"},
        {L"Az09-._~", L"/doraviv.html?app=1&type=activex&view=Az09-._~&loopback=1"},
        {L"a b/?=%+\u00e4\u20ac", L"/doraviv.html?app=1&type=activex&view=a%20b%2F%3F%3D%25%2B%C3%A4%E2%82%AC&loopback=1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LoopbackPageAddress(CString(c.view)).GetString(), c.address);
}

// The page's addresses decide at the main window's creation: the loopback page in the
// page's own frame and nothing made, or the session with its canvas and toolbar handler.
TEST(ControllerSessionStart, LeavesForTheLoopbackPageOrStartsTheSession)
{
    toolkit_test::LogHome home;
    struct Case {
        const char* what;
        Parameters parameters;
        const char* navigation;  // the browser's line, or null: the session starts
    };
    const Parameters onHost = {{"IPHostPrivate", "127.0.0.1"}, {"IPHostPublic", "192.0.2.1"},
                               {"IPClientPublic", "192.0.2.1"}};
    // Appends to a copy taken by value, so host and onHost stay the same for every case.
    auto with = [](Parameters parameters, const Parameters& more) {
        parameters.insert(parameters.end(), more.begin(), more.end());
        return parameters;
    };
    const Parameters host = {{"bughost", "127.0.0.1"}, {"bugport", "9"}, {"sslok", "0"}, {"commv", "3"}};
    const Parameters unresolved = {{"bughost", "nohost.invalid"}, {"bugport", "9"}, {"sslok", "0"}, {"commv", "3"}};
    const Case cases[] = {
        {"on the host", with(with(host, onHost), {{"RCViewOnly", "1"}}),
         "EMBEDHOST NAVIGATE _self /doraviv.html?app=1&type=activex&view=1&loopback=1\n"},
        {"the view value encoded", with(with(host, onHost), {{"RCViewOnly", "a&b#c"}}),
         "EMBEDHOST NAVIGATE _self /doraviv.html?app=1&type=activex&view=a%26b%23c&loopback=1\n"},
        {"the public address stands in for a host that does not resolve",
         with(unresolved, {{"IPHostPrivate", "127.0.0.1"}, {"IPHostPublic", "127.0.0.1"}, {"IPClientPublic", "127.0.0.1"}}),
         "EMBEDHOST NAVIGATE _self /doraviv.html?app=1&type=activex&view=&loopback=1\n"},
        {"client address missing", with(host, {{"IPHostPrivate", "127.0.0.1"}, {"IPHostPublic", "192.0.2.1"}}),
         nullptr},
        {"host private address abc", with(host, {{"IPHostPrivate", "abc"}, {"IPHostPublic", "192.0.2.1"},
                                                 {"IPClientPublic", "192.0.2.1"}}),
         nullptr},
        {"a host that does not resolve", with(unresolved, onHost), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerPage page;
        KMRemoteControlMoz& plugin = page.Start(c.parameters);
        // Only what this case's Show adds to the browser log is checked, not the earlier cases'
        // lines.
        const size_t before = tb::SaidSoFar().size();
        EXPECT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
        const std::string said = tb::SaidSoFar().substr(before);
        // A loopback case asks the browser for the page in its own frame and makes no task, canvas
        // or toolbar handler.
        if (c.navigation) {
            EXPECT_NE(said.find("EMBEDHOST NPN GetURL"), std::string::npos) << said;
            EXPECT_NE(said.find(c.navigation), std::string::npos) << said;
            EXPECT_EQ(plugin.GetTask(), nullptr);
            EXPECT_FALSE(plugin.GetCanvas().IsOpen());
            EXPECT_EQ(plugin.GetToolbarHandler(), nullptr);
            EXPECT_EQ(plugin.m_bHostGiven, 0);
            // A later size starts nothing either.
            EXPECT_EQ(page.Show(400, 300), NPERR_NO_ERROR);
            EXPECT_EQ(plugin.GetTask(), nullptr);
        } else {
            // A starting session must not ask the browser for any address.
            EXPECT_EQ(said.find("GetURL"), std::string::npos) << said;
            EXPECT_NE(plugin.GetTask(), nullptr);
            EXPECT_TRUE(plugin.GetCanvas().IsOpen());
            EXPECT_NE(plugin.GetToolbarHandler(), nullptr);
            EXPECT_TRUE(plugin.IsMainWindowCreated());
        }
        // Runs the loop briefly before this case's page leaves scope at the end of the iteration.
        km_test::RunLoopFor(50);
    }
}

}  // namespace
