#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/SpotlightIndexing.h"
#include "app/capture/QuickCaptureService.h"
#include "app/editor/Note.h"
#include "app/shell/WindowSystem.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"
#include "platform/base/TextCompare.h"
#include "tests/app/shell/TrashHome.h"

namespace kestrow::automation::testing {

// Runs `task` on the real main loop until it ends.
template <class T>
T runToEnd(kf::Task<T> task) {
  // The optional both carries the value out of the coroutine and tells the loop that the task has
  // ended, so T needs no default constructor.
  std::optional<T> result;
  kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 30.0));
  return std::move(*result);
}

// Turns the main loop until the work posted so far has run.
inline void settle() {
  // The flag is set by a task posted last, behind the work already waiting. A task that suspends
  // for something else may still be unfinished when this returns. Tests call it before they look
  // at the search index, whose updates are posted and not made during the service call.
  bool done = false;
  kf::spawnMain([&]() -> kf::Task<void> {
    done = true;
    co_return;
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 30.0));
}

// Runs the two stages in order: the parser reads the text into items under the default prefixes,
// and the block pass then processes those items.
inline std::vector<markup::ProcessedItem> itemsOf(kf::TextView note) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return markup::BlockParser::process(parser->parseText(note, {}, false), {}, false);
}

// The main window as the service sees it: the note it shows, its renderings and exports.
class FakeWindow final : public RenderingDelegate {
 public:
  // The vault path of the note on screen; nullopt means that no note is shown.
  std::optional<kf::Text> shown;
  // Both renderings are what the test puts here. They aren't derived from `shown`, so a test can
  // give them words that are in no file and tell where the service took its text from.
  std::string markdown;
  std::string html;
  // One entry for each export asked for, refused ones included; a nullopt entry is a request that
  // named no destination.
  std::vector<std::optional<kf::Text>> exports;
  // While set, exports fail with this error; it stays in force until the test resets it.
  std::optional<AutomationError> exportFailure;
  // Paths of the notes the window was told are gone, in order.
  std::vector<kf::Text> deleted;

  [[nodiscard]] std::optional<kf::Text> currentVaultPath() const override { return shown; }
  [[nodiscard]] kf::Expected<void, AutomationError> exportCurrentNote(
      const std::optional<kf::Text>& destinationName) override {
    // Recorded before the failure is looked at, so that a refused export still counts as asked
    // for.
    exports.push_back(destinationName);
    if (exportFailure) return kf::unexpected(*exportFailure);
    return {};
  }
  [[nodiscard]] std::string renderedMarkdown() const override { return markdown; }
  [[nodiscard]] std::string renderedHTML() const override { return html; }
  void shownNoteDeleted(const kf::Text& vaultPath) override { deleted.push_back(vaultPath); }
};

// A clipboard holding `text` (none: no text), counting its reads.
class FakeClipboard final : public AutomationClipboard {
 public:
  std::optional<kf::Text> text;
  int reads = 0;
  kf::Task<std::optional<kf::Text>> readPlainText() override {
    ++reads;
    // Copies the text, so a second read finds the clipboard unchanged.
    co_return text;
  }
};

// The application's main windows, recording which was brought forward.
class FakeWindows final : public shell::WindowSystem {
 public:
  // Filled by the test. Closing windows does nothing here, so the list stays as it was set.
  std::vector<MainWindow> windows;
  std::vector<shell::WindowId> presented;
  int activations = 0;
  [[nodiscard]] std::vector<MainWindow> mainWindows() const override { return windows; }
  void present(shell::WindowId window) override { presented.push_back(window); }
  // Reports whether there is a window to show, but doesn't add to `presented`.
  bool showMainWindow() override { return !windows.empty(); }
  void closeMainWindows() override {}
  void activateUnlessBackground() override { ++activations; }
};

// A store that answers at once and records every call.
class RecordingIndex final : public SearchableIndex {
 public:
  // One request to the index. `values` holds item identifiers, except for "deleteDomains", where
  // it holds the domains themselves.
  struct Call {
    std::string kind;
    std::vector<std::string> values;
    // The domains a replacement empties first.
    std::vector<std::string> domains = {};
    // Lets a test compare a whole request at once, the kind together with its values and domains.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  // What indexing and replacing put in. The two deletions are recorded in `calls` but take nothing
  // out here, and an item indexed twice is held twice.
  std::vector<SpotlightItem> items;
  // While set, requests are answered with this error. They are still recorded, and given items are
  // still stored, so a test sees what was attempted.
  std::optional<std::string> failure;

  kf::Task<Result> indexSearchableItems(std::vector<SpotlightItem> given) override {
    Call call{.kind = "index", .values = {}};
    // The identifiers are copied before the second loop moves the items away.
    for (const SpotlightItem& item : given) call.values.push_back(item.uniqueIdentifier);
    calls.push_back(std::move(call));
    for (SpotlightItem& item : given) items.push_back(std::move(item));
    co_return answer();
  }
  kf::Task<Result> deleteSearchableItems(std::vector<std::string> identifiers) override {
    calls.push_back(Call{.kind = "delete", .values = std::move(identifiers)});
    co_return answer();
  }
  kf::Task<Result> deleteSearchableItemsInDomains(std::vector<std::string> domains) override {
    calls.push_back(Call{.kind = "deleteDomains", .values = std::move(domains)});
    co_return answer();
  }
  kf::Task<Result> replaceSearchableItemsInDomains(std::vector<std::string> domains,
                                                   std::vector<SpotlightItem> given) override {
    // The domains now belong to `call`, so the erasing below reads them from there.
    Call call{.kind = "replace", .values = {}, .domains = std::move(domains)};
    for (const SpotlightItem& item : given) call.values.push_back(item.uniqueIdentifier);
    // Old items go before new ones come in; the other way round, the replacements would be erased
    // with the domain they belong to. With items in domains A and B, replacing A leaves those of
    // B, followed by the given ones.
    std::erase_if(items, [&call](const SpotlightItem& item) {
      return std::find(call.domains.begin(), call.domains.end(), item.domainIdentifier) !=
             call.domains.end();
    });
    for (SpotlightItem& item : given) items.push_back(std::move(item));
    // Moved last, because the erasing above still needed its domains.
    calls.push_back(std::move(call));
    co_return answer();
  }

 private:
  // The shared answer of the four requests: success unless the test has set a failure.
  [[nodiscard]] Result answer() const {
    if (failure) return kf::unexpected(*failure);
    return {};
  }
};

// A temporary vault with its note list, metadata and parsed-note cache, a search index that
// records its calls, and a service over them.
class AutomationFixture : public ::testing::Test {
 protected:
  // Builds from the bottom up, as later objects take earlier ones: the folder, the vault manager
  // on it, the list and cache, the capture service, and last the automation service. A derived
  // fixture must call this before it touches `service`.
  void SetUp() override {
    kf::markMainThread();
    // mkdtemp fills in the X's within this string, so each test gets a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-automation-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    // The vault is a subfolder, so that the defaults can lie beside it and not among the notes.
    std::filesystem::create_directories(folder / "vault");
    echoes = std::make_shared<vault::WriteEchoTracker>();
    manager = std::make_shared<vault::VaultManager>(folder / "vault", echoes);
    store = std::make_unique<vault::VaultStore>(metadata);
    // The loader refuses each path with the cancellation error, so the cache gets no content by
    // loading. What a test finds in it was put there by the code under test.
    cache = vault::ParsedNoteCache::create(
        16,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [this](const kf::Text& path) -> std::optional<kf::Date> {
          // A note's date is looked up in the list at the time of the question, so it follows
          // later updates; an unlisted path has no date.
          const auto found = store->byPath().find(path);
          if (found == store->byPath().end()) return std::nullopt;
          return found->second.updatedAt;
        });
    defaults = std::make_unique<kf::Defaults>("automation-test", folder / "defaults");
    // No earlier capture target is restored: a test starts without one unless it sets one.
    capture = std::make_shared<capture::QuickCaptureService>(
        manager, markup::PrefixMapping::defaultMapping(),
        capture::QuickCaptureService::Options{
            .defaults = defaults.get(), .restorePersistedTarget = false, .clock = &clock});
    service = std::make_unique<NoteAutomationService>(*store, cache, manager, capture, clock);
    service->setSearchableIndex(index);
  }
  void TearDown() override {
    // The service goes first, while the vault folder and the objects it refers to still exist.
    service.reset();
    // Passing an error code keeps both calls from throwing, so a failed clean-up doesn't fail the
    // test.
    std::error_code ignored;
    // Gives back the owner's rights on the folder, without which its contents could not be
    // removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
  }

  // Whether the process's Trash is the one GLib uses.
  [[nodiscard]] bool trashIsOurs() const { return trash.isInForce(); }
  // Where a trashed file of this name is looked for.
  [[nodiscard]] std::filesystem::path trashed(const std::string& name) const {
    return trash.trashed(name);
  }
  // Maps a vault path to its file: "Work/Old" becomes "vault/Work/Old.kestrow" under the temporary
  // folder.
  [[nodiscard]] std::filesystem::path file(const std::string& vaultPath) const {
    return folder / "vault" / (vaultPath + ".kestrow");
  }
  // Creates the folders on the way and replaces earlier content. The note list isn't told, so the
  // service finds the note by name only after `list`.
  void write(const std::string& vaultPath, const std::string& bytes) const {
    std::filesystem::create_directories(file(vaultPath).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes can be read
    // back at once.
    std::ofstream(file(vaultPath), std::ios::binary) << bytes;
  }
  // Gives nullopt for a missing file, which a test can thus tell from an empty one.
  [[nodiscard]] std::optional<std::string> read(const std::string& vaultPath) const {
    if (!std::filesystem::exists(file(vaultPath))) return std::nullopt;
    std::ifstream in(file(vaultPath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Lists a note dated `minutes` after the clock's start.
  vault::NoteRef list(const kf::Text& vaultPath, double minutes = 0) {
    // "Work/Old" splits into the folder "Work" and the name "Old", which serves as the title.
    const vault::SplitPath split = vault::splitRelativePath(vaultPath);
    // The three dates are the same: 2 minutes give the start plus 120 seconds.
    const kf::Date date = start.addingSeconds(minutes * 60);
    // The path is stored in Unicode's composed form (NFC), whichever form the caller typed.
    vault::NoteRef ref{.vaultPath = kf::nfc(vaultPath),
                       .title = split.name,
                       .relativePath = split.folder,
                       .createdAt = date,
                       .updatedAt = date,
                       .firstSeenAt = date,
                       .contentHash4kb = std::nullopt};
    store->upsert(ref);
    return ref;
  }
  [[nodiscard]] editor::Note newNote(kf::TextView title, kf::Text text,
                                     std::optional<kf::Text> folderName = std::nullopt) const {
    // The note gets its dates from the fake clock and exists in memory alone until something saves
    // it.
    editor::Note note = editor::Note::makeNew(title, folderName, clock);
    note.rawText = std::move(text);
    return note;
  }

  // A fixed instant, so that dates come out the same on each run.
  kf::Date start = kf::Date::fromUnix(1'780'000'000);
  // The capture service holds this clock's address. Members are destroyed in reverse order, so the
  // clock must stay declared above `capture`, and so must `defaults`.
  kf::FakeClock clock{start};
  shell::testing::TrashHome trash;
  std::filesystem::path folder;
  std::shared_ptr<vault::WriteEchoTracker> echoes;
  std::shared_ptr<vault::VaultManager> manager;
  vault::NoteMetadataStore metadata;
  std::unique_ptr<vault::VaultStore> store;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::unique_ptr<kf::Defaults> defaults;
  std::shared_ptr<capture::QuickCaptureService> capture;
  // Made together with the fixture, so a derived fixture can set its failure even before SetUp.
  std::shared_ptr<RecordingIndex> index = std::make_shared<RecordingIndex>();
  std::unique_ptr<NoteAutomationService> service;
};

}  // namespace kestrow::automation::testing
