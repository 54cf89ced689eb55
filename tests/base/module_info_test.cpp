/*
 * Runs the kmtool binary with the version argument and checks that its first output line is the
 * library's version text plus a newline.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/module_info.h"

TEST(ModuleInfo, KmtoolReportsTheLibraryVersion)
{
    FILE* pipe = popen(KMTOOL_PATH " version", "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(line), std::string(km::VersionText()) + "\n");
}
