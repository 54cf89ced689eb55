// Rewrites a format written for the Windows C run time into one the C library reads
// the same way. Differences handled: the size prefixes I64 (64-bit), I32 (32-bit),
// I (size_t wide), w (wide) and l before an integer conversion (32 bits, as a Windows
// long; "ll" stays 64 bits); in the wide family the bare letters s, S, c and C
// swap meaning; h forces narrow text and l/w force wide text in both families.
#pragma once

#include <cstddef>
#include <vector>

enum class WinFormatRewrite {
    Done,
    TooLong,  // out holds the cut, terminated form
    // The format asks for %n, which would write through its argument: the family fails
    // such a call, as the Windows run time does by default (no format here uses it).
    Refused,
};

// Writes the C library form of format into out (outSize characters, terminator
// included). The result is never longer than format; out is always terminated.
WinFormatRewrite RewriteWinFormat(const char* format, char* out, size_t outSize);
WinFormatRewrite RewriteWinFormat(const wchar_t* format, wchar_t* out, size_t outSize);

// The rewritten form of one format, on the stack for ordinary formats and on the heap
// for longer ones, valid for the lifetime of the object.
template <typename Ch>
class TranslatedFormat {
public:
    explicit TranslatedFormat(const Ch* format);
    // Null for a refused format: the caller fails without formatting.
    const Ch* get() const { return m_refused ? nullptr : m_heap.empty() ? m_local : m_heap.data(); }

private:
    // 4000 bytes, as long as any format the system itself uses.
    static constexpr size_t kLocalChars = 4000 / sizeof(Ch);
    Ch m_local[kLocalChars];
    std::vector<Ch> m_heap;
    bool m_refused = false;
};

extern template class TranslatedFormat<char>;
extern template class TranslatedFormat<wchar_t>;
