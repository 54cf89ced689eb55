// The calling thread's iconv descriptors of the code-page conversion: two per row of
// the code-page table (wide to code page, code page to wide), opened on first use and
// closed when the thread ends. Threads never share iconv state, so no lock is needed.
#pragma once

#include <iconv.h>

enum class ConversionDirection { ToCodePage, ToWide };

// What iconv_open returns when it cannot open a descriptor.
inline const iconv_t kDescriptorNotOpen = reinterpret_cast<iconv_t>(-1);

// The open descriptor for this table row and direction, or kDescriptorNotOpen when
// iconv cannot open it (tried again on the next call).
iconv_t ThreadConversionDescriptor(int row, ConversionDirection direction);
