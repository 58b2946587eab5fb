// Opening a vault of 10,000 notes in nested folders (listing the note files and building the
// note list with their dates) against reading every byte of the same files, as `cat` does. The
// full open also loads a "note-metadata.json" of 10,000 entries and builds the note-link
// index's tables.
// The bind-time reconcile of the same unchanged vault is measured against the same read. Both
// run with a warm page cache: the goal is opening (and reconciling) at most twice the cost of
// the read.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/vault/NoteLinkIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultReconciler.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Fs.h"

namespace {

namespace vault = kestrow::vault;

vault::VaultManager& manager() {
  static vault::VaultManager instance(KESTROW_VAULT_BENCH_VAULT,
                                      std::make_shared<vault::WriteEchoTracker>());
  return instance;
}

void BM_OpenVault(benchmark::State& state) {
  vault::NoteMetadataStore metadata;
  vault::VaultStore store(metadata);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.load(manager()));
  }
  state.counters["notes"] = static_cast<double>(store.notes().get().size());
}
BENCHMARK(BM_OpenVault)->Unit(benchmark::kMillisecond);

// A "note-metadata.json" with an entry and a 32-byte digest for every note of the vault, written
// once into a fresh temporary folder.
const std::filesystem::path& metadataSnapshot() {
  static const std::filesystem::path file = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrow-bench-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    vault::NoteMetadataStore metadata;
    vault::VaultStore store(metadata);
    (void)store.load(manager());
    int64_t index = 0;
    for (const vault::NoteRef& note : store.notes().get()) {
      std::string digest(32, '\0');
      for (char& byte : digest) byte = static_cast<char>(++index * 131);
      metadata.updateContentHash(digest, note.vaultPath, note.firstSeenAt);
    }
    const std::filesystem::path path = folder / "note-metadata.json";
    if (!kf::writeFileAtomically(
            path, vault::NoteMetadataStore::encodeSnapshot(metadata.entries()).value())) {
      std::abort();
    }
    return path;
  }();
  return file;
}

// Opening as the application does: the metadata snapshot, the note list from the folder, and
// the link index's title and path tables (built by the first resolve).
void BM_OpenVaultWithMetadataAndLinkIndex(benchmark::State& state) {
  const std::filesystem::path& snapshot = metadataSnapshot();
  size_t entries = 0;
  for (auto _ : state) {
    vault::NoteMetadataStore metadata(snapshot);
    vault::VaultStore store(metadata);
    benchmark::DoNotOptimize(store.load(manager()));
    vault::NoteLinkIndex index(store);
    benchmark::DoNotOptimize(index.resolve(u"Plan"));
    entries = metadata.entries().size();
  }
  state.counters["metadata"] = static_cast<double>(entries);
}
BENCHMARK(BM_OpenVaultWithMetadataAndLinkIndex)->Unit(benchmark::kMillisecond);

// The bind-time pass over the unchanged vault: every file is read, hashed and validated, and
// nothing in the store changes.
void BM_ReconcileUnchangedVault(benchmark::State& state) {
  vault::NoteMetadataStore metadata;
  vault::VaultStore store(metadata);
  vault::VaultReconciler reconciler(manager(), store, nullptr);
  (void)reconciler.reconcile();
  const int64_t generation = store.generation().get();
  vault::VaultReconciler::Counts counts;
  for (auto _ : state) {
    counts = reconciler.reconcile().value();
    benchmark::DoNotOptimize(counts);
  }
  state.counters["notes"] = static_cast<double>(store.notes().get().size());
  // Both stay 0 for an unchanged vault.
  state.counters["changes"] =
      static_cast<double>(counts.added + counts.updated + counts.removed + counts.relocated);
  state.counters["mutations"] = static_cast<double>(store.generation().get() - generation);
}
BENCHMARK(BM_ReconcileUnchangedVault)->Unit(benchmark::kMillisecond);

void BM_ListNoteFiles(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager().listNoteFiles());
  }
}
BENCHMARK(BM_ListNoteFiles)->Unit(benchmark::kMillisecond);

void BM_CatNoteFiles(benchmark::State& state) {
  std::vector<std::filesystem::path> files;
  const auto listed = manager().listNoteFiles().value();
  for (const auto& file : listed) files.push_back(file.url);
  std::vector<char> buffer(128 * 1024);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& path : files) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ssize_t got = 0;
      while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += got;
      ::close(fd);
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_CatNoteFiles)->Unit(benchmark::kMillisecond);

}  // namespace
