/*
 * Runs the capture service over real files in a temporary vault and checks where a captured text
 * ends up: in an open editor, at the end of a note's file, or refused with a reason. The fixture
 * wires the service to a note list, a parsed-note cache, an echo tracker and saved defaults, so a
 * test can see what a capture changed in each. A test writes its files first, then loads the list,
 * then captures. Insertions travel through the pendingInsertion property, which a test answers in
 * place of a window.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/capture/QuickCaptureService.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/TimeZone.h"

namespace kestrow::capture {
namespace {

// A temporary vault with its note list, metadata, parsed-note cache and user defaults, and a
// service over them. Now is 2026-03-13 09:41 in a pinned zone.
class QuickCaptureServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-capture-XXXXXX");
    // mkdtemp replaces the X characters in the buffer it is given, so it needs the writable data
    // of a string and not a literal.
    folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder / "vault");
    echoes = std::make_shared<vault::WriteEchoTracker>();
    manager = std::make_shared<vault::VaultManager>(folder / "vault", echoes);
    store = std::make_unique<vault::VaultStore>(metadata);
    // The loader fails each time, so a parsed note found in this cache was put there by a capture
    // and not read from disk. The last callback gives the update time from the note list, or
    // nothing for a note that is not listed.
    cache = vault::ParsedNoteCache::create(
        16,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [this](const kf::Text& path) -> std::optional<kf::Date> {
          const auto found = store->byPath().find(path);
          if (found == store->byPath().end()) return std::nullopt;
          return found->second.updatedAt;
        });
    // Has to exist before makeService runs, because that passes its raw pointer to the service.
    defaults = std::make_unique<kf::Defaults>("capture-test", folder / "defaults");
    service = makeService();
  }
  void TearDown() override {
    // The service goes before the folder it works in. The error code overload keeps a failed
    // clean-up from throwing out of the test.
    service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Builds a service over the fixture's shared state. SetUp uses it once, and the restart test
  // calls it again to get a second service that starts from the saved defaults.
  [[nodiscard]] std::unique_ptr<QuickCaptureService> makeService() {
    auto made = std::make_unique<QuickCaptureService>(
        manager, markup::PrefixMapping::defaultMapping(),
        QuickCaptureService::Options{
            .defaults = defaults.get(), .openNotes = &registry, .clock = &clock});
    made->attachVaultStore(store.get());
    made->attachParsedNoteCache(cache);
    made->attachParseSettings(&parseSettings);
    // Lets the service parse the text it has just written, with the mapping and flags it passes
    // in.
    made->setNoteParser([](const kf::Text& vaultPath, const kf::Text& text, kf::Date mtime,
                           const markup::PrefixMapping& mapping, markup::ParseFlags flags) {
      return shell::parsedNoteFromText({.prefixMapping = mapping, .flags = flags}, vaultPath,
                                       text, mtime);
    });
    // Records the path and the item count of each call, so a test can tell which note was indexed
    // and how often.
    made->setNoteIndexer(
        [this](const kf::Text& vaultPath, const std::vector<markup::ProcessedItem>& items) {
          indexed.emplace_back(vaultPath, items.size());
        });
    return made;
  }

  // Takes a vault path without its extension: "Work/Inbox" becomes Work/Inbox.kestrow below the
  // vault folder.
  [[nodiscard]] std::filesystem::path file(const std::string& vaultPath) const {
    return folder / "vault" / (vaultPath + ".kestrow");
  }
  // Replaces the whole file, creating parent folders as needed. Binary mode keeps line feeds and
  // invalid bytes exactly as given, and the temporary stream closes at the end of the statement,
  // so the bytes can be read back at once. The note list does not learn of the change until load
  // is called.
  void write(const std::string& vaultPath, const std::string& bytes) const {
    std::filesystem::create_directories(file(vaultPath).parent_path());
    std::ofstream(file(vaultPath), std::ios::binary) << bytes;
  }
  [[nodiscard]] std::optional<std::string> read(const std::string& vaultPath) const {
    // Keeps a missing file (nullopt) apart from an empty one (an empty string).
    if (!std::filesystem::exists(file(vaultPath))) return std::nullopt;
    std::ifstream in(file(vaultPath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void load() { ASSERT_TRUE(store->load(*manager)); }

  // Declared before the clock, whose initialiser reads the current zone.
  kf::ScopedCurrentTimeZone zone{*kf::TimeZone::named("Europe/Berlin")};
  kf::FakeClock clock{*kf::Calendar::gregorian(kf::TimeZone::current()).date(2026, 3, 13, 9, 41)};
  kf::FakeMainLoopClock loop;
  std::filesystem::path folder;
  std::shared_ptr<vault::WriteEchoTracker> echoes;
  std::shared_ptr<vault::VaultManager> manager;
  // Declared before the store that is built over it, so it is also destroyed after it.
  vault::NoteMetadataStore metadata;
  std::unique_ptr<vault::VaultStore> store;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::unique_ptr<kf::Defaults> defaults;
  kf::Defaults parseDefaults{"capture-parse-test", std::filesystem::temp_directory_path()};
  markup::ParseSettings parseSettings{parseDefaults};
  editor::OpenNoteRegistry registry;
  std::vector<std::pair<kf::Text, size_t>> indexed;
  std::unique_ptr<QuickCaptureService> service;
};

TEST_F(QuickCaptureServiceTest, appendsOnOneLineFeedWithoutBlankLines) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The separator depends on how the file ends: "a" gets a line feed first, "a\n" already has one,
  // and an empty file needs none. None of the results ends in a line feed.
  for (const Case& test : {Case{"a", "a\nb"}, Case{"a\n", "a\nb"}, Case{"", "b"}}) {
    SCOPED_TRACE(test.before);
    write("Inbox", test.before);
    load();
    EXPECT_EQ(service->captureDirectly(u"b", u"Inbox"), CaptureOutcome::appendedToFile);
    EXPECT_EQ(read("Inbox"), test.after);
  }
  // One success for each pass, since the same service lives through the whole loop.
  EXPECT_EQ(service->dropSuccessCount.get(), 3);
}

TEST_F(QuickCaptureServiceTest, aDirectAppendBringsEveryViewOfTheNoteUpToDate) {
  write("Inbox", "first");
  write("Other", "x");
  load();
  // Ages Inbox by two days so that Other is the newer note. Otherwise Inbox could head the list
  // below without the append having moved it.
  std::filesystem::last_write_time(file("Inbox"),
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(48));
  // The second load brings the changed file time into the list before the creation date is noted.
  load();
  const kf::Date created = store->byPath().at(u"Inbox").createdAt;

  EXPECT_EQ(service->captureDirectly(u"+ one\n+ two", u"Inbox"), CaptureOutcome::appendedToFile);
  EXPECT_EQ(read("Inbox"), "first\n+ one\n+ two");
  // The note heads the list, keeps its creation date, and the watcher will take the write as
  // its own echo.
  ASSERT_FALSE(store->notes().get().empty());
  EXPECT_EQ(store->notes().get().front().vaultPath, u"Inbox");
  EXPECT_EQ(store->byPath().at(u"Inbox").createdAt, created);
  // The echo is matched on the full contents of the file, not on the appended part alone.
  EXPECT_TRUE(echoes->isEcho(file("Inbox"), kf::TextView(u"first\n+ one\n+ two")));
  // The fresh parse is found as fresh and was indexed.
  const auto parsed = cache->freshNote(u"Inbox");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->rawText, u"first\n+ one\n+ two");
  // The old line and the two new tasks make three items, so the whole note was parsed and not just
  // the capture.
  EXPECT_EQ(parsed->processedItems.size(), 3U);
  // One capture indexes the note once, however many lines it adds.
  ASSERT_EQ(indexed.size(), 1U);
  EXPECT_EQ(indexed.front().first, u"Inbox");
}

TEST_F(QuickCaptureServiceTest, refusesWhatItCannotDeliverAndLeavesFilesAlone) {
  write("Gone", "x");
  write("Vanished", "x");
  // The bytes ff and fe cannot occur in UTF-8, so this file cannot be read as text.
  write("Binary", "ok\xff\xfe");
  load();
  std::filesystem::remove(file("Gone"));
  // Gone leaves both the disk and the list, while Vanished below leaves the disk but stays listed.
  // That difference decides between a refusal and a new file.
  store->remove(u"Gone");
  std::filesystem::remove(file("Vanished"));

  EXPECT_EQ(service->captureDirectly(u"b", u"Gone"), CaptureOutcome::targetMissing);
  EXPECT_FALSE(read("Gone"));
  // No path is passed, no target was set and no editor is open, so there is nowhere to deliver.
  EXPECT_EQ(service->captureDirectly(u"b"), CaptureOutcome::noDestination);
  EXPECT_EQ(service->captureDirectly(u"b", u"Binary"), CaptureOutcome::unreadableFile);
  // A refused append must leave the bytes as they were, because rewriting text that failed to
  // decode would damage the note.
  EXPECT_EQ(read("Binary"), "ok\xff\xfe");
  EXPECT_EQ(service->dropSuccessCount.get(), 0);
  // A listed note whose file went away is made again with the markup alone.
  EXPECT_EQ(service->captureDirectly(u"b", u"Vanished"), CaptureOutcome::appendedToFile);
  EXPECT_EQ(read("Vanished"), "b");
}

TEST_F(QuickCaptureServiceTest, routesToTheEditorShowingTheTargetElseToTheFile) {
  write("A", "a");
  write("B", "b");
  load();
  service->editorDidOpenNote(u"A", u"A");
  // A window that shows A takes the insertion as it is set.
  std::optional<CapturedContent> taken;
  // Stands in for a window: it copies the insertion and sets the property back to nullopt, which
  // tells the service that the text was taken. The check on the value makes the handler ignore
  // that second change.
  auto connection = service->pendingInsertion.changed().connect([&] {
    if (const auto pending = service->pendingInsertion.get()) {
      taken = pending;
      service->setPendingInsertion(std::nullopt);
    }
  });
  // Shaping comes before routing, so the editor receives the written date and not the word now.
  EXPECT_EQ(service->captureTextFromBar(u":since now"), CaptureOutcome::insertedInEditor);
  EXPECT_EQ(taken, (CapturedContent{.text = u":since 2026-03-13 09:41", .targetVaultPath = u"A"}));
  // The editor holds the text now, so the file stays as it was.
  EXPECT_EQ(read("A"), "a");
  EXPECT_EQ(service->dropSuccessCount.get(), 1);

  // The bar stepped to B: B's file, though A is open.
  service->setCaptureBarTargetVaultPath(u"B");
  EXPECT_EQ(service->captureTextFromBar(u"more"), CaptureOutcome::appendedToFile);
  EXPECT_EQ(read("B"), "b\nmore");

  // No window takes it: withdrawn and appended to the file instead.
  connection.disconnect();
  service->setCaptureBarTargetVaultPath(std::nullopt);
  // With the bar's own target cleared, the capture goes back to A. The editor still counts as
  // open, but with the handler gone nothing answers the insertion.
  EXPECT_EQ(service->captureTextFromBar(u"late"), CaptureOutcome::appendedToFile);
  EXPECT_FALSE(service->pendingInsertion.get());
  EXPECT_EQ(read("A"), "a\nlate");
  // One insertion and two appends: both ways of delivering count as a success.
  EXPECT_EQ(service->dropSuccessCount.get(), 3);
}

TEST_F(QuickCaptureServiceTest, aNoteOpenInAnyEditorIsNeverWrittenUnderneathIt) {
  write("B", "b");
  load();
  const auto other = editor::EditorViewModel::create();
  // The service gets no editorDidOpenNote call for B, so the registry is its sole sign that B is
  // open. In the routing test, B was a bar target without an entry here and its file was written.
  registry.registerViewModel(u"B", other);
  service->setCaptureBarTargetVaultPath(u"B");
  std::optional<CapturedContent> taken;
  auto connection = service->pendingInsertion.changed().connect([&] {
    if (const auto pending = service->pendingInsertion.get()) {
      taken = pending;
      service->setPendingInsertion(std::nullopt);
    }
  });
  EXPECT_EQ(service->captureTextFromBar(u"note"), CaptureOutcome::insertedInEditor);
  EXPECT_EQ(taken, (CapturedContent{.text = u"note", .targetVaultPath = u"B"}));
  EXPECT_EQ(read("B"), "b");
}

TEST_F(QuickCaptureServiceTest, withoutATargetOrTimerPrefixNothingIsShaped) {
  // There is no text and no target either, so this also fixes the order of the checks: empty text
  // is reported first.
  EXPECT_EQ(service->captureTextFromBar(u""), CaptureOutcome::emptyText);
  EXPECT_EQ(service->captureTextFromBar(u"text"), CaptureOutcome::noDestination);
  write("A", "");
  load();
  // Sets a target without any editor, so the capture goes to the file.
  service->setTargetVaultPath(u"A");
  auto mapping = markup::PrefixMapping::defaultMapping();
  auto entries = mapping.mapping();
  // Shaping finds timer lines by their prefix. Without this entry ":since now" is ordinary text
  // and must be stored as typed.
  entries.erase(kf::Text(markup::rawValue(markup::ItemType::timer)));
  service->setPrefixMapping(markup::PrefixMapping(entries));
  EXPECT_EQ(service->captureTextFromBar(u":since now\n:alarm tomorrow"),
            CaptureOutcome::appendedToFile);
  EXPECT_EQ(read("A"), ":since now\n:alarm tomorrow");
}

TEST_F(QuickCaptureServiceTest, followsTheEditorRenamesAndRestarts) {
  // Opening a note also makes it the capture target.
  service->editorDidOpenNote(u"Inbox", u"Inbox");
  EXPECT_EQ(service->resolvedTargetVaultPath(), u"Inbox");
  // A report from a window showing another note changes nothing.
  service->editorDidCloseNote(u"Other");
  EXPECT_TRUE(service->isEditorAvailable.get());

  // A rename has to reach the saved target as well as the live one, or a restart would look for
  // the old path. The title is the last part of the path, so moving the note into Work leaves it
  // unchanged.
  service->noteDidRename(u"Inbox", u"Work/Inbox");
  EXPECT_EQ(defaults->stringForKey(QuickCaptureService::targetDefaultsKey), "Work/Inbox");
  EXPECT_EQ(service->editorVaultPath.get(), u"Work/Inbox");
  EXPECT_EQ(service->currentNoteTitle.get(), u"Inbox");

  // Either normalisation of a path is the same note.
  service->editorDidCloseNote(u"Work/Inbox");
  EXPECT_FALSE(service->isEditorAvailable.get());
  // The target is spelled with a plain e and a combining accent, the rename with the single
  // character U+00E9. Comparing code units would miss the match and leave the target on the old
  // path.
  service->setTargetVaultPath(u"Caf\u0065\u0301");
  service->noteDidRename(u"Caf\u00e9", u"Bar");
  EXPECT_EQ(service->targetVaultPath.get(), u"Bar");
  EXPECT_EQ(service->targetNoteTitle(), u"Bar");

  // The target survives a restart (the store saved and read again); a test harness does not
  // read it.
  ASSERT_TRUE(defaults->synchronize());
  defaults = std::make_unique<kf::Defaults>("capture-test", folder / "defaults");
  const auto restarted = makeService();
  EXPECT_EQ(restarted->targetVaultPath.get(), u"Bar");
  // The defaults still hold "Bar", so the empty target below comes from the option and not from
  // missing data.
  const QuickCaptureService harnessed(manager, markup::PrefixMapping::defaultMapping(),
                                      {.defaults = defaults.get(),
                                       .restorePersistedTarget = false,
                                       .openNotes = &registry});
  EXPECT_FALSE(harnessed.targetVaultPath.get());
}

}  // namespace
}  // namespace kestrow::capture
