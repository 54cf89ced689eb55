// Rewrites a format written for the Windows C run time into one the C library reads
// the same way. Differences handled: the size prefixes I64 (64-bit), I32 (32-bit),
// I (size_t wide), w (wide) and l before an integer conversion (32 bits, as a Windows
// long; "ll" stays 64 bits); in the wide family the bare letters s, S, c and C
// swap meaning; h forces narrow text and l/w force wide text in both families.
#pragma once

#include <cstddef>
#include <vector>

// Writes the C library form of format into out (outSize characters, terminator
// included). The result is never longer than format. Returns false, with out
// terminated, when it does not fit.
bool RewriteWinFormat(const char* format, char* out, size_t outSize);
bool RewriteWinFormat(const wchar_t* format, wchar_t* out, size_t outSize);

// The rewritten form of one format, on the stack for ordinary formats and on the heap
// for longer ones, valid for the lifetime of the object.
template <typename Ch>
class TranslatedFormat {
public:
    explicit TranslatedFormat(const Ch* format);
    const Ch* get() const { return m_heap.empty() ? m_local : m_heap.data(); }

private:
    // 4000 bytes, as long as any format the system itself uses.
    static constexpr size_t kLocalChars = 4000 / sizeof(Ch);
    Ch m_local[kLocalChars];
    std::vector<Ch> m_heap;
};

extern template class TranslatedFormat<char>;
extern template class TranslatedFormat<wchar_t>;
