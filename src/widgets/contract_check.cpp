/*
 * Reports a contract breach to the toolkit log in every build; a debug build also prints it to
 * stderr and aborts.
 */
#include "widgets/contract_check.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/log.h"

namespace V2OR {

void ContractViolated(const char* function, const char* what)
{
    Toolkit::log(function, "n/a", "contract violated: %s\n", what);
#ifndef NDEBUG
    std::fprintf(stderr, "widget contract violated in %s: %s\n", function, what);
    std::abort();
#endif
}

}  // namespace V2OR
