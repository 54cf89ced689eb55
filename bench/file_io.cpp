// The file layer's cost over the plain POSIX calls: sequential ReadFile through a
// handle (object look-up, reference and lock per call) per chunk size, and a directory
// search of N entries (read, match, sort, one stat per result).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/support/test_files.h"
#include "platform/files/win_directory.h"
#include "platform/files/win_file.h"

namespace {

// Each read pass covers this many bytes (4 << 20, i.e. 4 MiB), and both read benchmarks report
// throughput as iterations times this size.
constexpr size_t kFileBytes = 4 << 20;

using ScratchDir = test_files::TempDir;

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());  // ASCII scratch paths only
}

// Creates or truncates the scratch file and fills it with kFileBytes of 'x'; the path is returned
// whether or not the open succeeded.
std::string MakeFile(const ScratchDir& dir)
{
    const std::string path = dir.path() + "/data";
    const std::vector<char> bytes(kFileBytes, 'x');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    return path;
}

void BM_ReadFileHandle(benchmark::State& state)
{
    ScratchDir dir("km-bench-files");
    const std::wstring path = Wide(MakeFile(dir));
    // The chunk comes from the benchmark's range, so one iteration at 256 bytes issues 16384 reads
    // and at 65536 bytes only 64.
    const DWORD chunk = static_cast<DWORD>(state.range(0));
    std::vector<char> buffer(chunk);
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    for (auto _ : state) {
        // Rewinding each iteration makes every iteration read the whole file. The inner loop ends
        // when ReadFile fails or reports zero bytes at end of file.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), chunk, &got, nullptr) && got > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    CloseHandle(file);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
// Multiplier 16 over 256..65536 yields the chunk sizes 256, 4096 and 65536.
BENCHMARK(BM_ReadFileHandle)->RangeMultiplier(16)->Range(256, 1 << 16);

void BM_ReadPosix(benchmark::State& state)
{
    ScratchDir dir("km-bench-files");
    const std::string path = MakeFile(dir);
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<char> buffer(chunk);
    const int fd = ::open(path.c_str(), O_RDONLY);
    for (auto _ : state) {
        // Same rewind as the handle version, so both measure identical passes over the file.
        lseek(fd, 0, SEEK_SET);
        while (::read(fd, buffer.data(), chunk) > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_ReadPosix)->RangeMultiplier(16)->Range(256, 1 << 16);

void BM_FindAllEntries(benchmark::State& state)
{
    ScratchDir dir("km-bench-files");
    // Creates N empty files named entryI.txt; there is no O_TRUNC, and the files are only created.
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = dir.path() + "/entry" + std::to_string(i) + ".txt";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // The pattern's extension is upper case while the files' is lower, so the search counts them
    // only where matching ignores case.
    const std::wstring pattern = Wide(dir.path()) + L"/*.TXT";
    for (auto _ : state) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(pattern.c_str(), &data);
        int64_t found = 0;
        if (search != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already filled data with the first match, so the do-while counts
            // it before asking FindNextFileW for more.
            do {
                ++found;
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
        benchmark::DoNotOptimize(found);
    }
    // Items are credited as N per iteration, not as the number actually found.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAllEntries)->RangeMultiplier(10)->Range(10, 10000);

}  // namespace
