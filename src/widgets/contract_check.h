// Calls that the element tree's contract forbids (a child added to a leaf, a leaf with
// children laid out, an unknown container type) are a builder's mistakes. A debug build
// stops on them with the function and the text on stderr, so the tests find them; a
// release build runs inside the user's browser: it logs them and the call does nothing.
#pragma once

namespace V2OR {

void ContractViolated(const char* function, const char* what);

}  // namespace V2OR

// Returns from the calling function (which returns void) when the condition fails.
#define V2OR_REQUIRE(condition, what)                              \
    do {                                                           \
        if (!(condition)) {                                        \
            ::V2OR::ContractViolated(__PRETTY_FUNCTION__, what);   \
            return;                                                \
        }                                                          \
    } while (0)
