// kmtool encode utf8|url|xml|hex: standard input to standard output through the Str
// library's encoders. utf8 reads UTF-32LE and writes UTF-8; url and xml read UTF-8 text;
// hex reads any bytes and writes upper-case digits and a line feed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "stdio_bytes.h"

namespace {

// Each 4-byte group of input becomes one wchar_t, and the result is encoded to UTF-8 in two calls.
// The first call gets a size and has no buffer; the second fills a string of that size, which is
// then cut to the count it reports. It returns 0 on success, or 1 on a bad length or a failed
// write.
int EncodeUtf8(const std::string& input)
{
    // The comma operator throws away KmUsageError's 2, so a length such as 6 bytes prints the
    // message and gives exit status 1.
    if (input.size() % 4)
        return KmUsageError("UTF-32LE input must be a whole number of 4-byte units"), 1;
    std::vector<wchar_t> wide(input.size() / 4);
    for (size_t i = 0; i < wide.size(); ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data()) + 4 * i;
        // The bytes are taken as little-endian. For example, 41 00 00 00 gives unit 0x41, and E9
        // 00 01 00 gives 0x100E9.
        uint32_t unit = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        wide[i] = static_cast<wchar_t>(unit);
    }
    size_t needed = StrEncodeUTF8(wide.data(), wide.size(), nullptr, 0);
    std::string out(needed, '\0');
    size_t written = StrEncodeUTF8(wide.data(), wide.size(), out.data(), out.size());
    out.resize(written);
    return kmtool::WriteStdout(out) ? 0 : 1;
}

// StdinText turns the UTF-8 input into wchar_t text, which is passed to the encoder. The result is
// a Str-library string that is freed with StrFree after writing, whether or not the write
// succeeded.
template <class Encoder>
int EncodeText(const std::string& input, Encoder encode)
{
    std::vector<wchar_t> text;
    if (!kmtool::StdinText(input, text))
        return 1;
    auto* encoded = encode(text.data());
    // A null result is reported as out of memory with exit status 1, not the usage status 2.
    if (!encoded)
        return KmUsageError("out of memory"), 1;
    bool ok;
    // The element size of the encoder's result picks the writer at compile time. Byte strings go
    // to WriteStdout, and wider strings go through WriteWideText.
    if constexpr (sizeof(*encoded) == 1)
        ok = kmtool::WriteStdout(encoded);
    else
        ok = kmtool::WriteWideText(encoded);
    StrFree(encoded);
    return ok ? 0 : 1;
}

// The buffer holds two digits per input byte plus one for a terminator, and it is cut to the digit
// count that Hex2Str returns. For example, 3 bytes give a 7-byte buffer, 6 digits and then a line
// feed. Empty input prints only the line feed.
int EncodeHex(const std::string& input)
{
    std::string out(2 * input.size() + 1, '\0');
    size_t digits = Hex2Str(reinterpret_cast<const BYTE*>(input.data()), input.size(), out.data(), out.size());
    out.resize(digits);
    out += '\n';
    return kmtool::WriteStdout(out) ? 0 : 1;
}

// The whole of standard input is read before the form is checked. A wrong argument count or an
// unknown form returns KmUsageError's 2, and a failed read returns 1.
int RunEncode(std::span<char*> args)
{
    if (args.size() != 1)
        return KmUsageError("usage: kmtool encode utf8|url|xml|hex");
    std::string input;
    if (!kmtool::ReadStdin(input))
        return KmUsageError("cannot read standard input"), 1;
    const char* form = args[0];
    if (std::strcmp(form, "utf8") == 0)
        return EncodeUtf8(input);
    if (std::strcmp(form, "url") == 0)
        return EncodeText(input, [](const wchar_t* t) { return StrEncodeURL(t); });
    if (std::strcmp(form, "xml") == 0)
        return EncodeText(input, [](const wchar_t* t) { return StrEncodeXML(t); });
    if (std::strcmp(form, "hex") == 0)
        return EncodeHex(input);
    return KmUsageError(std::string("unknown form '") + form + "' (utf8, url, xml or hex)");
}

const KmCommand kEncode{"encode", "encode utf8|url|xml|hex  (stdin to stdout; utf8 reads UTF-32LE)", RunEncode};

}  // namespace
