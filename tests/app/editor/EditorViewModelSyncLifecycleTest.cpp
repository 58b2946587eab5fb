/*
 * Checks what reaches the page, the cache and above all the files when the editor view model
 * delivers a sync, loads, flushes, reloads or settles an outside change. A typical test loads
 * `Work/A`, changes the text or the file behind it, lets the fixture's loop run past a delay and
 * reads the file back. Unsaved work shows as `text` differing from `loadedText`, and
 * `externallyModified` stands for the banner that holds autosaves back. Passing time and finishing
 * resolves are separate steps: `loop.advance` makes debounced work due, `settle` completes the
 * syncs that it starts.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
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

// ---- Delivery

TEST_F(EditorViewModelSync, withoutAHostDeliveryReturnsNothingAndCarriesWhatWasTouched) {
  load(u"A", u"alpha");
  // Run on the engine directly, so the result stays in the test's hands and can be altered before
  // it is delivered.
  sync::SyncResult result = model->syncEngine().syncSynchronous(u"Work/A", u"alpha\nbeta", {},
                                                                markup::ParseFlags{}, std::nullopt);
  result.touched.touchedLines = {1};
  const auto display = model->deliverToBridge(result, u"alpha\nbeta");
  ASSERT_TRUE(display.has_value());
  EXPECT_TRUE((*display)->empty());
  EXPECT_TRUE(model->carriedTouched().touchedLines.contains(1));
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
}

TEST_F(EditorViewModelSync, deliveryCallsTheServicesInOrderWithWhatTheDocumentHolds) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha");
  // Loading has already called the services; clearing the record leaves just the calls of the
  // delivery below.
  host->pageServices.calls.clear();
  // Absolute references: the media references coordinator is handed only those it may rewrite.
  const kf::Text text = u"@ /top.png\n@@\n/inner.png\n@@\n,\nplain\n, term";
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
  // The whole sequence is compared, so an added, missing or moved call fails. `findLines` has to
  // precede `actionLines`, whose states take in the find result.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"codeBlocks", "findLines", "actionLines", "mediaValidity",
                                      "noteLinks", "removedLines", "spelling", "autocomplete",
                                      "mediaReferences"}));
  ASSERT_TRUE(display.has_value());
  // The display content handed back is the map of the find projection, not one worked out from the
  // sync result.
  EXPECT_EQ(**display, (DisplayContentByLine{{5, u"plain"}}));
  EXPECT_EQ(services.validityMediaCount, 1) << "the media item inside a block is not validated";
  EXPECT_EQ(services.referenceMediaCount, 2) << "but its reference is followed";
  EXPECT_TRUE(services.sawFindDirective);
  // Only matched and unmatched find lines replace an action line's state.
  EXPECT_EQ(services.actionLines,
            (std::map<int64_t, ActionLineState>{{4, ActionLineState::noMatch},
                                                {5, ActionLineState::matched},
                                                {6, ActionLineState::matched},
                                                {7, ActionLineState::matched}}));
  // Follows from `noteLinkStateUnchanged` above: with nothing new about the links, the service is
  // still called but told to skip its walk.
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
    // Raised before each load, so the check below proves that loading lowers it and not merely
    // that it was never up.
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
    // Finishes this case's resync before the next load, so that `pendingFirstSync` is seen going
    // up and down once per case.
    settle();
    EXPECT_FALSE(model->pendingFirstSync.get());
  }
  const std::string folder = vaultFolder.string();
  EXPECT_EQ(host->loaded.front().saveKey, std::nullopt) << "the first load leaves no note";
  // A NUL byte cannot occur in a file path, so the folder and the note's path cannot run into each
  // other in the key. The save key names the note being left and the load key the one being
  // opened; as each case reopens `Work/A`, the last load has the same key for both.
  EXPECT_EQ(host->loaded.front().loadKey, folder + std::string(1, '\0') + "Work/A");
  EXPECT_EQ(host->loaded.back().saveKey, folder + std::string(1, '\0') + "Work/A");
  // One spelling reset for each of the four loads.
  EXPECT_EQ(
      std::count(host->pageServices.calls.begin(), host->pageServices.calls.end(), "resetSpelling"),
      4);
}

TEST_F(EditorViewModelSync, theSameNoteInTwoVaultsHasKeysThatDifferBeforeTheSeparator) {
  const auto key = model->documentKey(kf::Text(u"Work/A"));
  // Swaps the vault under an unchanged note path, so the folder is the one part of the key that
  // can differ.
  model->setDeps(Dependencies{.vaultManager = std::make_shared<vault::VaultManager>(
                                  "/elsewhere", std::make_shared<vault::WriteEchoTracker>())});
  const auto other = model->documentKey(kf::Text(u"Work/A"));
  ASSERT_TRUE(key && other);
  // From the separator on, the keys are equal: that part is the note's path within its vault.
  EXPECT_EQ(key->substr(key->find('\0')), other->substr(other->find('\0')));
  EXPECT_NE(*key, *other);
  // No path gives no key, and neither does a path without a vault, so documents that cannot be
  // told apart are not stored under a shared key.
  EXPECT_EQ(model->documentKey(kf::Text()), std::nullopt);
  model->setDeps(std::nullopt);
  EXPECT_EQ(model->documentKey(kf::Text(u"Work/A")), std::nullopt);
}

TEST_F(EditorViewModelSync, theOpeningBreadcrumbCarriesOnlyTheSize) {
  std::vector<std::string> recorded;
  // The recorder belongs to the class, not to this model, and holds a reference to the local
  // `recorded`. It has to be taken out again before the test ends.
  EditorViewModel::setNoteOpenBreadcrumbRecorder(
      [&](std::string_view category, std::string_view message, int64_t size) {
        recorded.push_back(std::string(category) + "/" + std::string(message) + "/" +
                           std::to_string(size));
      });
  model->loadNote(note(u"A", u"h\u00e9"), std::nullopt, 0);
  // The size is the note's length in UTF-8: a pair of surrogates is one four-byte character,
  // a lone one counts as the replacement character.
  const kf::Text loneSurrogate(1, static_cast<char16_t>(0xD800));
  // The sizes expected below are 1 + 2 = 3 bytes for the first note, 3 + 4 = 7 for this one and 1
  // + 3 + 1 = 5 for the next, whose lone surrogate counts as the three bytes of U+FFFD.
  model->loadNote(note(u"B", u"\u4e2d\U0001F600"), std::nullopt, 0);
  model->loadNote(note(u"C", u"a" + loneSurrogate + u"b"), std::nullopt, 0);
  EditorViewModel::setNoteOpenBreadcrumbRecorder({});
  EXPECT_EQ(recorded, (std::vector<std::string>{"noteOpen/loadNote/3", "noteOpen/loadNote/7",
                                                "noteOpen/loadNote/5"}));
  settle();
}

// ---- Flush

TEST_F(EditorViewModelSync, aFlushWhoseTitleIsTakenKeepsTheNameAndWritesTheOldFile) {
  load(u"A", u"alpha");
  // `Work/B` is listed in the store, so the rename service answers with `titleCollision` before it
  // touches a file.
  model->setNoteTitle(u"B");
  model->setText(u"alpha edited");
  kf::LogCapture capture;
  model->flushPendingChanges();
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Title save error (flush): titleCollision"});
  // The field goes back to the name the file really has; left at `B`, it would show another note's
  // title over this note's text.
  EXPECT_EQ(model->noteTitle.get(), u"A");
  EXPECT_EQ(model->loadedTitle.get(), u"A");
  EXPECT_FALSE(model->titleDebouncer().hasPendingAction()) << "showing the name saves nothing";
  EXPECT_EQ(readFile(file(u"A")), "alpha edited");
  EXPECT_EQ(readFile(file(u"B")), "beta");
  EXPECT_EQ(model->loadedText.get(), u"alpha edited");
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
  EXPECT_TRUE(model->fuzzyTargetDisplayContentByLine.get()->empty());
  // The refused rename does not end the flush early: the body is written and the pending
  // propagation is still flushed, once.
  EXPECT_EQ(renames->propagationFlushes, 1);
}

TEST_F(EditorViewModelSync, aFlushedRenameMovesEveryRecordToTheNewPath) {
  load(u"A", u"alpha");
  // The rename service drops the brackets, so each record below must use the path it returns and
  // not the title as typed.
  model->setNoteTitle(u"Renamed [x]");
  model->setText(u"alpha body");
  // Moves the time away from `startOfTest`, the stamp the loaded note carries, so the `updatedAt`
  // checked below can only come from this flush.
  clock.advance(30);
  const kf::Date flushedAt = clock.now();
  model->flushPendingChanges();
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/Renamed x"));
  EXPECT_EQ(model->loadedTitle.get(), u"Renamed x");
  EXPECT_EQ(readFile(file(u"Renamed x")), "alpha body");
  EXPECT_FALSE(std::filesystem::exists(file(u"A")));
  EXPECT_EQ(noteModel->vaultPath.get(), kf::Text(u"Work/Renamed x"));
  // The cache must answer under the new path at once; as its loader fails, the entry has to come
  // from the flush.
  ASSERT_TRUE(cache->cachedNote(u"Work/Renamed x"));
  EXPECT_EQ(store->byPath().at(u"Work/Renamed x").updatedAt, flushedAt);

  // Nothing left to save: a second flush writes nothing.
  std::filesystem::remove(file(u"Renamed x"));
  // The file was removed first because a stray write would create it again and so be seen. The
  // count staying at 1 shows that this flush does not reach the propagation either.
  model->flushPendingChanges();
  EXPECT_FALSE(std::filesystem::exists(file(u"Renamed x")));
  EXPECT_EQ(renames->propagationFlushes, 1);
}

TEST_F(EditorViewModelSync, aFlushThatCannotWriteLogsAndLeavesTheTextUnsaved) {
  load(u"A", u"alpha");
  // A plain file in the folder's place makes the write fail for any user, which taking away
  // permissions would not do for root.
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  model->setText(u"alpha lost?");
  kf::LogCapture capture;
  model->flushPendingChanges();
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_TRUE(capture.messages()[0].starts_with("Note body write failed: Work/A ("))
      << capture.messages()[0];
  EXPECT_TRUE(capture.messages()[0].ends_with("Not a directory)")) << capture.messages()[0];
  // The saved text stays at `alpha`, so the edit still counts as unsaved and a later flush can try
  // again.
  EXPECT_EQ(model->loadedText.get(), u"alpha");
}

// A change of the prefix mapping never rewrites the lines typed: before it, while the tree of
// the old mapping is still the last sync's, and once the new mapping's sync has run.
TEST_F(EditorViewModelSync, writesAfterAPrefixMappingChangeHoldTheTextAsTyped) {
  const kf::Text bullet =
      markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::bullet);
  markup::PrefixMapping changed = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(changed.setPrefixForType(u"'", markup::ItemType::bullet));
  // Gives that many bullet lines with no newline at the end: for 2, `item 0` and `item 1`, each
  // after the default bullet prefix. Each round adds a line, so a file left over from the round
  // before cannot pass.
  const auto typed = [&](int lines) {
    kf::Text body;
    for (int line = 0; line < lines; ++line) {
      if (line > 0) body += u'\n';
      body += bullet + u" item " + kf::toUtf16(std::to_string(line));
    }
    return body;
  };
  // Advancing by 1 makes the resync due and `settle` completes it. The assertion leaves just this
  // lambda when it fails, not the whole test.
  const auto typeAndSync = [&](const kf::Text& body) {
    model->setText(body);
    loop.advance(1);
    settle();
    ASSERT_EQ(noteModel->rawText.get(), body) << "the note model mirrors the typed text";
  };
  // The delay makes the debounced write due; `settleBodyWrites` then sees it through, so the file
  // is not read too early.
  const auto waitForWrite = [&] {
    loop.advance(EditorViewModel::bodyWriteDelay);
    model->settleBodyWrites();
  };
  load(u"A", typed(1));

  typeAndSync(typed(2));
  waitForWrite();
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(typed(2))) << "under the mapping it was typed in";

  typeAndSync(typed(3));
  model->setPrefixMapping(changed);
  waitForWrite();
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(typed(3))) << "the old mapping's tree is not written";

  settle();
  // Confirms that the engine itself has taken the new mapping; otherwise the last round would
  // repeat the first one under the old prefixes.
  EXPECT_EQ(model->syncEngine().prefixMapping().rawValue(), changed.rawValue());
  typeAndSync(typed(4));
  waitForWrite();
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(typed(4))) << "under the new mapping";
  // With nothing edited since the last write, the flush must leave the same bytes behind.
  model->flushPendingChanges();
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(typed(4)));
}

// A sync that started before the mapping changed finishes with lines read under the old one:
// neither the rendered note nor the cache takes it, and the sync under the new mapping does.
TEST_F(EditorViewModelSync, aSyncUnderAReplacedPrefixMappingReachesNeitherThePaneNorTheCache) {
  using markup::ItemType;
  const kf::Text bullet = markup::PrefixMapping::defaultMapping().prefixForType(ItemType::bullet);
  markup::PrefixMapping changed = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(changed.setPrefixForType(u"'", ItemType::bullet));
  // The types of the two last lines, where the prefixes differ.
  const auto tail = [](const auto& items, auto typeOf) {
    std::vector<ItemType> types;
    for (const auto& item : items) types.push_back(typeOf(item));
    // `min` keeps the start inside the vector: a list of one type comes back whole and an empty
    // one stays empty, so a short result fails the comparison instead of reading out of range.
    return std::vector<ItemType>(types.end() - std::min<std::size_t>(types.size(), 2), types.end());
  };
  const auto nodeType = [](ItemType type) { return type; };
  const auto rowType = [](const markup::ProcessedItem& item) { return item.type; };
  // A note with directives, so that its syncs resolve off the main thread.
  model->attachBridgeHost(host);
  // The two added lines trade types when the bullet prefix changes to `'`. Under the default
  // mapping they read as plain text and bullet, under the changed one as bullet and plain text, so
  // their order tells which mapping produced a result.
  load(u"A", plans + u"' eggs\n" + bullet + u" milk");
  ASSERT_EQ(tail(instance->shownTypes, nodeType),
            (std::vector{ItemType::plainText, ItemType::bullet}));
  const std::size_t rebuildsBefore = instance->rebuilds.size();

  typeLine(1, u"+ Book the dentists");
  ASSERT_FALSE(handoff.jobs.empty()) << "the old mapping's sync waits for its resolve";
  model->setPrefixMapping(changed);
  handoff.finishNext();
  loop.advance(0);
  EXPECT_EQ(instance->rebuilds.size(), rebuildsBefore) << "the old mapping's lines are not shown";
  // Either no entry or the one from before the edit is right here, hence the `if`. An entry with
  // `dentists` in it would come from the outdated sync.
  if (const auto cached = cache->cachedNote(u"Work/A")) {
    EXPECT_EQ(cached->rawText, plans + u"' eggs\n" + bullet + u" milk")
        << "nor stored for the next reader";
  }

  // Now the resync under the new mapping falls due and runs to its end; it alone may fill the pane
  // and the cache.
  loop.advance(1);
  settle();
  const std::vector read{ItemType::bullet, ItemType::plainText};
  EXPECT_EQ(tail(instance->shownTypes, nodeType), read);
  const auto cached = cache->cachedNote(u"Work/A");
  ASSERT_TRUE(cached);
  EXPECT_EQ(tail(cached->processedItems, rowType), read);
}

// ---- Reload and dismiss

TEST_F(EditorViewModelSync, reloadingDropsTheWaitingWriteAndTakesTheFile) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha");
  model->setExternallyModified(true);
  model->setText(u"alpha typed");
  // Leaves a write of `alpha typed` waiting, which the reload has to cancel. Had it stayed, it
  // would fall due after the file was read and replace the outside change.
  model->scheduleBodyWrite();
  writeNote(u"A", "changed outside");
  model->reloadFromDisk();
  EXPECT_FALSE(model->fileWriteDebouncer().hasPendingAction());
  EXPECT_FALSE(model->externallyModified.get());
  EXPECT_EQ(model->text.get(), u"changed outside");
  EXPECT_EQ(model->loadedText.get(), u"changed outside");
  EXPECT_EQ(host->setDocs.back(), u"changed outside");
  EXPECT_EQ(host->setDocHistories.back(), UndoHistory::startAfresh)
      << "no undo brings back the text from before the file was read";
  // Going past the full delay shows that the write is really gone and not just late.
  loop.advance(EditorViewModel::bodyWriteDelay + 1);
  settle();
  EXPECT_EQ(readFile(file(u"A")), "changed outside") << "the old text never comes back";
  EXPECT_EQ(noteModel->rawText.get(), u"changed outside");

  // An unreadable file: the editor keeps its text, still unsaved.
  model->setText(u"mine");
  // With the file gone the read fails. `loadedText` keeps the last text that was read, so `mine`
  // still counts as unsaved, and the page is sent no further document.
  std::filesystem::remove(file(u"A"));
  model->reloadFromDisk();
  EXPECT_EQ(model->text.get(), u"mine");
  EXPECT_EQ(model->loadedText.get(), u"changed outside");
  EXPECT_EQ(host->setDocs.back(), u"mine");
}

// Another program left bytes that are not UTF-8 in the open note's file. The editor cannot take
// them in; no save of its own may replace them until the user chose, and a save the user asks
// for keeps them whole in a conflict copy.
TEST_F(EditorViewModelSync, aFileThatDoesNotReadAsTextIsNeverWrittenOverByTheEditor) {
  // The bytes 0xFF and 0xFE occur in no valid UTF-8, so decoding must fail. The space after them
  // ends the second escape, which would otherwise swallow a following hex digit. The length is 2
  // bytes plus the 14 of ` their version`, 16 in all, and must change with the literal.
  const std::string theirs("\xff\xfe their version", 16);
  struct Case {
    const char* name;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"a flush", [&] { model->flushPendingChanges(); }},
      {"dismissing the banner", [&] { model->dismissExternalChange(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first round leaves its conflict copy here. Without the removal the second would have to
    // use `A 3`; removing a file that does not exist is no error.
    std::filesystem::remove(file(u"A 2"));
    load(u"A", u"alpha");
    // Takes down the notice of the previous round, so the ones checked below belong to this round.
    model->closeNotice();
    writeNote(u"A", theirs);
    model->reloadFromDisk();
    EXPECT_EQ(model->text.get(), u"alpha");
    EXPECT_TRUE(model->externallyModified.get()) << "the banner stands again";
    EXPECT_EQ(model->notice.get(),
              kf::Text(u"The file of “A” changed on disk but could not be read as text."));

    // An edit and an autosave that falls due while the banner stands: the write must be held back,
    // since the bytes on disk exist nowhere else.
    model->setText(u"alpha typed");
    model->scheduleBodyWrite();
    loop.advance(EditorViewModel::bodyWriteDelay + 1);
    settle();
    EXPECT_EQ(readFile(file(u"A")), theirs) << "the autosave waits for the user";

    // Both ways of saving are asked for by the user, so the editor's text does go into the file,
    // after the unreadable bytes have been copied unchanged to `A 2`.
    c.save();
    EXPECT_EQ(readFile(file(u"A")), "alpha typed");
    EXPECT_EQ(readFile(file(u"A 2")), theirs) << "their bytes kept as they were";
    EXPECT_EQ(model->notice.get(),
              kf::Text(u"“A” changed on disk; that version was kept as the note “A 2”."));
  }
}

// A note rewritten from outside shows its moves and write-tos resolved as a fresh open of the
// same text does, both for a note that had none and for one whose earlier ones were resolved.
TEST_F(EditorViewModelSync, reloadingResolvesMovesAndWriteTosAsAFreshOpenDoes) {
  const std::string directives =
      "# Inbox\n+ write report\n+ email bob\n\n# Work\n> + report @ Work\n"
      ". + new from write-to @ Work\n";
  // Adds the item `call alice` and a second move that picks it, so results kept from the earlier
  // text would be one move short and sit on the wrong lines.
  const std::string more =
      "# Inbox\n+ write report\n+ email bob\n+ call alice\n\n# Work\n> + report @ Work\n"
      "> + alice @ Work\n. + new from write-to @ Work\n";
  // Each row's first line and the section heading it is drawn under.
  using Sections = std::vector<std::pair<int64_t, std::optional<kf::Text>>>;
  // The two syncs build separate node objects, so the comparison uses starting lines and headings
  // instead of pointers. The order of the nodes counts as well.
  const auto sectionsOf = [](const kf::SharedList<document::ItemPtr>& nodes) {
    Sections sections;
    for (const auto& node : nodes) {
      sections.emplace_back(node->range().start.line, node->cachedSectionHeading());
    }
    return sections;
  };
  struct Case {
    const char* name;
    kf::Text opened;
    std::string outside;
  };
  const Case cases[] = {
      {"no directives before", u"alpha", directives},
      {"directives resolved before", kf::toUtf16(directives), more},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(u"A", c.opened);
    writeNote(u"A", c.outside);
    model->reloadFromDisk();
    loop.advance(EditorViewModel::bodyWriteDelay + 1);
    settle();
    ASSERT_EQ(model->text.get(), kf::toUtf16(c.outside));

    // The yardstick: an engine with no earlier state that reads the same text in one synchronous
    // call, as a fresh open would.
    sync::SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    const sync::SyncResult expected = fresh.syncSynchronous(u"Work/A", kf::toUtf16(c.outside), {},
                                                            markup::ParseFlags{}, std::nullopt);
    // Two empty lists would compare equal, so this makes sure that there are moves to compare.
    ASSERT_FALSE(expected.moveMatches.empty());
    EXPECT_EQ(noteModel->moveMatches.get(), expected.moveMatches);
    EXPECT_EQ(sectionsOf(instance->shownNodes), sectionsOf(expected.nodes));
  }
}

TEST_F(EditorViewModelSync, dismissingWritesTheOpenNotesFileWhateverTheTitleFieldShows) {
  load(u"A", u"alpha");
  model->setExternallyModified(true);
  // The field shows the name of another existing note without a rename being scheduled. A save
  // that took its target from the field would overwrite `B`.
  model->setNoteTitleWithoutSaving(u"B");
  model->setText(u"kept");
  model->dismissExternalChange();
  EXPECT_FALSE(model->externallyModified.get());
  EXPECT_EQ(readFile(file(u"A")), "kept");
  EXPECT_EQ(readFile(file(u"B")), "beta");
  // The write is recorded with the text it wrote, so a later report of that change can be
  // recognised as the editor's own.
  EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"kept")));

  // With no vault to write to, dismissing still has to take the banner down.
  model->setDeps(std::nullopt);
  model->setExternallyModified(true);
  model->dismissExternalChange();
  EXPECT_FALSE(model->externallyModified.get());
}

TEST_F(EditorViewModelSync, dismissingKeepsTheOtherProgramsVersionAsAConflictCopy) {
  load(u"A", u"alpha");
  // Occupies the first name a conflict copy would get, so the copy has to move on to `A 3`.
  writeNote(u"A 2", "taken");
  model->setExternallyModified(true);
  model->setText(u"mine");
  // Written after the edit, so the file and the editor now hold two versions that both differ from
  // the loaded `alpha`, and neither may be lost.
  writeNote(u"A", "theirs");
  model->dismissExternalChange();
  EXPECT_EQ(readFile(file(u"A")), "mine");
  EXPECT_EQ(model->loadedText.get(), u"mine") << "nothing is left unsaved";
  EXPECT_EQ(readFile(file(u"A 2")), "taken") << "an existing file is never written over";
  EXPECT_EQ(readFile(file(u"A 3")), "theirs");
  EXPECT_FALSE(model->externallyModified.get());
  // The copy is the program's own (no sync conflict to report) and no echo (it is a new note).
  EXPECT_TRUE(manager->echoTracker()->isOwnCopy(file(u"A 3")));
  EXPECT_FALSE(manager->echoTracker()->isOwnCopy(file(u"A 2")));
  EXPECT_FALSE(manager->echoTracker()->isEcho(file(u"A 3"), std::string_view("theirs")));
  EXPECT_EQ(model->notice.get(),
            kf::Text(u"“A” changed on disk; that version was kept as the note “A 3”."));

  // A file holding the editor's own text needs no copy, and nothing new to tell.
  model->closeNotice();
  model->setExternallyModified(true);
  model->dismissExternalChange();
  // `A 4` would be the next free name, so a needless copy would turn up there.
  EXPECT_FALSE(std::filesystem::exists(file(u"A 4")));
  EXPECT_EQ(model->notice.get(), std::nullopt);
}

TEST_F(EditorViewModelSync, whileTheBannerIsUpNoWriteLosesTheOtherProgramsVersion) {
  load(u"A", u"alpha");
  model->setText(u"alpha typed");
  writeNote(u"A", "theirs");
  // The order matters: the edit is unsaved and the other version is already on disk when the
  // banner goes up, so any write from here on would replace it.
  model->setExternallyModified(true);
  // The waiting autosave leaves the file alone: the user has not chosen yet.
  model->scheduleBodyWrite();
  loop.advance(EditorViewModel::bodyWriteDelay + 1);
  settle();
  EXPECT_EQ(readFile(file(u"A")), "theirs");
  // Still the text from the load: the held-back autosave must not mark the edit as saved, or the
  // flush below would have nothing to write.
  EXPECT_EQ(model->loadedText.get(), u"alpha");
  EXPECT_EQ(model->notice.get(), std::nullopt);
  // A flush must write (switching notes, quitting): theirs goes to a conflict copy first, and
  // the user is told which note holds it, also after the next note opened.
  model->flushPendingChanges();
  EXPECT_EQ(readFile(file(u"A")), "alpha typed");
  EXPECT_EQ(readFile(file(u"A 2")), "theirs");
  // Opening another note must not clear the notice, which is about the note just left.
  load(u"B", u"beta");
  EXPECT_EQ(model->notice.get(),
            kf::Text(u"“A” changed on disk; that version was kept as the note “A 2”."));
  model->closeNotice();
  EXPECT_EQ(model->notice.get(), std::nullopt);
}

// The vault changed under the editor (another folder connected, the vault moved) and the new
// vault's note at the open note's path could not be read into it: the editor still holds the
// old vault's note, and nothing it does may write that into the new vault's file or rename it.
TEST_F(EditorViewModelSync, aNoteReadFromAnotherVaultIsNeverWrittenIntoTheNewOne) {
  load(u"A", u"alpha");
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-other-XXXXXX");
  const std::filesystem::path otherFolder = ::mkdtemp(pattern.data());
  auto other = std::make_shared<vault::VaultManager>(otherFolder,
                                                     std::make_shared<vault::WriteEchoTracker>());
  // Again bytes that cannot be UTF-8, here 2 plus the 8 of ` their A`. The note is thus listed in
  // the new vault but cannot be taken into the editor.
  const std::string unreadable("\xff\xfe their A", 10);
  const auto otherFile = [&](const char* title) {
    return other->fileURL(kf::toUtf16(title), kf::Text(u"Work"));
  };
  std::filesystem::create_directories(otherFile("A").parent_path());
  std::ofstream(otherFile("A"), std::ios::binary) << unreadable;
  std::ofstream(otherFile("B"), std::ios::binary) << "their B";
  auto otherMetadata = std::make_shared<vault::NoteMetadataStore>();
  auto otherStore = std::make_shared<vault::VaultStore>(*otherMetadata);
  otherStore->load(*other);
  ASSERT_TRUE(otherStore->byPath().contains(u"Work/A")) << "the vault lists the file";
  auto otherRenames = std::make_shared<synctests::FolderRenameService>(*other, *otherStore);
  // The model must hear of renames in the new vault too, so that a rename let through by mistake
  // would show in its `noteVaultPath`.
  otherRenames->participants.push_back(model);
  // The services change while the model still holds the `alpha` read from the first vault. Both
  // vaults have a `Work/A`, so the path alone cannot tell whose note is open.
  model->setDeps(Dependencies{.vaultManager = other,
                              .vaultStore = otherStore,
                              .parsedNoteCache = cache,
                              .noteMetadataStore = otherMetadata,
                              .noteRenameService = otherRenames});

  struct Step {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on each other: the text typed in the first stays unsaved, so each later step
  // has something it could wrongly write.
  const Step steps[] = {
      {"typing and its autosave",
       [&] {
         model->setText(u"alpha typed");
         model->scheduleBodyWrite();
         loop.advance(EditorViewModel::bodyWriteDelay + 1);
         settle();
       }},
      {"a flush", [&] { model->flushPendingChanges(); }},
      {"a title edit",
       [&] {
         model->setNoteTitle(u"Renamed");
         loop.advance(EditorViewModel::titleSaveDelay + 1);
         settle();
         model->flushPendingChanges();
       }},
      {"dismissing a banner",
       [&] {
         model->setExternallyModified(true);
         model->dismissExternalChange();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // `<missing>` equals none of the expected contents, so a deleted or unreadable file fails
    // here, where the fixture's `readFile` would give an empty string.
    EXPECT_EQ(kf::readFile(otherFile("A")).value_or("<missing>"), unreadable);
    EXPECT_FALSE(std::filesystem::exists(otherFile("Renamed")));
    // Even a conflict copy would be wrong: it would mean that the old vault's text was about to
    // take the place of this file.
    EXPECT_FALSE(std::filesystem::exists(otherFile("A 2")));
    EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/A"));
  }
  EXPECT_EQ(readFile(file(u"A")), "alpha") << "nor into the vault it came from";

  // A note read from the new vault is saved there as usual.
  model->loadNote(note(u"B", u"their B"), std::nullopt, 0);
  // Loading a note of the new vault ties the editor to that vault, so from here on a flush writes
  // again.
  settle();
  model->setText(u"their B typed");
  model->flushPendingChanges();
  EXPECT_EQ(kf::readFile(otherFile("B")).value_or("<missing>"), "their B typed");
  // The vault is taken from the model before its folder goes, so no later save can reach it.
  // `TearDown` removes the fixture's own folder and does not know this one.
  model->setDeps(std::nullopt);
  std::filesystem::remove_all(otherFolder);
}

}  // namespace
}  // namespace kestrow::editor
