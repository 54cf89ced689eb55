/*
 * Implements LogHome. The constructor makes a fresh folder under /tmp, points HOME at it,
 * optionally starts capturing standard output, and initialises the log again so that it works in
 * the new home. The destructor undoes these steps in reverse: it resets the log, ends any capture,
 * and restores or removes HOME before deleting the folder. logText reads the whole log file, and
 * logCount counts occurrences of a text in it.
 */
#include "toolkit_test_support.h"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "toolkit/log.h"

namespace toolkit_test {

LogHome::LogHome(bool enabled, bool makeFolder, bool captureStdout) : m_capturing(captureStdout)
{
    char pattern[] = "/tmp/km-toolkit-XXXXXX";
    m_home = mkdtemp(pattern);
    if (makeFolder)
        std::filesystem::create_directory(m_home + "/.zelvaro");
    if (enabled)
        std::ofstream(m_home + "/.zelvaro/enable_log").put('\n');
    if (const char* home = std::getenv("HOME")) {
        m_hadHome = true;
        m_oldHome = home;
    }
    setenv("HOME", m_home.c_str(), 1);
    if (m_capturing)
        testing::internal::CaptureStdout();
    // The reset comes before init, so a log left initialised by an earlier test starts again under
    // the new HOME.
    Toolkit::Log::resetForTesting();
    Toolkit::Log::init();
}

LogHome::~LogHome()
{
    Toolkit::Log::resetForTesting();
    // Ends a capture still running, so one test's capture never spills into the next.
    takeStdout();
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
}

std::string LogHome::logText() const
{
    std::ifstream file(logPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t LogHome::logCount(const std::string& part) const
{
    const std::string text = logText();
    size_t count = 0;
    // Each search resumes at the end of the previous match, so occurrences are counted without
    // overlap: "aa" in "aaaa" counts 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string LogHome::takeStdout()
{
    if (!m_capturing)
        return "";
    m_capturing = false;
    return testing::internal::GetCapturedStdout();
}

}  // namespace toolkit_test
