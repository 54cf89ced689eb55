// The registry file's costs: building the whole text of a tree (what the writer does
// under the registry lock) and loading it back, for trees of growing size. Reported per
// byte of file text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/registry/reg_loader.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/registry/registry.h"

namespace {

// One key per host with a handful of options, the shape the session's cookies take.
std::unique_ptr<RegKey> MakeTree(int hosts)
{
    auto root = std::make_unique<RegKey>(L"/");
    RegKey* user = new RegKey(L"HKEY_CURRENT_USER");
    root->addKey(user);
    for (int i = 0; i < hosts; ++i) {
        RegKey* host = new RegKey((L"host-" + std::to_wstring(i) + L" & <co>").c_str());
        user->addKey(host);
        for (int v = 0; v < 5; ++v) {
            auto* value = new RegValue((L"option" + std::to_wstring(v)).c_str());
            std::wstring text = L"value " + std::to_wstring(i * v) + L" \u00A0<x>";
            value->setValue(REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            host->addValue(value);
        }
    }
    return root;
}

void BM_WriteText(benchmark::State& state)
{
    std::unique_ptr<RegKey> root = MakeTree(static_cast<int>(state.range(0)));
    std::wstring text;
    for (auto _ : state) {
        RegWriteXml(root.get(), text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_WriteText)->RangeMultiplier(8)->Range(8, 4096);

void BM_LoadText(benchmark::State& state)
{
    std::unique_ptr<RegKey> root = MakeTree(static_cast<int>(state.range(0)));
    std::wstring text;
    RegWriteXml(root.get(), text);
    for (auto _ : state) {
        RegLoader loader(L"", L"");
        std::unique_ptr<RegKey> loaded(loader.loadText(text.data(), text.size()));
        benchmark::DoNotOptimize(loaded.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_LoadText)->RangeMultiplier(8)->Range(8, 4096);

}  // namespace
