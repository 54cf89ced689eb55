// Every close of a connection that a test of the suite handed on (a session ended from
// the browser's thread, CSessionCloser::Launch) ends with that test, as the plug-in's
// module end ends them: no closing thread runs into the next test, and none is left when
// the process ends (ThreadSanitizer reports a thread that was never joined).
#include <gtest/gtest.h>

#include "session/task/session_closer.h"

namespace {

class ClosesEndWithTheTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { CSessionCloser::EndAll(); }
};

const bool g_closesEndWithTheTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClosesEndWithTheTest);
    return true;
}();

}  // namespace
