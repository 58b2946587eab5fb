// Loading the media browser's library over a vault of 10,000 generated notes and 2,000 media
// files (in the external media folder, so the shared vault stays untouched): every note's media
// references, the folder walk off the main thread, and the merge. "Cold" parses every note;
// "warm" finds every note in the parsed-note cache.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <glib.h>

#include "app/media/MediaFiles.h"
#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/mediabrowser/MediaLibraryScan.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"

namespace {

using namespace kestrow;
namespace fs = std::filesystem;

constexpr int mediaFiles = 2000;

// The static lambda builds the tree on the first call and later calls return the same path, so
// both benchmarks share one set of files. The process id in the name keeps runs at the same time
// apart.
fs::path scratch() {
  static const fs::path folder = [] {
    const fs::path made =
        fs::temp_directory_path() / ("kestrow-mediabrowser-bench-" + std::to_string(::getpid()));
    fs::create_directories(made / "support");
    const fs::path media = made / "external" / std::string(media::mediaFolderName);
    // Index 30 becomes folder-10/picture-30.mp4. Since 20 is a multiple of 10, the 200 .mp4 files
    // all land in folder-0 and folder-10, and the other 18 folders hold only .png files.
    for (int index = 0; index < mediaFiles; ++index) {
      const fs::path file =
          media / ("folder-" + std::to_string(index % 20)) / ("picture-" + std::to_string(index) +
                                                              (index % 10 == 0 ? ".mp4" : ".png"));
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << "not really a picture";
    }
    return made;
  }();
  return folder;
}

// Member order matters: the store is built on metadata, so metadata must be declared before it.
struct Library {
  std::shared_ptr<vault::VaultManager> manager = std::make_shared<vault::VaultManager>(
      KESTROW_VAULT_BENCH_VAULT, std::make_shared<vault::WriteEchoTracker>());
  vault::NoteMetadataStore metadata;
  vault::VaultStore store{metadata};
  kf::ScopedFolderOverride support{kf::Folder::applicationSupport, scratch() / "support"};

  Library() {
    (void)store.load(*manager);
    media::setExternalMediaRoot(scratch() / "external");
  }
  // The external root is set outside this object, so it is cleared here or it would outlast the
  // library.
  ~Library() { media::setExternalMediaRoot(std::nullopt); }

  // The loader answers ENOENT for every path, so no note can enter the cache through it; fullCache
  // fills the cache by calling store itself.
  [[nodiscard]] std::shared_ptr<vault::ParsedNoteCache> emptyCache() const {
    return vault::ParsedNoteCache::create(
        20000,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(kf::FsError::posix(ENOENT, "load", kf::toUtf8(path)));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
  }
  [[nodiscard]] std::shared_ptr<vault::ParsedNoteCache> fullCache() {
    auto cache = emptyCache();
    sync::SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    for (const auto& note : store.notes().get()) {
      auto text = kf::CoordinatedFileIO::readString(manager->fileURL(note.title, note.relativePath));
      // A note that can't be read is skipped and stays out of the cache, so the warm run would
      // miss it.
      if (!text) continue;
      auto synced = engine.syncSynchronous(note.vaultPath, *text, {}, {}, std::nullopt);
      cache->store(sync::ParsedNote{.document = synced.document}, note.vaultPath);
    }
    return cache;
  }

  // Starts the load as a main-loop task, then turns the default GLib context on this thread until
  // the task ends. TRUE makes each turn block until there is an event, so the wait doesn't spin.
  void load(const std::shared_ptr<mediabrowser::MediaBrowserViewModel>& model,
            const std::shared_ptr<vault::ParsedNoteCache>& cache) {
    const kf::TaskHandle handle = kf::spawnMain(mediabrowser::loadMedia(
        model, store, cache, manager, markup::PrefixMapping::defaultMapping()));
    while (!handle.isFinished()) g_main_context_iteration(nullptr, TRUE);
  }
};

// The library, cache and model are made before the timed loop, so filling the warm cache isn't
// measured. Every iteration loads into the same model with the same cache.
void run(benchmark::State& state, bool warm) {
  kf::FakeMainLoopClock loop;
  Library library;
  const auto cache = warm ? library.fullCache() : library.emptyCache();
  auto model = std::make_shared<mediabrowser::MediaBrowserViewModel>();
  for (auto _ : state) library.load(model, cache);
  state.counters["files"] = static_cast<double>(model->allItems().size());
  // The result of the store's load is dropped, so this count is what shows whether the vault was
  // really there.
  state.counters["notes"] = static_cast<double>(library.store.notes().get().size());
}

void BM_LoadMediaColdCache(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_LoadMediaColdCache)->Unit(benchmark::kMillisecond);

void BM_LoadMediaWarmCache(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_LoadMediaWarmCache)->Unit(benchmark::kMillisecond);

}  // namespace
