// The page's address split the way an instance keeps it: the prefix (the text up to and
// including the second "/", such as "https://"), the host and the port.
#pragma once

#include <cstdint>
#include <string>

struct DocumentAddress {
    std::wstring prefix;
    std::wstring host;
    // The address's own port, else 443 for https and 80 for any other scheme; 0 when the
    // address names no host.
    uint32_t port = 0;
};

// The host is the address's authority without user information, port or IPv6 brackets;
// it ends at "/", "?" or "#". The scheme is compared without regard to case. A port
// outside 1-65535 (or not a number) counts as absent. An address that names no host
// (empty, no "//", "file:///...") gives an empty host and port 0.
DocumentAddress SplitDocumentAddress(const std::wstring& address);
