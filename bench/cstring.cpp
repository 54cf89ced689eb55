// CString throughput: appending and formatting, reported per byte of text produced
// (4 bytes per character), plus the cost of the copy and release on every call path.
#include <benchmark/benchmark.h>

#include <string>

#include "base/cstring.h"

namespace {

constexpr int64_t kCharBytes = sizeof(wchar_t);

// Appends 64-character pieces until the text holds state.range(0) characters. Every
// append to an exactly sized block reallocates, so the cost grows with the square of
// the final length; the ranges show how fast.
void BM_AppendExactFit(benchmark::State& state)
{
    const std::wstring piece(64, L'a');
    const int64_t target = state.range(0);
    for (auto _ : state) {
        CString text;
        while (text.GetLength() < target)
            text += piece.c_str();
        benchmark::DoNotOptimize(text.GetString());
    }
    state.SetBytesProcessed(state.iterations() * target * kCharBytes);
}
BENCHMARK(BM_AppendExactFit)->RangeMultiplier(4)->Range(1 << 10, 1 << 16);

// The same appends into a block reserved up front with GetBuffer: each append is a copy
// in place.
void BM_AppendReserved(benchmark::State& state)
{
    const std::wstring piece(64, L'a');
    const int64_t target = state.range(0);
    for (auto _ : state) {
        CString text;
        text.GetBuffer(static_cast<int>(target));
        text.ReleaseBuffer(0);
        while (text.GetLength() < target)
            text += piece.c_str();
        benchmark::DoNotOptimize(text.GetString());
    }
    state.SetBytesProcessed(state.iterations() * target * kCharBytes);
}
BENCHMARK(BM_AppendReserved)->RangeMultiplier(4)->Range(1 << 10, 1 << 18);

// A protocol-style line with wide, narrow and numeric arguments, formatted again and
// again into the same string.
void BM_FormatLine(benchmark::State& state)
{
    const CString sessionId(L"4f3c2a1b0e9d8c7b6a5f4e3d2c1b0a99");
    CString line;
    int64_t bytes = 0;
    unsigned counter = 0;
    for (auto _ : state) {
        line.Format(L"NATUDPTAKEOVER\n%s\n%u\n%S, port: %u\n", sessionId.GetString(), ++counter, "relay.example.net",
                    443u);
        bytes += line.GetLength() * kCharBytes;
        benchmark::DoNotOptimize(line.GetString());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FormatLine);

// One large string argument: the output is dominated by copying the argument.
void BM_FormatLarge(benchmark::State& state)
{
    const std::wstring body(static_cast<size_t>(state.range(0)), L'x');
    CString text;
    for (auto _ : state) {
        text.Format(L"<%s>%d", body.c_str(), 7);
        benchmark::DoNotOptimize(text.GetString());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) + 4) * kCharBytes);
}
BENCHMARK(BM_FormatLarge)->Range(1 << 10, 1 << 18);

// Passing a string by value: one interlocked increment and one decrement.
void BM_CopyRelease(benchmark::State& state)
{
    const CString text(L"a text passed by value");
    for (auto _ : state) {
        CString copy(text);
        benchmark::DoNotOptimize(copy.GetString());
    }
}
BENCHMARK(BM_CopyRelease)->ThreadRange(1, 8);

}  // namespace
