// Base64 with the RFC 4648 alphabet and "=" padding. With lineBreaks a line feed
// follows every 64 characters (48 input bytes); there is none after a shorter last line.
#pragma once

#include <cstddef>
#include <utility>

// Size of the encoded text of n bytes, terminator included.
size_t UUEncodedSize(size_t n, bool lineBreaks);

// Encodes n bytes into buffer and terminates it. When the whole text does not fit in
// size bytes nothing is encoded (buffer holds the empty text when size > 0) and false
// is returned: a cut text would decode to other data.
bool UUEncode(const void* data, size_t n, char* buffer, size_t size, bool lineBreaks);

// The encoded text in a new buffer from malloc (the caller frees it); null when the
// allocation fails.
char* UUEncode(const void* data, size_t n, bool lineBreaks);

// Decodes text into out; length holds out's capacity on entry and the number of bytes
// written on return. Characters below '!' are skipped between groups of four only;
// decoding stops at the first character outside the alphabet (padding included), at
// the end of the text, or when out is full.
void UUDecode(const char* text, unsigned char* out, size_t* length);

// As above into a new buffer from malloc sized for the text (the caller frees it);
// {null, 0} when the allocation fails.
std::pair<unsigned char*, size_t> UUDecode(const char* text);

