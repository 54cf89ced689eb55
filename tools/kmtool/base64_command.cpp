// kmtool base64 encode [--lines] | decode: Base64 from standard input to standard output.
// "encode" writes what `base64 -w 0` writes; with --lines, what `base64 -w 64` writes.
// "decode" refuses input that the decoder would not read whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/base64.h"
#include "command.h"

namespace {

bool ReadAll(FILE* in, std::string& data)
{
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        data.append(chunk, got);
    return !std::ferror(in);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

int Encode(bool lines)
{
    std::string data;
    if (!ReadAll(stdin, data))
        return std::fprintf(stderr, "kmtool: cannot read standard input\n"), 1;
    std::unique_ptr<char, FreeDeleter> text(UUEncode(data.data(), data.size(), lines));
    if (!text)
        return std::fprintf(stderr, "kmtool: out of memory\n"), 1;
    const size_t length = std::strlen(text.get());
    std::fwrite(text.get(), 1, length, stdout);
    if (lines && length > 0 && text.get()[length - 1] != '\n')
        std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Decode()
{
    std::string text;
    if (!ReadAll(stdin, text))
        return std::fprintf(stderr, "kmtool: cannot read standard input\n"), 1;
    std::unique_ptr<unsigned char, FreeDeleter> bytes;
    auto [out, length] = UUDecode(text.c_str());
    bytes.reset(out);
    if (!out)
        return std::fprintf(stderr, "kmtool: out of memory\n"), 1;

    // The decoder stops quietly at anything it cannot read; the input was read whole
    // exactly when encoding the result again gives the input less its blanks.
    std::unique_ptr<char, FreeDeleter> again(UUEncode(out, length, false));
    std::string compact;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= '!')
            compact += c;
    if (!again || compact != again.get())
        return std::fprintf(stderr, "kmtool: input is not Base64 text that decodes whole\n"), 1;
    std::fwrite(out, 1, length, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunBase64(std::span<char*> args)
{
    if (args.size() == 1 && std::strcmp(args[0], "decode") == 0)
        return Decode();
    if (!args.empty() && std::strcmp(args[0], "encode") == 0) {
        if (args.size() == 1)
            return Encode(false);
        if (args.size() == 2 && std::strcmp(args[1], "--lines") == 0)
            return Encode(true);
    }
    return KmUsageError("usage: base64 encode [--lines] | base64 decode");
}

const KmCommand kBase64{"base64", "base64 encode [--lines] | base64 decode  (stdin to stdout)", RunBase64};

}  // namespace
