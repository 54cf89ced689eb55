// The tests' temporary homes (tests/support/temporary_home.h, in_temporary_home.sh): what
// a run leaves when it is killed outright, and what a signal to the script does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/test_files.h"
#include "support/waits.h"

namespace {

constexpr const char kHolderReport[] = "KM_HOME_HOLDER_REPORT";
constexpr const char kHomeScript[] = KM_SOURCE_DIR "/tests/support/in_temporary_home.sh";

// Whether the process has ended (a zombie that nobody has reaped yet counts as ended).
bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A run of a test command that makes its home in the scratch folder and holds it until it
// is ended: the suite's own main, or in_temporary_home.sh. `holder` is the process that
// holds the home under the run (the suite's tests, the script's command).
struct HomeRun {
    pid_t pid = -1;
    pid_t holder = -1;
    std::string home;
};

class TestHomes : public ::testing::Test {
protected:
    ~TestHomes() override
    {
        for (pid_t pid : m_started) {
            if (kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        }
    }

    // Starts the program with this process's environment, the home's variables taken out,
    // TMPDIR set to the scratch folder and `extra` ("NAME=value") added, and SIGINT and
    // SIGQUIT at their defaults, as CTest and a terminal start a test.
    pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("KM_TEST_HOME=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0 &&
                text.rfind(std::string(kHolderReport) + "=", 0) != 0)
                entries.push_back(text);
        }
        entries.push_back("TMPDIR=" + m_scratch.path());
        entries.insert(entries.end(), extra.begin(), extra.end());
        std::vector<char*> env, args;
        for (std::string& entry : entries)
            env.push_back(entry.data());
        env.push_back(nullptr);
        std::vector<std::string> arguments = argv;
        for (std::string& argument : arguments)
            args.push_back(argument.data());
        args.push_back(nullptr);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // GoogleTest's lines of the suites started so stay out of this test's output.
            const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (quiet >= 0)
                dup2(quiet, 1);
            signal(SIGINT, SIG_DFL);
            signal(SIGQUIT, SIG_DFL);
            execvpe(args[0], args.data(), env.data());
            _exit(127);
        }
        if (pid > 0)
            m_started.push_back(pid);
        return pid;
    }

    // The raw wait status once the process has ended; -1 when it did not end in time.
    int WaitForExit(pid_t pid)
    {
        int status = -1;
        if (!km_test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, km_test::kProcessWaitMs, 10))
            return -1;
        std::erase(m_started, pid);
        return status;
    }

    // Starts a run that holds its home (its name names its report) and waits until it does.
    HomeRun StartHolder(bool script, const std::string& name)
    {
        const std::string report = m_scratch / ("report-" + name);
        std::filesystem::remove(report);
        HomeRun run;
        if (script) {
            run.pid = Start({"bash", kHomeScript, "sh", "-c",
                             "echo \"$$ $HOME\" >\"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 600", report});
        } else {
            run.pid = Start({m_self, "--gtest_filter=TestHomeHolder.*"}, {std::string(kHolderReport) + "=" + report});
        }
        EXPECT_TRUE(km_test::WaitUntil([&] { return std::filesystem::exists(report); }, km_test::kProcessWaitMs, 10))
            << name << " did not start";
        std::ifstream(report) >> run.holder >> run.home;
        return run;
    }

    // The homes left in the scratch folder.
    std::vector<std::string> Homes() const
    {
        std::vector<std::string> homes;
        for (const auto& entry : std::filesystem::directory_iterator(m_scratch.path())) {
            if (entry.path().filename().string().rfind("km-test-home-", 0) == 0)
                homes.push_back(entry.path().string());
        }
        return homes;
    }

    test_files::TempDir m_scratch{"km-home-test"};
    std::string m_self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<pid_t> m_started;
};

// Started by TestHomes in a suite process of its own (the suite's main made its home):
// reports its pid and home, then holds the home until it is ended.
TEST(TestHomeHolder, HoldsItsHomeUntilEnded)
{
    const char* report = std::getenv(kHolderReport);
    if (!report)
        GTEST_SKIP() << "started by TestHomes' tests only";
    const std::string part = std::string(report) + ".part";
    std::ofstream(part) << getpid() << ' ' << std::getenv("HOME") << '\n';
    ASSERT_EQ(std::rename(part.c_str(), report), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(km_test::kProcessWaitMs));
}

// CTest's time-out kills a test's process with SIGKILL, which no handler sees: the run's
// tests or command end with it, and the next start, a suite's or the script's, removes the
// home it left. The homes of runs still going stay, and their runs remove them at their end.
TEST_F(TestHomes, AKilledRunsHomeGoesAtTheNextStartAndALiveRunsStays)
{
    for (const bool nextIsScript : {false, true}) {
        SCOPED_TRACE(nextIsScript ? "the next start is the script's" : "the next start is a suite's");
        const HomeRun killedSuite = StartHolder(false, "killed-suite");
        const HomeRun killedScript = StartHolder(true, "killed-script");
        const HomeRun liveSuite = StartHolder(false, "live-suite");
        const HomeRun liveScript = StartHolder(true, "live-script");
        for (const HomeRun* run : {&killedSuite, &killedScript, &liveSuite, &liveScript}) {
            ASSERT_GT(run->pid, 0);
            ASSERT_TRUE(std::filesystem::is_directory(run->home)) << run->home;
        }

        for (const HomeRun* run : {&killedSuite, &killedScript}) {
            ASSERT_EQ(kill(run->pid, SIGKILL), 0);
            EXPECT_NE(WaitForExit(run->pid), -1);
            EXPECT_TRUE(km_test::WaitUntil([&] { return ProcessEnded(run->holder); }, km_test::kProcessWaitMs, 10))
                << "what ran under " << run->home << " goes on without its run";
        }
        const pid_t next = nextIsScript ? Start({"bash", kHomeScript, "true"}) : Start({m_self, "--gtest_filter=-*"});
        ASSERT_GT(next, 0);
        const int status = WaitForExit(next);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(std::filesystem::exists(killedSuite.home));
        EXPECT_FALSE(std::filesystem::exists(killedScript.home));
        EXPECT_TRUE(std::filesystem::is_directory(liveSuite.home));
        EXPECT_TRUE(std::filesystem::is_directory(liveScript.home));

        for (const HomeRun* run : {&liveSuite, &liveScript}) {
            ASSERT_EQ(kill(run->pid, SIGTERM), 0);
            const int ended = WaitForExit(run->pid);
            EXPECT_TRUE((WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) ||
                        (WIFEXITED(ended) && WEXITSTATUS(ended) == 128 + SIGTERM))
                << run->home << ": " << ended;
        }
        EXPECT_EQ(Homes(), std::vector<std::string>{});
    }
}

// The script starts its command in the background, where bash ignores SIGINT and SIGQUIT:
// the command must get them back, or a Ctrl-C passed on does nothing. The command's exit
// status is the script's.
TEST_F(TestHomes, TheScriptsCommandTakesInterruptsAndItsStatusIsTheScripts)
{
    const std::string out = m_scratch / "ignored";
    const pid_t pid = Start({"bash", kHomeScript, "sh", "-c", "grep '^SigIgn:' /proc/$$/status >\"$0\"; exit 3", out});
    ASSERT_GT(pid, 0);
    const int status = WaitForExit(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    std::string label, mask;
    std::ifstream(out) >> label >> mask;
    ASSERT_EQ(label, "SigIgn:");
    const unsigned long long ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGINT - 1)), 0u) << mask;
    EXPECT_EQ(ignored & (1ULL << (SIGQUIT - 1)), 0u) << mask;
    EXPECT_EQ(Homes(), std::vector<std::string>{});
}

// A signal sent to the script ends its command; the script removes the home and exits with
// 128 + the signal's number.
TEST_F(TestHomes, ASignalToTheScriptEndsItsCommandAndItsHome)
{
    for (const int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        const HomeRun run = StartHolder(true, "signalled");
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(std::filesystem::is_directory(run.home));
        ASSERT_EQ(kill(run.pid, number), 0);
        const int status = WaitForExit(run.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + number) << status;
        EXPECT_TRUE(ProcessEnded(run.holder));
        EXPECT_FALSE(std::filesystem::exists(run.home));
    }
}

}  // namespace
