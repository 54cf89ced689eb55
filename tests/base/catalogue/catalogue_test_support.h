// Helpers of the catalogue tests: the data files read independently of the blob
// generator, and a small layout writer with LZF packing for hand-made catalogues.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <lzf.h>

#include "base/catalogue/message_catalogue.h"

namespace km {
inline void PrintTo(CatalogueError error, std::ostream* os)
{
    *os << CatalogueErrorText(error);
}
}  // namespace km

namespace km_test {

// The stored bytes of a text in the data files' literal notation (\" \\ \n).
inline std::string StoredText(const std::string& literal)
{
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            char next = literal[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// The non-comment lines of a data file.
inline std::vector<std::string> DataLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

inline void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

inline void PutText(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// blocks[0] the defaults, blocks[k] the texts of names[k - 1].
inline std::vector<unsigned char> Layout(const std::vector<std::string>& names,
                                         const std::vector<std::vector<std::string>>& blocks)
{
    std::vector<unsigned char> out;
    PutU32(out, static_cast<uint32_t>(names.size()));
    for (const auto& name : names)
        PutText(out, name);
    for (const auto& block : blocks) {
        PutU32(out, 0);
        PutU32(out, static_cast<uint32_t>(block.size()));
        for (const auto& text : block)
            PutText(out, text);
    }
    return out;
}

// The size header (here: any value) followed by the LZF stream of layout.
inline std::vector<unsigned char> Pack(const std::vector<unsigned char>& layout, uint32_t storedSize)
{
    std::vector<unsigned char> blob;
    PutU32(blob, storedSize);
    if (layout.empty())
        return blob;
    std::vector<unsigned char> stream(layout.size() + layout.size() / 16 + 64);
    unsigned int n = lzf_compress(layout.data(), static_cast<unsigned int>(layout.size()), stream.data(),
                                  static_cast<unsigned int>(stream.size()));
    if (n == 0)
        throw std::runtime_error("lzf_compress failed");
    blob.insert(blob.end(), stream.begin(), stream.begin() + n);
    return blob;
}

inline std::vector<unsigned char> Pack(const std::vector<unsigned char>& layout)
{
    return Pack(layout, static_cast<uint32_t>(layout.size()));
}

}  // namespace km_test
