// Checks of internal invariants (a failed key creation, an allocation that must not
// fail). They stay on in release builds: going on with a broken invariant would corrupt
// state silently. Never use this for outside input.
#pragma once

[[noreturn]] void KmAssertFailed(const char* expression, const char* function, const char* file, int line);

#define KM_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : KmAssertFailed(#expression, __func__, __FILE__, __LINE__))
