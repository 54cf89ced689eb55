// Four-part version numbers ("1.0.0.387") as the version object compares them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

struct VersionNumber {
    std::array<uint32_t, 4> parts{};

    // Component by component, the first one first.
    auto operator<=>(const VersionNumber&) const = default;
};

// Four decimal numbers joined by "."; each may follow ASCII white space and a "+" and must lie
// in 0..2^31-1. Text after the fourth number is ignored. Fewer numbers, a negative one
// or one out of range: nothing.
std::optional<VersionNumber> ParseVersionNumber(std::wstring_view text);
