#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// kmtool's encoders and decoders against Python's codecs (every code point, invalid
// UTF-8, URL and XML round trips); the script reports what differed.
TEST(KmtoolCodec, AgreesWithPythonCodecs)
{
    std::string command = std::string("python3 ") + KM_SOURCE_DIR + "/tests/platform/kmtool_codec_check.py " +
                          KMTOOL_PATH + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

}  // namespace
