// The class library's out-of-memory exception and its trace hook. Constructors that
// cannot create their critical section throw ATL::CAtlException(0x8007000E).
#pragma once

#include "platform/system/win_types.h"

#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000E)

namespace ATL {

class CAtlException {
public:
    explicit CAtlException(HRESULT hr) : m_hr(hr) {}
    HRESULT GetHRESULT() const { return m_hr; }
    operator HRESULT() const { return m_hr; }

    HRESULT m_hr;
};

// Calls AtlTraceNull(0, 0, "AtlThrow: hr = 0x%x", hr) and throws CAtlException(hr).
[[noreturn]] void AtlThrow(HRESULT hr);

}  // namespace ATL

// The trace hook called before every throw; it does nothing.
void AtlTraceNull(...);
