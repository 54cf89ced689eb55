// The suite's leak indicator of images: every V2ORImage a test makes is gone at the end.
#include <gtest/gtest.h>

#include "widgets/v2or_image.h"

namespace {

class UnreleasedObjectsCheck : public testing::Environment {
public:
    void SetUp() override { m_start = unreleased_objects; }
    void TearDown() override { EXPECT_EQ(unreleased_objects, m_start) << "V2ORImage objects left alive"; }

private:
    int32_t m_start = 0;
};

[[maybe_unused]] testing::Environment* const g_check = testing::AddGlobalTestEnvironment(new UnreleasedObjectsCheck);

}  // namespace
