// How the tests start the stand-in: with a home of this test process's own, since the
// stand-in loads (and may write) the user's registry in $HOME/.zelvaro as the plug-in
// does.
#pragma once

#include <string>

#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace session_test {

// "env HOME=<a temporary home> <the stand-in>", to be followed by its options.
inline std::string StandinCommand()
{
    static const test_files::TempDir home("km-standin-home");
    return "env HOME=" + ShellQuote(home.path()) + " " + ShellQuote(STANDIN_PATH);
}

}  // namespace session_test
