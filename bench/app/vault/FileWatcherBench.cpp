// The file watcher over the 10,000-note vault of the vault benchmark, with the system's inotify
// source: starting it (a watch per folder and the snapshot of every note: its size, dates,
// identity and the hash of its first 4 KB) and one outside change (the write, the kernel's
// event, the batch's diff and the handler), each against the vault open of VaultOpenBench.
// The vault is copied once to a temporary folder, so the generated one is never written.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/vault/FileWatcherV2.h"
#include "app/vault/VaultStateStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "app/vault/linux/InotifyEventSource.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

namespace {

namespace vault = kestrow::vault;

// The generated vault, copied into a private temporary folder for the process's run.
const std::filesystem::path& vaultCopy() {
  static const std::filesystem::path copy = [] {
    kf::markMainThread();
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("kestrow-watcher-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(KESTROW_VAULT_BENCH_VAULT, folder / "vault",
                          std::filesystem::copy_options::recursive);
    kf::overrideFolder(kf::Folder::applicationSupport, folder / "support");
    std::filesystem::create_directories(folder / "support");
    std::atexit([] { std::filesystem::remove_all(vaultCopy().parent_path()); });
    return folder / "vault";
  }();
  return copy;
}

std::unique_ptr<vault::FileWatcherV2> makeWatcher(double latency) {
  const auto& root = vaultCopy();
  return std::make_unique<vault::FileWatcherV2>(
      root, std::make_shared<vault::WriteEchoTracker>(),
      std::make_shared<vault::VaultStateStore>(root),
      std::make_unique<kestrow::platform::InotifyEventSource>(latency));
}

void BM_WatcherStart(benchmark::State& state) {
  (void)vaultCopy();
  size_t notes = 0;
  for (auto _ : state) {
    auto watcher = makeWatcher(0.3);
    watcher->start();
    notes = watcher->snapshot().size();
    benchmark::DoNotOptimize(notes);
    state.PauseTiming();
    watcher.reset();
    state.ResumeTiming();
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_WatcherStart)->Unit(benchmark::kMillisecond);

// The snapshot alone, as the start and every rescan take it.
void BM_WatcherScanNotes(benchmark::State& state) {
  auto watcher = makeWatcher(0.3);
  size_t notes = 0;
  for (auto _ : state) {
    notes = watcher->scanNotes().size();
    benchmark::DoNotOptimize(notes);
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_WatcherScanNotes)->Unit(benchmark::kMillisecond);

// From the write of one note to the end of the watcher's handler for its batch. Without a
// coalescing window, so that every iteration's change goes out at once.
void BM_WatcherOneOutsideChange(benchmark::State& state) {
  auto watcher = makeWatcher(0.0);
  int64_t modified = 0;
  watcher->onEvents = [&](const std::vector<vault::FileWatcherV2Event>& events) {
    for (const auto& event : events) {
      if (event.kind == vault::FileWatcherV2Event::Kind::modified) ++modified;
    }
  };
  watcher->start();
  const auto note = watcher->snapshot().begin()->first;
  int64_t round = 0;
  for (auto _ : state) {
    const int64_t before = modified;
    std::ofstream(note, std::ios::app) << "\n+ outside change " << ++round;
    if (!kf::turnMainLoopUntil([&] { return modified > before; }, 5.0)) {
      state.SkipWithError("the change never arrived");
      break;
    }
  }
  state.counters["notes"] = static_cast<double>(watcher->snapshot().size());
}
BENCHMARK(BM_WatcherOneOutsideChange)->Unit(benchmark::kMillisecond);

}  // namespace
