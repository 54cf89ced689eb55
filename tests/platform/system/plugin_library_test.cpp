#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/support/run_command.h"

namespace {

// Per-thread buffers keep a destructor in the library for the life of the process, and
// worker threads may outlive the browser's unloading of the plug-in: the library must
// refuse to be unmapped.
TEST(PluginLibrary, StaysMappedWhenTheBrowserUnloadsIt)
{
    const std::filesystem::path library = std::filesystem::path(KM_BINARY_DIR) / "src" / "libkmctrl.so";
    if (!std::filesystem::exists(library))
        GTEST_SKIP() << "the plug-in library is not built in this tree";
    const CommandResult result = RunShell("readelf -d " + ShellQuote(library.string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("NODELETE"), std::string::npos) << result.out;
}

}  // namespace
