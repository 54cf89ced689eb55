// The C library's text for an errno value, through the thread-safe strerror_r.
#pragma once

#include <cstddef>

// Writes the text into buffer (size bytes) when the C library needs it there; returns
// the text, which is valid as long as the buffer.
const char* CLibraryErrorText(int code, char* buffer, size_t size);
