// The note list's work over a vault of 10,000 generated notes, 100 of them in the parsed-note
// cache: deleting a note with the orphaned-media clean-up on (its candidates from the cache, then
// every other note's media references: the cached ones from their parse, the rest read, and
// parsed only when their text names a candidate), and collecting every task of the vault for an
// aggregation, which parses every uncached note. "notesRead" counts the note files one run reads.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace {

using namespace kestrow;

constexpr int64_t cachedNotes = 100;

struct Vault {
  std::shared_ptr<vault::VaultManager> manager = std::make_shared<vault::VaultManager>(
      KESTROW_VAULT_BENCH_VAULT, std::make_shared<vault::WriteEchoTracker>());
  vault::NoteMetadataStore metadata;
  vault::VaultStore store{metadata};
  std::shared_ptr<vault::ParsedNoteCache> cache = vault::ParsedNoteCache::create(
      cachedNotes + 1,
      [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
        co_return kf::unexpected(kf::FsError::posix(ENOENT, "load", kf::toUtf8(path)));
      },
      [](const kf::Text&) { return std::optional<kf::Date>(); });

  Vault() {
    (void)store.load(*manager);
    sync::SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    int64_t count = 0;
    for (const auto& note : store.notes().get()) {
      if (count++ == cachedNotes) break;
      auto text =
          kf::CoordinatedFileIO::readString(manager->fileURL(note.title, note.relativePath));
      if (!text) continue;
      auto synced = engine.syncSynchronous(note.vaultPath, *text, {}, {}, std::nullopt);
      cache->store(sync::ParsedNote{.document = synced.document}, note.vaultPath);
    }
  }
  [[nodiscard]] shell::Dependencies deps() {
    return {.vaultManager = manager, .vaultStore = &store, .parsedNoteCache = cache};
  }
};

kf::Defaults& settings() {
  static kf::Defaults defaults("bench",
                               std::filesystem::temp_directory_path() / "kestrow-notelist-bench");
  return defaults;
}

void BM_DeleteWithMediaCleanup(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  Vault vault;
  settings().set(std::string(notelist::NoteListViewModel::autoDeleteOrphanedMediaKey), true);
  // The deleted note lives only in the store and the cache; its file is never touched.
  const vault::NoteRef doomed{.vaultPath = u"Doomed", .title = u"Doomed"};
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const auto parsed =
      engine.syncSynchronous(u"Doomed", u"@ bench-only.png\n", {}, {}, std::nullopt);
  notelist::NoteListViewModel list(kf::systemClock(), &settings());
  list.attachDependencies(vault.deps());
  list.trashFile = [](const std::filesystem::path&) -> kf::Expected<void, kf::FsError> {
    return {};
  };
  for (auto _ : state) {
    state.PauseTiming();
    vault.store.upsert(doomed);
    vault.cache->store(sync::ParsedNote{.document = parsed.document}, u"Doomed");
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.deleteNote(u"Doomed"));
  }
  settings().set(std::string(notelist::NoteListViewModel::autoDeleteOrphanedMediaKey), false);
  state.counters["notesRead"] = static_cast<double>(vault.store.notes().get().size() - cachedNotes);
}
BENCHMARK(BM_DeleteWithMediaCleanup)->Unit(benchmark::kMillisecond);

void BM_AggregateEveryTask(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  Vault vault;
  auto list = std::make_shared<notelist::NoteListViewModel>(kf::systemClock(), &settings());
  list->attachDependencies(vault.deps());
  size_t groups = 0;
  for (auto _ : state) {
    notelist::AggregationViewModel model;
    model.setItemTypeFilter(markup::ItemType::task);
    model.bind(list, vault.deps());
    groups = model.groups().size();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["notesRead"] = static_cast<double>(vault.store.notes().get().size() - cachedNotes);
}
BENCHMARK(BM_AggregateEveryTask)->Unit(benchmark::kMillisecond);

}  // namespace
