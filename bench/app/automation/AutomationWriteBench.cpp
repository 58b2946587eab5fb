// The automation write path and the search index: one automation write of a generated
// 5,000-line note (atomic file write, echo record, a fresh full parse, the note list and the
// parsed-note cache), and a rebuild of the on-disk search index with 10,000 notes.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/SpotlightIndexing.h"
#include "app/automation/linux/SqliteSearchIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace {

using namespace kestrow;

// Reads the bytes unchanged, with no newline translation; a file that cannot be opened gives an
// empty text.
kf::Text readNote() {
  std::ifstream in(KESTROW_AUTOMATION_BENCH_NOTE, std::ios::binary);
  return kf::toUtf16(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::filesystem::path temporaryFolder(const char* name) {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. The pointer
  // it returns points into `pattern` and is copied into the path before the string is destroyed.
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  return ::mkdtemp(pattern.data());
}

// Store, cache, service and note text are all prepared before the loop, so the figure covers
// persistNote alone.
void BM_PersistNote5000Lines(benchmark::State& state) {
  kf::markMainThread();
  const std::filesystem::path folder = temporaryFolder("kestrow-automation-bench");
  auto manager = std::make_shared<vault::VaultManager>(folder / "vault",
                                                       std::make_shared<vault::WriteEchoTracker>());
  vault::NoteMetadataStore metadata;
  vault::VaultStore store(metadata);
  // The loader always answers with the cancellation error and the date lookup with no date, so the
  // cache cannot obtain a parsed note by loading one.
  auto cache = vault::ParsedNoteCache::create(
      16,
      [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
        co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
      },
      [](const kf::Text&) -> std::optional<kf::Date> { return std::nullopt; });
  automation::NoteAutomationService service(store, cache, manager, nullptr);
  editor::Note note = editor::Note::makeNew(u"Long note", std::nullopt);
  note.rawText = readNote();
  // Each round persists the same unchanged note, so the rounds after the first repeat a write
  // already made.
  for (auto _ : state) {
    if (!service.persistNote(note)) state.SkipWithError("the write failed");
  }
  // A fixed label for the report, not a count taken from the note.
  state.counters["lines"] = 5000;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PersistNote5000Lines)->Unit(benchmark::kMillisecond);

// Parsing happens while the entries are built, ahead of the timed loop, so the figure is that of
// the rebuild and not of the markup parser.
void BM_ReindexAll10000Notes(benchmark::State& state) {
  kf::markMainThread();
  const std::filesystem::path folder = temporaryFolder("kestrow-index-bench");
  const auto index =
      std::make_shared<automation::SqliteSearchIndex>(folder / "search-index.sqlite");
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  std::vector<automation::SpotlightEntry> entries;
  // For i = 7 the path is "Folder/Note 7" and the text has four lines, starting with "# Note 7"
  // and "+ task number 7". The number keeps every path distinct, so no entry stands for the same
  // note as another.
  for (int i = 0; i < 10000; ++i) {
    const kf::Text number = kf::toUtf16(std::to_string(i));
    const kf::Text text = u"# Note " + number + u"\n+ task number " + number +
                          u"\nsome words about the note\n$ tags=work, home";
    entries.push_back({.vaultPath = u"Folder/Note " + number,
                       .processedItems = markup::BlockParser::process(
                           parser->parseText(text, {}, false), {}, false)});
  }
  for (auto _ : state) {
    bool done = false;
    bool ok = false;
    // The rebuild consumes its entries, so each round needs its own copy; making it is part of the
    // measured time.
    auto copy = entries;
    kf::spawnMain([&]() -> kf::Task<void> {
      auto result = co_await automation::reindexAllNotesInSpotlight(index, std::move(copy));
      ok = result.has_value();
      done = true;
    });
    // The task finishes only while this thread turns the main loop. `ok` starts false and is set
    // before `done`, so running out of time and a failed rebuild both end in the error.
    if (!kf::turnMainLoopUntil([&] { return done; }, 600.0) || !ok) {
      state.SkipWithError("the rebuild failed");
    }
  }
  state.counters["notes"] = 10000;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
// The count is fixed at three instead of being chosen by the library. All three rounds use one
// index, so the second and third rebuild it over what the first left.
BENCHMARK(BM_ReindexAll10000Notes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
