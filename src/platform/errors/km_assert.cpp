/*
 * Reports a failed KM_ASSERT on stderr, flushing before abort so the line is not lost.
 */
#include "platform/errors/km_assert.h"

#include <cstdio>
#include <cstdlib>

void KmAssertFailed(const char* expression, const char* function, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d\n", expression, function, file,
                 line);
    std::fflush(stderr);
    std::abort();
}
