// Every test process runs with a home of its own: the library keeps the user's registry
// ("$HOME/.zelvaro/vuzerazoze.xml") and its log there, and so do the test browser, the
// stand-in and kmtool that the tests start (they inherit HOME). The user's home stays as
// it was, whatever the tests store.
#pragma once

#include <functional>

namespace km_test {

// Runs `tests` in a child process whose HOME is a fresh folder under the temporary
// directory (the variable KM_TEST_HOME names it too), removes the folder once the child
// has ended (a failed assertion, a sanitizer's abort, a signal passed on), and returns the
// child's exit code (a child ended by a signal ends the caller by the same signal). A run
// killed outright (SIGKILL, as CTest's time-out ends a test) cannot remove its home, and
// its tests end with it: the home stays locked while the run lives, and every later start
// first removes the homes in the temporary directory that no run holds any more. A process
// started by a test (a death test's child, a test that runs its own program again) finds
// KM_TEST_HOME set and runs `tests` in place with the HOME it was given.
int RunWithTemporaryHome(const std::function<int()>& tests);

}  // namespace km_test
