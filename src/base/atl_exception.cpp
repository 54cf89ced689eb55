/*
 * Throws CAtlException with the given code after a trace call that does nothing.
 */
#include "base/atl_exception.h"

void AtlTraceNull(...) {}

namespace ATL {

void AtlThrow(HRESULT hr)
{
    AtlTraceNull(0, 0, "AtlThrow: hr = 0x%x", static_cast<unsigned>(hr));
    throw CAtlException(hr);
}

}  // namespace ATL
