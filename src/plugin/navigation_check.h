// The one check every address passes before the plug-in asks the browser to navigate
// or to open a window: the address comes from the page, the host or the controller,
// and must never run script or reach a scheme other than the web's.
#pragma once

#include <string>

// The longest address taken, in UTF-8 bytes.
inline constexpr size_t kMaxNavigationAddressBytes = 8 * 1024;

struct NavigationCheck {
    // The address to use (inner blanks percent-encoded); empty when refused.
    std::wstring address;
    // Why it was refused (a fixed English phrase, never the address); null when taken.
    const char* refusal = nullptr;

    bool accepted() const { return refusal == nullptr; }
};

// Takes an absolute http or https address (with a host) or a relative reference;
// refuses any other scheme, control characters, characters that are no Unicode scalar
// values, leading or trailing blanks, an empty address and one above 8 KiB.
NavigationCheck CheckNavigationAddress(const wchar_t* address);
