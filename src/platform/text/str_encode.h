// Encodings and escapes of the Str library: UTF-8 between the 32-bit wide text and bytes,
// percent-encoding for URLs, XML and HTML entities, C escapes, hexadecimal digits and
// code-page conversion. Results are Str texts (release with StrFree); a null source gives
// a null result. Sizes of caller buffers count units including the terminator.
#pragma once

#include <cstddef>

#include "platform/system/win_types.h"

// ---- UTF-8 ----
// Sequences of one to four bytes. Invalid input is never refused: a byte that does not
// start a complete, shortest-form sequence of a code point up to U+10FFFF becomes the
// character of its own value and decoding goes on. Encoded surrogate code points
// (ED A0..BF xx) are accepted, so that any wide text round-trips.

// Worst case of bytes per wide character.
constexpr size_t kUtf8MaxBytesPerChar = 4;

wchar_t* StrDecodeUTF8(const char* text);
// Into a buffer: at most capacity - 1 characters and a terminator (capacity 0 only
// measures). length receives the characters decoded, or the size needed including the
// terminator when they did not fit. Returns false when an invalid sequence was met.
bool StrDecodeUTF8(const char* src, wchar_t* buffer, size_t capacity, size_t* length);
// The same for bytes held one per wide character (a unit above 0xFF is invalid and
// stands for itself).
bool StrDecodeUTF8(const wchar_t* src, wchar_t* buffer, size_t capacity, size_t* length);
// Counted form for bytes that may hold NULs: decodes n bytes, otherwise as above.
bool StrDecodeUTF8(const char* src, size_t n, wchar_t* buffer, size_t capacity, size_t* length);

// Wide to UTF-8. A value that is no code point (above U+10FFFF) is written as U+FFFD.
char* StrEncodeUTF8(const wchar_t* text);
// Re-encodes narrow text read as UTF-8 (invalid bytes stand for themselves).
char* StrEncodeUTF8(const char* text);
// Into a buffer without splitting a character, terminated when size is not 0; returns
// the bytes written without the terminator, or the size needed including the terminator
// when the text did not fit (so a result >= size means "cut").
size_t StrEncodeUTF8(const wchar_t* text, char* buffer, size_t size);
// Counted form for text that may hold NULs: encodes n characters, otherwise as above.
size_t StrEncodeUTF8(const wchar_t* text, size_t n, char* buffer, size_t size);

// ---- URL ----

// ASCII letters and digits stay; every other character becomes "%XX" per UTF-8 byte.
char* StrEncodeURL(const wchar_t* text);
// The first n bytes: "+" is a blank, "%" and two hex digits the byte they name (a "%"
// not followed by two hex digits stays); the bytes are then decoded as UTF-8.
wchar_t* StrDecodeURL(const char* text, size_t n);
// The first n characters, encoded as UTF-8, then decoded as above.
wchar_t* StrDecodeURL(const wchar_t* text, size_t n);
// The same percent and plus decoding, the result left as bytes.
char* StrURL2UTF8(const char* text);

// ---- XML and HTML ----

// " & ' < > to &quot; &amp; &apos; &lt; &gt;
wchar_t* StrEncodeXML(const wchar_t* text);
// One left-to-right pass; each of &lt; &gt; &amp; &quot; &apos; (any letter case) is
// replaced once by its character, &nbsp; by a blank; anything else stays.
wchar_t* StrDecodeXML(const wchar_t* text);
// " & < > U+00A0 to &quot; &amp; &lt; &gt; &nbsp;
wchar_t* StrEncodeHTML(const wchar_t* text);

// ---- C escapes ----

char* StrEncodeCPP(const char* text);
wchar_t* StrEncodeCPP(const wchar_t* text);
char* StrDecodeCPP(const char* text);
wchar_t* StrDecodeCPP(const wchar_t* text);
// Into a buffer (size 0 only measures), whole escapes only: the length written when
// everything fit, otherwise the size needed including the terminator.
size_t StrEncodeCPP(const char* text, char* buffer, size_t size);
size_t StrEncodeCPP(const wchar_t* text, wchar_t* buffer, size_t size);
size_t StrDecodeCPP(const char* text, char* buffer, size_t size);
size_t StrDecodeCPP(const wchar_t* text, wchar_t* buffer, size_t size);

// ---- Hexadecimal ----

// Two upper-case digits per byte while a whole pair and the terminator fit (a 33-byte
// buffer takes 16 bytes); terminated when size is not 0. Returns the digits written.
size_t Hex2Str(const BYTE* data, size_t n, char* buffer, size_t size);
// Reads pairs of hex digits into at most size bytes, stopping at the end of the text, a
// missing or non-hex digit, or a full buffer. Returns the bytes written when the whole
// text was read, otherwise half the length of the unread rest, rounded up.
size_t Str2Hex(const char* hex, BYTE* out, size_t size);
// The upper-case digit of 0..15, '?' for larger values.
char StrX2C(unsigned value);
// The value of a hex digit, 255 for any other character.
BYTE StrC2X(wchar_t character);

// ---- Code pages ----

// Wide to the code page (whole text with terminator) through WideCharToMultiByte: into
// the buffer when it is large enough, null when a given buffer is too small, a new block
// when no buffer is given; null on failure with the error kept.
char* StrEncode(const wchar_t* text, UINT codePage, char* buffer, size_t size);
// The other direction through MultiByteToWideChar; size counts wide characters.
wchar_t* StrDecode(const char* text, UINT codePage, wchar_t* buffer, size_t size);
