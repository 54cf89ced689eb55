#include "plugin/version/version_number.h"


namespace {

constexpr uint32_t kLargestComponent = 0x7FFFFFFF;

bool IsWhiteSpace(wchar_t c)
{
    // Space, plus tab, line feed, vertical tab, form feed and carriage return.
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// One component at position; position moves past it.
std::optional<uint32_t> ReadComponent(std::wstring_view text, size_t& position)
{
    while (position < text.size() && IsWhiteSpace(text[position]))
        ++position;
    if (position < text.size() && text[position] == L'+')
        ++position;
    const size_t first = position;
    uint64_t value = 0;
    while (position < text.size() && text[position] >= L'0' && text[position] <= L'9') {
        value = value * 10 + static_cast<uint64_t>(text[position] - L'0');
        // Checked after each digit so the value never leaves the range: "2147483648" fails on its
        // last digit.
        if (value > kLargestComponent)
            return std::nullopt;
        ++position;
    }
    if (position == first)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<VersionNumber> ParseVersionNumber(std::wstring_view text)
{
    VersionNumber version;
    size_t position = 0;
    for (size_t i = 0; i < version.parts.size(); ++i) {
        if (i > 0) {
            // The dot must follow the previous digits directly: "1 .2" fails, while "1. 2" passes.
            if (position >= text.size() || text[position] != L'.')
                return std::nullopt;
            ++position;
        }
        const std::optional<uint32_t> component = ReadComponent(text, position);
        if (!component)
            return std::nullopt;
        version.parts[i] = *component;
    }
    return version;
}
