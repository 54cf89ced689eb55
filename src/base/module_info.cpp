/*
 * Returns a fixed version string held in static storage.
 */
#include "base/module_info.h"

namespace km {
const char* VersionText()
{
    return "0.1.0";
}
}  // namespace km
