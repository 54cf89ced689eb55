// Bytes compressed with zlib, as the host sends them.
#pragma once

#include <zlib.h>

#include <string>

namespace session_test {

inline std::string Zlib(const std::string& data, int level = 6)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              level);
    out.resize(size);
    return out;
}

}  // namespace session_test
