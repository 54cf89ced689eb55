#include "support/temporary_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace km_test {

namespace {

constexpr const char* kHomeMarker = "KM_TEST_HOME";
// A run's home is "km-test-home-<the run's pid>-XXXXXX" (in_temporary_home.sh names its
// own so too).
constexpr const char kHomePrefix[] = "km-test-home-";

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

// Whether `name` in `parent` is still the folder open as `fd` (not removed, not replaced).
bool StillThere(int fd, int parent, const char* name)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool IsHomeName(const std::string& name)
{
    const size_t prefix = sizeof kHomePrefix - 1;
    if (name.compare(0, prefix, kHomePrefix) != 0)
        return false;
    size_t at = prefix;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])))
        ++at;
    if (at == prefix || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 6)
        return false;
    for (++at; at < name.size(); ++at)
        if (!std::isalnum(static_cast<unsigned char>(name[at])))
            return false;
    return true;
}

// Removes the homes in `directory` that no process holds locked any more: their runs were
// killed outright (CTest's time-out sends SIGKILL), which no handler sees. A home whose
// run has not locked it yet is removed too; that run then makes another (MakeLockedHome).
void RemoveHomesOfEndedRuns(const std::string& directory)
{
    const int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    std::vector<std::string> homes;
    if (DIR* dir = fdopendir(dup(parent))) {
        while (const dirent* entry = readdir(dir))
            if (IsHomeName(entry->d_name))
                homes.emplace_back(entry->d_name);
        closedir(dir);
    }
    for (const std::string& name : homes) {
        const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillThere(fd, parent, name.c_str()))
            RemoveTree(parent, name.c_str());
        close(fd);
    }
    close(parent);
}

// Makes a fresh home in `directory` and returns a descriptor that holds it locked (flock)
// for as long as it or a copy is open; -1 when no home could be made.
int MakeLockedHome(const std::string& directory, std::string& home)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        home = directory + "/" + kHomePrefix + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(home.data()))
            return -1;
        const int lock = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
            if (errno == ENOENT)
                continue;  // another run's sweep removed it before this run held it
            rmdir(home.c_str());
            return -1;
        }
        if (flock(lock, LOCK_EX | LOCK_NB) == 0 && StillThere(lock, AT_FDCWD, home.c_str()))
            return lock;
        close(lock);  // another run's sweep holds it, or has removed it
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

int RunWithTemporaryHome(const std::function<int()>& tests)
{
    if (const char* inherited = std::getenv(kHomeMarker); inherited && *inherited)
        return tests();

    const char* tmp = std::getenv("TMPDIR");
    const std::string directory = tmp && *tmp ? tmp : "/tmp";
    RemoveHomesOfEndedRuns(directory);
    std::string home;
    const int lock = MakeLockedHome(directory, home);
    if (lock < 0) {
        std::perror("km_test: cannot make a temporary home");
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv(kHomeMarker, home.c_str(), 1);

    std::fflush(nullptr);  // nothing written so far is written twice
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("km_test: fork");
        rmdir(home.c_str());
        close(lock);
        return 1;
    }
    if (child == 0) {
        // The tests end with this process, however it ends: a SIGKILL leaves no tests
        // running on (and holding the home locked).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            raise(SIGKILL);
        std::exit(tests());  // the sanitizers' checks at exit and GoogleTest's output included
    }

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
    close(lock);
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
