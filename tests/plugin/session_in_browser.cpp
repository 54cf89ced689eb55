/*
 * Builds one test's whole session in the embed host against the test host. The constructor turns
 * the session steps and further options into the host's command line. StartWithoutProceeding
 * writes a page file that points the plug-in at that host's port and launches the browser on it.
 * Start then also answers the connecting dialog's options page. WaitForLogLine, ExpectCleanEnd and
 * browser() need a started browser; Tail works before one exists.
 */
#include "session_in_browser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "browser_bounds.h"

namespace plugin_test {

namespace {

// Options are built in this order: "--plain" first when TLS is off, then the fixed lifetime and
// I/O time-out, then the caller's further options, then one "--session-step" pair per step. For
// example, steps {"A", "B"} end the list with "--session-step A --session-step B".
std::vector<std::string> HostOptions(const std::vector<std::string>& sessionSteps,
                                     const std::vector<std::string>& further, bool tls)
{
    // A long life and patience: a sanitized client on a loaded machine takes its time,
    // and may say nothing for a while.
    std::vector<std::string> options = {"--lifetime", "900", "--io-timeout", "600"};
    if (!tls)
        options.insert(options.begin(), "--plain");
    options.insert(options.end(), further.begin(), further.end());
    for (const std::string& step : sessionSteps) {
        options.push_back("--session-step");
        options.push_back(step);
    }
    return options;
}

}  // namespace

// The host is constructed here from the assembled options, and m_dir names the folder that will
// hold the page file.
SessionInBrowser::SessionInBrowser(const std::string& name, const std::vector<std::string>& sessionSteps,
                                   const std::vector<std::string>& pageLines,
                                   const std::vector<std::string>& hostOptions, bool tls)
    : m_dir(name), m_tls(tls), m_host(HostOptions(sessionSteps, hostOptions, tls)), m_pageLines(pageLines)
{
}

bool SessionInBrowser::Start(std::string& why)
{
    // Short-circuits, so the options page is answered only when the browser came up with its
    // plug-in area.
    return StartWithoutProceeding(why) && ProceedFromTheOptionsPage(*m_browser, m_home, why);
}

bool SessionInBrowser::StartWithoutProceeding(std::string& why)
{
    // A port of zero or less means the host never got listening, so no page is written for it.
    if (m_host.port() <= 0) {
        why = "the test host did not start";
        return false;
    }
    std::ofstream page(m_dir / "page");
    // bughost and bugport aim the plug-in at the local test host on its own port. commv 4 selects
    // the protocol version, and SessionID and machine give the session its fixed identity.
    page << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\nsize 640 480\n"
         << "param bughost 127.0.0.1\nparam bugport " << m_host.port() << "\nparam commv 4\n"
         << "param SessionID sid\nparam machine desk\nparam DORAVIVCONNDLGAUTOCLOSE 1\n";
    // With TLS the host's certificate is handed to the plug-in as kmcert alongside sslok 1;
    // otherwise sslok 0 asks for plain TCP.
    if (m_tls)
        page << "param sslok 1\nparam kmcert " << m_host.cert() << "\n";
    else
        page << "param sslok 0\n";
    // The test's own lines follow the fixed ones in the page file.
    for (const std::string& line : m_pageLines)
        page << line << "\n";
    // Closing flushes the file before the browser process reads it.
    page.close();
    m_browser = std::make_unique<km_test::EmbedHost>(PluginUnderTest(), m_dir / "page");
    // An empty result from waitFor means the plug-in area never appeared, so the browser's and the
    // log's last lines are returned as the reason.
    if (m_browser->waitFor("EMBEDHOST PLUG ADDED").empty()) {
        why = "no plug-in area\n" + Tail();
        return false;
    }
    return true;
}

bool SessionInBrowser::WaitForLogLine(const std::string& text)
{
    return WaitForLog(*m_browser, m_home, [&](const std::string& log) { return log.find(text) != std::string::npos; });
}

std::string SessionInBrowser::Tail() const
{
    // m_browser is checked so a failure message can be built even when the browser was never
    // launched.
    return "browser:\n" + (m_browser ? LastOf(m_browser->seen()) : std::string()) + "\nlog:\n" +
           LastOf(m_home.logText());
}

void SessionInBrowser::ExpectCleanEnd()
{
    ExpectCleanQuit(*m_browser, "log:\n" + LastOf(m_home.logText()) + "\nbrowser:\n");
}

}  // namespace plugin_test
