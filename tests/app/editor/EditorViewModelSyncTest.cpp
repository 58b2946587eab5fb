#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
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
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/editor/EditorViewModelSyncFixture.h"
#include "tests/app/sync/SyncTestSupport.h"

namespace kestrow::editor {
namespace {

using fakes::FakeBridgeHost;
using fakes::FakeRenderHost;
using fakes::RecordingRenderInstance;
using synctests::EditorViewModelSync;
using synctests::plans;
using synctests::plansEdited;
using synctests::plansEditedTwice;
using synctests::readFile;
using synctests::startOfTest;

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

TEST_F(EditorViewModelSync, aDownloadAfterASyncHoldsUpNoLaterSync) {
  const std::optional<bool> savedSetting =
      shortcuts::appUserDefaults().storedBool("allowRemoteMedia");
  model->setAllowRemoteMedia(true);
  model->attachBridgeHost(host);
  load(u"A", u"@ https://example.com/a.png\nwords\n");
  // The sync of an edit typed once downloads may start (as after a failed one's pause) starts
  // the line's download.
  const auto downloader = std::make_shared<synctests::FakeDownloader>();
  downloader->delay = 5;
  model->remoteMediaDownloader = downloader;
  typeLine(1, u"+ words");
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  ASSERT_EQ(downloader->requests, std::vector<std::string>{"https://example.com/a.png"});
  const int64_t rebuildsBefore = instance->rebuildGeneration;

  // Each edit, typed while the download still runs, reaches the rendered note with its own sync.
  for (const kf::Text& typed : {kf::Text(u"+ more words"), kf::Text(u"+ more words, then")}) {
    SCOPED_TRACE(kf::toUtf8(typed));
    const int64_t rebuilds = instance->rebuildGeneration;
    typeLine(1, typed);
    loop.advance(EditorViewModel::resyncInterval);
    settle();
    ASSERT_FALSE(model->activeDownloads.get().empty()) << "the download still runs";
    EXPECT_EQ(noteModel->rawText.get(), u"@ https://example.com/a.png\n" + typed + u"\n");
    EXPECT_GT(instance->rebuildGeneration, rebuilds);
  }
  EXPECT_GT(instance->rebuildGeneration, rebuildsBefore);

  // The download's own pass still points the line at the stored file once it ends.
  loop.advance(downloader->delay);
  settle();
  EXPECT_TRUE(model->activeDownloads.get().empty());
  EXPECT_EQ(model->text.get(), u"@ stored-1.png\n+ more words, then\n");
  EXPECT_EQ(downloader->requests.size(), 1U);
  // The edits' file writes end before the vault is removed.
  model->flushPendingChanges();
  model->settleBodyWrites();
  if (savedSetting) {
    model->setAllowRemoteMedia(*savedSetting);
  } else {
    shortcuts::appUserDefaults().remove("allowRemoteMedia");
  }
}

TEST_F(EditorViewModelSync, aDownloadEndingAfterANoteSwitchLeavesTheNoteOpenThenToItsOwnPass) {
  const std::optional<bool> savedSetting =
      shortcuts::appUserDefaults().storedBool("allowRemoteMedia");
  model->setAllowRemoteMedia(true);
  const kf::Text line = u"@ https://example.com/a.png\n";
  struct Case {
    const char* name;
    std::vector<kf::Text> loadedMeanwhile;  // titles, in order
  };
  const Case cases[] = {
      {"another note naming the same address", {u"B"}},
      {"the same note loaded afresh", {u"B", u"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto downloader = std::make_shared<synctests::FakeDownloader>();
    downloader->delay = 5;
    model->remoteMediaDownloader = downloader;
    load(u"A", line + u"from A");
    ASSERT_EQ(downloader->requests.size(), 1U) << "the load's sync starts the download";
    const kf::Text shown = c.loadedMeanwhile.back();
    const kf::Text body = line + u"from " + shown;
    for (const kf::Text& title : c.loadedMeanwhile) load(title, line + u"from " + title);
    const std::string fileBefore = kf::readFile(file(u"A")).value_or("");

    loop.advance(downloader->delay);
    settle();
    EXPECT_EQ(model->text.get(), body) << "the first pass wrote into a note it did not read";
    EXPECT_EQ(kf::readFile(file(u"A")).value_or(""), fileBefore);
    // The note shown then downloads for itself, and its own pass points its line at its file.
    loop.advance(downloader->delay);
    settle();
    EXPECT_EQ(downloader->requests.size(), 2U);
    EXPECT_EQ(model->text.get(), u"@ stored-2.png\nfrom " + shown);
    EXPECT_TRUE(model->activeDownloads.get().empty());
    model->flushPendingChanges();
    model->settleBodyWrites();
  }
  if (savedSetting) {
    model->setAllowRemoteMedia(*savedSetting);
  } else {
    shortcuts::appUserDefaults().remove("allowRemoteMedia");
  }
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

// A run that only spliced new lines in moved every other media line with its reference: the
// media validity is checked again for the media lines among the new ones only.
TEST_F(EditorViewModelSync, mediaLinesAreTouchedOnlyWhereTheRunSplicedNewLinesIn) {
  model->attachBridgeHost(host);
  const kf::Text text = u"alpha\n@ a.png\nbeta\n@ b.png\ngamma";
  load(u"A", text);
  const sync::SyncResult synced =
      model->syncEngine().syncSynchronous(u"Work/A", text, {}, markup::ParseFlags{}, std::nullopt);
  const document::TouchedCategories moved{.lineStructureChanged = true};
  const struct {
    const char* name;
    document::TouchedCategories touched;
    std::optional<sync::SplicedLines> splice;
    document::TouchedCategories expected;
  } cases[] = {
      {"new lines without media",
       moved,
       sync::SplicedLines{.from = 4, .oldEnd = 5, .delta = 1},
       {}},
      {"a media line among the new ones",
       moved,
       sync::SplicedLines{.from = 1, .oldEnd = 2, .delta = 1},
       {.touchedLines = {1}}},
      {"nothing below the new lines",
       moved,
       sync::SplicedLines{.from = 2, .oldEnd = std::numeric_limits<int64_t>::max(), .delta = 2},
       {.touchedLines = {3}}},
      {"no splice", moved, std::nullopt, moved},
      {"lines edited in place too",
       {.lineStructureChanged = true, .touchedLines = {4}},
       sync::SplicedLines{.from = 2, .oldEnd = 3, .delta = 1},
       {.lineStructureChanged = true, .touchedLines = {4}}},
      {"a rebuild", document::TouchedCategories::fullRebuild(),
       sync::SplicedLines{.from = 2, .oldEnd = 3, .delta = 1},
       document::TouchedCategories::fullRebuild()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sync::SyncResult result = synced;
    result.touched = c.touched;
    result.splicedLines = c.splice;
    (void)model->deliverToBridge(result, text);
    EXPECT_EQ(host->pageServices.validityTouched, c.expected);
    EXPECT_EQ(host->pageServices.spellingTouched, c.touched) << "the other services hear it all";
  }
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
      model->settleBodyWrites();
      EXPECT_EQ(readFile(file(u"A")), "alpha\nmore");
    }
    model->flushPendingChanges();
  }
}

// The write comes 1.5 s after the last edit however long its sync took to be applied (a big
// vault, a busy main loop), and a resync that brings no edit (settings, links) does not put it
// off.
TEST_F(EditorViewModelSync, theBodyIsWrittenTheDelayAfterTheLastEditWhateverTheSyncsDo) {
  struct Case {
    const char* name;
    // How long the edit's resolve is held before its result comes back.
    double heldFor;
    // When a resync with no edit runs, after the edit.
    std::optional<double> resyncAt;
    // When the file holds the edit, after it.
    double writtenAt;
  };
  const Case cases[] = {
      {.name = "a prompt sync", .heldFor = 0, .resyncAt = std::nullopt, .writtenAt = 1.5},
      {.name = "a sync taken up late", .heldFor = 1.0, .resyncAt = std::nullopt, .writtenAt = 1.5},
      {.name = "a sync taken up after the delay",
       .heldFor = 2.0,
       .resyncAt = std::nullopt,
       .writtenAt = 2.0 + EditorViewModel::resyncInterval},
      {.name = "a resync with no edit", .heldFor = 0, .resyncAt = 1.0, .writtenAt = 1.5},
  };
  model->attachBridgeHost(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plans' directives are resolved off main, which holds their sync's result back.
    load(u"A", plans);
    const int64_t editedAt = kf::mainLoopNow();
    const auto since = [&] { return double(kf::mainLoopNow() - editedAt) / 1e9; };
    const kf::Text typed = plansEdited;
    typeLine(1, u"+ Book the dentists");
    loop.advance(EditorViewModel::resyncInterval + c.heldFor);
    if (c.heldFor > 0) {
      ASSERT_FALSE(handoff.jobs.empty()) << "the resolve waits off main";
    }
    settle();
    if (c.resyncAt) {
      loop.advance(*c.resyncAt - since());
      model->submitResync();
      loop.advance(EditorViewModel::resyncInterval);
      settle();
    }
    if (c.writtenAt > since()) loop.advance(c.writtenAt - since() - 0.01);
    model->settleBodyWrites();
    EXPECT_EQ(readFile(file(u"A")), c.writtenAt > since() ? "alpha" : kf::toUtf8(typed));
    loop.advance(std::max(0.0, c.writtenAt - since()));
    model->settleBodyWrites();
    EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(typed));
    EXPECT_FALSE(model->fileWriteDebouncer().hasPendingAction());
    writeNote(u"A", "alpha");
  }
}

// A burst of typing lists the note at its first keystroke's sync and takes the last sync's date
// into the list with the write: the note list (thousands of rows in a big vault) is not re-sorted
// at every keystroke.
TEST_F(EditorViewModelSync, aBurstOfTypingIsListedAtItsStartAndWithItsWrite) {
  load(u"A", u"alpha");
  const auto typeAndSync = [&](const kf::Text& typed) {
    clock.advance(1);
    const kf::Date startedAt = clock.now();
    model->setText(typed);
    loop.advance(EditorViewModel::resyncInterval);
    settle();
    return startedAt;
  };
  int64_t generation = store->generation().get();
  const kf::Date first = typeAndSync(u"alpha 1");
  EXPECT_EQ(store->generation().get(), generation + 1);
  EXPECT_EQ(store->byPath().at(u"Work/A").updatedAt, first);
  typeAndSync(u"alpha 12");
  const kf::Date last = typeAndSync(u"alpha 123");
  EXPECT_EQ(store->generation().get(), generation + 1) << "no re-sort while typing";

  loop.advance(EditorViewModel::bodyWriteDelay);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "alpha 123");
  EXPECT_EQ(store->byPath().at(u"Work/A").updatedAt, last);
  // Typing after the write is listed at once again.
  generation = store->generation().get();
  const kf::Date again = typeAndSync(u"alpha 1234");
  EXPECT_EQ(store->generation().get(), generation + 1);
  EXPECT_EQ(store->byPath().at(u"Work/A").updatedAt, again);
  model->flushPendingChanges();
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

// A note deleted outside while it is open stays in the editor; what the user types on in it is
// theirs: the keystroke's sync lists the note again and its write brings the file back, with
// the typed text.
TEST_F(EditorViewModelSync, typingInANoteDeletedOutsideListsAndWritesItAgain) {
  load(u"A", u"alpha");
  std::filesystem::remove(file(u"A"));
  store->remove(u"Work/A");
  kf::LogCapture capture;
  model->setText(u"alpha\ntyped after");
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  loop.advance(EditorViewModel::bodyWriteDelay);
  model->settleBodyWrites();
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_TRUE(store->byPath().contains(u"Work/A"));
  ASSERT_TRUE(std::filesystem::exists(file(u"A")));
  EXPECT_EQ(readFile(file(u"A")), "alpha\ntyped after");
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

TEST_F(EditorViewModelSync, theRenderedNoteIsHandedTheEditEventsOfTheDirectivesOnTheEditedLines) {
  load(u"A", u"alpha");
  sync::SyncResult result = model->syncEngine().syncSynchronous(u"Work/A", u"alpha", {},
                                                                markup::ParseFlags{}, std::nullopt);
  result.nodesChanged = true;
  // Two directives, on lines 5 and 9, each acting on a line above.
  const sync::NoteRenderEditEvent onFive{.triggerLine = 5, .primaryLine = 1};
  const sync::NoteRenderEditEvent onNine{.triggerLine = 9, .primaryLine = 2};
  result.editEvents = {onFive, onNine};
  struct Case {
    const char* name;
    std::set<int64_t> touchedLines;
    bool lineStructureChanged = false;
    bool fellBack = false;
    std::optional<sync::SplicedLines> splice;
    std::vector<sync::NoteRenderEditEvent> handed;
  };
  const std::vector<Case> cases = {
      {.name = "a heading above them typed in", .touchedLines = {3}},
      {.name = "the first directive typed in", .touchedLines = {5}, .handed = {onFive}},
      {.name = "a Return at the heading",
       .lineStructureChanged = true,
       .splice = sync::SplicedLines{.from = 3, .oldEnd = 4, .delta = 1}},
      {.name = "a Return at the end of the first directive",
       .lineStructureChanged = true,
       .splice = sync::SplicedLines{.from = 5, .oldEnd = 6, .delta = 1},
       .handed = {onFive}},
      {.name = "the tree parsed anew",
       .touchedLines = {3},
       .lineStructureChanged = true,
       .fellBack = true,
       .handed = {onFive, onNine}},
      {.name = "no edited lines told", .handed = {onFive, onNine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instance->pendingExternalEvents.clear();
    result.nodesHash += 1;
    result.touched.touchedLines = c.touchedLines;
    result.touched.lineStructureChanged = c.lineStructureChanged;
    result.touched.fellBackToFullRebuild = c.fellBack;
    result.splicedLines = c.splice;
    applyResult(result);
    EXPECT_EQ(instance->pendingExternalEvents, c.handed);
  }
}

TEST_F(EditorViewModelSync, anUneditedNotesEntryKeepsTheFilesDateAndItsRowsFollowEverySync) {
  ASSERT_TRUE(store->byPath().contains(u"Work/A"));
  const kf::Date listed = store->byPath().at(u"Work/A").updatedAt;
  ASSERT_NE(listed, clock.now());
  Note loaded = note(u"A", u"alpha");
  loaded.updatedAt = listed;
  model->loadNote(loaded, std::nullopt, 0);
  settle();
  const auto entry = cache->cachedNote(u"Work/A");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->mtime, listed);
  EXPECT_TRUE(instance->shownCacheEntry);
  ASSERT_EQ(instance->rebuildGeneration, 1);

  // Rows built from something else meanwhile: a sync that changed no nodes still rebuilds them.
  // The read above built the entry (a copy of the tree), so the sync stores its own in its place,
  // and the rebuilt rows show that one.
  sync::SyncResult result = model->syncEngine().syncSynchronous(u"Work/A", u"alpha", {},
                                                                markup::ParseFlags{}, std::nullopt);
  ASSERT_FALSE(result.nodesChanged);
  instance->itemsHash = result.nodesHash + 1;
  result.editEvents = {{.triggerLine = 0, .primaryLine = 0}};
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 2);
  EXPECT_EQ(instance->itemsHash, result.nodesHash);
  EXPECT_TRUE(cache->isDeferred(u"Work/A"));
  EXPECT_TRUE(instance->shownCacheEntry);
  EXPECT_TRUE(instance->pendingExternalEvents.empty());
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 2);
  // The entry unbuilt stands: rows built from something else again no longer show it.
  instance->itemsHash = result.nodesHash + 1;
  applyResult(result);
  EXPECT_EQ(instance->rebuildGeneration, 3);
  EXPECT_FALSE(instance->shownCacheEntry);

  // Once the note list dates the file anew, an entry of the same text is dated by its sync.
  vault::NoteRef ref = store->byPath().at(u"Work/A");
  ref.updatedAt = kf::Date{.secondsSinceReference = listed.secondsSinceReference + 5};
  store->upsert(ref);
  result.nodesChanged = true;
  applyResult(result);
  ASSERT_TRUE(cache->cachedNote(u"Work/A"));
  EXPECT_EQ(cache->cachedNote(u"Work/A")->mtime, clock.now());
}

TEST_F(EditorViewModelSync, aPrefixSwitchedOffReachesTheRowsAndTheCacheThroughTheNextSync) {
  const auto disabled = std::make_shared<markup::ItemTypeSet>();
  model->disabledPrefixes = [disabled] { return *disabled; };
  model->attachBridgeHost(host);
  load(u"A", u"* milk\n+ buy stamps");
  const auto shows = [](const std::vector<markup::ItemType>& types, markup::ItemType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  };
  const auto cachedTypes = [&] {
    std::vector<markup::ItemType> types;
    if (const auto entry = cache->cachedNote(u"Work/A"); entry && entry->document) {
      for (const auto& node : sync::SyncEngine::flattenedItems(*entry->document)) {
        types.push_back(node->type());
      }
    }
    return types;
  };
  ASSERT_TRUE(shows(instance->shownTypes, markup::ItemType::bullet));

  // Bullets switched off: the cache is emptied and the rendered note shows a parse under the new
  // settings (rows the editor's last sync did not build). The sync the settings ask for parses
  // the unchanged text anew instead of handing back the tree of the old settings.
  disabled->insert(markup::ItemType::bullet);
  cache->invalidateAll();
  instance->itemsHash += 1;
  model->submitResync();
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  EXPECT_FALSE(shows(instance->shownTypes, markup::ItemType::bullet));
  EXPECT_TRUE(shows(instance->shownTypes, markup::ItemType::plainText));
  EXPECT_TRUE(shows(instance->shownTypes, markup::ItemType::task));
  EXPECT_FALSE(shows(cachedTypes(), markup::ItemType::bullet));
  EXPECT_TRUE(shows(cachedTypes(), markup::ItemType::task));

  // A sync that ran under the settings before (finishing after they changed) reaches neither
  // the rows nor the cache; the sync it asks for under the current ones does.
  const sync::SyncResult stale =
      sync::SyncEngine(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; })
          .syncSynchronous(u"Work/A", model->text.get(), {}, markup::ParseFlags{}, std::nullopt);
  ASSERT_TRUE(stale.nodesChanged);
  const std::size_t rebuilds = instance->rebuilds.size();
  cache->invalidateAll();
  instance->itemsHash = stale.nodesHash + 1;
  sync::synctest::runTask([&]() -> kf::Task<void> {
    co_await model->applySyncResult(stale, u"Work/A", model->text.get(), clock.now(), std::nullopt,
                                    EditorViewModel::ParseSettingsKey{});
  });
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  ASSERT_GT(instance->rebuilds.size(), rebuilds);
  EXPECT_EQ(std::count(instance->rebuilds.begin() + static_cast<std::ptrdiff_t>(rebuilds),
                       instance->rebuilds.end(), stale.nodesHash),
            0);
  EXPECT_FALSE(shows(instance->shownTypes, markup::ItemType::bullet));
  EXPECT_FALSE(shows(cachedTypes(), markup::ItemType::bullet));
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

}  // namespace
}  // namespace kestrow::editor
