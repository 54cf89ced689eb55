// UTF-8 conversion throughput of the Str library, per MB of UTF-8 text, for ASCII,
// Latin, CJK and emoji-heavy text, in both directions and into caller buffers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

// 1 << 20, so MakeText stops once its UTF-8 size reaches 1048576 bytes.
constexpr size_t kMegabyte = 1 << 20;

// About one MB of UTF-8 made of the given characters.
std::wstring MakeText(const std::wstring& alphabet)
{
    std::wstring text;
    size_t bytes = 0;
    // The loop counts UTF-8 bytes, not characters, so each alphabet yields about the same amount
    // of encoded text: the ASCII alphabet needs exactly 1048576 characters, the CJK one about a
    // third as many.
    for (size_t i = 0; bytes < kMegabyte; ++i) {
        wchar_t c = alphabet[i % alphabet.size()];
        text += c;
        // UTF-8 length of one code point (1 byte below 0x80, 2 below 0x800, 3 below 0x10000, else
        // 4). The last character may carry the total up to 3 bytes past a megabyte.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return text;
}

// Kind must be 0 to 3, as the DenseRange registrations give; no other index is checked.
const std::wstring& Alphabet(int kind)
{
    static const std::wstring alphabets[] = {
        L"The quick brown fox jumps over the lazy dog 0123456789.\n",
        L"Příliš žluťoučký kůň úpěl ďábelské ódy. Grüße, ça va?\n",
        L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3068\u4e2d\u6587\u5b57\u7b26",
        L"\U0001F600\U0001F680 emoji \U0001F44D\U0001F389",
    };
    return alphabets[kind];
}

void Decode(benchmark::State& state)
{
    // Encoding happens once, outside the loop, so only the decode and its free are timed.
    char* utf8 = StrEncodeUTF8(MakeText(Alphabet(static_cast<int>(state.range(0)))).c_str());
    size_t bytes = StrLen(utf8);
    for (auto _ : state) {
        wchar_t* wide = StrDecodeUTF8(utf8);
        benchmark::DoNotOptimize(wide);
        StrFree(wide);
    }
    // Throughput is counted in UTF-8 bytes in every benchmark here, so both directions report per
    // MB of the same text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    StrFree(utf8);
}

void Encode(benchmark::State& state)
{
    std::wstring text = MakeText(Alphabet(static_cast<int>(state.range(0))));
    // The size the measuring call returns, less one, as the terminator is not text.
    size_t bytes = StrEncodeUTF8(text.c_str(), nullptr, 0) - 1;
    for (auto _ : state) {
        char* utf8 = StrEncodeUTF8(text.c_str());
        benchmark::DoNotOptimize(utf8);
        StrFree(utf8);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void DecodeIntoBuffer(benchmark::State& state)
{
    char* utf8 = StrEncodeUTF8(MakeText(Alphabet(static_cast<int>(state.range(0)))).c_str());
    size_t bytes = StrLen(utf8);
    // One wide character per UTF-8 byte plus a terminator is enough for any input, so the decode
    // never runs short.
    std::vector<wchar_t> buffer(bytes + 1);
    for (auto _ : state) {
        size_t length = 0;
        // DoNotOptimize on both result and length keeps the call and its output from being
        // dropped.
        benchmark::DoNotOptimize(StrDecodeUTF8(utf8, bytes, buffer.data(), buffer.size(), &length));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    StrFree(utf8);
}

void EncodeIntoBuffer(benchmark::State& state)
{
    std::wstring text = MakeText(Alphabet(static_cast<int>(state.range(0))));
    size_t needed = StrEncodeUTF8(text.c_str(), nullptr, 0);
    // Sized exactly as measured, so each timed encode fills the buffer without allocating.
    std::vector<char> buffer(needed);
    for (auto _ : state)
        benchmark::DoNotOptimize(StrEncodeUTF8(text.c_str(), text.size(), buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (needed - 1)));
}

// Argument: 0 ASCII, 1 Latin, 2 CJK, 3 emoji.
BENCHMARK(Decode)->DenseRange(0, 3);
BENCHMARK(Encode)->DenseRange(0, 3);
BENCHMARK(DecodeIntoBuffer)->DenseRange(0, 3);
BENCHMARK(EncodeIntoBuffer)->DenseRange(0, 3);

}  // namespace
