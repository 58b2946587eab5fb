// Snapshots of a vault of 10,000 notes in nested folders: the walk and manifest hash that decide
// that an unchanged vault needs no snapshot (run at every launch and hourly), and a full write:
// staging copies of every note, the DEFLATE archive and its metadata. Warm page cache.
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Date.h"
#include "platform/base/Paths.h"

namespace {

using kestrow::snapshots::VaultSnapshotService;

// Snapshots and staging go to a fresh temporary folder, removed at the end.
class BenchFolders {
 public:
  BenchFolders()
      : root_(makeRoot()),
        support_(kf::Folder::applicationSupport, root_ / "support"),
        temporary_(kf::Folder::temporary, root_ / "tmp") {
    std::filesystem::create_directories(root_ / "tmp");
  }
  ~BenchFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  static std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-bench-XXXXXX");
    return ::mkdtemp(pattern.data());
  }
  std::filesystem::path root_;
  kf::ScopedFolderOverride support_;
  kf::ScopedFolderOverride temporary_;
};

void BM_UnchangedVaultCheck(benchmark::State& state) {
  const VaultSnapshotService service(KESTROW_VAULT_BENCH_VAULT);
  size_t files = 0;
  for (auto _ : state) {
    const auto candidates = service.candidateFiles(service.vaultURL());
    files = candidates.size();
    benchmark::DoNotOptimize(VaultSnapshotService::manifestHash(candidates));
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_UnchangedVaultCheck)->Unit(benchmark::kMillisecond);

void BM_WriteSnapshot(benchmark::State& state) {
  const BenchFolders folders;
  const VaultSnapshotService service(KESTROW_VAULT_BENCH_VAULT);
  double second = 0;
  for (auto _ : state) {
    const auto outcome = service.writeSnapshot(kf::Date{.secondsSinceReference = ++second},
                                               /*force=*/true, std::nullopt, 0);
    if (!outcome) state.SkipWithError(outcome.error().message.c_str());
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(*service.snapshotsDirectoryURL(), ignored);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
