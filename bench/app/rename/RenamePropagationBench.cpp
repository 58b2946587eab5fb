// Rewriting the links after a rename in a vault of 10,000 notes in nested folders, one in a
// hundred linking the renamed note (full paths, a fragment and display text, bare titles): every
// file is read, the hundred are rewritten and written back. Measured against reading every byte
// of the same files, as `cat` does, with a warm page cache: the pass costs what the read costs
// plus the hundred parses and atomic writes.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/rename/NoteLinkRenamePropagator.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"

namespace {

namespace vault = kestrow::vault;

vault::VaultManager& manager() {
  static vault::VaultManager instance(KESTROW_RENAME_BENCH_VAULT,
                                      std::make_shared<vault::WriteEchoTracker>());
  return instance;
}

// Each run renames the note the other way, so the links go back and forth between the two
// names and every run rewrites the same hundred notes. The note list follows; the file stays.
void BM_PropagateRename(benchmark::State& state) {
  vault::NoteMetadataStore metadata;
  vault::VaultStore store(metadata);
  (void)store.load(manager());
  const auto mapping = kestrow::markup::PrefixMapping::defaultMapping();
  kf::Text from = u"Projects/Plan";
  kf::Text to = u"Projects/Roadmap";
  size_t changed = 0;
  for (auto _ : state) {
    store.renameNote(from, to);
    const auto paths = kestrow::rename::NoteLinkRenamePropagator::propagate(
        from, to, manager(), store, nullptr, mapping);
    changed = paths.size();
    std::swap(from, to);
  }
  state.counters["rewritten"] = static_cast<double>(changed);
  state.counters["notes"] = static_cast<double>(store.notes().get().size());
  // Leaves the vault as generated.
  if (from != u"Projects/Plan") {
    store.renameNote(from, to);
    (void)kestrow::rename::NoteLinkRenamePropagator::propagate(from, to, manager(), store, nullptr,
                                                               mapping);
  }
}
BENCHMARK(BM_PropagateRename)->Unit(benchmark::kMillisecond);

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
