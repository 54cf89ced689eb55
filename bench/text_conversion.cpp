// Code-page conversion and Windows-style formatting on the paths every text takes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/code_page.h"
#include "platform/text/win_printf.h"

namespace {

// ASCII, two-byte Latin and three-byte CJK characters, so the conversions take every UTF-8 length
// but four.
const std::wstring kLine = L"SETCID 0123456789abcdef Gr\u00fc\u00dfe \u65e5\u672c";

void BM_WideToUtf8(benchmark::State& state)
{
    char out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            WideCharToMultiByte(CP_UTF8, 0, kLine.c_str(), -1, out, sizeof out, nullptr, nullptr));
    }
}
BENCHMARK(BM_WideToUtf8);

void BM_WideToUtf8Measure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WideCharToMultiByte(CP_UTF8, 0, kLine.c_str(), -1, nullptr, 0, nullptr, nullptr));
}
BENCHMARK(BM_WideToUtf8Measure);

void BM_Utf8ToWide(benchmark::State& state)
{
    const char* line = "SETCID 0123456789abcdef Gr\xc3\xbc\xc3\x9f" "e";
    wchar_t out[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(MultiByteToWideChar(CP_UTF8, 0, line, -1, out, 64));
}
BENCHMARK(BM_Utf8ToWide);

void BM_SnprintfS(benchmark::State& state)
{
    char out[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(win__snprintf_s(out, sizeof out, 255, "NATUDP %I64d %hs %d\n", 42LL, "host", 7));
}
BENCHMARK(BM_SnprintfS);

void BM_Swprintf(benchmark::State& state)
{
    wchar_t out[256];
    // %s takes the wide string and %S the narrow one.
    for (auto _ : state)
        benchmark::DoNotOptimize(win_swprintf(out, L"$%d %s %S", 3, L"wide", "narrow"));
}
BENCHMARK(BM_Swprintf);

}  // namespace
