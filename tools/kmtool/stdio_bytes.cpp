/*
 * Moves whole streams between memory and the standard streams. Input bytes are read to the end,
 * rejected if they hold a NUL or invalid UTF-8, and decoded into a NUL-terminated wide buffer.
 * Wide text is encoded to UTF-8 and written with a flush.
 */
#include "stdio_bytes.h"

#include <cstdio>
#include <cstring>

#include "command.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace kmtool {

bool ReadStdin(std::string& bytes)
{
    // Reads up to 64 KiB at a time until fread returns 0; ferror then tells a read error apart
    // from the end of input.
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        bytes.append(chunk, got);
    return !std::ferror(stdin);
}

bool WriteStdout(std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

bool StdinText(const std::string& bytes, std::vector<wchar_t>& text)
{
    if (std::memchr(bytes.data(), 0, bytes.size())) {
        KmUsageError("input holds a NUL character");
        return false;
    }
    // Each UTF-8 byte yields at most one wide character, so the byte count plus one for the NUL
    // bounds the output.
    text.assign(bytes.size() + 1, 0);
    size_t length = 0;
    if (!StrDecodeUTF8(bytes.data(), bytes.size(), text.data(), text.size(), &length)) {
        KmUsageError("input is not valid UTF-8");
        return false;
    }
    text.resize(length + 1);
    return true;
}

bool WriteWideText(const wchar_t* text)
{
    char* bytes = StrEncodeUTF8(text);
    if (!bytes)
        return false;
    bool ok = WriteStdout(bytes);
    StrFree(bytes);
    return ok;
}

}  // namespace kmtool
