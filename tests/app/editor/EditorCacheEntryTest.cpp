// The parsed-note cache entry the editor leaves after typing: whenever it is read, it is the
// tree, items and text of the last applied sync, never a later state of the engine's live tree.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Clock.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "tests/app/sync/SyncTestSupport.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

constexpr kf::Date cacheTestStart{.secondsSinceReference = 795268800};

// The page's side of the edit stream: numbers each edit and keeps the text it leaves.
class ScriptedPublisher final : public EditEventPublisher {
 public:
  kf::Stream<EditEvent> editEvents() override {
    auto [stream, sender] = kf::makeStream<EditEvent>();
    sender_.emplace(std::move(sender));
    return std::move(stream);
  }
  [[nodiscard]] uint64_t currentSequence() const override { return sequence_; }
  [[nodiscard]] kf::Text currentText() const override { return kf::joinLines(lines_); }

  void reset(const kf::Text& text) {
    lines_.clear();
    for (const kf::TextView line : kf::splitLinesLf(text)) lines_.emplace_back(line);
  }
  // Replaces line `line` (0-based), as typing in it does.
  void type(int64_t line, const kf::Text& replacement) {
    lines_[static_cast<std::size_t>(line)] = replacement;
    sender_->send(EditEvent{.fromLine = line,
                            .toLine = line,
                            .newLines = {replacement},
                            .totalLinesAfter = std::ssize(lines_),
                            .sequence = sequence_++});
  }

 private:
  std::optional<kf::StreamSender<EditEvent>> sender_;
  uint64_t sequence_ = 0;
  std::vector<kf::Text> lines_;
};

const kf::Text note =
    u"# Plans\n- [ ] Book the dentist\n+ Water plants\nwords\n## Later\n"
    u"- [x] Call home\n- Water plants\nclosing words";

class EditorCacheEntry : public ::testing::Test {
 public:
  void SetUp() override {
    publisher = std::make_shared<ScriptedPublisher>();
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    model = EditorViewModel::create(clock, &handoff);
    model->setDeps(Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    model->loadNote(Note{.title = u"Plans",
                         .rawText = note,
                         .createdAt = cacheTestStart,
                         .updatedAt = cacheTestStart,
                         .relativePath = kf::Text(u"Work"),
                         .vaultPath = path,
                         .firstSeenAt = cacheTestStart},
                    std::nullopt, 0);
    publisher->reset(note);
    model->subscribeToEditEvents(publisher);
    settle();
  }

  void TearDown() override {
    model.reset();
    handoff.finishAll();
    loop.advance(10);
  }

  // One keystroke: the engine takes the edit in place, then the throttled resync applies.
  void keystroke(int64_t line, const kf::Text& replacement) {
    publisher->type(line, replacement);
    settle();
  }

  void settle() {
    loop.advance(EditorViewModel::resyncInterval);
    while (handoff.finishNext()) loop.advance(0);
    loop.advance(0);
  }

  // An edit of the engine's live tree that no resync follows.
  void editLiveTree(int64_t line, const kf::Text& replacement, int64_t totalLines) {
    model->syncEngine().noteEdit(path, document::EditEvent{.fromLine = line,
                                                           .toLine = line,
                                                           .newLines = {replacement},
                                                           .totalLinesAfter = totalLines,
                                                           .sequence = ++liveSequence});
  }

  // What a fresh engine makes of `text`: the entry must equal it but for identifiers (and the
  // folded-word caches a reused resolution leaves unfilled).
  static void expectEntryIsTheParseOf(const sync::ParsedNote& entry, const kf::Text& text) {
    sync::SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    const sync::SyncResult expected =
        fresh.syncSynchronous(path, text, {}, markup::ParseFlags{}, std::nullopt);
    EXPECT_EQ(entry.rawText, text);
    ASSERT_TRUE(entry.document);
    EXPECT_EQ(document::testing::treeDifference(*entry.document, *expected.document), "");
    // The items as a full derivation over the fresh tree gives them (the sync derived them from
    // its tree too).
    sync::synctest::expectSameProcessedItems(
        entry.processedItems, sync::SyncEngine::deriveProcessedItems(*expected.document));
    EXPECT_EQ(entry.footnotePairs, expected.footnotePairs);
  }

  static inline const kf::Text path = u"Work/Plans";
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{cacheTestStart};
  sync::synctest::ManualHandoff handoff;
  int64_t liveSequence = 1000;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<NoteModel> noteModel;
  std::shared_ptr<EditorViewModel> model;
  std::shared_ptr<ScriptedPublisher> publisher;
};

TEST_F(EditorCacheEntry, isTheLastSyncedTextsTreeHoweverLateItIsRead) {
  // When the entry is first read, relative to what happens to the live tree after the sync.
  enum class ReadAt { rightAfterTheSync, afterAnUnsyncedEdit, afterTheBodyWrite };
  struct Case {
    const char* name;
    ReadAt readAt;
  };
  const Case cases[] = {
      {.name = "read before anything else happens", .readAt = ReadAt::rightAfterTheSync},
      // The live tree has moved on: the entry cannot be a copy of it any more.
      {.name = "read after the next edit reached the engine",
       .readAt = ReadAt::afterAnUnsyncedEdit},
      // Typing paused and the body was written, leaving the entry unbuilt; the live tree moved
      // on after.
      {.name = "read after the body write", .readAt = ReadAt::afterTheBodyWrite},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    // Typing in a task, a directive, a heading and a paragraph.
    keystroke(1, u"- [ ] Book the dentists");
    keystroke(2, u"+ Water the plants");
    keystroke(4, u"## Later on");
    keystroke(3, u"more words");
    const kf::Text synced = publisher->currentText();
    ASSERT_EQ(noteModel->rawText.get(), synced);

    if (c.readAt == ReadAt::afterTheBodyWrite) {
      loop.advance(EditorViewModel::bodyWriteDelay);
      editLiveTree(5, u"- [ ] Call home", 8);
    } else if (c.readAt == ReadAt::afterAnUnsyncedEdit) {
      // The page's next edit reaches the engine; its resync waits in the throttle.
      publisher->type(2, u"+ Water the plant");
      loop.advance(0);
      ASSERT_EQ(noteModel->rawText.get(), synced);
    }
    const auto entry = cache->cachedNote(path);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->document.get(), noteModel->document.get());
    expectEntryIsTheParseOf(*entry, synced);

    // Later edits of the live tree leave the entry as it was read.
    editLiveTree(7, u"closing words, edited", 8);
    editLiveTree(0, u"# Plans for today", 8);
    EXPECT_EQ(cache->cachedNote(path), entry) << "the entry is built once";
    expectEntryIsTheParseOf(*entry, synced);
  }
}

// The open note's tree is held once, by the engine: the entry the editor's syncs leave stays
// unbuilt through the pauses in typing (each writes the body), and is built as the tree the
// editor left when another note is opened. Back on the edited note, the editor goes on from the
// edited tree.
TEST_F(EditorCacheEntry, staysUnbuiltThroughPausesAndIsBuiltWhenTheNoteIsLeft) {
  keystroke(1, u"- [ ] Book the dentists");
  loop.advance(EditorViewModel::bodyWriteDelay);
  keystroke(4, u"## Later on");
  loop.advance(EditorViewModel::bodyWriteDelay);
  const kf::Text edited = publisher->currentText();
  EXPECT_TRUE(cache->isDeferred(path)) << "a pause copies no tree";

  const kf::Text other = u"Work/Other";
  const kf::Text otherText = u"# Other\n- [ ] Call home\n";
  model->loadNote(Note{.title = u"Other",
                       .rawText = otherText,
                       .createdAt = cacheTestStart,
                       .updatedAt = cacheTestStart,
                       .relativePath = kf::Text(u"Work"),
                       .vaultPath = other,
                       .firstSeenAt = cacheTestStart},
                  std::nullopt, 0);
  publisher->reset(otherText);
  settle();
  EXPECT_FALSE(cache->isDeferred(path)) << "built when the note was left";
  const auto left = cache->cachedNote(path);
  ASSERT_TRUE(left);
  const auto* live = model->syncEngine().lastDoc(path);
  ASSERT_NE(live, nullptr);
  EXPECT_NE(left->document.get(), live->get());
  expectEntryIsTheParseOf(*left, edited);

  model->loadNote(Note{.title = u"Plans",
                       .rawText = edited,
                       .createdAt = cacheTestStart,
                       .updatedAt = cacheTestStart,
                       .relativePath = kf::Text(u"Work"),
                       .vaultPath = path,
                       .firstSeenAt = cacheTestStart},
                  std::nullopt, 0);
  publisher->reset(edited);
  settle();
  ASSERT_EQ(noteModel->rawText.get(), edited);
  ASSERT_TRUE(noteModel->document);
  sync::SyncEngine fresh(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult expected =
      fresh.syncSynchronous(path, edited, {}, markup::ParseFlags{}, std::nullopt);
  EXPECT_EQ(document::testing::treeDifference(*noteModel->document, *expected.document), "");
  EXPECT_TRUE(cache->isDeferred(path)) << "the copy is let go once the editor holds the note";
  // Typing on in the note shown again goes on from the edited tree.
  keystroke(3, u"more words");
  const auto entry = cache->cachedNote(path);
  ASSERT_TRUE(entry);
  expectEntryIsTheParseOf(*entry, publisher->currentText());
}

TEST_F(EditorCacheEntry, theNextSyncReplacesTheEntryUnbuilt) {
  keystroke(1, u"- [ ] Book the dentists");
  keystroke(1, u"- [ ] Book the dentist now");
  const auto entry = cache->cachedNote(path);
  ASSERT_TRUE(entry);
  expectEntryIsTheParseOf(*entry, publisher->currentText());
  // The model's mirror shares the engine's list rather than holding a copy of it.
  EXPECT_EQ(noteModel->processedItems.get().shared(), model->lastProcessedItems.get().shared());
}

// A keystroke that leaves the nodes as they were (a space at a line's end) still makes another
// version of the rows, and every holder of the rows takes it: the model, the cache entry and the
// editor's own. Left on the version before, they would keep the engine from writing the next
// version into it, and the engine would copy every row at the next keystroke.
TEST_F(EditorCacheEntry, everyHolderTakesTheRowsOfAKeystrokeThatLeavesTheNodes) {
  keystroke(1, u"- [ ] Book the dentists");
  keystroke(1, u"- [ ] Book the dentist");
  const std::weak_ptr<const std::vector<markup::ProcessedItem>> before =
      model->lastProcessedItems.get().shared();
  const int64_t hashBefore = noteModel->lastSyncHash;
  keystroke(1, u"- [ ] Book the dentist ");
  ASSERT_EQ(noteModel->lastSyncHash, hashBefore) << "a space at the end leaves the nodes";
  const kf::SharedList<markup::ProcessedItem>& rows = model->lastProcessedItems.get();
  ASSERT_TRUE(rows.shared().owner_before(before) || before.owner_before(rows.shared()))
      << "the space made another version of the rows";
  EXPECT_TRUE(noteModel->processedItems.get().shares(rows));
  EXPECT_EQ(noteModel->rawText.get(), note) << "the model's text stays the one of its nodes";

  // The next keystroke's rows are written into the version before, which nobody holds now.
  keystroke(1, u"- [ ] Book the dentist t");
  const kf::SharedList<markup::ProcessedItem>& next = model->lastProcessedItems.get();
  EXPECT_FALSE(next.shared().owner_before(before) || before.owner_before(next.shared()))
      << "the rows' version before the last is written again, not a copy of the last";
  EXPECT_TRUE(noteModel->processedItems.get().shares(next));
  const auto entry = cache->cachedNote(path);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->processedItems.shares(next));
  expectEntryIsTheParseOf(*entry, publisher->currentText());
}

// The keystroke path through the editor, on the same page and engine: each applied sync's text
// is the editor's own buffer, which the note model and the engine share, and its result is what
// a fresh engine makes of the text (the model is left alone when the items did not change). A
// write is asked for only when the text differs canonically from the loaded one, however far
// apart the edits since lie.
class EditorKeystrokeText : public EditorCacheEntry {};

// The note of `text` as the vault's loader hands it to an editor that asked to adopt it: its
// rows made the tree's, its resolution and the state that resolve left.
sync::ParsedNote adoptableNote(const kf::Text& path, const kf::Text& text) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  std::vector<markup::ProcessedItem> rows =
      sync::ColdLoadEngine::parseNow(text, nullptr, *parser, {}, {}).processedItems;
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  std::shared_ptr<document::DocumentNode> document = document::DocumentBuilder(parser).build(
      std::span<const kf::TextView>(lines), rows, document::DocumentID{path});
  resolution::FinishedResolve finished = resolution::resolve(*document, {});
  rows = sync::SyncEngine::rowsOfTree(std::move(rows), *document);
  auto slot =
      std::make_shared<sync::ParsedNote::ResolveStateSlot>(sync::ParsedNote::ResolveStateSlot{
          .state =
              std::make_shared<resolution::IncrementalResolveState>(std::move(finished.state))});
  return sync::ParsedNote{.document = std::move(document),
                          .processedItems = std::move(rows),
                          .rawText = text,
                          .mtime = cacheTestStart,
                          .parsedAt = cacheTestStart,
                          .resolverOutput = std::move(finished.output),
                          .resolveState = std::move(slot)};
}

// A note opened through the cache's load, its resolution adopted by the editor's first sync.
// What the cache hands out stays the text the editor synced when it was read, whatever the
// editor does to its live tree after, and no reader's note is the tree the editor edits.
class EditorAdoptedOpen : public EditorCacheEntry {
 public:
  void SetUp() override {
    publisher = std::make_shared<ScriptedPublisher>();
    cache = vault::ParsedNoteCache::create(
        8,
        [this](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          ++loads[path];
          sync::ParsedNote loaded = adoptableNote(path, files.at(path));
          co_return loaded;
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    model = EditorViewModel::create(clock, &handoff);
    model->setDeps(Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    model->subscribeToEditEvents(publisher);
  }

  void open(const kf::Text& vaultPath) {
    model->loadNote(Note{.title = u"Note",
                         .rawText = files.at(vaultPath),
                         .createdAt = cacheTestStart,
                         .updatedAt = cacheTestStart,
                         .relativePath = kf::Text(u"Work"),
                         .vaultPath = vaultPath,
                         .firstSeenAt = cacheTestStart},
                    std::nullopt, 0);
    publisher->reset(files.at(vaultPath));
    settle();
  }

  // The file of each path, as the loader reads it.
  std::map<kf::Text, kf::Text> files{{path, note}, {u"Work/Other", u"# Other\n+ a task\n"}};
  std::map<kf::Text, int> loads;
};

TEST_F(EditorAdoptedOpen, theCacheKeepsWhatWasSyncedWhenReadThroughLaterEdits) {
  open(path);
  ASSERT_EQ(loads[path], 1);
  ASSERT_EQ(model->syncEngine().pathCounters().coldAdoptedWithState, 1);

  // A reader before any edit, and one after the first keystroke: each keeps the text synced
  // when it read, through the keystrokes after.
  EXPECT_NE(cache->cachedNote(path)->document.get(), noteModel->document.get());
  const auto beforeEdits = cache->cachedNote(path);
  ASSERT_TRUE(beforeEdits);
  EXPECT_NE(beforeEdits->document.get(), noteModel->document.get());
  keystroke(1, u"- [ ] Book the dentists");
  const kf::Text firstEdit = publisher->currentText();
  const auto afterFirstEdit = cache->cachedNote(path);
  ASSERT_TRUE(afterFirstEdit);
  keystroke(2, u"+ Water the plants");
  const kf::Text edited = publisher->currentText();
  ASSERT_EQ(noteModel->rawText.get(), edited);
  {
    SCOPED_TRACE("read before the edits");
    expectEntryIsTheParseOf(*beforeEdits, note);
  }
  {
    SCOPED_TRACE("read after the first keystroke");
    expectEntryIsTheParseOf(*afterFirstEdit, firstEdit);
  }

  // The note left for another and opened again shows the edited text, from the tree the
  // editor left: nothing loads the note's file again.
  files.at(path) = edited;
  open(u"Work/Other");
  {
    SCOPED_TRACE("the entry left behind");
    const auto left = cache->cachedNote(path);
    ASSERT_TRUE(left);
    expectEntryIsTheParseOf(*left, edited);
  }
  open(path);
  EXPECT_EQ(loads[path], 1);
  EXPECT_EQ(noteModel->rawText.get(), edited);
  sync::SyncEngine fresh(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult expected =
      fresh.syncSynchronous(path, edited, {}, markup::ParseFlags{}, std::nullopt);
  EXPECT_EQ(document::testing::treeDifference(*noteModel->document, *expected.document), "");

  // The file changed by another program while the note is open: a reader's load is the new
  // file's, and the open note's tree stays the editor's.
  const kf::Text outside = u"# Plans\nwritten elsewhere";
  files.at(path) = outside;
  cache->remove(path);
  std::optional<vault::ParsedNoteCache::LoadResult> read;
  kf::spawnMain([&]() -> kf::Task<void> { read = co_await cache->parsedNote(path); });
  settle();
  ASSERT_TRUE(read && *read && **read);
  EXPECT_EQ(loads[path], 2);
  expectEntryIsTheParseOf(***read, outside);
  EXPECT_NE((**read)->document.get(), noteModel->document.get());
  EXPECT_EQ(document::testing::treeDifference(*noteModel->document, *expected.document), "");
}

TEST_F(EditorKeystrokeText, everyAppliedSyncSharesTheEditorsTextAndEqualsAFreshEngines) {
  // Another note than the one the fixture opened, which the engine parses afresh.
  const kf::Text visits = u"Work/Visits";
  const kf::Text loaded =
      u"# Plans\n- [ ] Caf\u00e9 visit\n+ Water plants\nwords\n- Water plants\nclosing words";
  model->loadNote(Note{.title = u"Visits",
                       .rawText = loaded,
                       .createdAt = cacheTestStart,
                       .updatedAt = cacheTestStart,
                       .relativePath = kf::Text(u"Work"),
                       .vaultPath = visits,
                       .firstSeenAt = cacheTestStart},
                  std::nullopt, 0);
  publisher->reset(loaded);
  settle();
  ASSERT_EQ(noteModel->rawText.get(), loaded);
  int notified = 0;
  noteModel->rawText.changed().connect([&notified] { ++notified; });

  struct Step {
    const char* name;
    std::vector<std::pair<int64_t, kf::Text>> typed;
    bool modelRewritten;
    bool writes;
  };
  const Step steps[] = {
      {.name = "a task",
       .typed = {{1, u"- [ ] Caf\u00e9 visits"}},
       .modelRewritten = true,
       .writes = true},
      // Typed on while the first resolve is still off main: the sync that applies has the
      // model's text, spelled otherwise, and the same items.
      {.name = "on and back to the same task, spelled decomposed",
       .typed = {{1, u"- [ ] Caf\u00e9 visits!"}, {1, u"- [ ] Cafe\u0301 visits"}},
       .modelRewritten = false,
       .writes = true},
      {.name = "back to the loaded task, spelled decomposed",
       .typed = {{1, u"- [ ] Cafe\u0301 visit"}},
       .modelRewritten = true,
       .writes = false},
      {.name = "a heading and the last line",
       .typed = {{0, u"# Plans today"}, {5, u"closing words!"}},
       .modelRewritten = true,
       .writes = true},
      {.name = "a directive",
       .typed = {{2, u"+ Water the plants"}},
       .modelRewritten = true,
       .writes = true},
      {.name = "everything back",
       .typed = {{0, u"# Plans"},
                 {1, u"- [ ] Caf\u00e9 visit"},
                 {2, u"+ Water plants"},
                 {5, u"closing words"}},
       .modelRewritten = true,
       .writes = false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // A write an earlier step asked for is done with (dropped: the note is in no vault).
    loop.advance(EditorViewModel::bodyWriteDelay);
    const kf::SharedText held = noteModel->rawText.shared();
    const kf::Text heldText = held.text();
    const int64_t sharedBefore = model->syncEngine().pathCounters().rawTextShared;
    notified = 0;
    // Each edit reaches the editor's text on a turn of its own; a resync that waited for a
    // discarded one runs an interval after it.
    for (const auto& [line, replacement] : step.typed) {
      publisher->type(line, replacement);
      loop.advance(0);
    }
    for (std::size_t round = 0; round < step.typed.size(); ++round) settle();

    const kf::Text text = publisher->currentText();
    ASSERT_EQ(model->text.get(), text);
    // A new text in one holder leaves another holder's text as it was.
    EXPECT_EQ(held.text(), heldText);
    EXPECT_EQ(model->syncEngine().lastDocRawText(visits), &model->text.get())
        << "the engine keeps the editor's buffer";
    EXPECT_GT(model->syncEngine().pathCounters().rawTextShared, sharedBefore);
    EXPECT_EQ(model->fileWriteDebouncer().hasPendingAction(), step.writes);
    EXPECT_TRUE(
        noteModel->rawText.shared().sharesWith(step.modelRewritten ? model->text.shared() : held));
    EXPECT_EQ(notified > 0, step.modelRewritten);

    sync::SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    const sync::SyncResult expected =
        fresh.syncSynchronous(visits, text, {}, markup::ParseFlags{}, std::nullopt);
    ASSERT_TRUE(noteModel->document);
    EXPECT_EQ(document::testing::treeDifference(*noteModel->document, *expected.document), "");
    if (!step.modelRewritten) continue;
    sync::synctest::expectSameProcessedItems(
        noteModel->processedItems.get().get(),
        sync::SyncEngine::deriveProcessedItems(*expected.document));
    EXPECT_EQ(noteModel->completionResults.get(), expected.completionResults);
    EXPECT_EQ(noteModel->moveMatches.get(), expected.moveMatches);
    EXPECT_EQ(noteModel->footnotePairs.get(), expected.footnotePairs);
  }
}

}  // namespace
}  // namespace kestrow::editor
