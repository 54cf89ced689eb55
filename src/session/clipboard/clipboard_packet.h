// The clipboard's packets and data, apart from the session that sends and receives
// them. AUTOCLIPBOARD (203, on CLIP, both ways), all fields little-endian:
//   0 type 203 | 4 total length = 24 + carried | 8 carried bytes (compressed size when
//   compressed) | 12 uncompressed size | 16 compressed: 1 zlib, 0 plain | 20 format |
//   24 the data
// WANTAUTOCLIPBOARD (304): type 304 | length 12 | the largest clipboard size in bytes
// that the sender takes.
// Format 13 data is UTF-16 text with its zero unit; format 1 data toward a Windows 9x
// host is UTF-8 text without a terminator.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/system/win_types.h"

inline constexpr DWORD kClipboardFormatText = 1;
inline constexpr DWORD kClipboardFormatUnicodeText = 13;
inline constexpr size_t kClipboardHeaderSize = 24;
inline constexpr size_t kWantClipboardSize = 12;
// What the client takes from the host, as its own 304 announces: a host text announced
// larger than this is not applied.
inline constexpr DWORD kClipboardOfferBytes = 0x10000;
// Data larger than this goes out compressed, when zlib makes it smaller.
inline constexpr size_t kClipboardCompressAbove = 1024;

// Outgoing clipboard data and the fields of its header.
struct ClipboardData {
    DWORD format = 0;
    int compressed = 0;
    DWORD uncompressedSize = 0;
    std::vector<unsigned char> bytes;  // carried: bytes.size() is the header's carried size
};

// The UTF-16 text of format 13 data (up to its zero unit, never past size bytes) as
// UTF-8 without a terminator, for a Windows 9x host. False when it holds a lone
// surrogate.
bool ClipboardTextToUtf8(const unsigned char* data, size_t size, std::vector<unsigned char>& utf8);

// Compresses data above kClipboardCompressAbove bytes with zlib when that makes it
// smaller (then compressed = 1); data that does not shrink stays plain. False on a zlib
// failure other than a result that would not be smaller.
bool CompressClipboardData(ClipboardData& data);

// The 24-byte header of the data with the given type and length (both 0 for the digest
// of what was sent).
void PutClipboardHeader(unsigned char* header, DWORD type, DWORD length, const ClipboardData& data);

// A host's 203 packet as the handler sees it.
struct ClipboardPacket {
    DWORD carried = 0;
    DWORD uncompressedSize = 0;
    int compressed = 0;
    DWORD format = 0;
    const unsigned char* data = nullptr;  // the bytes at offset 24
};

// Reads a whole 203 packet of length bytes. False when it is malformed: a length of 23
// bytes or less, or less than 24 + the data it announces (the carried size when
// compressed, else the uncompressed size; in 64-bit).
bool ParseClipboardPacket(const unsigned char* packet, size_t length, ClipboardPacket& out);

// The host's data, inflated when compressed, as exactly uncompressedSize bytes. False
// when compressed data does not inflate to exactly that size. The caller has checked
// the size against kClipboardOfferBytes.
bool ClipboardPacketData(const ClipboardPacket& packet, std::vector<unsigned char>& data);

// A whole 304 packet of length bytes: false when it is shorter than 12 bytes.
bool ParseWantClipboardPacket(const unsigned char* packet, size_t length, DWORD& largest);
