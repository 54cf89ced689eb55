// Texts inside the host's session packets: UTF-16LE units, ending at the first zero unit.
// A surrogate pair becomes one character and a surrogate without its partner U+FFFD, so
// a character beyond the BMP reaches the widgets whole. Lengths count units as the
// packets do: a pair that a length cuts leaves a lone high surrogate. Every read stays
// inside the packet whatever its fields claim.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cstring.h"

class CChanRecvBuffer;

// The bytes of the packet at the start of the buffer: its length field, but no more
// than the buffer holds (0 when not even the header is there).
size_t HeldPacketLength(const CChanRecvBuffer* buffer);

// count units at `units` into out (replaced); returns the text's length in characters.
int Utf16UnitsToCString(const unsigned char* units, size_t count, CString& out);

// The text of `bytes` bytes at `start` of a packet of `total` bytes: a text running
// past the end is cut there, one starting at or beyond it is empty. An odd last byte
// is no unit. Returns the text's length in characters.
int ReadPacketUtf16(const unsigned char* packet, uint64_t total, uint64_t start, uint64_t bytes, CString& out);
