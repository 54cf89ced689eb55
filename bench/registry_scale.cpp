// The registry at scale, beside a standard XML tool on the same file: 1k, 10k and 100k
// values, all in one key ("flat") or in keys of ten ("keys_of_10"). For each file:
//   xmllint  - `xmllint --noout FILE` as a child process, measured in this run;
//   load     - the registry loader reading the file (read, decode, parse, build, free);
//   dump     - every key and value of the loaded registry read back through the registry
//              functions, as `kmtool reg dump` does (enumerate, query size, query data);
//   write    - the writer's text of the whole tree (what it builds under the registry lock).
// Each registry case also reports xmllint's time on its file and the ratio to it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/support/test_files.h"
#include "platform/registry/reg_dumper.h"
#include "platform/registry/reg_loader.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/registry/registry.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using ScratchDir = test_files::TempDir;

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());  // ASCII scratch paths only
}

ScratchDir& Scratch()
{
    static ScratchDir dir("km-bench-registry");
    return dir;
}

struct Shape {
    const char* name;
    int valuesPerKey;  // 0: all values in one key
};

// Values of the kinds the session stores: text and flags.
void AddValue(RegKey* key, int i)
{
    auto* value = new RegValue((L"option " + std::to_wstring(i)).c_str());
    if (i % 2) {
        const DWORD number = static_cast<DWORD>(i) * 2654435761u;
        value->setValue(REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    } else {
        const std::wstring text = L"host-" + std::to_wstring(i) + L".example & <value>";
        value->setValue(REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    key->addValue(value);
}

std::unique_ptr<RegKey> MakeTree(const Shape& shape, int values)
{
    auto root = std::make_unique<RegKey>(L"/");
    auto* user = new RegKey(L"HKEY_CURRENT_USER");
    root->addKey(user);
    auto* bench = new RegKey(L"Bench");
    user->addKey(bench);
    RegKey* key = bench;
    for (int i = 0; i < values; ++i) {
        if (shape.valuesPerKey && i % shape.valuesPerKey == 0) {
            key = new RegKey((L"key " + std::to_wstring(i / shape.valuesPerKey)).c_str());
            bench->addKey(key);
        }
        AddValue(key, i);
    }
    return root;
}

// The file of that shape and size, written once per run.
const std::string& FileFor(const Shape& shape, int values)
{
    static std::map<std::string, std::string> files;
    const std::string id = std::string(shape.name) + "-" + std::to_string(values);
    auto found = files.find(id);
    if (found != files.end())
        return found->second;
    std::unique_ptr<RegKey> root = MakeTree(shape, values);
    std::wstring text;
    RegWriteXml(root.get(), text);
    char* utf8 = StrEncodeUTF8(text.c_str());
    const std::string path = Scratch().path() + "/" + id + ".xml";
    std::ofstream(path, std::ios::binary) << utf8;
    StrFree(utf8);
    return files.emplace(id, path).first->second;
}

// One `xmllint --noout FILE` from spawn to exit, in seconds; negative when it fails.
double RunXmllint(const std::string& path)
{
    const char* argv[] = {"xmllint", "--noout", path.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "xmllint", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// xmllint's best of a few runs on the file, measured once per file in this run.
double XmllintSeconds(const std::string& path)
{
    static std::map<std::string, double> measured;
    auto found = measured.find(path);
    if (found != measured.end())
        return found->second;
    double best = -1;
    for (int i = 0; i < 7; ++i) {
        const double seconds = RunXmllint(path);
        if (seconds >= 0 && (best < 0 || seconds < best))
            best = seconds;
    }
    return measured.emplace(path, best).first->second;
}

// Reports xmllint's time beside this case's own time per iteration.
void ReportBeside(benchmark::State& state, const std::string& path, double secondsPerIteration)
{
    const double xmllint = XmllintSeconds(path);
    state.counters["xmllint_ms"] = xmllint * 1e3;
    state.counters["x_xmllint"] = xmllint > 0 ? secondsPerIteration / xmllint : 0;
}

void BM_Xmllint(benchmark::State& state, Shape shape)
{
    const std::string& path = FileFor(shape, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (RunXmllint(path) < 0) {
            state.SkipWithError("xmllint --noout failed (libxml2-utils)");
            return;
        }
    }
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
}

void BM_Load(benchmark::State& state, Shape shape)
{
    const std::string& path = FileFor(shape, static_cast<int>(state.range(0)));
    const std::wstring widePath = Wide(path);
    const auto start = Clock::now();
    for (auto _ : state) {
        RegLoader loader(L"", L"");
        std::unique_ptr<RegKey> root(loader.tryToLoad(widePath.c_str()));
        if (!root) {
            state.SkipWithError("the file did not load");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ReportBeside(state, path, seconds / static_cast<double>(state.iterations()));
}

// Every key and value below the handle, depth first, as kmtool reg dump reads them.
size_t DumpKey(HKEY key)
{
    size_t bytes = 0;
    std::vector<wchar_t> name(300);
    std::vector<BYTE> data(256);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DWORD type = 0, size = 0;
        RegQueryValueExW(key, name.data(), nullptr, &type, nullptr, &size);
        data.resize(std::max<size_t>(data.size(), size));
        RegQueryValueExW(key, name.data(), nullptr, &type, data.data(), &size);
        bytes += length + size;
    }
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name.data(), 0, 0, &child) == ERROR_SUCCESS) {
            bytes += DumpKey(child);
            RegCloseKey(child);
        }
    }
    return bytes;
}

void BM_Dump(benchmark::State& state, Shape shape)
{
    const std::string& path = FileFor(shape, static_cast<int>(state.range(0)));
    // A registry of its own on a copy of the file (the writer rewrites its files).
    const std::string home = Scratch().path() + "/dump";
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(path, home + "/main.xml", std::filesystem::copy_options::overwrite_existing);
    EnsureHandleTable();
    registry_staticInit(Wide(home + "/main.xml").c_str(), Wide(home + "/backup.xml").c_str());
    // The start-up write (the predefined keys the file lacks) is out of the way first.
    while (gp_regDumper && gp_regDumper->writeCount() < 1)
        usleep(1000);
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(DumpKey(g_hRegRoot));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    closeRegistry();
    registry_staticFree();
    ReportBeside(state, path, seconds / static_cast<double>(state.iterations()));
}

void BM_Write(benchmark::State& state, Shape shape)
{
    const int values = static_cast<int>(state.range(0));
    const std::string& path = FileFor(shape, values);
    std::unique_ptr<RegKey> root = MakeTree(shape, values);
    std::wstring text;
    const auto start = Clock::now();
    for (auto _ : state) {
        RegWriteXml(root.get(), text);
        benchmark::DoNotOptimize(text.data());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ReportBeside(state, path, seconds / static_cast<double>(state.iterations()));
}

// Registered in reading order: per file, xmllint first and the registry's cases after it.
const bool kRegistered = [] {
    const Shape shapes[] = {{"flat", 0}, {"keys_of_10", 10}};
    for (const Shape& shape : shapes) {
        for (int values : {1000, 10000, 100000}) {
            const std::string suffix = std::string("/") + shape.name;
            benchmark::RegisterBenchmark(("xmllint" + suffix).c_str(), BM_Xmllint, shape)
                ->Arg(values)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("load" + suffix).c_str(), BM_Load, shape)
                ->Arg(values)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("dump" + suffix).c_str(), BM_Dump, shape)
                ->Arg(values)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("write" + suffix).c_str(), BM_Write, shape)
                ->Arg(values)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
