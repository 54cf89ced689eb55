// Str library: comparing, searching, wildcard matching, replacing, tokenizing and
// joining paths.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/text/str_chars.h"
#include "platform/text/str_lib.h"

using namespace strlib;

namespace {

// Lets a null input act as the empty text for the comparison and search helpers.
template <class C>
const C* Text(const C* text)
{
    return text ? text : EmptyText<C>();
}

// First occurrence of pattern (length n > 0) in text, or null.
inline const char* FindExact(const char* text, const char* pattern) { return std::strstr(text, pattern); }
inline const wchar_t* FindExact(const wchar_t* text, const wchar_t* pattern) { return std::wcsstr(text, pattern); }

// Case-sensitive searches use the standard substring search. Otherwise, each position whose first
// character matches ignoring case is checked further with SameChar. n must be the pattern's length
// and at least 1.
template <class C>
const C* Find(const C* text, const C* pattern, size_t n, bool caseSensitive)
{
    if (caseSensitive)
        return FindExact(text, pattern);
    const C first = Lower(pattern[0]);
    for (; *text; ++text) {
        if (Lower(*text) != first)
            continue;
        size_t i = 1;
        while (i < n && text[i] && SameChar(text[i], pattern[i], false))
            ++i;
        if (i == n)
            return text;
        // Once the text ends during a partial match, no later start can fit the pattern either.
        if (!text[i])
            return nullptr;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

// Null compares equal to the empty text, so StrEq(nullptr, "") is true. The final comparison
// catches one text being a prefix of the other.
template <class C>
bool EqT(const C* a, const C* b, bool caseSensitive)
{
    a = Text(a), b = Text(b);
    for (; *a && *b; ++a, ++b) {
        if (!SameChar(*a, *b, caseSensitive))
            return false;
    }
    return *a == *b;
}

// A null or empty prefix matches any text; if the text runs out first, there is no match.
template <class C>
bool StartsWithT(const C* text, const C* prefix, bool caseSensitive)
{
    if (!prefix)
        return true;
    text = Text(text);
    for (; *prefix; ++prefix, ++text) {
        if (!*text || !SameChar(*text, *prefix, caseSensitive))
            return false;
    }
    return true;
}

// Compares the last Length(suffix) characters. A suffix longer than the text fails at once, and an
// empty suffix always matches.
template <class C>
bool EndsWithT(const C* text, const C* suffix, bool caseSensitive)
{
    size_t length = Length(text), n = Length(suffix);
    if (n > length)
        return false;
    const C* tail = text + (length - n);
    for (size_t i = 0; i < n; ++i) {
        if (!SameChar(tail[i], suffix[i], caseSensitive))
            return false;
    }
    return true;
}

// A found pattern gives its zero-based offset in the text; an absent one gives -1.
template <class C>
int PosT(const C* text, const C* pattern, bool caseSensitive)
{
    if (!pattern || !*pattern)
        return 1;
    text = Text(text);
    const C* hit = Find(text, pattern, Length(pattern), caseSensitive);
    return hit ? static_cast<int>(hit - text) : -1;
}

// Iterative glob with one backtracking point (the last star): linear in practice and
// never exponential, with the same answers as trying the rest at every position.
template <class C>
bool WildcardT(const C* text, const C* pattern, bool caseSensitive)
{
    const C* t = Text(text);
    const C* p = Text(pattern);
    const C* starPattern = nullptr;
    const C* starText = nullptr;
    // Example: matching "abcbd" against "a*bd". After 'a', the star records "bd" in the pattern
    // and "bcbd" in the text. 'b' matches but 'c' fails against 'd', so the pattern restarts at
    // "bd" with the text one further at "cbd". That fails, and from "bd" it matches to the end.
    while (*t) {
        if (*p == C('*')) {
            while (*p == C('*'))
                ++p;
            if (!*p)
                return true;
            starPattern = p;
            starText = t;
            continue;
        }
        if (*p) {
            C literal = *p;
            size_t step = 1;
            // A backslash makes the next pattern character literal, so an escaped star or question
            // mark matches only itself; a trailing backslash matches a backslash.
            if (literal == C('\\') && p[1]) {
                literal = p[1];
                step = 2;
            }
            bool any = (*p == C('?'));
            if (any || SameChar(*t, literal, caseSensitive)) {
                ++t;
                p += step;
                continue;
            }
        }
        // On a mismatch, the search retries from the last star, which now absorbs one more text
        // character; with no star seen, the match fails.
        if (!starPattern)
            return false;
        p = starPattern;
        t = ++starText;
    }
    // Once the text is used up, only trailing stars may remain in the pattern.
    while (*p == C('*'))
        ++p;
    return !*p;
}

// Replaces every occurrence, scanning on after each replacement, in one linear pass.
template <class C>
C* ReplaceAllT(C* text, const C* find, size_t findLength, const C* replacement, size_t replacementLength,
               bool caseSensitive, size_t* newLength)
{
    // replacement must not point into text, since the in-place copy could read characters that
    // were already overwritten; ReplaceT and StrFastReplace copy such patterns first. On
    // allocation failure text is freed and null is returned.
    size_t length = Length(text);
    size_t count = 0;
    for (const C* at = Find<C>(text, find, findLength, caseSensitive); at;
         at = Find<C>(at + findLength, find, findLength, caseSensitive))
        ++count;
    if (count == 0) {
        if (newLength)
            *newLength = length;
        return text;
    }
    // Counting first gives the exact length: "aXbXc" with "X" to "YY" has count 2 and length 5 - 2
    // + 4 = 7. Only a growing result needs a new block; otherwise text is rewritten in its own,
    // larger block.
    size_t resultLength = length - count * findLength + count * replacementLength;
    C* out = text;
    if (replacementLength > findLength) {
        out = StrAlloc(resultLength, static_cast<C*>(nullptr));
        if (!out) {
            StrFree(text);
            return nullptr;
        }
    }
    // Writing never overtakes reading when the text does not grow, so in place is safe.
    const C* read = text;
    C* write = out;
    for (const C* at = Find<C>(read, find, findLength, caseSensitive); at;
         at = Find<C>(read, find, findLength, caseSensitive)) {
        size_t keep = static_cast<size_t>(at - read);
        std::memmove(write, read, keep * sizeof(C));
        write += keep;
        std::memcpy(write, replacement, replacementLength * sizeof(C));
        write += replacementLength;
        read = at + findLength;
    }
    // Copies the part after the last occurrence together with its terminator.
    std::memmove(write, read, (Length(read) + 1) * sizeof(C));
    if (out != text)
        StrFree(text);
    if (newLength)
        *newLength = resultLength;
    return out;
}

// Replaces the occurrence at offset, resizing as needed.
template <class C>
C* ReplaceAt(C* text, size_t length, size_t offset, size_t findLength, const C* replacement,
             size_t replacementLength)
{
    // Example: "hello" (length 5) with offset 1 and findLength 3 leaves a tail of 2, the "o" and
    // the terminator. With "EY" the tail moves to offset 3, giving "hEYo". The block grows first
    // only when needed; if that fails, text is freed and null is returned.
    size_t tail = length - offset - findLength + 1;  // with the terminator
    if (replacementLength > findLength) {
        C* grown = StrAlloc(length - findLength + replacementLength, text);
        if (!grown) {
            StrFree(text);
            return nullptr;
        }
        text = grown;
    }
    std::memmove(text + offset + replacementLength, text + offset + findLength, tail * sizeof(C));
    std::memcpy(text + offset, replacement, replacementLength * sizeof(C));
    return text;
}

// Whether p points into the text (terminator included), which a replacement rewrites
// or moves.
template <class C>
bool PointsInto(const C* p, const C* text)
{
    const auto at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(text);
    return p && at >= first && at <= first + Length(text) * sizeof(C);
}

template <class C>
C* ReplaceT(C* text, const C* find, const C* replacement, bool caseSensitive, bool all, bool restart);

// Patterns taken from the text itself are copied first.
template <class C>
C* ReplaceWithOwnPatterns(C* text, const C* find, const C* replacement, bool caseSensitive, bool all, bool restart)
{
    // A null replacement stays null here and later means the empty text. If a copy fails, text is
    // freed and null is returned.
    C* findCopy = StrNew(find);
    C* replacementCopy = StrNew(replacement);
    C* result = nullptr;
    if (findCopy && (replacementCopy || !replacement))
        result = ReplaceT(text, static_cast<const C*>(findCopy), static_cast<const C*>(replacementCopy),
                          caseSensitive, all, restart);
    else
        StrFree(text);
    StrFree(findCopy);
    StrFree(replacementCopy);
    return result;
}

// Replaces the first occurrence, or all of them; the returned pointer replaces text. With all and
// restart, a replacement shorter than the pattern restarts the search from the beginning after
// each change, so occurrences it creates are replaced too: "aaab" with "ab" to "b" becomes "b",
// where scanning on gives "aab". A null or empty find returns text unchanged.
template <class C>
C* ReplaceT(C* text, const C* find, const C* replacement, bool caseSensitive, bool all, bool restart)
{
    if (!text || !find || !*find)
        return text;
    if (PointsInto(find, text) || PointsInto(replacement, text))
        return ReplaceWithOwnPatterns(text, find, replacement, caseSensitive, all, restart);
    replacement = Text(replacement);
    size_t findLength = Length(find), replacementLength = Length(replacement);
    // Rescanning from the start ends only when every replacement shrinks the text; with a
    // replacement as long as the pattern it may never end, so scan on instead.
    if (all && (!restart || replacementLength >= findLength))
        return ReplaceAllT(text, find, findLength, replacement, replacementLength, caseSensitive, nullptr);
    const C* at = Find<C>(text, find, findLength, caseSensitive);
    while (at) {
        text = ReplaceAt(text, Length(text), static_cast<size_t>(at - text), findLength, replacement,
                         replacementLength);
        if (!text || !all)
            break;
        at = Find<C>(text, find, findLength, caseSensitive);
    }
    return text;
}

// *position is the offset to scan from. Each call skips delimiters, returns the next token as a
// new text and stores the offset just past the delimiter that ended it. Example: "a,,b" with ","
// gives "a" (position 2), then "b" (position 4), then an empty text with position -1. A null text
// or negative position gives null; null delimiters make the rest one token.
template <class C>
C* TokenizeT(const C* text, const C* delimiters, int* position)
{
    if (!text || !position || *position < 0)
        return nullptr;
    size_t length = Length(text);
    size_t at = static_cast<size_t>(*position);
    if (at > length)
        at = length;
    delimiters = Text(delimiters);
    auto isDelimiter = [delimiters](C c) {
        for (const C* d = delimiters; *d; ++d) {
            if (*d == c)
                return true;
        }
        return false;
    };
    while (at < length && isDelimiter(text[at]))
        ++at;
    if (at >= length) {
        *position = -1;
        return NewCopy<C>(text, 0);
    }
    size_t end = at;
    while (end < length && !isDelimiter(text[end]))
        ++end;
    *position = static_cast<int>(end < length ? end + 1 : end);
    return NewCopy<C>(text + at, end - at);
}

template <class C>
bool IsDotDot(const C* s)
{
    return s[0] == C('.') && s[1] == C('.');
}

template <class C>
const C* SkipFileScheme(const C* part)
{
    static const char kScheme[] = "file://";
    for (size_t i = 0; i < 7; ++i) {
        if (!part[i] || Lower(part[i]) != C(kScheme[i]))
            return part;
    }
    return part + 7;
}

// Joins and normalises; `drive` enables the rules about drive letters and colons.
template <class C>
C* PathT(const C* first, const C* second, C separator, C alternate, bool drive)
{
    // Empty parts count as absent. Under the drive rules, a second part whose second and third
    // characters are a colon and a backslash is taken as absolute and replaces the first.
    if (first && !*first)
        first = nullptr;
    if (second && !*second)
        second = nullptr;
    if (drive && second && second[0] && second[1] == C(':') && second[2] == C('\\'))
        first = nullptr;
    if (first)
        first = SkipFileScheme(first);
    if (second)
        second = SkipFileScheme(second);
    size_t firstLength = Length(first), secondLength = Length(second);
    // Makes room for both parts and one separator; normalising only ever shortens the path.
    C* path = StrAlloc(firstLength + secondLength + 1, static_cast<C*>(nullptr));
    if (!path)
        return nullptr;
    size_t n = 0;
    if (first) {
        std::memcpy(path, first, firstLength * sizeof(C));
        n = firstLength;
        // Under the drive rules, a first part ending in a colon gets a separator even when it
        // stands alone, so "C:" gives "C:\".
        if (second || (drive && firstLength && first[firstLength - 1] == C(':')))
            path[n++] = separator;
    }
    if (second) {
        std::memcpy(path + n, second, secondLength * sizeof(C));
        n += secondLength;
    }
    path[n] = 0;
    // Alternate separators become the main one before normalising, so "a/b" and "a\b" are treated
    // alike.
    for (size_t i = 0; i < n; ++i) {
        if (path[i] == alternate)
            path[i] = separator;
    }
    // One left-to-right pass; the written part never overtakes the read part.
    size_t w = 0;
    for (size_t r = 0; r < n;) {
        const C* s = path + r;
        if (s[0] != separator) {
            path[w++] = path[r++];
            continue;
        }
        // A run of separators collapses: each one followed by another is skipped, and the last is
        // kept.
        if (s[1] == separator) {
            ++r;
            continue;
        }
        // A "." component is dropped together with its leading separator, including one at the end
        // of the path.
        if (s[1] == C('.') && (s[2] == separator || s[2] == 0)) {
            r += 2;
            continue;
        }
        // For "..", k walks back to the start of the last written component, stopping after a
        // separator or, under the drive rules, a colon. For "a/b/../c" this removes "b" and the
        // separator before it, giving "a/c".
        if (IsDotDot(s + 1) && (s[3] == separator || s[3] == 0)) {
            size_t k = w;
            while (k > 0 && path[k - 1] != separator && !(drive && path[k - 1] == C(':')))
                --k;
            size_t componentLength = w - k;
            if (componentLength == 2 && IsDotDot(path + k)) {
                // A ".." that could not be resolved stays, and so does this one.
                path[w++] = separator;
                path[w++] = C('.');
                path[w++] = C('.');
                r += 3;
                continue;
            }
            // A ".." with nothing before it is dropped: "/../x" gives "/x" and, under the drive
            // rules, "C:\..\x" gives "C:\x".
            if (componentLength > 0) {
                w = k;
                if (w > 0 && path[w - 1] == separator)
                    --w;
                else if (w == 0 && path[r + 3] == separator)
                    ++r;  // a relative path lost its first component: no leading separator
            }
            r += 3;
            continue;
        }
        path[w++] = path[r++];
    }
    path[w] = 0;
    return path;
}

}  // namespace

// The two-argument overloads compare ignoring case.
bool StrEq(const char* a, const char* b, int caseSensitive) { return EqT(a, b, caseSensitive != 0); }
bool StrEq(const wchar_t* a, const wchar_t* b, int caseSensitive) { return EqT(a, b, caseSensitive != 0); }
bool StrEq(const char* a, const char* b) { return EqT(a, b, false); }
bool StrEq(const wchar_t* a, const wchar_t* b) { return EqT(a, b, false); }

bool StrStartsWith(const char* text, const char* prefix, int cs) { return StartsWithT(text, prefix, cs != 0); }
bool StrStartsWith(const wchar_t* text, const wchar_t* prefix, int cs) { return StartsWithT(text, prefix, cs != 0); }
bool StrEndsWith(const char* text, const char* suffix, int cs) { return EndsWithT(text, suffix, cs != 0); }
bool StrEndsWith(const wchar_t* text, const wchar_t* suffix, int cs) { return EndsWithT(text, suffix, cs != 0); }
int StrPos(const char* text, const char* pattern, int cs) { return PosT(text, pattern, cs != 0); }
int StrPos(const wchar_t* text, const wchar_t* pattern, int cs) { return PosT(text, pattern, cs != 0); }
// True when the pattern occurs anywhere in the text.
bool StrHas(const char* text, const char* pattern, int cs) { return PosT(text, pattern, cs != 0) >= 0; }
bool StrHas(const wchar_t* text, const wchar_t* pattern, int cs) { return PosT(text, pattern, cs != 0) >= 0; }
bool StrWildcardMatch(const char* text, const char* pattern, int cs) { return WildcardT(text, pattern, cs != 0); }
bool StrWildcardMatch(const wchar_t* text, const wchar_t* pattern, int cs)
{
    return WildcardT(text, pattern, cs != 0);
}

char* StrReplace(char* text, const char* find, const char* replacement, int cs, int all, int restart)
{
    return ReplaceT(text, find, replacement, cs != 0, all != 0, restart != 0);
}

wchar_t* StrReplace(wchar_t* text, const wchar_t* find, const wchar_t* replacement, int cs, int all, int restart)
{
    return ReplaceT(text, find, replacement, cs != 0, all != 0, restart != 0);
}

// Always case-sensitive and scanning on after each replacement. When newLength is given, it
// receives the resulting length even when nothing changes. A text shorter than the pattern is
// returned unchanged.
char* StrFastReplace(char* text, const char* pattern, const char* replacement, size_t* newLength)
{
    size_t length = Length(text), patternLength = Length(pattern);
    if (!text || patternLength == 0 || length < patternLength) {
        if (newLength)
            *newLength = length;
        return text;
    }
    if (PointsInto(pattern, text) || PointsInto(replacement, text)) {
        // Patterns taken from the text itself are copied first: the text is rewritten.
        char* patternCopy = StrNew(pattern);
        // A null replacement is copied as the empty text, so the recursive call gets two real
        // texts.
        char* replacementCopy = StrNew(Text(replacement));
        char* result = nullptr;
        if (patternCopy && replacementCopy)
            result = StrFastReplace(text, patternCopy, replacementCopy, newLength);
        else
            StrFree(text);
        StrFree(patternCopy);
        StrFree(replacementCopy);
        return result;
    }
    replacement = Text(replacement);
    return ReplaceAllT(text, pattern, patternLength, replacement, Length(replacement), true, newLength);
}

wchar_t* StrTokenize(const wchar_t* text, const wchar_t* delimiters, int* position)
{
    return TokenizeT(text, delimiters, position);
}

char* StrTokenize(const char* text, const char* delimiters, int* position)
{
    return TokenizeT(text, delimiters, position);
}

// Finds name, ignoring case, directly followed by =" and copies the value up to the next quote or
// the end of the text: "<a ID="7">" with "id" gives "7". A match without =" after it is skipped,
// and the search resumes one character later. An empty value gives null.
char* StrGetXMLToken(const char* xml, const char* name)
{
    if (!xml || !name || !*name)
        return nullptr;
    size_t nameLength = Length(name);
    for (const char* at = Find(xml, name, nameLength, false); at; at = Find(at + 1, name, nameLength, false)) {
        const char* value = at + nameLength;
        if (value[0] != '=' || value[1] != '"')
            continue;
        value += 2;
        const char* end = std::strchr(value, '"');
        size_t n = end ? static_cast<size_t>(end - value) : Length(value);
        return n ? NewCopy(value, n) : nullptr;
    }
    return nullptr;
}

// Wide paths use backslash and the drive rules; narrow paths use slash without them.
wchar_t* StrPath(const wchar_t* first, const wchar_t* second) { return PathT(first, second, L'\\', L'/', true); }
char* StrPath(const char* first, const char* second) { return PathT(first, second, '/', '\\', false); }
