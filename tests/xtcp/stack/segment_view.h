// Sent and received segments as the tests look at them: a datagram's bytes read field
// by field (independently of the stack's own parser), and the segment peer's RECV lines.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace stacktest {

// Every field keeps its default unless parsed: mss and windowScale stay -1 and the option flags
// false when no well-formed option sets them, and valid turns true only after the header and the
// whole option list parse.
struct SegmentView {
    bool valid = false;
    uint32_t src = 0, dst = 0;  // host order
    uint16_t sport = 0, dport = 0;
    uint32_t seq = 0, ack = 0;
    int dataOffset = 0;         // bytes
    uint8_t flags = 0;
    uint16_t win = 0;
    std::vector<uint8_t> options;
    std::vector<uint8_t> data;

    // Parsed options.
    int mss = -1;
    int windowScale = -1;
    bool sackPermitted = false;
    bool hasTimestamp = false;
    uint32_t tsval = 0, tsecr = 0;
    std::vector<std::pair<uint32_t, uint32_t>> sackBlocks;
};

// Reads four bytes big-endian with no bounds check, so the caller keeps at + 4 within d; bytes 00
// 00 01 02 give 258.
inline uint32_t Be32(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
           static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

inline uint16_t Be16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

// The TCP header is taken to start at byte 20, right after an IP header without options, so a
// datagram under 40 bytes returns the all-default, invalid view.
inline SegmentView ViewSegment(const std::vector<uint8_t>& d)
{
    SegmentView s;
    if (d.size() < 40)
        return s;
    s.src = Be32(d, 12);
    s.dst = Be32(d, 16);
    s.sport = Be16(d, 20);
    s.dport = Be16(d, 22);
    s.seq = Be32(d, 24);
    s.ack = Be32(d, 28);
    s.dataOffset = (d[32] >> 4) * 4;
    s.flags = d[33];
    s.win = Be16(d, 34);
    // A header length under 20 or past the datagram's end returns the fixed fields already read,
    // but with no options, no data and valid false.
    if (s.dataOffset < 20 || 20 + static_cast<size_t>(s.dataOffset) > d.size())
        return s;
    s.options.assign(d.begin() + 40, d.begin() + 20 + s.dataOffset);
    s.data.assign(d.begin() + 20 + s.dataOffset, d.end());
    const std::vector<uint8_t>& o = s.options;
    for (size_t i = 0; i < o.size();) {
        if (o[i] == 0)
            break;
        if (o[i] == 1) {
            ++i;
            continue;
        }
        // Each option other than end and NOP needs a length of at least 2 that fits the option
        // bytes; otherwise the view comes back invalid with what was parsed so far.
        if (i + 1 >= o.size() || o[i + 1] < 2 || i + o[i + 1] > o.size())
            return s;
        const size_t len = o[i + 1];
        // A known kind with an unexpected length is skipped by its length and not recorded.
        if (o[i] == 2 && len == 4)
            s.mss = Be16(o, i + 2);
        else if (o[i] == 3 && len == 3)
            s.windowScale = o[i + 2];
        else if (o[i] == 4 && len == 2)
            s.sackPermitted = true;
        else if (o[i] == 8 && len == 10) {
            s.hasTimestamp = true;
            s.tsval = Be32(o, i + 2);
            s.tsecr = Be32(o, i + 6);
        } else if (o[i] == 5) {
            // Blocks are 8 bytes each after kind and length: length 18 gives two, and trailing
            // bytes short of a whole block are ignored.
            for (size_t b = i + 2; b + 8 <= i + len; b += 8)
                s.sackBlocks.emplace_back(Be32(o, b), Be32(o, b + 4));
        }
        i += len;
    }
    s.valid = true;
    return s;
}

// The key=value words of a segment peer line ("RECV from=... seq=5 flags=PA ...").
inline std::map<std::string, std::string> LineFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        // Words without '=' are dropped, the split is at the first '=' so "a=b=c" keys a with b=c,
        // and a repeated key keeps its last value.
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

}  // namespace stacktest
