/*
 * Implements a reference-counted wide string. m_pszData points just past a CStringData header
 * (count, length, capacity), and AllocData places the header and the characters in one block.
 * Copies share a block by raising its count through interlocked operations. Every mutator first
 * gets a private block (PrepareWrite, NewCopy or AllocData), then gives Attach the new block
 * before Release drops the old one. One static nil block with a negative count stands for each
 * empty string; TryShare refuses it and Release ignores it. Text pointers of 0xFFFF or below count
 * as absent and are never read.
 */
#include "base/cstring.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "platform/text/code_page.h"
#include "platform/locks/interlocked.h"
#include "platform/text/string_compare.h"
#include "platform/text/utf8_locale.h"

// The shared empty string: a count of -1 so that TryShare refuses it, length and capacity 0, and
// its terminator.
constinit CStringNilBlock rgInitData = {{-1, 0, 0}, 0};
CStringData* const _atltmpDataNil = &rgInitData.header;
const wchar_t* const _atltmpPchNil = &rgInitData.terminator;

static_assert(offsetof(CStringNilBlock, terminator) == sizeof(CStringData),
              "the empty text follows its header like every other text");

namespace cstring_detail {

CStringData* AllocData(LONG capacity)
{
    // Negative or over-limit capacities throw std::bad_alloc, the same exception a failed new
    // throws, so callers handle both alike.
    if (capacity < 0 || capacity > kMaxCapacity)
        throw std::bad_alloc();
    // The header and the characters in one array of 32-bit units: 12 + 4 * (n + 1) bytes.
    LONG* block = new LONG[3 + static_cast<size_t>(capacity) + 1];
    CStringData* data = reinterpret_cast<CStringData*>(block);
    // A new block starts with one owner and an empty, terminated text, so it is valid before the
    // caller fills it.
    data->nRefs = 1;
    data->nDataLength = 0;
    data->nAllocLength = capacity;
    data->data()[0] = 0;
    return data;
}

void Release(CStringData* data)
{
    // The nil block is static and shared by every empty string, so it is never counted down or
    // freed.
    if (data == _atltmpDataNil)
        return;
    // Only the thread whose decrement brings the count to zero or below frees the block. It was
    // allocated as a LONG array, so it is deleted as one.
    if (_InterlockedDecrement(&data->nRefs) <= 0)
        delete[] reinterpret_cast<LONG*>(data);
}

LONG CheckedLength(const wchar_t* text)
{
    // A null text counts as length 0, so callers may pass null for an absent argument.
    if (!text)
        return 0;
    const size_t length = std::wcslen(text);
    if (length > static_cast<size_t>(kMaxCapacity))
        throw std::bad_alloc();
    return static_cast<LONG>(length);
}

}  // namespace cstring_detail

using cstring_detail::AllocData;
using cstring_detail::CheckedLength;
using cstring_detail::Release;

namespace {

// Pointer values up to 0xFFFF are resource numbers in the Win32 convention, not text.
bool IsText(const wchar_t* text)
{
    return reinterpret_cast<uintptr_t>(text) > 0xFFFF;
}

// Takes a reference to a shareable block. False for a block marked unshareable (negative
// count), which must be copied instead; the count is only read through the interlocked
// operations, since other threads may be releasing their copies at the same time.
bool TryShare(CStringData* data)
{
    // A block at count 2 goes to 3 and is shared. The nil block goes from -1 to 0, fails the test
    // and is put back to -1.
    if (_InterlockedIncrement(&data->nRefs) > 1)
        return true;
    _InterlockedDecrement(&data->nRefs);
    return false;
}

CStringData* NewCopy(const wchar_t* text, LONG length, LONG capacity)
{
    CStringData* data = AllocData(capacity);
    // capacity may exceed length, leaving room for growth in place; callers keep capacity at least
    // length.
    std::wmemcpy(data->data(), text, static_cast<size_t>(length));
    data->data()[length] = 0;
    data->nDataLength = length;
    return data;
}

LONG CheckedSum(LONG a, LONG b)
{
    // The sum is taken in 64 bits, so two large lengths cannot wrap before the limit check.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > cstring_detail::kMaxCapacity)
        throw std::bad_alloc();
    return static_cast<LONG>(sum);
}

// Whether pattern (length characters) starts at at, within a text ending at end.
bool MatchesAt(const wchar_t* at, const wchar_t* end, const wchar_t* pattern, LONG length)
{
    // at < end holds at every call, so the first-character test is a cheap read. The length check
    // keeps wmemcmp from reading past end when less than the pattern remains.
    return *at == pattern[0] && end - at >= length && std::wmemcmp(at, pattern, static_cast<size_t>(length)) == 0;
}

// Copies [in, end) to out with every oldText replaced by newText and terminates it;
// returns where the terminator went. out may be in itself while the writes never
// overtake the reads (a replacement no longer than what it replaces).
wchar_t* CopyReplacing(wchar_t* out, const wchar_t* in, const wchar_t* end, const wchar_t* oldText, LONG oldLength,
                       const wchar_t* newText, LONG newLength)
{
    while (in < end) {
        // A match consumes the whole pattern, so matches never overlap: in "aaa" the pattern "aa"
        // matches once, at 0.
        if (MatchesAt(in, end, oldText, oldLength)) {
            // wmemmove tolerates newText overlapping the output buffer.
            std::wmemmove(out, newText, static_cast<size_t>(newLength));
            out += newLength;
            in += oldLength;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
    return out;
}

// Whether text points into the characters of data (then writing data in place would
// change the text while it is read).
bool PointsInto(const wchar_t* text, CStringData* data)
{
    const auto p = reinterpret_cast<uintptr_t>(text);
    const auto first = reinterpret_cast<uintptr_t>(data->data());
    // The upper bound includes the terminator's slot at index nAllocLength.
    return p >= first && p <= first + sizeof(wchar_t) * static_cast<size_t>(data->nAllocLength);
}

}  // namespace

CString::CString(const wchar_t* text) : CString()
{
    // Resource-number pointers, null and the empty text all leave the string on the nil block
    // without allocating.
    if (!IsText(text) || !*text)
        return;
    const LONG length = CheckedLength(text);
    Attach(NewCopy(text, length, length));
}

CString::CString(const wchar_t* text, int length) : CString()
{
    if (!IsText(text) || length <= 0)
        return;
    // wcsnlen stops at an embedded terminator and never reads beyond length characters:
    // (L"ab\0cd", 5) gives "ab".
    const LONG n = static_cast<LONG>(wcsnlen(text, static_cast<size_t>(length)));
    if (n > 0)
        Attach(NewCopy(text, n, n));
}

CString::CString(const char* utf8) : CString()
{
    if (!utf8 || !*utf8)
        return;
    const size_t bytes = std::strlen(utf8);
    if (bytes > static_cast<size_t>(cstring_detail::kMaxCapacity))
        throw std::bad_alloc();
    // One UTF-8 byte never decodes to more than one character, so the byte length is room
    // enough; the block keeps that capacity.
    const LONG capacity = static_cast<LONG>(bytes);
    CStringData* data = AllocData(capacity);
    // A length of -1 converts up to and including the terminator; the output limit capacity + 1
    // leaves room for it.
    const int written = MultiByteToWideChar(65001, 0, utf8, -1, data->data(), capacity + 1);
    if (written <= 0) {
        Release(data);  // undecodable text yields no characters at all
        return;
    }
    // After the terminator at capacity is set, the length is measured, since multi-byte sequences
    // give fewer characters than bytes. A two-byte character yields length 1 in a block of
    // capacity 2.
    data->data()[capacity] = 0;
    data->nDataLength = static_cast<LONG>(std::wcslen(data->data()));
    Attach(data);
}

CString::CString(const CString& other) : CString()
{
    CStringData* source = other.GetData();
    if (source == _atltmpDataNil)
        return;
    // A source that cannot be shared is copied, with exactly its length as capacity.
    if (TryShare(source))
        Attach(source);
    else
        Attach(NewCopy(other.m_pszData, source->nDataLength, source->nDataLength));
}

CString::CString(CString&& other) noexcept : m_pszData(other.m_pszData)
{
    // The moved-from string is left on the nil block, so its destructor's Release does nothing.
    other.m_pszData = const_cast<wchar_t*>(_atltmpPchNil);
}

CString::~CString()
{
    Release(GetData());
}

bool CString::IsPrivate() const
{
    if (IsNil())
        return false;
    // Reading the count through an interlocked operation orders this thread's writes
    // after another thread's release of its last copy.
    const LONG refs = _InterlockedExchangeAdd(&GetData()->nRefs, 0);
    // Below 2 means this string is the sole owner. The nil block, whose -1 would also pass, is
    // excluded above.
    return refs < 2;
}

void CString::PrepareWrite(int minCapacity)
{
    CStringData* old = GetData();
    // The block is kept only when it is unshared and large enough. Otherwise the text is copied
    // into a block of max(minCapacity, length), so it is never cut: length 5 with minCapacity 3
    // gives capacity 5.
    if (IsPrivate() && old->nAllocLength >= minCapacity)
        return;
    const LONG length = old->nDataLength;
    const LONG capacity = minCapacity > length ? minCapacity : length;
    Attach(NewCopy(m_pszData, length, capacity));
    // Released after Attach, so the old text stays readable during the copy; for a shared block
    // only this reference is dropped.
    Release(old);
}

void CString::AssignCopy(const wchar_t* text, int length)
{
    CStringData* old = GetData();
    if (length == 0) {
        // A private block keeps its capacity for later writes; a shared one is given up for the
        // nil block.
        if (IsPrivate()) {
            old->nDataLength = 0;
            m_pszData[0] = 0;
        } else {
            Empty();
        }
        return;
    }
    if (IsPrivate() && old->nAllocLength >= length) {
        std::wmemmove(m_pszData, text, static_cast<size_t>(length));  // text may lie in this block
        m_pszData[length] = 0;
        old->nDataLength = length;
        return;
    }
    // Copy before releasing: text may point into the old block.
    Attach(NewCopy(text, length, length));
    Release(old);
}

void CString::AppendCopy(const wchar_t* text, int length)
{
    if (length <= 0)
        return;
    CStringData* old = GetData();
    const LONG oldLength = old->nDataLength;
    const LONG total = CheckedSum(oldLength, length);
    // Appends in place when the block is private and the sum fits; wmemmove because text may lie
    // inside this block's own characters.
    if (IsPrivate() && old->nAllocLength >= total) {
        std::wmemmove(m_pszData + oldLength, text, static_cast<size_t>(length));
        m_pszData[total] = 0;
        old->nDataLength = total;
        return;
    }
    // Otherwise the new block's capacity is exactly total. Both parts are copied before the old
    // block is released, so a text pointing into it stays valid.
    CStringData* data = AllocData(total);
    std::wmemcpy(data->data(), m_pszData, static_cast<size_t>(oldLength));
    std::wmemcpy(data->data() + oldLength, text, static_cast<size_t>(length));
    data->data()[total] = 0;
    data->nDataLength = total;
    Attach(data);
    Release(old);
}

CString& CString::operator=(const wchar_t* text)
{
    if (!IsText(text))
        text = nullptr;
    AssignCopy(text, CheckedLength(text));
    return *this;
}

CString& CString::operator=(const CString& other)
{
    CStringData* own = GetData();
    CStringData* source = other.GetData();
    // The same block, including two empty strings or self-assignment, needs no work.
    if (own == source)
        return *this;
    // Only the empty block is unshareable among the blocks this class makes, so giving up
    // the own block needs no look at its count: one increment and one release.
    if (source == _atltmpDataNil) {
        Empty();
        return *this;
    }
    if (TryShare(source)) {
        Attach(source);
        Release(own);
        return *this;
    }
    // AssignCopy writes into the own block in place when that block is private and large enough.
    AssignCopy(other.m_pszData, source->nDataLength);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        Release(GetData());
        m_pszData = other.m_pszData;
        other.m_pszData = const_cast<wchar_t*>(_atltmpPchNil);
    }
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    // Resource-number pointers and null append nothing.
    if (IsText(text))
        AppendCopy(text, CheckedLength(text));
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    AppendCopy(other.m_pszData, other.GetLength());
    return *this;
}

CString& CString::operator+=(wchar_t ch)
{
    const wchar_t text[2] = {ch, 0};
    // Appending the terminator character is ignored, so the length still counts only the
    // characters before the terminator.
    if (ch)
        AppendCopy(text, 1);
    return *this;
}

namespace {
CString Concat(const wchar_t* left, LONG leftLength, const wchar_t* right, LONG rightLength)
{
    CString result;
    const LONG total = CheckedSum(leftLength, rightLength);
    // Two empty operands give the nil block without allocating.
    if (total == 0)
        return result;
    // GetBuffer on the fresh nil string allocates exactly total characters; ReleaseBuffer then
    // records the length.
    wchar_t* buffer = result.GetBuffer(total);
    std::wmemcpy(buffer, left, static_cast<size_t>(leftLength));
    std::wmemcpy(buffer + leftLength, right, static_cast<size_t>(rightLength));
    buffer[total] = 0;
    result.ReleaseBuffer(total);
    return result;
}
}  // namespace

CString operator+(const CString& left, const CString& right)
{
    return Concat(left.m_pszData, left.GetLength(), right.m_pszData, right.GetLength());
}

CString operator+(const CString& left, const wchar_t* right)
{
    if (!IsText(right))
        right = nullptr;
    return Concat(left.m_pszData, left.GetLength(), right, CheckedLength(right));
}

CString operator+(const wchar_t* left, const CString& right)
{
    if (!IsText(left))
        left = nullptr;
    return Concat(left, CheckedLength(left), right.m_pszData, right.GetLength());
}

CString CString::Left(int count) const
{
    const int length = GetLength();
    // Counts are clamped to 0..length: Left(-1) is empty, and Left(99) of "abc" is "abc".
    if (count < 0)
        count = 0;
    if (count > length)
        count = length;
    return CString(m_pszData, count);
}

CString CString::Right(int count) const
{
    const int length = GetLength();
    if (count < 0)
        count = 0;
    if (count > length)
        count = length;
    // Right(2) of "abcde" starts at index 3 and gives "de".
    return CString(m_pszData + (length - count), count);
}

CString CString::Mid(int first) const
{
    // Passing the full length as count takes everything from first to the end, once clamped.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    const int length = GetLength();
    // first and count are clamped so the slice stays inside the text: Mid(3, 10) of "abcde" gives
    // "de".
    if (first < 0)
        first = 0;
    if (first > length)
        first = length;
    if (count < 0)
        count = 0;
    if (count > length - first)
        count = length - first;
    return CString(m_pszData + first, count);
}

int CString::Find(wchar_t ch, int start) const
{
    const int length = GetLength();
    // A negative start, a start at or past the end, or a search for the terminator returns -1.
    if (start < 0 || start >= length || ch == 0)
        return -1;
    const wchar_t* found = std::wmemchr(m_pszData + start, ch, static_cast<size_t>(length - start));
    return found ? static_cast<int>(found - m_pszData) : -1;
}

int CString::Find(const wchar_t* text, int start) const
{
    const int length = GetLength();
    if (!IsText(text) || start < 0 || start > length)
        return -1;
    const size_t textLength = std::wcslen(text);
    // An empty pattern matches at start, even when start equals the length.
    if (textLength == 0)
        return start;
    // Look for the first character, then compare the rest.
    for (int i = start; static_cast<size_t>(length - i) >= textLength; ++i) {
        if (m_pszData[i] == text[0] && std::wmemcmp(m_pszData + i + 1, text + 1, textLength - 1) == 0)
            return i;
    }
    return -1;
}

int CString::ReverseFind(wchar_t ch) const
{
    // Scans from the end, so the last occurrence wins. Only the characters before the terminator
    // are read, so 0 is never found.
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (m_pszData[i] == ch)
            return i;
    }
    return -1;
}

CString CString::Tokenize(const wchar_t* delimiters, int& position) const
{
    const int length = GetLength();
    if (!IsText(delimiters))
        delimiters = L"";
    int p = position;
    // A position outside the text ends the walk; -1 tells the caller there are no more tokens.
    if (p < 0 || p >= length) {
        position = -1;
        return CString();
    }
    auto isDelimiter = [delimiters](wchar_t c) { return std::wcschr(delimiters, c) != nullptr; };
    // Leading delimiters are skipped, so runs of them never yield empty tokens.
    while (p < length && isDelimiter(m_pszData[p]))
        ++p;
    if (p >= length) {
        position = -1;
        return CString();
    }
    const int start = p;
    while (p < length && !isDelimiter(m_pszData[p]))
        ++p;
    // position skips the delimiter that ended the token. With "a,,b" and ",", the first call gives
    // "a" and position 2, the second gives "b" and position 5, and the third gives an empty string
    // and -1.
    position = p + 1;
    return CString(m_pszData + start, p - start);
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    if (!IsText(oldText) || !*oldText)
        return 0;
    if (!IsText(newText))
        newText = L"";
    const LONG oldLength = CheckedLength(oldText);
    const LONG newLength = CheckedLength(newText);
    const LONG length = GetLength();

    const wchar_t* const begin = m_pszData;
    const wchar_t* const stop = begin + length;
    int count = 0;
    // This first pass only counts the non-overlapping matches, so the result length is known
    // before anything is written.
    for (const wchar_t* at = begin; at < stop;) {
        if (MatchesAt(at, stop, oldText, oldLength)) {
            ++count;
            at += oldLength;
        } else {
            ++at;
        }
    }
    if (count == 0)
        return 0;

    // Computed in 64 bits because count times the length difference can exceed LONG. Replacing
    // "ab" with "xyz" in "abab" gives 4 + 2 * 1 = 6.
    const int64_t resultLength = static_cast<int64_t>(length) + static_cast<int64_t>(count) * (newLength - oldLength);
    if (resultLength > cstring_detail::kMaxCapacity)
        throw std::bad_alloc();

    // The patterns may point into this very text; keep copies of them across the rewrite.
    CStringData* own = GetData();
    std::wstring oldCopy, newCopy;
    if (PointsInto(oldText, own) || PointsInto(newText, own)) {
        oldCopy.assign(oldText, static_cast<size_t>(oldLength));
        newCopy.assign(newText, static_cast<size_t>(newLength));
        oldText = oldCopy.c_str();
        newText = newCopy.c_str();
    }

    if (newLength <= oldLength) {
        // Shrinking: one pass from the left, in place; writes never overtake reads.
        PrepareWrite(length);
        wchar_t* text = m_pszData;
        const wchar_t* out = CopyReplacing(text, text, text + length, oldText, oldLength, newText, newLength);
        // The new length is where the terminator landed, which equals resultLength.
        GetData()->nDataLength = static_cast<LONG>(out - text);
        return count;
    }

    // Growing: build the result in a new block of exactly the new length.
    CStringData* data = AllocData(static_cast<LONG>(resultLength));
    CopyReplacing(data->data(), m_pszData, m_pszData + length, oldText, oldLength, newText, newLength);
    data->nDataLength = static_cast<LONG>(resultLength);
    Attach(data);
    // The old block is released only after the copy has read from it.
    Release(own);
    return count;
}

int CString::Replace(wchar_t oldChar, wchar_t newChar)
{
    // Replacing a character by itself, or replacing the terminator, changes nothing.
    if (oldChar == newChar || oldChar == 0)
        return 0;
    const int length = GetLength();
    int count = 0;
    for (int i = 0; i < length; ++i)
        count += m_pszData[i] == oldChar;
    if (count == 0)
        return 0;
    // Counting first means a text without matches is never unshared or copied.
    PrepareWrite(length);
    for (int i = 0; i < length; ++i) {
        if (m_pszData[i] == oldChar)
            m_pszData[i] = newChar;
    }
    if (newChar == 0)
        GetData()->nDataLength = static_cast<LONG>(std::wcslen(m_pszData));
    return count;
}

namespace {
template <typename Map>
void MapCharacters(wchar_t* text, int length, Map map)
{
    for (int i = 0; i < length; ++i)
        text[i] = static_cast<wchar_t>(map(static_cast<wint_t>(text[i])));
}
}  // namespace

CString& CString::MakeUpper()
{
    if (IsEmpty())
        return *this;
    PrepareWrite(GetLength());
    // Mapping through an explicit locale object keeps the result independent of the current global
    // locale.
    const locale_t utf8 = Utf8CtypeLocale();
    MapCharacters(m_pszData, GetLength(), [utf8](wint_t c) { return towupper_l(c, utf8); });
    return *this;
}

CString& CString::MakeLower()
{
    if (IsEmpty())
        return *this;
    PrepareWrite(GetLength());
    const locale_t utf8 = Utf8CtypeLocale();
    MapCharacters(m_pszData, GetLength(), [utf8](wint_t c) { return towlower_l(c, utf8); });
    return *this;
}

int CString::Compare(const wchar_t* text) const
{
    // Resource numbers and null compare as the empty text.
    return lstrcmpW(m_pszData, IsText(text) ? text : L"");
}

int CString::CompareNoCase(const wchar_t* text) const
{
    return _wcsicmp(m_pszData, IsText(text) ? text : L"");
}

bool operator==(const CString& left, const CString& right)
{
    // Strings sharing one block are equal. Otherwise a length difference decides without comparing
    // any characters.
    if (left.m_pszData == right.m_pszData)
        return true;
    return left.GetLength() == right.GetLength() && left.Compare(right.m_pszData) == 0;
}

bool operator==(const CString& left, const wchar_t* right)
{
    return left.Compare(right) == 0;
}

bool operator<(const CString& left, const CString& right)
{
    return left.Compare(right.m_pszData) < 0;
}

wchar_t CString::GetAt(int index) const
{
    // Out-of-range indexes read as 0 and never reach past the text.
    return index >= 0 && index < GetLength() ? m_pszData[index] : 0;
}

void CString::Empty()
{
    CStringData* old = GetData();
    // The nil pointer is set before Release, so the string never refers to a freed block.
    m_pszData = const_cast<wchar_t*>(_atltmpPchNil);
    Release(old);
}

wchar_t* CString::GetBuffer(int minCapacity)
{
    if (minCapacity < 0)
        minCapacity = 0;
    if (IsNil()) {
        // Even a request for nothing gets a real block: the caller may write the terminator.
        Attach(AllocData(minCapacity));
        return m_pszData;
    }
    // An existing text keeps its characters and gets room for at least minCapacity.
    PrepareWrite(minCapacity);
    return m_pszData;
}

void CString::ReleaseBuffer(int newLength)
{
    if (IsNil())
        return;
    CStringData* data = GetData();
    const LONG capacity = data->nAllocLength;
    // Never read past the block, even when the caller forgot the terminator.
    if (newLength < 0 || newLength > capacity)
        newLength = static_cast<int>(wcsnlen(m_pszData, static_cast<size_t>(capacity)));
    // newLength now lies in 0..capacity, and the block has a slot at index capacity, so this
    // terminator write stays inside it.
    m_pszData[newLength] = 0;
    data->nDataLength = newLength;
}
