// The Str library: C-style helpers over NUL-terminated narrow and wide texts held in
// malloc blocks. A function that returns a new text returns a block owned by the caller
// (release it with StrFree); one that grows a text may move it and returns the new
// address. A null text that is only read counts as empty; a null text that is to be
// changed or copied gives a null result. Sizes of caller buffers count units including
// the terminator, and no sized form ever writes past its size.
//
// The encoding and escaping functions of the library are in platform/str_encode.h.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/system/win_types.h"

// ---- Memory and length ----

// Resizes (old != null) or allocates a block of at least `bytes`, rounded up to 16 bytes.
// Contents of a new block are unset; a resized block keeps its contents. Null on failure
// (the old block then stays valid).
void* StrAlloc(size_t bytes, void* old);
// Typed forms: room for n characters plus the terminator.
char* StrAlloc(size_t n, char* old);
wchar_t* StrAlloc(size_t n, wchar_t* old);
wchar_t* StrAlloc(size_t n);

void StrFree(char* text);
void StrFree(wchar_t* text);
// Overwrite the characters with zeros, then free (keys and values of the maps).
void StrWipeAndFree(char* text);
void StrWipeAndFree(wchar_t* text);
void StrZero(char* text);
void StrZero(wchar_t* text);
size_t StrLen(const char* text);
size_t StrLen(const wchar_t* text);

// ---- New texts from old ones ----

char* StrNew(const char* text);
wchar_t* StrNew(const wchar_t* text);
// The first n characters (the whole text when shorter).
char* StrLeft(const char* text, size_t n);
wchar_t* StrLeft(const wchar_t* text, size_t n);
// The characters from first up to (not including) last; empty when last is not after first.
char* StrLeft(const char* first, const char* last);
wchar_t* StrLeft(const wchar_t* first, const wchar_t* last);
// Characters [start, end); indices beyond the text are clamped to its end.
char* StrMid(const char* text, size_t start, size_t end);
wchar_t* StrMid(const wchar_t* text, size_t start, size_t end);
// Characters from index to the end; an index beyond the text gives the empty text.
char* StrRight(const char* text, size_t index);
wchar_t* StrRight(const wchar_t* text, size_t index);
// A copy, or the first max - 3 characters and "..." when longer than max (max > 3).
char* StrLimitLength(const char* text, size_t max);
wchar_t* StrLimitLength(const wchar_t* text, size_t max);
// A copy when already quoted, else the text in double quotes.
char* StrQuoteString(const char* text);
wchar_t* StrQuoteString(const wchar_t* text);
// Joins two path parts and normalises separators, "." and ".." (wide: backslash, with
// drive letters; narrow: slash). Empty or null parts count as absent.
wchar_t* StrPath(const wchar_t* first, const wchar_t* second);
char* StrPath(const char* first, const char* second);
// The next token at or after position (skipping delimiters); position moves past the
// token's delimiter, or becomes -1 with an empty result when no token is left.
// Null text or position, or a negative position, gives null.
wchar_t* StrTokenize(const wchar_t* text, const wchar_t* delimiters, int* position);
char* StrTokenize(const char* text, const char* delimiters, int* position);
// The value of the attribute name="..." (name matched case-insensitively); null when
// absent or empty.
char* StrGetXMLToken(const char* xml, const char* name);

// ---- Growing a text (the result replaces the first argument) ----

char* StrAdd(char* text, const char* suffix);
wchar_t* StrAdd(wchar_t* text, const wchar_t* suffix);
char* StrAdd(char* text, char character);
wchar_t* StrAdd(wchar_t* text, wchar_t character);

// ---- Into caller buffers ----

// Copies at most size - 1 characters and terminates (size 0 writes nothing); returns 0
// when the source is empty or size is 0, else 1.
int StrSet(char* dst, const char* src, size_t size);
int StrSet(wchar_t* dst, const wchar_t* src, size_t size);
// Unit-by-unit copies for ASCII text; a wide unit above 0xFF is written as '?'.
int StrSet(char* dst, const wchar_t* src, size_t size);
int StrSet(wchar_t* dst, const char* src, size_t size);
// Like StrSet, but the character at index i of from is written as the one at index i of to.
int StrSetReplaceChars(char* dst, const char* src, size_t size, const char* from, const char* to);
// Appends as much as keeps the whole text below size characters, then terminates.
// A destination without a terminator inside size is left alone.
char* StrCat(char* dst, const char* src, size_t size);
wchar_t* StrCat(wchar_t* dst, const wchar_t* src, size_t size);
// Appends the number as _i64toa/_i64tow writes it, within size.
char* StrCat(char* dst, long long value, unsigned short base, size_t size);
wchar_t* StrCat(wchar_t* dst, long long value, unsigned short base, size_t size);
// Windows-style formatting into at most size units; returns the length, or -1 when the
// output was cut (the buffer then holds the first size - 1 units); size 0 gives 0.
int StrFormat(char* buffer, size_t size, const char* format, ...);
int StrFormat(wchar_t* buffer, size_t size, const wchar_t* format, ...);
int StrFormatVA(char* buffer, size_t size, const char* format, va_list args);
int StrFormatVA(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
// Windows-style formatting into a new exactly-sized text.
char* StrFormatNew(const char* format, ...);
wchar_t* StrFormatNew(const wchar_t* format, ...);
char* StrFormatNewVA(const char* format, va_list args);
wchar_t* StrFormatNewVA(const wchar_t* format, va_list args);

// ---- Trimming in place (blank, tab, CR, LF); return the text ----

char* StrTrimLeft(char* text);
wchar_t* StrTrimLeft(wchar_t* text);
char* StrTrimRight(char* text);
wchar_t* StrTrimRight(wchar_t* text);

// ---- Searching and comparing (caseSensitive != 0 compares exactly) ----

bool StrEq(const char* a, const char* b, int caseSensitive);
bool StrEq(const wchar_t* a, const wchar_t* b, int caseSensitive);
// Case-insensitive.
bool StrEq(const char* a, const char* b);
bool StrEq(const wchar_t* a, const wchar_t* b);
bool StrStartsWith(const char* text, const char* prefix, int caseSensitive);
bool StrStartsWith(const wchar_t* text, const wchar_t* prefix, int caseSensitive);
bool StrEndsWith(const char* text, const char* suffix, int caseSensitive);
bool StrEndsWith(const wchar_t* text, const wchar_t* suffix, int caseSensitive);
// Index of the first occurrence, -1 when absent; a null or empty pattern gives 1.
int StrPos(const char* text, const char* pattern, int caseSensitive);
int StrPos(const wchar_t* text, const wchar_t* pattern, int caseSensitive);
bool StrHas(const char* text, const char* pattern, int caseSensitive);
bool StrHas(const wchar_t* text, const wchar_t* pattern, int caseSensitive);
// "*" any run, "?" one character, backslash makes the next pattern character literal.
bool StrWildcardMatch(const char* text, const char* pattern, int caseSensitive);
bool StrWildcardMatch(const wchar_t* text, const wchar_t* pattern, int caseSensitive);

// ---- Errors ----

// The emulation's text for a last-error value; valid until this thread asks again.
const wchar_t* StrError(DWORD code);
// The text of GetLastError(); the last error is left unchanged.
const wchar_t* StrLastError();

// ---- Replacing ----

// Replaces find by replacement (null counts as empty) once, or everywhere when all is
// set; restart rescans from the start after each replacement. Returns the possibly
// moved text; null when it could not be grown (the old text is then freed).
char* StrReplace(char* text, const char* find, const char* replacement, int caseSensitive, int all, int restart);
wchar_t* StrReplace(wchar_t* text, const wchar_t* find, const wchar_t* replacement, int caseSensitive, int all,
                    int restart);
// Replaces every occurrence case-sensitively; in place when the replacement is not
// longer, else into a new block (the old one is freed). newLength gets the new length.
char* StrFastReplace(char* text, const char* pattern, const char* replacement, size_t* newLength);

// ---- Loading ----

// Largest file StrLoad reads: its callers load small text files (registry, INI), and a
// huge file at such a path must not take the process's memory.
constexpr size_t kStrLoadMaxBytes = 64u << 20;

// The whole file as a new wide text (UTF-16 with either byte order, or UTF-8), or null;
// a file larger than kStrLoadMaxBytes gives null with last error 8.
wchar_t* StrLoad(const wchar_t* path);
