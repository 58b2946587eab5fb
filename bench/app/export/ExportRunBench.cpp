// One export run of a generated 5,000-line note to three folder destinations: the grouping, the
// metadata reports, the dispatch and three atomic file writes.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/export/run/ExportRun.h"
#include "platform/base/Bookmark.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace {

using namespace kestrow;

// Reads the whole file in binary, so its bytes reach the UTF-8 to UTF-16 conversion unchanged. A
// file that does not open yields no bytes rather than an error.
kf::Text readNote() {
  std::ifstream in(KESTROW_EXPORT_BENCH_NOTE, std::ios::binary);
  return kf::toUtf16(std::string(std::istreambuf_iterator<char>(in), {}));
}

void BM_ExportToThreeFolders5000Lines(benchmark::State& state) {
  kf::markMainThread();
  // `mkdtemp` overwrites the six X's in place, so the pattern has to be a writable string that
  // outlives the call.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrow-export-bench").string() + "-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  std::vector<exporting::ExportDestination> destinations;
  for (int index = 0; index < 3; ++index) {
    const auto folder = root / std::to_string(index);
    std::filesystem::create_directories(folder);
    auto bookmark = kf::createBookmark(folder);
    if (!bookmark) {
      state.SkipWithError("no folder grant");
      return;
    }
    destinations.push_back({.uuid = kf::Uuid::random(),
                            .presetId = u"customFolder",
                            .displayName = u"Folder",
                            .transport = exporting::ExportTransport::folder,
                            .folderBookmark = *bookmark});
  }
  const kf::Text markdown = readNote();
  exporting::ExportRunPorts ports;
  // The port hands over the sections before the destination, while `exportNote` takes the
  // destination first, so this lambda reorders the arguments as well as forwarding them.
  ports.note = [](kf::Text title, kf::Text text, kf::Text html,
                  std::optional<exporting::ExportSections> sections,
                  exporting::ExportDestination destination, markup::MetadataValues metadata,
                  exporting::DestinationUpdate update, exporting::MediaDropsHandler drops) {
    return exporting::exportNote(std::move(title), std::move(text), std::move(html),
                                 std::move(destination), std::move(sections), std::move(metadata),
                                 std::move(update), std::move(drops));
  };
  for (auto _ : state) {
    exporting::ExportRunNote note{.title = u"Long note"};
    // Each call returns its own copy of the text, and that copying counts in the measured time.
    // Reading the file does not, as it happened before the loop.
    note.render = [&markdown](const exporting::ExportDestination&, const markup::MetadataValues&) {
      return exporting::DestinationRendering{.markdown = markdown, .html = {}};
    };
    std::optional<bool> outcome;
    // The coroutine moves `note` out through a reference, which is why every iteration builds a
    // new one.
    kf::spawnMain([&]() -> kf::Task<void> {
      outcome = co_await exporting::exportToAllDestinations(std::move(note), destinations, ports);
    });
    // An empty `outcome` after 60 seconds means the run did not finish; false means it finished
    // and failed. The wait is tested first, so `*outcome` is read only once it holds a value.
    if (!kf::turnMainLoopUntil([&] { return outcome.has_value(); }, 60.0) || !*outcome) {
      state.SkipWithError("the export failed");
    }
  }
  state.counters["lines"] = 5000;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace

BENCHMARK(BM_ExportToThreeFolders5000Lines)->Unit(benchmark::kMillisecond);
