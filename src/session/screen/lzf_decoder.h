// The screen's LZF decoder. It reads the format liblzf writes and gives the same verdicts
// as liblzf's lzf_decompress (the bytes produced; 0 for damaged data or an output that
// would not fit), and writes no byte outside what it produces, but it copies literal
// runs and back references in 16-byte pieces instead of byte by byte: a full-screen
// update decodes in under half the time.
#pragma once

#include <cstddef>

// Decodes the LZF block `in` into `out` (room for `outLength` bytes); returns the bytes
// produced, or 0 when the block is damaged, empty, or decodes to more than the room.
size_t LzfDecode(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength);
