// The test browser's side of the interface (tools/embedhost) in the test's own process:
// its table becomes the plug-in's browser table and it shows a page given as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "browser_page.h"
#include "browser_table.h"
#include "plugin/npapi/npn.h"

namespace plugin_test {

class InProcessBrowser {
public:
    explicit InProcessBrowser(const std::string& pageText)
    {
        std::string error;
        EXPECT_TRUE(tb::ParsePage(pageText, m_page, error)) << error;
        tb::Browser::instance().configure(tb::BrowserAnswers{}, &m_page);
        g_pNavigatorFuncs = reinterpret_cast<NPNetscapeFuncs*>(tb::Browser::instance().table());
    }
    ~InProcessBrowser()
    {
        g_pNavigatorFuncs = nullptr;
        tb::Browser::instance().configure(tb::BrowserAnswers{}, nullptr);
    }
    InProcessBrowser(const InProcessBrowser&) = delete;
    InProcessBrowser& operator=(const InProcessBrowser&) = delete;

    const tb::Page& page() const { return m_page; }
    tb::Browser& browser() { return tb::Browser::instance(); }

private:
    tb::Page m_page;
};

}  // namespace plugin_test
