// kmtool decode utf8|url|xml|hex: standard input to standard output through the Str
// library's decoders. utf8 reads UTF-8 and writes UTF-32LE (invalid bytes are decoded as
// their own values, reported, and the exit status is 1); url reads bytes, xml UTF-8 text,
// both write UTF-8; hex reads digits (trailing white space ignored) and writes the bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "stdio_bytes.h"

namespace {

int DecodeUtf8(const std::string& input)
{
    // Each input byte decodes to at most one character, so input.size() + 1 is always enough room.
    std::vector<wchar_t> wide(input.size() + 1);
    size_t length = 0;
    bool valid = StrDecodeUTF8(input.data(), input.size(), wide.data(), wide.size(), &length);
    std::string out;
    out.reserve(4 * length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint32_t>(wide[i]);
        // Each character becomes four bytes, least significant first. Example: U+00E9 gives E9 00
        // 00 00.
        char unit[4] = {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF), char(c >> 24 & 0xFF)};
        out.append(unit, 4);
    }
    // The output is written even for invalid input; only the exit status reports the fault.
    if (!kmtool::WriteStdout(out))
        return 1;
    if (!valid)
        return KmUsageError("input holds invalid UTF-8 (such bytes were decoded as their own values)"), 1;
    return 0;
}

int DecodeUrl(const std::string& input)
{
    // Input holding a NUL byte is refused before decoding, with status 1.
    if (std::memchr(input.data(), 0, input.size()))
        return KmUsageError("input holds a NUL character"), 1;
    wchar_t* text = StrDecodeURL(input.c_str(), input.size());
    bool ok = text && kmtool::WriteWideText(text);
    StrFree(text);
    return ok ? 0 : 1;
}

int DecodeXml(const std::string& input)
{
    std::vector<wchar_t> text;
    // StdinText turns the UTF-8 input into a wide string for the XML decoder, which takes it with
    // no length.
    if (!kmtool::StdinText(input, text))
        return 1;
    wchar_t* decoded = StrDecodeXML(text.data());
    bool ok = decoded && kmtool::WriteWideText(decoded);
    StrFree(decoded);
    return ok ? 0 : 1;
}

int DecodeHex(std::string input)
{
    // Only trailing blanks are dropped; blanks inside the digits make the input fail the check
    // below.
    while (!input.empty() && std::strchr(" \t\r\n", input.back()))
        input.pop_back();
    // Both the pair count and every digit are checked before decoding; StrC2X gives 255 for a
    // non-digit. Example: "4A0a\n" trims to "4A0a" and decodes to the bytes 0x4A 0x0A.
    bool digits = input.size() % 2 == 0;
    for (char c : input)
        digits = digits && StrC2X(static_cast<unsigned char>(c)) != 255;
    if (!digits)
        return KmUsageError("input is not a sequence of hex digit pairs"), 1;
    std::string out(input.size() / 2, '\0');
    size_t written = Str2Hex(input.c_str(), reinterpret_cast<BYTE*>(out.data()), out.size());
    // The count Str2Hex returns must match the number of pairs exactly, or nothing is written.
    if (written != out.size())
        return KmUsageError("input is not a sequence of hex digit pairs"), 1;
    return kmtool::WriteStdout(out) ? 0 : 1;
}

int RunDecode(std::span<char*> args)
{
    if (args.size() != 1)
        return KmUsageError("usage: kmtool decode utf8|url|xml|hex");
    std::string input;
    if (!kmtool::ReadStdin(input))
        return KmUsageError("cannot read standard input"), 1;
    const char* form = args[0];
    if (std::strcmp(form, "utf8") == 0)
        return DecodeUtf8(input);
    if (std::strcmp(form, "url") == 0)
        return DecodeUrl(input);
    if (std::strcmp(form, "xml") == 0)
        return DecodeXml(input);
    if (std::strcmp(form, "hex") == 0)
        return DecodeHex(std::move(input));
    return KmUsageError(std::string("unknown form '") + form + "' (utf8, url, xml or hex)");
}

const KmCommand kDecode{"decode", "decode utf8|url|xml|hex  (stdin to stdout; utf8 writes UTF-32LE)", RunDecode};

}  // namespace
