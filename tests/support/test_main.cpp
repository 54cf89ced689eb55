// The main of the suites without a display: GoogleTest's own, in a temporary home.
#include <gtest/gtest.h>

#include "support/temporary_home.h"

int main(int argc, char** argv)
{
    return km_test::RunWithTemporaryHome([&] {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    });
}
