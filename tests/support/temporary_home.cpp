#include "support/temporary_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace km_test {

namespace {

constexpr const char* kHomeMarker = "KM_TEST_HOME";

volatile sig_atomic_t g_testsChild = 0;

// A signal meant for the test run (Ctrl-C, a time-out's SIGTERM) goes on to the child:
// the parent stays to remove the home once the child has ended.
void PassOnToTheTests(int number)
{
    if (g_testsChild > 0)
        kill(static_cast<pid_t>(g_testsChild), number);
}

// Removes the folder and everything below it without following links; a folder a test
// left without its permissions is given them back first.
void RemoveTree(int parent, const char* name)
{
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        fchmodat(parent, name, 0700, 0);
        const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR* dir = fdopendir(fd)) {
                while (const dirent* entry = readdir(dir)) {
                    const std::string child = entry->d_name;
                    if (child != "." && child != "..")
                        RemoveTree(dirfd(dir), child.c_str());
                }
                closedir(dir);
            } else {
                close(fd);
            }
        }
        unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        unlinkat(parent, name, 0);
    }
}

}  // namespace

int RunWithTemporaryHome(const std::function<int()>& tests)
{
    if (const char* inherited = std::getenv(kHomeMarker); inherited && *inherited)
        return tests();

    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/km-test-home-XXXXXX";
    if (!mkdtemp(home.data())) {
        std::perror("km_test: cannot make a temporary home");
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv(kHomeMarker, home.c_str(), 1);

    std::fflush(nullptr);  // nothing written so far is written twice
    const pid_t child = fork();
    if (child < 0) {
        std::perror("km_test: fork");
        rmdir(home.c_str());
        return 1;
    }
    if (child == 0)
        std::exit(tests());  // the sanitizers' checks at exit and GoogleTest's output included

    g_testsChild = child;
    struct sigaction passOn {};
    passOn.sa_handler = PassOnToTheTests;
    sigemptyset(&passOn.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(number, &passOn, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RemoveTree(AT_FDCWD, home.c_str());
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(number, &byDefault, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(number);
        return 128 + number;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace km_test
