// The built-in message catalogue: a 32-bit little-endian uncompressed size followed
// by the LZF stream. Generated at build time from src/base/catalogue/.
#pragma once

#include <span>

namespace km {

std::span<const unsigned char> DefaultMessageCatalogueBlob();

}  // namespace km
