#include <gtest/gtest.h>

#include <string>

#include "platform/support/run_command.h"

namespace {

// kmtool's encoders and decoders against Python's codecs (every code point, invalid
// UTF-8, URL and XML round trips); the script reports what differed.
TEST(KmtoolCodec, AgreesWithPythonCodecs)
{
    const std::string command = std::string(KM_PYTHON " ") + KM_SOURCE_DIR +
                                "/tests/platform/text/kmtool_codec_check.py " + KMTOOL_PATH + " 2>&1";
    const CommandResult result = RunShell(command);
    EXPECT_EQ(result.exitCode, 0) << result.out;
}

}  // namespace
