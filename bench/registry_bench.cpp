// What the registry's writes cost, next to a plain safe write of a file of
// the same bytes (written beside its name, synced, renamed over it and the
// folder synced: WriteFile), interleaved in one run:
//  - a settings save: the shell's 62 settings under "Defaults", every one of
//    them changed, in one transaction;
//  - the same 62 values set one call at a time, each its own transaction;
//  - a start's registrations that find everything there (nothing written).
// And a key's subkeys and values enumerated index after index, as callers
// do: the time per entry of a key of 4,000 next to one of 250, in turn in
// the same run. Goal: at most 1.5 times (a step costs the same however many
// entries come before it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "platform/DeviceFs.h"
#include "platform/Registry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettings = 62;
constexpr char16_t kDefaults[] = u"Software\\Quillmar\\Orvade Client\\Defaults";

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

std::u16string Name(int n) {
    const std::string name = "Setting" + std::to_string(n);
    return std::u16string(name.begin(), name.end());
}

std::vector<plat::registry::Setting> Settings(DWORD round) {
    std::vector<plat::registry::Setting> settings;
    for (int n = 0; n < kSettings; ++n) {
        const DWORD value = round * 100 + DWORD(n);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        settings.push_back({kDefaults, Name(n), REG_DWORD, {bytes, bytes + sizeof value}});
    }
    return settings;
}

// The baseline: the settings' bytes as one file, written safely.
bool PlainSave(DWORD round) {
    std::string bytes;
    for (int n = 0; n < kSettings; ++n) bytes += "Setting" + std::to_string(n) + "=" + std::to_string(round * 100 + n) + "\n";
    return plat::fs::WriteFile(u"\\settings.txt", bytes.data(), bytes.size());
}

void Run(benchmark::State& state, bool (*save)(DWORD round)) {
    plat::fs::SetDeviceRoot(benchhost::DeviceRoot());
    std::vector<double> saves, plains;
    DWORD round = 1;
    save(round++);  // the first makes the keys and opens the registry
    for (auto _ : state) {
        const auto a = Clock::now();
        if (!save(round)) return state.SkipWithError("the registry refused a save");
        saves.push_back(Seconds(a));
        const auto b = Clock::now();
        if (!PlainSave(round++)) return state.SkipWithError("cannot write the plain file");
        plains.push_back(Seconds(b));
        state.SetIterationTime(saves.back());
    }
    const double s = Median(saves), p = Median(plains);
    state.counters["save ms"] = s * 1e3;
    state.counters["plain ms"] = p * 1e3;
    state.counters["ratio"] = p > 0 ? s / p : 0;
}

void BM_SettingsSaveInOneTransaction(benchmark::State& state) {
    Run(state, [](DWORD round) { return plat::registry::SetValues(HKEY_LOCAL_MACHINE, Settings(round)) == ERROR_SUCCESS; });
}

void BM_SettingsSaveValueByValue(benchmark::State& state) {
    Run(state, [](DWORD round) {
        for (int n = 0; n < kSettings; ++n)
            if (!plat::registry::SetDword(HKEY_LOCAL_MACHINE, kDefaults, Name(n).c_str(), round * 100 + DWORD(n)))
                return false;
        return true;
    });
}

// A start's registrations: everything is there already, so nothing is written.
void BM_StartRegistrationsUnchanged(benchmark::State& state) {
    Run(state, [](DWORD) { return plat::registry::SetValues(HKEY_LOCAL_MACHINE, Settings(0)) == ERROR_SUCCESS; });
}

constexpr int kFew = 250, kMany = 4000;

std::u16string EnumKey(int count) {
    const std::string key = "Software\\Bench\\Enumerated" + std::to_string(count);
    return std::u16string(key.begin(), key.end());
}

// The key of count subkeys (each with a value) and count values.
bool FillEnumKey(int count) {
    std::vector<plat::registry::Setting> settings;
    for (int n = 0; n < count; ++n) {
        const DWORD value = DWORD(n);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        settings.push_back({EnumKey(count) + u"\\" + Name(n), u"", REG_DWORD, {bytes, bytes + sizeof value}});
        settings.push_back({EnumKey(count), Name(n), REG_DWORD, {bytes, bytes + sizeof value}});
    }
    return plat::registry::SetValues(HKEY_LOCAL_MACHINE, settings) == ERROR_SUCCESS;
}

// Seconds per entry of one enumeration of the key's subkeys or values; 0
// when it did not find them all.
double EnumeratePerEntry(int count, bool values) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, EnumKey(count).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    const auto start = Clock::now();
    int found = 0;
    for (DWORD i = 0;; ++i, ++found) {
        char16_t name[64];
        DWORD length = 64;
        BYTE data[16];
        DWORD size = sizeof data;
        const LONG error = values ? RegEnumValue(key, i, name, &length, nullptr, nullptr, data, &size)
                                  : RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS) break;
    }
    const double seconds = Seconds(start);
    RegCloseKey(key);
    return found == count ? seconds / count : 0;
}

void Enumerate(benchmark::State& state, bool values) {
    plat::fs::SetDeviceRoot(benchhost::DeviceRoot());
    if (!FillEnumKey(kFew) || !FillEnumKey(kMany)) return state.SkipWithError("the registry refused the keys");
    std::vector<double> few, many;
    for (auto _ : state) {
        few.push_back(EnumeratePerEntry(kFew, values));
        many.push_back(EnumeratePerEntry(kMany, values));
        if (few.back() == 0 || many.back() == 0) return state.SkipWithError("an enumeration missed entries");
        state.SetIterationTime(many.back() * kMany);
    }
    const double f = Median(few), m = Median(many);
    state.counters["us per entry of 250"] = f * 1e6;
    state.counters["us per entry of 4000"] = m * 1e6;
    state.counters["ratio"] = m / f;
    state.SetLabel(m / f <= 1.5 ? "goal <= 1.5 met" : "goal <= 1.5 MISSED");
}

void BM_EnumerateSubkeys(benchmark::State& state) { Enumerate(state, false); }
void BM_EnumerateValues(benchmark::State& state) { Enumerate(state, true); }

}  // namespace

BENCHMARK(BM_EnumerateSubkeys)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateValues)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsSaveInOneTransaction)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsSaveValueByValue)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartRegistrationsUnchanged)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
