// CString: the wide (UTF-32) string of the whole system. One pointer to the text of a
// heap block that starts with a header (reference count, length, capacity); copies
// share the block and the first modification detaches onto a private copy. Every empty
// string points at one static block that is never counted, written or freed.
//
// One object is not safe for concurrent modification; copies of one text may live and
// die on different threads (the count changes only through the interlocked operations).
// Allocation failure throws std::bad_alloc and leaves the string as it was.
#pragma once

#include <cstdarg>

#include "platform/system/win_types.h"

// The header in front of the characters. A negative count marks a block that is never
// shared (the empty block).
struct CStringData {
    LONG nRefs;
    LONG nDataLength;
    LONG nAllocLength;

    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12, "the characters follow three 32-bit integers");

// The shared empty block: count -1, length 0, capacity 0 and the terminator.
struct CStringNilBlock {
    CStringData header;
    wchar_t terminator;
};
extern constinit CStringNilBlock rgInitData;
extern CStringData* const _atltmpDataNil;
extern const wchar_t* const _atltmpPchNil;

class CString {
public:
    CString() noexcept : m_pszData(const_cast<wchar_t*>(_atltmpPchNil)) {}
    // Null, a pointer value up to 0xFFFF (a resource number, never read) or "" give the
    // empty string.
    CString(const wchar_t* text);
    // The first length characters of text (fewer when a terminator comes first).
    CString(const wchar_t* text, int length);
    // UTF-8 text; text that does not decode gives the empty string.
    CString(const char* utf8);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const wchar_t* text);
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;

    CString& operator+=(const wchar_t* text);
    CString& operator+=(const CString& other);
    CString& operator+=(wchar_t ch);

    friend CString operator+(const CString& left, const CString& right);
    friend CString operator+(const CString& left, const wchar_t* right);
    friend CString operator+(const wchar_t* left, const CString& right);

    // Windows conventions: in the format %s is wide text and %S narrow (UTF-8) text, %c
    // a wide character, I64 a 64-bit number. When the text cannot be formatted it is
    // left empty.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);

    // Parts, as new strings; counts and indexes are limited to 0..length.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Index of the first occurrence at or after start, -1 when absent or start is out
    // of range. An empty text is found at start.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    // The next run of characters not in delimiters, starting at position (skipping
    // leading delimiters); position moves past the delimiter that ended it, or becomes
    // -1 with an empty result when no token is left.
    CString Tokenize(const wchar_t* delimiters, int& position) const;

    // Replaces every non-overlapping occurrence of oldText; returns how many.
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Replace(wchar_t oldChar, wchar_t newChar);

    // Case mapping of every character in the UTF-8 character-type locale.
    CString& MakeUpper();
    CString& MakeLower();

    // Ordinal (lstrcmpW) and case-insensitive (_wcsicmp) comparisons; null is "". The
    // inequality operators are the rewritten forms of ==.
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;
    friend bool operator==(const CString& left, const CString& right);
    friend bool operator==(const CString& left, const wchar_t* right);
    friend bool operator<(const CString& left, const CString& right);

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    const wchar_t* GetString() const { return m_pszData; }
    operator const wchar_t*() const { return m_pszData; }
    // The character at index; 0 outside the text.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }

    void Empty();
    // A private, writable block of at least minCapacity characters holding the text.
    // The caller writes at most the returned capacity plus the terminator, then calls
    // ReleaseBuffer, which takes the length from the text (or newLength when given).
    wchar_t* GetBuffer(int minCapacity);
    wchar_t* GetBuffer() { return GetBuffer(0); }
    void ReleaseBuffer(int newLength = -1);

private:
    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pszData) - 1; }
    void Attach(CStringData* data) { m_pszData = data->data(); }
    bool IsNil() const { return m_pszData == _atltmpPchNil; }
    // The block is ours alone and may be written in place.
    bool IsPrivate() const;
    // Makes the block private with room for at least minCapacity characters, keeping
    // the text; the old block is released only after the copy.
    void PrepareWrite(int minCapacity);
    void AssignCopy(const wchar_t* text, int length);
    void AppendCopy(const wchar_t* text, int length);

    wchar_t* m_pszData;
};
static_assert(sizeof(CString) == sizeof(void*), "a CString is one pointer");

// Block management shared by CString and its formatting. A new block has count 1,
// length 0 and a terminator; capacities above the limit throw std::bad_alloc.
namespace cstring_detail {
inline constexpr LONG kMaxCapacity = 0x3FFFFFF0;
CStringData* AllocData(LONG capacity);
void Release(CStringData* data);
// Length of text clamped to the limit (std::bad_alloc beyond it); 0 for null.
LONG CheckedLength(const wchar_t* text);
}  // namespace cstring_detail
