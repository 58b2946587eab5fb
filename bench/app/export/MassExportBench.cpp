// The backup of every note: 1,000 generated notes (a heading, tasks, bullets, a numbered list
// and a paragraph each), already parsed, written as Markdown into the working folder and zipped.
// Reports notes per second.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/export/formats/MassExportService.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/vault/VaultStore.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace {

using namespace kestrow;

constexpr int noteCount = 1000;

// Answers from memory, so the timed export does no parsing. Both lookups share one map, and an
// unknown path gives a null pointer, which `parsedNote` passes on as a value and not as a
// `FileReadError`.
class ParsedNotes final : public sync::ParsedNoteSource {
 public:
  std::shared_ptr<const sync::ParsedNote> cachedNote(kf::TextView path) override {
    const auto found = notes.find(kf::Text(path));
    return found == notes.end() ? nullptr : found->second;
  }
  kf::Task<kf::Expected<std::shared_ptr<const sync::ParsedNote>, kf::FileReadError>> parsedNote(
      kf::Text path) override {
    co_return cachedNote(path);
  }

  // Filled together with `refs` under the same path; a ref whose `vaultPath` has no entry here
  // would be looked up as null.
  std::map<kf::Text, std::shared_ptr<const sync::ParsedNote>> notes;
  std::vector<vault::NoteRef> refs;
};

// Gives 17 lines: a heading, six pairs of task and bullet, two numbered items, a blank line and a
// paragraph. The index makes each text differ: note 7 has "+ task 0 of note 7".
kf::Text generatedNote(int index) {
  const kf::Text number = kf::toUtf16(std::to_string(index));
  kf::Text text = u"# Note " + number + u"\n";
  for (int line = 0; line < 6; ++line) {
    const kf::Text item = kf::toUtf16(std::to_string(line));
    text += u"+ task " + item + u" of note " + number + u"\n";
    text += u"* bullet " + item + u" with **bold** text\n";
  }
  text += u"1. first\n2. second\n\nA paragraph that closes note " + number + u".\n";
  return text;
}

void BM_ExportAllNotesAsMarkdown(benchmark::State& state) {
  kf::markMainThread();
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrow-mass-export-bench").string() + "-XXXXXX";
  const std::filesystem::path temporary = ::mkdtemp(pattern.data());
  const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  ParsedNotes notes;
  for (int index = 0; index < noteCount; ++index) {
    const kf::Text path = u"Note " + kf::toUtf16(std::to_string(index));
    auto note = std::make_shared<sync::ParsedNote>();
    note->document = builder.build(generatedNote(index), document::DocumentID{path});
    notes.notes[path] = std::move(note);
    notes.refs.push_back({.vaultPath = path, .title = path});
  }
  // The service is given a pointer to `notes` and a lambda that refers to it, so `notes` is
  // declared earlier and destroyed later. Each call of the lambda returns a copy of the refs.
  exporting::MassExportService service({.notes = [&notes] { return notes.refs; },
                                        .parsedNotes = &notes,
                                        .temporaryFolder = temporary});
  for (auto _ : state) {
    // Two layers: an empty optional means the export is still running, an `Expected` without a
    // value means it failed. Hence `!*result` below tests the `Expected`, after the wait has shown
    // that the optional is filled.
    std::optional<kf::Expected<exporting::MassExportOutcome, exporting::MassExportError>> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      auto exporting = service.exportAll(exporting::CopyFormat::markdown, {});
      result = co_await std::move(exporting);
    });
    if (!kf::turnMainLoopUntil([&] { return result.has_value(); }, 600.0) || !*result) {
      state.SkipWithError("the export failed");
      break;
    }
    std::error_code ignored;
    // Deleted in every iteration so that archives do not pile up; the deletion is inside the
    // measured time.
    std::filesystem::remove((*result)->archive, ignored);
  }
  // `kIsRate` divides the total by the measured time, which is CPU time unless real time is
  // requested: 3 iterations make 3,000 notes, so 6 seconds would report 500.
  state.counters["notes/s"] =
      benchmark::Counter(static_cast<double>(noteCount) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  std::error_code ignored;
  std::filesystem::remove_all(temporary, ignored);
}

}  // namespace

BENCHMARK(BM_ExportAllNotesAsMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3);
