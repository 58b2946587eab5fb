// Snapshots of a vault of 10,000 notes in nested folders: the walk and manifest hash that decide
// that an unchanged vault needs no snapshot (run at every launch and hourly), and a full write:
// staging copies of every note, the DEFLATE archive and its metadata. Then the restore side of
// that archive: listing its notes, and an in-place restore into an empty vault (every entry
// inflated, checked and staged, then written). Warm page cache.
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Date.h"
#include "platform/base/Fs.h"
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

// One archive of the generated vault, written once into `folders`.
std::filesystem::path benchArchive() {
  const VaultSnapshotService service(KESTROW_VAULT_BENCH_VAULT);
  const auto outcome = service.writeSnapshot(kf::Date{}, /*force=*/true, std::nullopt, 0);
  if (!outcome) return {};
  const auto* written = std::get_if<VaultSnapshotService::SnapshotWritten>(&*outcome);
  return written ? written->zipURL : std::filesystem::path();
}

void BM_ListSnapshotNotes(benchmark::State& state) {
  const BenchFolders folders;
  const auto zip = benchArchive();
  size_t notes = 0;
  for (auto _ : state) {
    const auto entries = VaultSnapshotService::noteEntries(zip);
    if (!entries) state.SkipWithError(entries.error().c_str());
    notes = entries ? entries->size() : 0;
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ListSnapshotNotes)->Unit(benchmark::kMillisecond);

void BM_RestoreIntoEmptyVault(benchmark::State& state) {
  const BenchFolders folders;
  const auto zip = benchArchive();
  const auto target = kf::temporaryFolder() / "restored";
  const auto keep = [](const std::filesystem::path&) -> kf::Expected<void, kf::FsError> {
    return {};
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    std::filesystem::create_directories(target);
    const VaultSnapshotService service(target);
    state.ResumeTiming();
    const auto result = service.restoreInPlace(zip, kf::Date{}, keep, nullptr);
    if (!result) state.SkipWithError("the restore failed");
  }
}
BENCHMARK(BM_RestoreIntoEmptyVault)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
