// The automation interface's free-text note query: every title of a 10,000-note vault checked
// for a word in the user's locale, case-insensitively (one in ten titles holds it).
#include <string>

#include <benchmark/benchmark.h>

#include "app/automation/intents/NoteIntents.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"

namespace {

using namespace kestrow;

// Fills the store once, then times only the query. The title doubles as the vault path, so the
// number in it also keeps the 10,000 notes apart.
void BM_EntitiesMatching10000Titles(benchmark::State& state) {
  kf::markMainThread();
  vault::NoteMetadataStore metadata;
  vault::VaultStore store(metadata);
  {
    // The inner braces destroy the batch before the query is made, so no batch is open while the
    // loop is timed.
    const vault::VaultStore::Batch batch(store);
    for (int n = 0; n < 10'000; ++n) {
      // 20 gives "Meeting notes 20 Quarterly plan" and 21 gives "Meeting notes 21 weekly".
      const kf::Text title = kf::toUtf16("Meeting notes " + std::to_string(n) +
                                         (n % 10 == 0 ? " Quarterly plan" : " weekly"));
      const kf::Date date = kf::Date::fromUnix(1'780'000'000 + n);
      store.upsert(vault::NoteRef{.vaultPath = title,
                                  .title = title,
                                  .relativePath = std::nullopt,
                                  .createdAt = date,
                                  .updatedAt = date,
                                  .firstSeenAt = date,
                                  .contentHash4kb = std::nullopt});
    }
  }
  const automation::NoteEntityQuery query([&store] { return &store; });
  size_t found = 0;
  for (auto _ : state) {
    found = query.entitiesMatching(u"PLAN").size();
    benchmark::DoNotOptimize(found);
  }
  // The multiples of ten from 0 to 9,990 make 1,000 matches. The query is in capitals and the
  // titles are not, so a case-sensitive search would find none and fail here.
  if (found != 1'000) state.SkipWithError("the query found the wrong notes");
  state.counters["titles"] = 10'000;
}
BENCHMARK(BM_EntitiesMatching10000Titles)->Unit(benchmark::kMillisecond);

}  // namespace
