// A session of the whole product in the test browser against the test host, over plain
// TCP (or TLS, the host's certificate pinned) with protocol version 4: a page for
// computer "desk" with the test's own parameters,
// the connecting dialog's options page answered with OK (a fresh home stores no options)
// and the dialog hidden at ready; the debug log on, in a home of the test's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "toolkit/toolkit_test_support.h"
#include "transport/testhost_fixture.h"

namespace plugin_test {

class SessionInBrowser {
public:
    // The host runs these session steps with these further options; the page has these
    // further lines ("param NAME VALUE", "size W H": 640 x 480 unless given).
    SessionInBrowser(const std::string& name, const std::vector<std::string>& sessionSteps,
                     const std::vector<std::string>& pageLines = {},
                     const std::vector<std::string>& hostOptions = {}, bool tls = false);

    // Starts the browser on the plug-in under test (browser_bounds.h) and proceeds from the
    // options page; false, with the reason in `why`, when the plug-in area or the pages
    // did not come.
    bool Start(std::string& why);
    // The same, leaving the options page open.
    bool StartWithoutProceeding(std::string& why);
    // Waits until the log holds that text (reading the browser's lines meanwhile).
    bool WaitForLogLine(const std::string& text);

    km_test::EmbedHost& browser() { return *m_browser; }
    transport_test::TestHost& host() { return m_host; }
    const toolkit_test::LogHome& home() const { return m_home; }
    const test_files::TempDir& dir() const { return m_dir; }
    // The browser's last lines and the log's, for a failure's message.
    std::string Tail() const;
    // Quits the browser: it ends with exit code 0 and nothing of it left alive.
    void ExpectCleanEnd();

private:
    toolkit_test::LogHome m_home;
    test_files::TempDir m_dir;
    bool m_tls;
    transport_test::TestHost m_host;
    std::vector<std::string> m_pageLines;
    std::unique_ptr<km_test::EmbedHost> m_browser;
};

}  // namespace plugin_test
