// The toolbar's owner as SetOutputTarget gives it: null is ignored with a log line and the
// owner set before stays.
#include <gtest/gtest.h>

#include "recording_toolbar_output.h"
#include "toolbar/toolbar_output_target.h"
#include "toolkit_test_support.h"

namespace {

TEST(ToolbarOutputTarget, NullIsIgnoredWithALogLine)
{
    toolkit_test::LogHome home;
    ToolbarOutputTarget output;
    EXPECT_FALSE(output.Set(nullptr));
    EXPECT_FALSE(output);
    EXPECT_EQ(output.Get(), nullptr);

    toolbar_test::RecordingToolbarOutput owner;
    EXPECT_TRUE(output.Set(&owner));
    EXPECT_EQ(output.Get(), &owner);
    EXPECT_FALSE(output.Set(nullptr));
    EXPECT_EQ(output.Get(), &owner);
    EXPECT_EQ(home.logCount("null output target ignored"), 2u);
}

}  // namespace
