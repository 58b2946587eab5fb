// Searching the note list of a vault of 10,000 generated notes: the first search reads every
// note file into the list's text cache; a search after one note's autosave (the store lists the
// note with a new date) reads that one file again and keeps the rest. "filesRead" counts the
// files each search read; the time includes matching every note's title, metadata and lines.
// The typed queries filter with the cache filled, as each key of the search field does: one
// filter pass per query, short queries matched at word starts and longer ones anywhere.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"

namespace {

using namespace kestrow;

struct Vault {
  std::shared_ptr<vault::VaultManager> manager = std::make_shared<vault::VaultManager>(
      KESTROW_VAULT_BENCH_VAULT, std::make_shared<vault::WriteEchoTracker>());
  vault::NoteMetadataStore metadata;
  vault::VaultStore store{metadata};
  Vault() { (void)store.load(*manager); }
};

kf::Defaults& settings() {
  static kf::Defaults defaults("bench",
                               std::filesystem::temp_directory_path() / "kestrow-notelist-bench");
  return defaults;
}

void search(notelist::NoteListViewModel& list) {
  list.isSearching.set(true);
  list.setSearchQuery(u"meeting");
  benchmark::DoNotOptimize(list.filteredNotes());
}

// A list of the vault with its text cache filled by one search.
struct SearchedVault {
  kf::FakeMainLoopClock loop;
  Vault vault;
  notelist::NoteListViewModel list{kf::systemClock(), &settings()};
  SearchedVault() {
    list.attachDependencies(
        shell::Dependencies{.vaultManager = vault.manager, .vaultStore = &vault.store});
    search(list);
  }
};

void BM_FirstSearch(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  Vault vault;
  int64_t read = 0;
  for (auto _ : state) {
    notelist::NoteListViewModel list(kf::systemClock(), &settings());
    list.attachDependencies(
        shell::Dependencies{.vaultManager = vault.manager, .vaultStore = &vault.store});
    search(list);
    read = list.rawTextReads();
  }
  state.counters["filesRead"] = static_cast<double>(read);
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);

void BM_SearchAfterOneAutosave(benchmark::State& state) {
  SearchedVault searched;
  notelist::NoteListViewModel& list = searched.list;
  int64_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vault::NoteRef saved = searched.vault.store.notes().get().back();
    saved.updatedAt = saved.updatedAt.addingSeconds(1);
    searched.vault.store.upsert(saved);
    kf::FakeMainLoopClock::settle();
    const int64_t before = list.rawTextReads();
    state.ResumeTiming();
    search(list);
    read = list.rawTextReads() - before;
  }
  state.counters["filesRead"] = static_cast<double>(read);
}
BENCHMARK(BM_SearchAfterOneAutosave)->Unit(benchmark::kMillisecond);

void BM_TypedQuery(benchmark::State& state, const char16_t* query) {
  SearchedVault searched;
  notelist::NoteListViewModel& list = searched.list;
  size_t matches = 0;
  for (auto _ : state) {
    list.setSearchQuery(query);
    matches = list.filteredNotes().size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["notes"] = static_cast<double>(list.notes().size());
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK_CAPTURE(BM_TypedQuery, oneLetter, u"m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedQuery, twoWords, u"me no")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedQuery, word, u"review")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedQuery, noMatch, u"zq1234x")->Unit(benchmark::kMillisecond);

}  // namespace
