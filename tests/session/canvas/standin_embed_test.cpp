// The stand-in controller as the plug-in in a page: tools/embedhost holds the plug-in
// area, and `standin --embed XID` makes its main window there from another process, as
// in a browser, and starts its session when the main window reports its creation.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../../toolkit/window_test_support.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "../support/standin_command.h"
#include "support/embed_host.h"
#include "support/gui_loop.h"

extern char** environ;

namespace {

// standin in the background, its output in a file.
class StandinProcess {
public:
    StandinProcess(const std::string& arguments, const std::string& outputPath)
    {
        const std::string command = "exec " + session_test::StandinCommand() + " " + arguments + " >" +
                                    ShellQuote(outputPath) + " 2>&1";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
    }
    ~StandinProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when it did not end in time.
    int waitForExit(int timeoutMs = km_test::kProcessWaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

using toolkit_test::PixelOf;

TEST(StandinEmbed, ShowsItsMainWindowInTheEmbedHostsSocket)
{
    km_test::EmbedHost host(500, 300);
    const unsigned long socket = host.waitForSocket();
    ASSERT_NE(socket, 0u);
    test_files::TempDir dir("km-standin-embed");
    StandinProcess standin("--embed " + std::to_string(socket) + " --commv 2 --lifetime 60", dir / "standin.out");

    // The socket adopts the main window, which takes the plug-in area's size (the plug is
    // realized before it is sized, so the size in the plug-added line may still be GTK's
    // default).
    const std::string plugLine = host.waitFor("EMBEDHOST PLUG ADDED ");
    ASSERT_FALSE(plugLine.empty()) << test_files::ReadBytes(dir / "standin.out");
    char plug[32];
    std::snprintf(plug, sizeof plug, "0x%lx", km_test::EmbedHostXid(plugLine, "EMBEDHOST PLUG ADDED "));
    const CommandResult tree = RunShell("xwininfo -tree -id " + std::to_string(socket));
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find(plug), std::string::npos) << tree.out;
    CommandResult geometry;
    for (int attempt = 0; attempt < 50; ++attempt) {
        geometry = RunShell(std::string("xwininfo -id ") + plug);
        if (geometry.out.find("Width: 500\n") != std::string::npos &&
            geometry.out.find("Height: 300\n") != std::string::npos)
            break;
        km_test::RunLoopFor(100);
    }
    EXPECT_NE(geometry.out.find("Width: 500\n"), std::string::npos) << plugLine << geometry.out;
    EXPECT_NE(geometry.out.find("Height: 300\n"), std::string::npos) << plugLine << geometry.out;

    // The plug-in area shows the main window's white (once the stand-in has drawn it).
    const std::string shot = dir / "shot.png";
    bool white = false;
    for (int attempt = 0; attempt < 50 && !white; ++attempt) {
        host.send("snapshot " + shot);
        ASSERT_FALSE(host.waitFor("EMBEDHOST SNAPSHOT").empty());
        white = PixelOf(shot, 250, 150) == 0xFFFFFF && PixelOf(shot, 2, 2) == 0xFFFFFF &&
                PixelOf(shot, 497, 297) == 0xFFFFFF;
        if (!white)
            km_test::RunLoopFor(100);
    }
    EXPECT_TRUE(white);

    // Closing the page ends the stand-in: its area is gone, its main window goes down.
    host.send("quit");
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(standin.waitForExit(), 0);
    const std::string out = test_files::ReadBytes(dir / "standin.out");
    const size_t created = out.find("STANDIN onCreateMainWindow 500 300\n");
    const size_t session = out.find("STANDIN onConnectingDialogCreate\n");
    const size_t gone = out.find("STANDIN plug-in area destroyed\n");
    const size_t destroyed = out.find("STANDIN onDestroyMainWindow\n");
    EXPECT_NE(created, std::string::npos) << out;
    EXPECT_LT(created, session) << out;
    EXPECT_NE(out.find("STANDIN onResizeMainWindow 0 0 500 300\n"), std::string::npos) << out;
    EXPECT_NE(out.find("STANDIN onWarnParent\n"), std::string::npos) << out;
    EXPECT_LT(gone, destroyed) << out;
    EXPECT_NE(destroyed, std::string::npos) << out;
}

TEST(StandinEmbed, RefusesAWindowThatDoesNotExist)
{
    const CommandResult run = RunShell("timeout 300 " + session_test::StandinCommand() + " --embed 0x3fffff0 --commv 2");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no X window 0x3fffff0 to embed in"), std::string::npos) << run.err;
    EXPECT_EQ(RunShell(session_test::StandinCommand() + " --embed nonsense").exitCode, 2);
}

}  // namespace
