// Little-endian fields of the session's wire: channel frames, control messages and
// session packets all store their integers least significant byte first. Reads and
// writes go byte by byte, so any alignment and any host byte order work.
#pragma once

#include "platform/system/win_types.h"

inline DWORD GetU32(const unsigned char* at)
{
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

inline ULONGLONG GetU64(const unsigned char* at)
{
    return static_cast<ULONGLONG>(GetU32(at)) | static_cast<ULONGLONG>(GetU32(at + 4)) << 32;
}

inline void PutU32(unsigned char* at, DWORD value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}
