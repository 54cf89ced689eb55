// A text's bytes as the registry keeps a string value: its wide characters, with the
// terminating zero unless `terminate` is false.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/win_types.h"

namespace platform_test {

inline std::vector<BYTE> Wide(const std::wstring& text, bool terminate = true)
{
    std::vector<BYTE> bytes((text.size() + (terminate ? 1 : 0)) * sizeof(wchar_t), 0);
    std::memcpy(bytes.data(), text.c_str(), text.size() * sizeof(wchar_t));
    return bytes;
}

}  // namespace platform_test
