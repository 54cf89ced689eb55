// Real-time timer runs, soaks and large transfers run only in the suite under the CTest
// label "slow", which sets KM_SLOW_TESTS; their twins in the discovered suite skip themselves.
#pragma once

#include <cstdlib>

namespace km_test {

inline bool SlowTestsEnabled()
{
    return std::getenv("KM_SLOW_TESTS") != nullptr;
}

}  // namespace km_test
