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

namespace kestrow::editor {
namespace {

using fakes::FakeBridgeHost;
using fakes::FakeRenderHost;
using fakes::RecordingRenderInstance;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A note with directives: its edits are resolved off the main thread.
const kf::Text plans = u"# Plans\n+ Book the dentist\n+ Water plants\n- Water plants\nwords\n";
const kf::Text plansEdited =
    u"# Plans\n+ Book the dentists\n+ Water plants\n- Water plants\nwords\n";
const kf::Text plansEditedTwice =
    u"# Plans\n+ Book the dentists\n+ Water the plants\n- Water plants\nwords\n";

constexpr kf::Date startOfTest{.secondsSinceReference = 795268800};

// Renames within the folder as the vault's service does, telling the participants.
class FolderRenameService final : public NoteRenameService {
 public:
  FolderRenameService(vault::VaultManager& manager, vault::VaultStore& store)
      : manager_(manager), store_(store) {}

  kf::Expected<kf::Text, NoteRenameFailure> renameNote(const kf::Text& vaultPath,
                                                       const kf::Text& newTitle) override {
    const kf::Text title = kf::nfc(sanitizedTitle(newTitle));
    const vault::SplitPath split = Note::splitRelativePath(vaultPath);
    if (title.empty() || title == split.name) return vaultPath;
    const kf::Text newPath = Note::joinRelativePath(split.folder, title);
    if (store_.byPath().contains(newPath)) return kf::unexpected(NoteRenameError::titleCollision);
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
  std::vector<std::weak_ptr<NoteRenameParticipant>> participants;

 private:
  vault::VaultManager& manager_;
  vault::VaultStore& store_;
};

// Answers from a table of addresses; records every request.
class FakeDownloader final : public RemoteMediaDownloader {
 public:
  kf::Task<kf::Expected<kf::Text, RemoteMediaDownloadError>> downloadRemoteMedia(
      std::string url, std::optional<std::filesystem::path> vaultURL) override {
    requests.push_back(url);
    lastVaultURL = vaultURL;
    if (failing) co_return kf::unexpected(RemoteMediaDownloadError{"HTTP 404"});
    co_return kf::Text(u"stored-") + kf::toUtf16(std::to_string(requests.size())) + u".png";
  }
  std::vector<std::string> requests;
  std::optional<std::filesystem::path> lastVaultURL;
  bool failing = false;
};

// A vault with "Work/A" ("alpha") and "Work/B" ("beta"), a cache whose loads fail (the engine
// parses itself), a host and render instance, and resolves that finish only when told.
class EditorViewModelSync : public ::testing::Test {
 public:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-sync-XXXXXX");
    vaultFolder = ::mkdtemp(pattern.data());
    manager = std::make_shared<vault::VaultManager>(vaultFolder,
                                                    std::make_shared<vault::WriteEchoTracker>());
    metadata = std::make_shared<vault::NoteMetadataStore>();
    store = std::make_shared<vault::VaultStore>(*metadata);
    renames = std::make_shared<FolderRenameService>(*manager, *store);
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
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
    host = std::make_shared<FakeBridgeHost>();
  }

  void TearDown() override {
    model.reset();
    handoff.finishAll();
    loop.advance(10);
    std::filesystem::remove_all(vaultFolder);
    kf::overrideLogPrivacy(std::nullopt);
  }

  void writeNote(const kf::Text& title, const std::string& body) {
    const auto url = file(title);
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << body;
  }

  [[nodiscard]] std::filesystem::path file(const kf::Text& title) const {
    return manager->fileURL(title, kf::Text(u"Work"));
  }

  [[nodiscard]] static Note note(const kf::Text& title, const kf::Text& body) {
    return Note{.title = title,
                .rawText = body,
                .createdAt = startOfTest,
                .updatedAt = startOfTest,
                .relativePath = kf::Text(u"Work"),
                .vaultPath = u"Work/" + title,
                .firstSeenAt = startOfTest};
  }

  void applyResult(const sync::SyncResult& result) {
    sync::synctest::runTask([&]() -> kf::Task<void> {
      co_await model->applySyncResult(result, u"Work/A", model->text.get(), clock.now());
    });
  }

  // The page replaces line `line` (0-based) of the mirrored text, as typing in it does.
  void typeLine(int64_t line, const kf::Text& replacement) {
    const kf::Text current = host->translator_->currentText();
    int64_t start = 0;
    for (int64_t i = 0; i < line; ++i) start = int64_t(current.find(u'\n', start)) + 1;
    const auto end = int64_t(current.find(u'\n', start));
    const auto lines = int64_t(std::count(current.begin(), current.end(), u'\n')) + 1;
    host->translator_->handleInbound(
        InboundMessage{.payload = TextChangedPayload{.fromLine = line + 1,
                                                     .toLine = line + 1,
                                                     .newLines = {replacement},
                                                     .totalLinesAfter = lines,
                                                     .fromChar = start,
                                                     .toChar = end}});
    loop.advance(0);
  }

  // Loads a note and lets its first resync finish.
  void load(const kf::Text& title, const kf::Text& body) {
    model->loadNote(note(title, body), std::nullopt, 0);
    settle();
  }

  // Turns the loop and finishes every waiting resolve until nothing is left to do.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      loop.advance(0);
      if (!handoff.finishNext()) break;
    }
    loop.advance(0);
  }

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

// ---- Resync and result application

TEST_F(EditorViewModelSync, typingDuringASyncDropsItsResultAndTheNextDeliveryWalksTheLinks) {
  model->attachBridgeHost(host);
  load(u"A", plans);
  host->pageServices.calls.clear();
  const int64_t rebuildsBefore = instance->rebuildGeneration;

  // The page's edit starts a resync whose resolve is still off main when the user types again.
  typeLine(1, u"+ Book the dentists");
  ASSERT_FALSE(handoff.jobs.empty()) << "the resolve waits off main";
  typeLine(2, u"+ Water the plants");
  handoff.finishAll();
  loop.advance(0);
  EXPECT_TRUE(host->pageServices.calls.empty()) << "a stale result reaches no service";
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
  EXPECT_EQ(instance->rebuildGeneration, rebuildsBefore);
  EXPECT_EQ(noteModel->rawText.get(), plans);

  // The throttled resync for the typing delivers and lets the note-link projector walk.
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  ASSERT_FALSE(host->pageServices.calls.empty());
  EXPECT_EQ(host->pageServices.skippedNoteLinkWalk, false);
  EXPECT_FALSE(model->requiresNoteLinkWalkOnNextDelivery());
  EXPECT_EQ(noteModel->rawText.get(), plansEditedTwice);
}

TEST_F(EditorViewModelSync, whatDroppedResultsTouchedIsDeliveredAsOneUnion) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha\nbeta\ngamma");
  sync::SyncResult result = model->syncEngine().syncSynchronous(
      u"Work/A", u"alpha\nbeta\ngamma", {}, markup::ParseFlags{}, std::nullopt);
  result.touched = document::TouchedCategories{};
  result.touched.touchedLines = {2};
  result.touched.lineStructureChanged = true;
  sync::synctest::runTask([&]() -> kf::Task<void> {
    co_await model->applySyncResult(result, u"Work/A", kf::Text(u"older text"), clock.now());
  });
  EXPECT_EQ(model->carriedTouched().touchedLines, (std::set<int64_t>{2}));
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());

  result.touched = document::TouchedCategories{};
  result.touched.touchedLines = {0};
  result.noteLinkStateUnchanged = true;
  (void)model->deliverToBridge(result, u"alpha\nbeta\ngamma");
  const fakes::RecordingPageServices& services = host->pageServices;
  EXPECT_EQ(services.spellingTouched.touchedLines, (std::set<int64_t>{0, 2}));
  EXPECT_TRUE(services.spellingTouched.lineStructureChanged);
  EXPECT_EQ(services.validityTouched.touchedLines, (std::set<int64_t>{0, 2}));
  EXPECT_EQ(services.skippedNoteLinkWalk, false) << "unchanged links, but a result was dropped";
  EXPECT_TRUE(model->carriedTouched().touchedLines.empty());
  EXPECT_FALSE(model->carriedTouched().lineStructureChanged);
  EXPECT_FALSE(model->requiresNoteLinkWalkOnNextDelivery());
}

TEST_F(EditorViewModelSync, switchingNotesDuringASyncDropsTheResultWithoutCarryingIt) {
  model->attachBridgeHost(host);
  load(u"A", plans);
  typeLine(1, u"+ Book the dentists");
  ASSERT_FALSE(handoff.jobs.empty());
  model->flushPendingChanges();
  model->loadNote(note(u"B", u"beta"), std::nullopt, 0);
  handoff.finishNext();
  loop.advance(0);
  EXPECT_FALSE(model->requiresNoteLinkWalkOnNextDelivery());
  EXPECT_NE(noteModel->rawText.get(), plansEdited);
  settle();
  EXPECT_EQ(noteModel->vaultPath.get(), kf::Text(u"Work/B"));
}

TEST_F(EditorViewModelSync, onlyTextThatDiffersFromTheSavedTextIsWrittenAndListed) {
  struct Case {
    const char* name;
    kf::Text typed;
    bool written;
  };
  const Case cases[] = {
      {.name = "changed", .typed = u"alpha\nmore", .written = true},
      // Undo back to the saved text.
      {.name = "back to saved", .typed = u"alpha", .written = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(u"A", u"alpha");
    model->setText(u"alpha typing");
    model->setText(c.typed);
    const int64_t generation = store->generation().get();
    clock.advance(7);
    const kf::Date startedAt = clock.now();
    loop.advance(EditorViewModel::resyncInterval);
    clock.advance(3);  // the resync finishes later than it started
    settle();
    EXPECT_EQ(noteModel->rawText.get(), c.typed);
    EXPECT_EQ(model->fileWriteDebouncer().hasPendingAction(), c.written);
    EXPECT_EQ(store->generation().get() != generation, c.written);
    if (c.written) {
      EXPECT_EQ(store->byPath().at(u"Work/A").updatedAt, startedAt);
      loop.advance(EditorViewModel::bodyWriteDelay);
      EXPECT_EQ(readFile(file(u"A")), "alpha\nmore");
    }
    model->flushPendingChanges();
  }
}

TEST_F(EditorViewModelSync, aNoteNeverListedGetsItsEntryDatedWhenTheSyncStarted) {
  model->loadNote(note(u"New", u"fresh"), std::nullopt, 0);
  settle();
  model->setText(u"fresh text");
  const kf::Date startedAt = clock.now();
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  ASSERT_TRUE(store->byPath().contains(u"Work/New"));
  const vault::NoteRef& ref = store->byPath().at(u"Work/New");
  EXPECT_EQ(ref.createdAt, startedAt);
  EXPECT_EQ(ref.updatedAt, startedAt);
  EXPECT_EQ(ref.title, u"New");
  EXPECT_EQ(ref.relativePath, kf::Text(u"Work"));
  ASSERT_TRUE(metadata->entries().contains(u"Work/New"));
  EXPECT_EQ(metadata->entries().at(u"Work/New").firstSeenAt, startedAt);
}

TEST_F(EditorViewModelSync, theCacheKeepsTheSyncedTreeWhateverTheLiveDocumentBecomes) {
  load(u"A", u"alpha\n- [ ] task");
  const auto cached = cache->cachedNote(u"Work/A");
  ASSERT_TRUE(cached && cached->document);
  ASSERT_TRUE(noteModel->document);
  EXPECT_NE(cached->document.get(), noteModel->document.get());
  EXPECT_EQ(cached->rawText, u"alpha\n- [ ] task");
  const document::DocumentSerializer serializer{.prefixMapping =
                                                    markup::PrefixMapping::defaultMapping()};
  EXPECT_EQ(serializer.serialize(*cached->document), u"alpha\n- [ ] task");
}

TEST_F(EditorViewModelSync, theRenderedNoteRebuildsOnlyWhenItsItemsOrPreferencesChanged) {
  load(u"A", u"alpha");
  ASSERT_EQ(instance->rebuildGeneration, 1);
  EXPECT_EQ(instance->cursorLines, (std::vector<int64_t>{0}));

  // Same hashes: left alone even when the engine reports changed nodes.
  sync::SyncResult result = model->syncEngine().syncSynchronous(u"Work/A", u"alpha", {},
                                                                markup::ParseFlags{}, std::nullopt);
  result.nodesChanged = true;
  result.nodesHash = instance->itemsHash;
  result.touched.touchedLines = {0};
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 1);
  EXPECT_TRUE(instance->refreshed.empty());

  // A changed preference rebuilds; a structural edit refreshes no single lines.
  instance->currentPref = 42;
  result.touched.lineStructureChanged = true;
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 2);
  EXPECT_TRUE(instance->refreshed.empty());

  // Changed items, lines touched in place: rebuilt, then those rows refreshed.
  result.nodesHash += 1;
  result.touched.lineStructureChanged = false;
  result.editEvents = {{.triggerLine = 0, .primaryLine = 0}};
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 3);
  EXPECT_EQ(instance->refreshed, (std::vector<std::set<int64_t>>{{0}}));
  EXPECT_EQ(instance->pendingExternalEvents.size(), 1U);
}

// Announces edits it never delivers: the live document only moves when the test moves it.
class AheadPublisher final : public EditEventPublisher {
 public:
  kf::Stream<EditEvent> editEvents() override {
    auto [stream, sender] = kf::makeStream<EditEvent>();
    senders_.push_back(std::move(sender));
    return std::move(stream);
  }
  [[nodiscard]] uint64_t currentSequence() const override { return sequence; }
  [[nodiscard]] kf::Text currentText() const override { return {}; }
  uint64_t sequence = 0;

 private:
  std::vector<kf::StreamSender<EditEvent>> senders_;
};

TEST_F(EditorViewModelSync, theCatchUpWaitEndsOnArrivalOrAfterSixtyFourTurnsWithoutProgress) {
  struct Case {
    const char* name;
    // Each turn, what happens to the live document (applied sequence / dirty).
    int progressEvery;  // 0: never
    int dirtyAtTurn;    // 0: never
    int minTurns;
    int maxTurns;
  };
  const Case cases[] = {
      {.name = "stalled", .progressEvery = 0, .dirtyAtTurn = 0, .minTurns = 64, .maxTurns = 66},
      // Progress resets the stall count; the wait ends when the last edit lands.
      {.name = "slow progress",
       .progressEvery = 40,
       .dirtyAtTurn = 0,
       .minTurns = 120,
       .maxTurns = 122},
      {.name = "rebuilt", .progressEvery = 0, .dirtyAtTurn = 10, .minTurns = 10, .maxTurns = 12},
  };
  load(u"A", u"alpha");
  const auto publisher = std::make_shared<AheadPublisher>();
  model->subscribeToEditEvents(publisher);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<document::DocumentNode> document =
        *model->syncEngine().lastDoc(u"Work/A");
    document->setIsDirty(false);
    document->setLastAppliedSequence(7);
    publisher->sequence = 10;
    const kf::TaskHandle wait = kf::spawnMain([this]() -> kf::Task<void> {
      co_await model->awaitEditStreamCatchUp(u"Work/A", model->syncEngine());
    });
    int turns = 0;
    while (!wait.isFinished() && turns < 1000) {
      kf::FakeMainLoopClock::turn();
      ++turns;
      if (c.progressEvery > 0 && turns % c.progressEvery == 0) {
        document->setLastAppliedSequence(document->lastAppliedSequence() + 1);
      }
      if (turns == c.dirtyAtTurn) document->setIsDirty(true);
    }
    EXPECT_GE(turns, c.minTurns);
    EXPECT_LE(turns, c.maxTurns);
  }
}

// ---- Delivery

TEST_F(EditorViewModelSync, withoutAHostDeliveryReturnsNothingAndCarriesWhatWasTouched) {
  load(u"A", u"alpha");
  sync::SyncResult result = model->syncEngine().syncSynchronous(u"Work/A", u"alpha\nbeta", {},
                                                                markup::ParseFlags{}, std::nullopt);
  result.touched.touchedLines = {1};
  EXPECT_TRUE(model->deliverToBridge(result, u"alpha\nbeta").empty());
  EXPECT_TRUE(model->carriedTouched().touchedLines.contains(1));
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
}

TEST_F(EditorViewModelSync, deliveryCallsTheServicesInOrderWithWhatTheDocumentHolds) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha");
  host->pageServices.calls.clear();
  const kf::Text text = u"@ top.png\n@@\n@ inner.png\n@@\n,\nplain\n, term";
  sync::SyncResult result =
      model->syncEngine().syncSynchronous(u"Work/A", text, {}, markup::ParseFlags{}, std::nullopt);
  using resolution::ActionLineState;
  result.actionLineStates = {
      {4, ActionLineState::matched}, {5, ActionLineState::matched}, {6, ActionLineState::matched}};
  result.noteLinkStateUnchanged = true;
  host->pageServices.findProjection.lineStates = {
      {4, FindLineState::unmatched}, {5, FindLineState::neutral}, {7, FindLineState::matched}};
  host->pageServices.findProjection.displayContentByLine = {{5, u"plain"}};

  const auto display = model->deliverToBridge(result, text);
  const fakes::RecordingPageServices& services = host->pageServices;
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"codeBlocks", "findLines", "actionLines", "mediaValidity",
                                      "noteLinks", "removedLines", "spelling", "autocomplete",
                                      "mediaReferences"}));
  EXPECT_EQ(display, (std::map<int64_t, kf::Text>{{5, u"plain"}}));
  EXPECT_EQ(services.validityMediaCount, 1) << "the media item inside a block is not validated";
  EXPECT_EQ(services.referenceMediaCount, 2) << "but its reference is followed";
  EXPECT_TRUE(services.sawFindDirective);
  // Only matched and unmatched find lines replace an action line's state.
  EXPECT_EQ(services.actionLines,
            (std::map<int64_t, ActionLineState>{{4, ActionLineState::noMatch},
                                                {5, ActionLineState::matched},
                                                {6, ActionLineState::matched},
                                                {7, ActionLineState::matched}}));
  EXPECT_EQ(services.skippedNoteLinkWalk, true);
  EXPECT_EQ(services.spellingText, text);
}

// ---- Loading

TEST_F(EditorViewModelSync, loadingFitsTheSelectionAndHandsThePageItsKeys) {
  struct Case {
    const char* name;
    std::optional<EditorViewModel::Selection> selection;
    double scroll;
    EditorViewModel::Selection expectedSelection;
    int64_t expectedLine;
    double expectedScroll;
  };
  const kf::Text body = u"one\ntwo\nthree";
  const Case cases[] = {
      {.name = "none",
       .selection = std::nullopt,
       .scroll = 0,
       .expectedSelection = {{0, 0}},
       .expectedLine = 0,
       .expectedScroll = 0},
      {.name = "empty list",
       .selection = EditorViewModel::Selection{},
       .scroll = 12.5,
       .expectedSelection = {{0, 0}},
       .expectedLine = 0,
       .expectedScroll = 12.5},
      {.name = "second line",
       .selection = EditorViewModel::Selection{{5, 2}},
       .scroll = -40,
       .expectedSelection = {{5, 2}},
       .expectedLine = 1,
       .expectedScroll = 0},
      {.name = "past the end",
       .selection = EditorViewModel::Selection{{90, 0}},
       .scroll = 3,
       .expectedSelection = {{13, 0}},
       .expectedLine = 2,
       .expectedScroll = 3},
  };
  model->attachBridgeHost(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->setExternallyModified(true);
    model->loadNote(note(u"A", body), c.selection, c.scroll);
    EXPECT_EQ(model->selectedRanges.get(), c.expectedSelection);
    EXPECT_EQ(model->cursorLine.get(), c.expectedLine);
    EXPECT_EQ(model->scrollOffsetY.get(), c.expectedScroll);
    EXPECT_FALSE(model->externallyModified.get());
    EXPECT_FALSE(model->isLoadingNote.get());
    EXPECT_TRUE(model->pendingFirstSync.get()) << "the load's own resync has not run yet";
    EXPECT_FALSE(model->titleDebouncer().hasPendingAction());
    EXPECT_FALSE(model->sessionStateDebouncer().hasPendingAction());
    ASSERT_FALSE(host->loaded.empty());
    EXPECT_EQ(host->loaded.back().text, body);
    EXPECT_EQ(host->loaded.back().scroll, c.expectedScroll);
    settle();
    EXPECT_FALSE(model->pendingFirstSync.get());
  }
  const std::string folder = vaultFolder.string();
  EXPECT_EQ(host->loaded.front().saveKey, std::nullopt) << "the first load leaves no note";
  EXPECT_EQ(host->loaded.front().loadKey, folder + std::string(1, '\0') + "Work/A");
  EXPECT_EQ(host->loaded.back().saveKey, folder + std::string(1, '\0') + "Work/A");
  EXPECT_EQ(
      std::count(host->pageServices.calls.begin(), host->pageServices.calls.end(), "resetSpelling"),
      4);
}

TEST_F(EditorViewModelSync, theSameNoteInTwoVaultsHasKeysThatDifferBeforeTheSeparator) {
  const auto key = model->documentKey(kf::Text(u"Work/A"));
  model->setDeps(Dependencies{.vaultManager = std::make_shared<vault::VaultManager>(
                                  "/elsewhere", std::make_shared<vault::WriteEchoTracker>())});
  const auto other = model->documentKey(kf::Text(u"Work/A"));
  ASSERT_TRUE(key && other);
  EXPECT_EQ(key->substr(key->find('\0')), other->substr(other->find('\0')));
  EXPECT_NE(*key, *other);
  EXPECT_EQ(model->documentKey(kf::Text()), std::nullopt);
  model->setDeps(std::nullopt);
  EXPECT_EQ(model->documentKey(kf::Text(u"Work/A")), std::nullopt);
}

TEST_F(EditorViewModelSync, theOpeningBreadcrumbCarriesOnlyTheSize) {
  std::vector<std::string> recorded;
  EditorViewModel::setNoteOpenBreadcrumbRecorder(
      [&](std::string_view category, std::string_view message, int64_t size) {
        recorded.push_back(std::string(category) + "/" + std::string(message) + "/" +
                           std::to_string(size));
      });
  model->loadNote(note(u"A", u"h\u00e9"), std::nullopt, 0);
  EditorViewModel::setNoteOpenBreadcrumbRecorder({});
  EXPECT_EQ(recorded, (std::vector<std::string>{"noteOpen/loadNote/3"}));
  settle();
}

// ---- Flush

TEST_F(EditorViewModelSync, aFlushWhoseTitleIsTakenKeepsTheNameAndWritesTheOldFile) {
  load(u"A", u"alpha");
  model->setNoteTitle(u"B");
  model->setText(u"alpha edited");
  kf::LogCapture capture;
  model->flushPendingChanges();
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Title save error (flush): titleCollision"});
  EXPECT_EQ(model->noteTitle.get(), u"A");
  EXPECT_EQ(model->loadedTitle.get(), u"A");
  EXPECT_FALSE(model->titleDebouncer().hasPendingAction()) << "showing the name saves nothing";
  EXPECT_EQ(readFile(file(u"A")), "alpha edited");
  EXPECT_EQ(readFile(file(u"B")), "beta");
  EXPECT_EQ(model->loadedText.get(), u"alpha edited");
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
  EXPECT_TRUE(model->fuzzyTargetDisplayContentByLine.get().empty());
  EXPECT_EQ(renames->propagationFlushes, 1);
}

TEST_F(EditorViewModelSync, aFlushedRenameMovesEveryRecordToTheNewPath) {
  load(u"A", u"alpha");
  model->setNoteTitle(u"Renamed [x]");
  model->setText(u"alpha body");
  clock.advance(30);
  const kf::Date flushedAt = clock.now();
  model->flushPendingChanges();
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/Renamed x"));
  EXPECT_EQ(model->loadedTitle.get(), u"Renamed x");
  EXPECT_EQ(readFile(file(u"Renamed x")), "alpha body");
  EXPECT_FALSE(std::filesystem::exists(file(u"A")));
  EXPECT_EQ(noteModel->vaultPath.get(), kf::Text(u"Work/Renamed x"));
  ASSERT_TRUE(cache->cachedNote(u"Work/Renamed x"));
  EXPECT_EQ(store->byPath().at(u"Work/Renamed x").updatedAt, flushedAt);

  // Nothing left to save: a second flush writes nothing.
  std::filesystem::remove(file(u"Renamed x"));
  model->flushPendingChanges();
  EXPECT_FALSE(std::filesystem::exists(file(u"Renamed x")));
  EXPECT_EQ(renames->propagationFlushes, 1);
}

TEST_F(EditorViewModelSync, aFlushThatCannotWriteLogsAndLeavesTheTextUnsaved) {
  load(u"A", u"alpha");
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  model->setText(u"alpha lost?");
  kf::LogCapture capture;
  model->flushPendingChanges();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Note body write failed: Work/A"});
  EXPECT_EQ(model->loadedText.get(), u"alpha");
}

// ---- Reload and dismiss

TEST_F(EditorViewModelSync, reloadingDropsTheWaitingWriteAndTakesTheFile) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha");
  model->setExternallyModified(true);
  model->setText(u"alpha typed");
  model->scheduleBodyWrite();
  writeNote(u"A", "changed outside");
  model->reloadFromDisk();
  EXPECT_FALSE(model->fileWriteDebouncer().hasPendingAction());
  EXPECT_FALSE(model->externallyModified.get());
  EXPECT_EQ(model->text.get(), u"changed outside");
  EXPECT_EQ(model->loadedText.get(), u"changed outside");
  EXPECT_EQ(host->setDocs.back(), u"changed outside");
  loop.advance(EditorViewModel::bodyWriteDelay + 1);
  settle();
  EXPECT_EQ(readFile(file(u"A")), "changed outside") << "the old text never comes back";
  EXPECT_EQ(noteModel->rawText.get(), u"changed outside");

  // An unreadable file: the editor keeps its text, still unsaved.
  model->setText(u"mine");
  std::filesystem::remove(file(u"A"));
  model->reloadFromDisk();
  EXPECT_EQ(model->text.get(), u"mine");
  EXPECT_EQ(model->loadedText.get(), u"changed outside");
  EXPECT_EQ(host->setDocs.back(), u"mine");
}

TEST_F(EditorViewModelSync, dismissingWritesTheOpenNotesFileWhateverTheTitleFieldShows) {
  load(u"A", u"alpha");
  model->setExternallyModified(true);
  model->setNoteTitleWithoutSaving(u"B");
  model->setText(u"kept");
  model->dismissExternalChange();
  EXPECT_FALSE(model->externallyModified.get());
  EXPECT_EQ(readFile(file(u"A")), "kept");
  EXPECT_EQ(readFile(file(u"B")), "beta");
  EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"kept")));

  model->setDeps(std::nullopt);
  model->setExternallyModified(true);
  model->dismissExternalChange();
  EXPECT_FALSE(model->externallyModified.get());
}

TEST_F(EditorViewModelSync, dismissingKeepsTheOtherProgramsVersionAsAConflictCopy) {
  load(u"A", u"alpha");
  writeNote(u"A 2", "taken");
  model->setExternallyModified(true);
  model->setText(u"mine");
  writeNote(u"A", "theirs");
  model->dismissExternalChange();
  EXPECT_EQ(readFile(file(u"A")), "mine");
  EXPECT_EQ(readFile(file(u"A 2")), "taken") << "an existing file is never written over";
  EXPECT_EQ(readFile(file(u"A 3")), "theirs");
  EXPECT_FALSE(model->externallyModified.get());

  // A file holding the editor's own text needs no copy.
  model->setExternallyModified(true);
  model->dismissExternalChange();
  EXPECT_FALSE(std::filesystem::exists(file(u"A 4")));
}

}  // namespace
}  // namespace kestrow::editor
