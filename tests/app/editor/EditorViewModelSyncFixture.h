/*
 * Puts one `EditorViewModel` on a real temporary vault while replacing what would make its syncs
 * hard to time: the clock, the main loop, the page, the render instance and the hand-off of
 * resolves. Text comes in through `load`, `typeLine` or the model itself. A resolve that leaves
 * the main thread then waits in `handoff` until `settle` or the test finishes it, and its result
 * arrives when the loop is turned. Files are written straight to disk, so a test can play the part
 * of another program and read back what the editor saved.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentNode.h"
#include "core/document/DocumentSerializer.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/sync/SyncTestSupport.h"

// The vault, cache, hosts and held resolves that the editor view model's sync tests share.
namespace kestrow::editor::synctests {

using fakes::FakeBridgeHost;
using fakes::FakeRenderHost;
using fakes::RecordingRenderInstance;

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one has to check existence itself. Binary mode keeps bytes that are not text as
// they are.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A note with directives: its edits are resolved off the main thread.
inline const kf::Text plans =
    u"# Plans\n+ Book the dentist\n+ Water plants\n- Water plants\nwords\n";
inline const kf::Text plansEdited =
    u"# Plans\n+ Book the dentists\n+ Water plants\n- Water plants\nwords\n";
inline const kf::Text plansEditedTwice =
    u"# Plans\n+ Book the dentists\n+ Water the plants\n- Water plants\nwords\n";

inline constexpr kf::Date startOfTest{.secondsSinceReference = 795268800};

// Renames within the folder as the vault's service does, telling the participants.
class FolderRenameService final : public NoteRenameService {
 public:
  FolderRenameService(vault::VaultManager& manager, vault::VaultStore& store)
      : manager_(manager), store_(store) {}

  kf::Expected<kf::Text, NoteRenameFailure> renameNote(const kf::Text& vaultPath,
                                                       const kf::Text& newTitle) override {
    const kf::Text title = kf::nfc(sanitizedTitle(newTitle));
    const vault::SplitPath split = Note::splitRelativePath(vaultPath);
    // An empty cleaned title, or the name the note already has, succeeds with the old path.
    // Without the second check a note listed in the store would collide with itself just below.
    if (title.empty() || title == split.name) return vaultPath;
    const kf::Text newPath = Note::joinRelativePath(split.folder, title);
    // Asks the store's listing, not the disk: a file the store has not loaded is not found here.
    if (store_.byPath().contains(newPath))
      return kf::unexpected(NoteRenameError::titleCollision(newPath));
    // The disk goes first. If it refuses, the error returns before the store or a participant has
    // heard of a new path, so they still agree with the files.
    if (auto moved = manager_.renameNote(split.name, title, split.folder); !moved) {
      return kf::unexpected(moved.error());
    }
    store_.renameNote(vaultPath, newPath);
    for (const auto& weak : participants) {
      if (const auto participant = weak.lock()) participant->noteDidRename(vaultPath, newPath);
    }
    return newPath;
  }
  void flushPendingPropagation() override { ++propagationFlushes; }

  int propagationFlushes = 0;
  // Held weakly, so the service does not keep the model alive after `TearDown` resets it, and a
  // participant that is gone is skipped.
  std::vector<std::weak_ptr<NoteRenameParticipant>> participants;

 private:
  vault::VaultManager& manager_;
  vault::VaultStore& store_;
};

// Answers from a table of addresses, after `delay` seconds of main-loop time; records every
// request.
class FakeDownloader final : public RemoteMediaDownloader {
 public:
  // The request is recorded before the wait, so a test can see it while the answer is still due.
  // `failing` is read after the wait and may be set in the meantime. The arguments are taken by
  // value because they must outlive the suspension.
  kf::Task<kf::Expected<kf::Text, RemoteMediaDownloadError>> downloadRemoteMedia(
      std::string url, std::optional<std::filesystem::path> vaultURL) override {
    requests.push_back(url);
    lastVaultURL = vaultURL;
    if (delay > 0) co_await kf::sleepFor(delay);
    if (failing) co_return kf::unexpected(RemoteMediaDownloadError{"HTTP 404"});
    co_return kf::Text(u"stored-") + kf::toUtf16(std::to_string(requests.size())) + u".png";
  }
  std::vector<std::string> requests;
  std::optional<std::filesystem::path> lastVaultURL;
  double delay = 0;
  bool failing = false;
};

// A vault with "Work/A" ("alpha") and "Work/B" ("beta"), a cache whose loads fail (the engine
// parses itself), a host and render instance, and resolves that finish only when told.
class EditorViewModelSync : public ::testing::Test {
 public:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    // `mkdtemp` replaces the X's in place, so it needs a writable string. Each test gets a folder
    // of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-sync-XXXXXX");
    vaultFolder = ::mkdtemp(pattern.data());
    manager = std::make_shared<vault::VaultManager>(vaultFolder,
                                                    std::make_shared<vault::WriteEchoTracker>());
    metadata = std::make_shared<vault::NoteMetadataStore>();
    store = std::make_shared<vault::VaultStore>(*metadata);
    renames = std::make_shared<FolderRenameService>(*manager, *store);
    // The loader fails on each call, so a note found in the cache was stored there by other means
    // than a load.
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    // Both files must exist before the store loads, because the rename service detects a taken
    // title from the store's listing.
    writeNote(u"A", "alpha");
    writeNote(u"B", "beta");
    store->load(*manager);

    model = EditorViewModel::create(clock, &handoff);
    renames->participants.push_back(model);
    model->setDeps(Dependencies{.vaultManager = manager,
                                .vaultStore = store,
                                .parsedNoteCache = cache,
                                .noteMetadataStore = metadata,
                                .noteRenameService = renames});
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    renderHost = std::make_shared<FakeRenderHost>();
    instance = std::make_shared<RecordingRenderInstance>(u"Work/A");
    renderHost->instances.push_back(instance);
    model->renderHost = renderHost;
    // Not attached yet: a test that needs the page calls `attachBridgeHost` before it loads a
    // note.
    host = std::make_shared<FakeBridgeHost>();
  }

  // The model goes first; then the resolves still held are finished and the loop is run, so
  // leftover work ends while the vault's folder still exists. The folder is removed after that.
  void TearDown() override {
    model.reset();
    handoff.finishAll();
    loop.advance(10);
    std::filesystem::remove_all(vaultFolder);
    kf::overrideLogPrivacy(std::nullopt);
  }

  // Goes past the vault manager and replaces the whole file, as another program's save would.
  void writeNote(const kf::Text& title, const std::string& body) {
    const auto url = file(title);
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << body;
  }

  [[nodiscard]] std::filesystem::path file(const kf::Text& title) const {
    return manager->fileURL(title, kf::Text(u"Work"));
  }

  // Builds the value only and writes no file, so the body may differ from what the disk holds, or
  // the file may not exist at all.
  [[nodiscard]] static Note note(const kf::Text& title, const kf::Text& body) {
    return Note{.title = title,
                .rawText = body,
                .createdAt = startOfTest,
                .updatedAt = startOfTest,
                .relativePath = kf::Text(u"Work"),
                .vaultPath = u"Work/" + title,
                .firstSeenAt = startOfTest};
  }

  // Pairs the result with the text the model holds now and the fixed path `Work/A`, so that note
  // should be the open one.
  void applyResult(const sync::SyncResult& result) {
    sync::synctest::runTask([&]() -> kf::Task<void> {
      co_await model->applySyncResult(result, u"Work/A", model->text.get(), clock.now());
    });
  }

  // The page replaces line `line` (0-based) of the mirrored text, as typing in it does.
  void typeLine(int64_t line, const kf::Text& replacement) {
    host->translator_->handleInbound(
        fakes::lineTypedMessage(host->translator_->currentText(), line, replacement));
    loop.advance(0);
  }

  // Loads a note and lets its first resync finish.
  void load(const kf::Text& title, const kf::Text& body) {
    model->loadNote(note(title, body), std::nullopt, 0);
    settle();
  }

  // Turns the loop and finishes every waiting resolve until nothing is left to do.
  void settle() {
    // A finished resolve can queue main-loop work that starts another sync, hence a turn before
    // each one. The limit of 20 ends the test instead of hanging it if syncs keep causing syncs.
    // Advancing by 0 lets no delay pass, so debounced writes need a separate `loop.advance`.
    for (int round = 0; round < 20; ++round) {
      loop.advance(0);
      if (!handoff.finishNext()) break;
    }
    loop.advance(0);
  }

  // Members are destroyed in reverse order, so the loop, the clock and the hand-off, declared
  // first, outlive the model that was given them.
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{startOfTest};
  sync::synctest::ManualHandoff handoff;
  std::filesystem::path vaultFolder;
  std::shared_ptr<vault::VaultManager> manager;
  std::shared_ptr<vault::NoteMetadataStore> metadata;
  std::shared_ptr<vault::VaultStore> store;
  std::shared_ptr<FolderRenameService> renames;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<NoteModel> noteModel;
  std::shared_ptr<FakeRenderHost> renderHost;
  std::shared_ptr<RecordingRenderInstance> instance;
  std::shared_ptr<FakeBridgeHost> host;
  std::shared_ptr<EditorViewModel> model;
};

}  // namespace kestrow::editor::synctests
