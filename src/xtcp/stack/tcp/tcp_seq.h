// TCP sequence numbers: 32-bit values compared modulo 2^32 (a is before b when a - b,
// taken as a signed 32-bit value, is negative). Timestamps compare the same way.
#pragma once

#include <cstdint>

namespace xtcp {

using tcp_seq = uint32_t;

inline int32_t seq_diff(tcp_seq a, tcp_seq b) { return static_cast<int32_t>(a - b); }
inline bool SEQ_LT(tcp_seq a, tcp_seq b) { return seq_diff(a, b) < 0; }
inline bool SEQ_LEQ(tcp_seq a, tcp_seq b) { return seq_diff(a, b) <= 0; }
inline bool SEQ_GT(tcp_seq a, tcp_seq b) { return seq_diff(a, b) > 0; }
inline bool SEQ_GEQ(tcp_seq a, tcp_seq b) { return seq_diff(a, b) >= 0; }
inline tcp_seq SEQ_MIN(tcp_seq a, tcp_seq b) { return SEQ_LT(a, b) ? a : b; }
inline tcp_seq SEQ_MAX(tcp_seq a, tcp_seq b) { return SEQ_GT(a, b) ? a : b; }

inline bool TSTMP_LT(uint32_t a, uint32_t b) { return seq_diff(a, b) < 0; }
inline bool TSTMP_GEQ(uint32_t a, uint32_t b) { return seq_diff(a, b) >= 0; }

// Ticks compared the same way (the counter may wrap).
inline int ticks_since(int now, int then) { return static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(then)); }

}  // namespace xtcp
