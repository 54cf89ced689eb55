// kmtool codepage encode|decode CP [--size N]: converts standard input between UTF-8
// and code page CP through WideCharToMultiByte and MultiByteToWideChar. --size gives
// the output buffer of the code-page step (bytes when encoding, characters when
// decoding) instead of the measured size, to show the short-buffer error.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "platform/text/code_page.h"
#include "stdio_bytes.h"
#include "wide_text.h"

namespace {

// strtoull would accept a leading sign and negate the value, so signs are refused up front; errno
// catches overflow and end catches trailing text. Example: "1252" gives 1252, while "12x" and "-1"
// are refused.
bool ParseNumber(const char* text, long long maxValue, long long& value)
{
    if (!text || !*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != 0 || parsed > static_cast<unsigned long long>(maxValue))
        return false;
    value = static_cast<long long>(parsed);
    return true;
}

// LastErrorText reports the error the failed Windows call left behind, such as a short buffer.
int Failed(const char* step)
{
    std::fprintf(stderr, "kmtool: codepage: %s failed: %s\n", step, LastErrorText().c_str());
    return 1;
}

int Encode(UINT codePage, long long outSize, const std::string& input)
{
    std::wstring wide;
    // The UTF-8 input is widened first, and the code-page step works on the UTF-16 result.
    if (!Utf8ToWide(input, wide))
        return Failed("MultiByteToWideChar (UTF-8 input)");
    if (wide.size() > INT_MAX)
        return KmUsageError("input too long");
    const int length = static_cast<int>(wide.size());
    if (outSize < 0) {
        // A call with no buffer and size 0 returns the bytes needed, so without --size the buffer
        // fits exactly.
        outSize = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        if (outSize == 0)
            return Failed("WideCharToMultiByte");
    }
    // One spare element keeps the vector non-empty; --size is at most INT_MAX - 1, so the cast to
    // int below cannot overflow.
    std::vector<char> out(static_cast<size_t>(outSize) + 1);
    const int written = WideCharToMultiByte(codePage, 0, wide.data(), length, out.data(), static_cast<int>(outSize),
                                            nullptr, nullptr);
    // A buffer that is too small also ends here. Example: --size 2 for three single-byte
    // characters returns 0 and prints the failure.
    if (written == 0)
        return Failed("WideCharToMultiByte");
    return kmtool::WriteStdout(std::string_view(out.data(), static_cast<size_t>(written))) ? 0 : 1;
}

int Decode(UINT codePage, long long outSize, const std::string& input)
{
    if (input.size() > INT_MAX)
        return KmUsageError("input too long");
    const int length = static_cast<int>(input.size());
    if (outSize < 0) {
        // Measured in wide characters, not bytes.
        outSize = MultiByteToWideChar(codePage, 0, input.data(), length, nullptr, 0);
        if (outSize == 0)
            return Failed("MultiByteToWideChar");
    }
    std::vector<wchar_t> wide(static_cast<size_t>(outSize) + 1);
    const int written = MultiByteToWideChar(codePage, 0, input.data(), length, wide.data(), static_cast<int>(outSize));
    if (written == 0)
        return Failed("MultiByteToWideChar");
    std::string utf8;
    // Only the written characters are converted; the spare element is ignored.
    if (!WideToUtf8(std::wstring_view(wide.data(), static_cast<size_t>(written)), utf8))
        return Failed("WideCharToMultiByte (UTF-8 output)");
    return kmtool::WriteStdout(utf8) ? 0 : 1;
}

int RunCodePage(std::span<char*> args)
{
    const char* usage = "usage: codepage encode|decode CP [--size N]";
    // Accepts only "encode|decode CP" or that form followed by "--size N".
    if (args.size() != 2 && args.size() != 4)
        return KmUsageError(usage);
    const bool encode = std::strcmp(args[0], "encode") == 0;
    if (!encode && std::strcmp(args[0], "decode") != 0)
        return KmUsageError(usage);
    long long codePage = 0;
    if (!ParseNumber(args[1], UINT_MAX, codePage))
        return KmUsageError("CP must be a code-page number");
    long long outSize = -1;
    // N ranges from 1 to INT_MAX - 1; 0 is refused because the conversion calls treat a zero size
    // as a request to measure.
    if (args.size() == 4 && (std::strcmp(args[2], "--size") != 0 || !ParseNumber(args[3], INT_MAX - 1, outSize) || outSize == 0))
        return KmUsageError(usage);

    std::string input;
    // The comma returns exit status 1 rather than KmUsageError's 2, while the message still goes
    // to stderr.
    if (!kmtool::ReadStdin(input))
        return KmUsageError("cannot read standard input"), 1;
    // An empty text converts to nothing (the conversion calls refuse a zero length).
    if (input.empty() && outSize < 0)
        return 0;
    return encode ? Encode(static_cast<UINT>(codePage), outSize, input)
                  : Decode(static_cast<UINT>(codePage), outSize, input);
}

const KmCommand kCodePage{"codepage", "codepage encode|decode CP [--size N]", RunCodePage};

}  // namespace
