#pragma once

namespace km {
// The version text of the system, as shown by the tools.
const char* VersionText();
}  // namespace km
