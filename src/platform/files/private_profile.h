// Read-only access to Windows-style INI files. The last file read is cached (by its
// exact name) and not read again until another file has been read in between.
#pragma once

#include "platform/system/win_types.h"

// Creates the profile lock; called once at start-up (the functions make it on first
// use otherwise).
void privateprofile_staticInit();

// Section and key: the value (or the default, null meaning ""), at most size - 1
// characters, and its length. Key null: the section's keys; section null: the names of
// all sections; a list is the names each followed by NUL and one more NUL at the end,
// the result the characters before that final NUL less one (a name that does not fit is
// cut to end the list at the buffer's end). Null buffer or file: 0 with 87; a file
// that cannot be read: 0, the buffer untouched.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The leading decimal number of the entry's value when it is there and not empty
// (0 when it has no digits), else the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
