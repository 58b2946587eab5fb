#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/ColdLoadEngine.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "platform/base/PerfRecorder.h"
#include "tests/app/sync/SyncTestSupport.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"

namespace kestrow::sync {
namespace {

using document::EditEvent;

// Serves what the test put in; a note it lacks fails to load.
class FakeParsedNoteSource final : public ParsedNoteSource {
 public:
  std::shared_ptr<const ParsedNote> cachedNote(kf::TextView path) override {
    return onlyByLoad ? nullptr : stored(path);
  }
  kf::Task<kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError>> parsedNote(
      kf::Text path) override {
    ++loads;
    if (auto note = stored(path)) co_return note;
    co_return tl::unexpected(kf::FileReadError{.code = kf::FsError::fileReadUnknown});
  }

  std::shared_ptr<const ParsedNote> stored(kf::TextView path) const {
    const auto found = notes.find(kf::Text(path));
    return found == notes.end() ? nullptr : found->second;
  }

  std::map<kf::Text, std::shared_ptr<const ParsedNote>> notes;
  // The cache holds nothing yet: a note comes only from a load.
  bool onlyByLoad = false;
  int loads = 0;
};

const kf::Text note = u"# Plans\n+ Book the dentist\n+ Water plants\n- Water plants\nwords\n";

class SyncAsyncTest : public ::testing::Test {
 protected:
  // Starts a sync as a task of its own; its result lands in `into`.
  kf::TaskHandle startSync(std::optional<SyncResult>& into, kf::SharedText text, bool firstSync = false,
                           kf::PerfRecorder* recorder = nullptr) {
    return kf::spawnMain([this, &into, text = std::move(text), firstSync,
                          recorder]() -> kf::Task<> {
      const auto* live = engine.lastDoc(path);
      const std::optional<uint64_t> sequence =
          live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence()) : std::nullopt;
      into = co_await engine.sync(path, text, {}, {}, sequence, firstSync, recorder);
    });
  }
  static void settle() { kf::FakeMainLoopClock::settle(); }
  // Runs the waiting resolves, and those they start, until `done`.
  bool finishJobsUntil(const std::function<bool()>& done) {
    return kf::turnMainLoopUntil(
        [&] {
          handoff.finishAll();
          return done();
        },
        30.0);
  }
  void editTask(int64_t line, kf::Text newLine) {
    engine.noteEdit(path, EditEvent{.fromLine = line,
                                    .toLine = line,
                                    .newLines = {std::move(newLine)},
                                    .totalLinesAfter = std::ssize(kf::splitLinesLf(note)),
                                    .sequence = nextSequence++});
  }
  // A cached note of `text` carrying its resolution, and the state that resolve left unless
  // `withState` is false, as a cold load leaves it.
  std::shared_ptr<const ParsedNote> resolvedNote(const kf::Text& text, bool withState = true) {
    const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
    const document::DocumentBuilder builder(parser);
    std::shared_ptr<document::DocumentNode> document =
        builder.build(text, document::DocumentID{path});
    resolution::FinishedResolve finished = resolution::resolve(*document, {});
    std::shared_ptr<ParsedNote::ResolveStateSlot> slot;
    if (withState) {
      slot = std::make_shared<ParsedNote::ResolveStateSlot>(ParsedNote::ResolveStateSlot{
          .state = std::make_shared<resolution::IncrementalResolveState>(std::move(finished.state))});
    }
    return std::make_shared<ParsedNote>(ParsedNote{.document = document,
                                                   .rawText = text,
                                                   .resolverOutput = std::move(finished.output),
                                                   .resolveState = std::move(slot)});
  }

  const kf::Text path = u"note";
  int64_t nextSequence = 1;
  synctest::ManualHandoff handoff;
  FakeParsedNoteSource cache;
  ParsedNoteSource* servedCache = nullptr;
  SyncEngine engine{markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
                    [] { return nullptr; }, handoff};
};

// A sync after edits the tree took keeps the caller's buffer as the note's text when the edits
// give its length, and a buffer of the caller's too when they do not (its lines counted
// afresh). A caller that moves on to another text leaves the engine's as it was, and the next
// edits are followed from it.
TEST_F(SyncAsyncTest, theSyncedTextIsTheCallersBufferWhateverTheCallerHoldsNext) {
  (void)engine.syncSynchronous(path, note, {}, {}, 0);
  const struct Step {
    const char* name;
    int64_t line;
    kf::Text typed;
    // The text the caller hands in: the edited note, or another text of another length.
    kf::Text given;
    bool followed;
  } steps[] = {
      {.name = "a keystroke",
       .line = 1,
       .typed = u"+ Book the dentists",
       .given = u"# Plans\n+ Book the dentists\n+ Water plants\n- Water plants\nwords\n",
       .followed = true},
      {.name = "the next keystroke, followed from the kept text",
       .line = 2,
       .typed = u"+ Water the plants",
       .given = u"# Plans\n+ Book the dentists\n+ Water the plants\n- Water plants\nwords\n",
       .followed = true},
      {.name = "a text the edits do not give",
       .line = 4,
       .typed = u"word",
       .given = u"# Plans\nsomething else entirely\n",
       .followed = false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    editTask(step.line, step.typed);
    kf::SharedText handle(step.given);
    const int64_t sharedBefore = engine.pathCounters().rawTextShared;
    std::optional<SyncResult> result;
    const kf::TaskHandle task = startSync(result, handle);
    ASSERT_TRUE(finishJobsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(engine.lastDocRawText(path), &handle.text()) << "kept without a copy";
    EXPECT_EQ(engine.pathCounters().rawTextShared - sharedBefore, step.followed ? 1 : 0);
    handle = kf::SharedText(kf::Text(u"the caller's next text"));
    EXPECT_EQ(*engine.lastDocRawText(path), step.given);
  }
}

// A sync that parses the text in full keeps the caller's shared buffer as the note's text, run
// as a task or at once; a text handed in as a view is copied.
TEST_F(SyncAsyncTest, aFullParseKeepsTheCallersSharedBufferAndCopiesAView) {
  const kf::SharedText first(note);
  std::optional<SyncResult> result;
  const kf::TaskHandle task = startSync(result, first);
  ASSERT_TRUE(finishJobsUntil([&] { return result.has_value(); }));
  EXPECT_EQ(engine.lastDocRawText(path), &first.text()) << "a task's parse";

  const kf::SharedText second(kf::Text(u"# Plans\nwords\n"));
  (void)engine.syncSynchronous(path, second, {}, {}, std::nullopt);
  EXPECT_EQ(engine.lastDocRawText(path), &second.text()) << "a parse at once";

  const kf::Text viewed = u"# Other plans\n";
  (void)engine.syncSynchronous(path, kf::TextView(viewed), {}, {}, std::nullopt);
  ASSERT_NE(engine.lastDocRawText(path), nullptr);
  EXPECT_NE(engine.lastDocRawText(path), &viewed);
  EXPECT_EQ(*engine.lastDocRawText(path), viewed);
}

TEST_F(SyncAsyncTest, theSecondOfTwoQuickSyncsIsAppliedAndTheFirstAnswersTheCachedResult) {
  const SyncResult initial = engine.syncSynchronous(path, note, {}, {}, 0);
  editTask(1, u"+ Book the dentists");

  std::optional<SyncResult> first;
  std::optional<SyncResult> second;
  const kf::TaskHandle firstTask = startSync(first, note);
  settle();
  ASSERT_EQ(handoff.jobs.size(), 1u);
  EXPECT_TRUE(engine.hasInflightResolve(path));
  const kf::TaskHandle secondTask = startSync(second, note);
  settle();
  // The second waits for the stored state, which the first run holds.
  ASSERT_EQ(handoff.jobs.size(), 1u);
  ASSERT_TRUE(finishJobsUntil([&] { return firstTask.isFinished() && secondTask.isFinished(); }));

  EXPECT_FALSE(first->nodesChanged);
  EXPECT_EQ(first->nodesHash, initial.nodesHash) << "the previous result, answered again";
  EXPECT_EQ(second->nodes[1]->content().rawText, u"Book the dentists");
  EXPECT_EQ(engine.pathCounters().offMainDiscarded, 1);
  EXPECT_FALSE(engine.hasInflightResolve(path));
  // The first run consumed the edit; its discard hands the edit on to the next gate.
  EXPECT_TRUE(second->touched.touchedLines.contains(1));
}

TEST_F(SyncAsyncTest, aGateThatCancelsAResolveAnswersForTheEditsThatResolveConsumed) {
  const kf::Text text = u"+ Water plants\n- Water plants\n";
  const SyncResult initial = engine.syncSynchronous(path, text, {}, {}, 0);
  ASSERT_EQ(initial.completionResults.at(1), true);
  engine.noteEdit(path, EditEvent{.fromLine = 1,
                                  .toLine = 1,
                                  .newLines = {u"- Water plantsx"},
                                  .totalLinesAfter = 3,
                                  .sequence = nextSequence++});
  const kf::Text edited = u"+ Water plants\n- Water plantsx\n";
  std::optional<SyncResult> first;
  std::optional<SyncResult> second;
  const kf::TaskHandle firstTask = startSync(first, edited);
  settle();
  const kf::TaskHandle secondTask = startSync(second, edited);
  settle();
  handoff.finishAll();
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return firstTask.isFinished() && secondTask.isFinished(); }, 30.0));
  // The second gate saw no new edit of its own; the stored resolution is stale all the same.
  EXPECT_EQ(engine.pathCounters().resolveReused, 0);
  EXPECT_NE(second->completionResults, initial.completionResults);
  EXPECT_FALSE(second->nodes[0]->isCompleted());
}

// A run whose result is not applied gives the state it made back: the next run resolves from it
// incrementally, and what that run applies is what a fresh engine computes. Before the run, line 3
// stops completing the task on line 2; during it, the note changes again or another sync comes.
TEST_F(SyncAsyncTest, aRunThatIsNotAppliedLeavesTheNextOneIncrementalAndCorrect) {
  enum class During { editAnotherLine, editTheSameLine, secondSync, synchronousSync };
  struct Case {
    const char* name;
    During during;
    // The run after the discarded one: a synchronous sync drops the state given back.
    bool finishSynchronously = false;
  };
  const Case cases[] = {
      {"an edit of another line", During::editAnotherLine},
      {"an edit of the same line", During::editTheSameLine},
      {"a second sync, which waits for the state", During::secondSync},
      {"an edit, then a synchronous sync", During::editAnotherLine, true},
      {"a synchronous sync, which cancels the run", During::synchronousSync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; },
        handoff);
    synctest::Lines lines;
    for (const kf::TextView line : kf::splitLinesLf(note)) lines.emplace_back(line);
    int64_t sequence = 0;
    const auto edit = [&](int64_t line, kf::Text text) {
      lines[static_cast<std::size_t>(line)] = text;
      engine.noteEdit(path, EditEvent{.fromLine = line,
                                      .toLine = line,
                                      .newLines = {std::move(text)},
                                      .totalLinesAfter = std::ssize(lines),
                                      .sequence = ++sequence});
    };
    const auto startAsync = [&](std::optional<SyncResult>& into) {
      const kf::Text text = synctest::joined(lines);
      const uint64_t sequence = (*engine.lastDoc(path))->lastAppliedSequence();
      return kf::spawnMain([&engine, &into, text, sequence, this]() -> kf::Task<> {
        into = co_await engine.sync(path, text, {}, {}, sequence, false);
      });
    };
    engine.syncSynchronous(path, synctest::joined(lines), {}, {}, 0);
    const int64_t fullBefore = engine.pathCounters().resolveFull;
    edit(3, u"- Water plantsx");

    std::optional<SyncResult> discarded;
    std::optional<SyncResult> applied;
    const kf::TaskHandle first = startAsync(discarded);
    settle();
    ASSERT_EQ(handoff.jobs.size(), 1u);
    kf::TaskHandle second;
    switch (c.during) {
      case During::editAnotherLine:
        edit(1, u"+ Book the dentists");
        break;
      case During::editTheSameLine:
        edit(3, u"- Water plantsxy");
        break;
      case During::secondSync:
        second = startAsync(applied);
        break;
      case During::synchronousSync:
        applied = engine.syncSynchronous(path, synctest::joined(lines), {}, {},
                                         (*engine.lastDoc(path))->lastAppliedSequence());
        break;
    }
    ASSERT_TRUE(
        finishJobsUntil([&] { return first.isFinished() && (!second || second.isFinished()); }));
    EXPECT_FALSE(discarded->nodesChanged);
    if (c.during == During::synchronousSync) {
      // The cancelled run gave nothing back and holds nothing: the next sync resolves from the
      // synchronous run's state without waiting.
      edit(1, u"+ Book the dentists");
      applied.reset();
    }
    if (!applied) {
      if (c.finishSynchronously) {
        applied = engine.syncSynchronous(path, synctest::joined(lines), {}, {},
                                         (*engine.lastDoc(path))->lastAppliedSequence());
      } else {
        const kf::TaskHandle last = startAsync(applied);
        ASSERT_TRUE(finishJobsUntil([&] { return last.isFinished(); }));
      }
    }
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(applied->nodesChanged);
    const SyncResult fresh = synctest::plainEngine().syncSynchronous(path, synctest::joined(lines),
                                                                     {}, {}, std::nullopt);
    synctest::expectSameResult(*applied, fresh, false);
    synctest::expectKeptSubhashesFresh(engine, path, *applied);
    EXPECT_FALSE(applied->nodes[2]->isCompleted());
    const SyncEngine::PathCounters& counters = engine.pathCounters();
    if (c.during == During::synchronousSync) {
      EXPECT_EQ(counters.stateGivenBack, 0);
      EXPECT_EQ(counters.resolveIncremental, 1);
    } else {
      EXPECT_EQ(counters.stateGivenBack, 1);
    }
    if (!c.finishSynchronously && c.during != During::synchronousSync) {
      EXPECT_EQ(counters.resolveFull, fullBefore) << "no full resolve after the discard";
      EXPECT_EQ(counters.resolveIncremental + counters.aheadAdopted, 1);
    }
    EXPECT_FALSE(engine.hasInflightResolve(path));
  }
}

// Lines added or taken away while a run is off the main thread: the run is not applied, and
// the state it gives back is moved with the lines of the edits made since, on the main thread,
// and the stored rows are spliced around the window of every edit since them: no full resolve
// and no second run off the main thread, unless the lines reach past the segment around them.
// What is applied is what a fresh engine computes.
TEST_F(SyncAsyncTest, aLineCountEditDuringARunIsResolvedFromTheStateTheRunGivesBack) {
  // The run's edit: the task on line 1 renamed.
  const EditEvent renamed{.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentists"}};
  struct Case {
    const char* name;
    EditEvent run;
    // Made while the run is off the main thread, each in the lines the one before left.
    std::vector<EditEvent> during;
    bool onMain = true;
    // A directive among the edited lines reaches other rows: those are made afresh.
    bool spliced = true;
  };
  const Case cases[] = {
      {.name = "Return at the end of the task the run was for",
       .run = renamed,
       .during = {{.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentists", u""}}}},
      {.name = "Return and a letter on the new line",
       .run = renamed,
       .during = {{.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentists", u""}},
                  {.fromLine = 2, .toLine = 2, .newLines = {u"x"}}}},
      {.name = "a paste above the completion",
       .run = renamed,
       .during = {{.fromLine = 2,
                   .toLine = 2,
                   .newLines = {u"+ Water plants", u"Pasted.", u"+ A task"}}}},
      {.name = "a directive pasted, which reaches past the segment",
       .run = renamed,
       .during = {{.fromLine = 2, .toLine = 2, .newLines = {u"+ Water plants", u"- Book"}}},
       .onMain = false,
       .spliced = false},
      // The state given back no longer completes the task on line 2, which the tree's item
      // still is; the edit since leaves it alone.
      {.name = "Return above a completion the run changed",
       .run = {.fromLine = 3, .toLine = 3, .newLines = {u"- Water plantsx"}},
       .during = {{.fromLine = 0, .toLine = 0, .newLines = {u"# Plans", u""}}},
       .spliced = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; },
        handoff);
    synctest::Lines lines;
    for (const kf::TextView line : kf::splitLinesLf(note)) lines.emplace_back(line);
    int64_t sequence = 0;
    const auto edit = [&](EditEvent event) {
      lines.erase(lines.begin() + event.fromLine, lines.begin() + event.toLine + 1);
      lines.insert(lines.begin() + event.fromLine, event.newLines.begin(), event.newLines.end());
      event.totalLinesAfter = std::ssize(lines);
      event.sequence = ++sequence;
      engine.noteEdit(path, event);
    };
    const auto startAsync = [&](std::optional<SyncResult>& into) {
      const kf::Text text = synctest::joined(lines);
      const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
      return kf::spawnMain([&engine, &into, text, applied, this]() -> kf::Task<> {
        into = co_await engine.sync(path, text, {}, {}, applied, false);
      });
    };
    engine.syncSynchronous(path, synctest::joined(lines), {}, {}, 0);
    edit(c.run);
    std::optional<SyncResult> discarded;
    const kf::TaskHandle first = startAsync(discarded);
    settle();
    ASSERT_EQ(handoff.jobs.size(), 1u);
    for (const EditEvent& event : c.during) edit(event);
    ASSERT_FALSE((*engine.lastDoc(path))->isDirty());
    ASSERT_TRUE(finishJobsUntil([&] { return first.isFinished(); }));
    EXPECT_FALSE(discarded->nodesChanged);
    ASSERT_EQ(engine.pathCounters().stateGivenBack, 1);

    const SyncEngine::PathCounters before = engine.pathCounters();
    std::optional<SyncResult> applied;
    const kf::TaskHandle last = startAsync(applied);
    ASSERT_TRUE(finishJobsUntil([&] { return last.isFinished(); }));
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(applied->nodesChanged);
    const SyncResult fresh = synctest::plainEngine().syncSynchronous(path, synctest::joined(lines),
                                                                     {}, {}, std::nullopt);
    synctest::expectSameResult(*applied, fresh, false);
    synctest::expectKeptSubhashesFresh(engine, path, *applied);
    const SyncEngine::PathCounters& after = engine.pathCounters();
    EXPECT_EQ(after.lineCountFromAhead - before.lineCountFromAhead, 1);
    EXPECT_EQ(after.lineSpliced - before.lineSpliced, c.spliced ? 1 : 0);
    EXPECT_EQ(after.offMainStarted - before.offMainStarted, c.onMain ? 0 : 1);
    EXPECT_EQ(after.resolveFull - before.resolveFull, c.onMain ? 0 : 1);
    EXPECT_FALSE(engine.hasInflightResolve(path));
  }
}

// A Return and its undoing, synced as the editor syncs them: the output the rows were spliced
// from is let go after the sync, on a later turn of the loop or by the next sync when that comes
// first. Each result matches a fresh engine's, and an engine ended with a release still to come
// leaves that turn nothing to free.
TEST_F(SyncAsyncTest, returnsSyncedWithAndWithoutTurnsBetweenMatchAFreshSyncAndOutliveNothing) {
  for (const bool turnAfterEach : {true, false}) {
    SCOPED_TRACE(turnAfterEach ? "a turn after each sync" : "syncs one after another");
    synctest::Lines lines;
    for (int copy = 0; copy < 8; ++copy) {
      for (const kf::TextView line : kf::splitLinesLf(note)) lines.emplace_back(line);
    }
    {
      SyncEngine engine(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; },
          handoff);
      engine.syncSynchronous(path, synctest::joined(lines), {}, {}, 0);
      int64_t sequence = 0;
      const auto returnOrUndo = [&](int64_t line, bool undo) {
        EditEvent event{.fromLine = line, .toLine = line, .newLines = {lines[line]}};
        if (undo) {
          event.toLine = line + 1;
          lines.erase(lines.begin() + line + 1);
        } else {
          event.newLines.emplace_back();
          lines.insert(lines.begin() + line + 1, kf::Text());
        }
        event.totalLinesAfter = std::ssize(lines);
        event.sequence = ++sequence;
        engine.noteEdit(path, event);
        std::optional<SyncResult> synced;
        const kf::Text text = synctest::joined(lines);
        const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
        const kf::TaskHandle task = kf::spawnMain([&, text, applied]() -> kf::Task<> {
          synced = co_await engine.sync(path, text, {}, {}, applied, false);
        });
        ASSERT_TRUE(finishJobsUntil([&] { return task.isFinished(); }));
        ASSERT_TRUE(synced.has_value());
        const SyncResult fresh =
            synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
        synctest::expectSameResult(*synced, fresh, false);
        if (turnAfterEach) settle();
      };
      const int64_t splicedBefore = engine.pathCounters().lineSpliced;
      for (const int64_t line : {1, 7, 20, 2, 33}) {
        SCOPED_TRACE(line);
        returnOrUndo(line, false);
        returnOrUndo(line, true);
        if (HasFailure()) return;
      }
      EXPECT_GE(engine.pathCounters().lineSpliced - splicedBefore, 8);
      returnOrUndo(4, false);
    }
    settle();
  }
}

TEST_F(SyncAsyncTest, anEditDuringTheOffMainResolveDiscardsItsResult) {
  engine.syncSynchronous(path, note, {}, {}, 0);
  editTask(1, u"+ Book the dentists");
  std::optional<SyncResult> result;
  const kf::TaskHandle task = startSync(result, note);
  settle();
  editTask(2, u"+ Water the plants");
  handoff.finishAll();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 30.0));
  EXPECT_FALSE(result->nodesChanged);
  EXPECT_EQ(engine.pathCounters().offMainDiscarded, 1);
  EXPECT_EQ(engine.touchedSinceLastTick(path)->touchedLines, (std::set<int64_t>{1, 2}));
}

// A key resolved off the main thread stores the fingerprint its gate patched for the touched
// line; when another sync stored a fingerprint while it waited, the note is hashed afresh
// instead. Either way the stored fingerprint is the document's.
TEST_F(SyncAsyncTest, aSyncResolvedOffMainStoresItsDocumentsFingerprint) {
  engine.syncSynchronous(path, note, {}, {}, 0);
  struct Case {
    const char* name;
    int64_t line;
    kf::Text newLine;
    bool otherNoteSyncedMeanwhile;
  };
  const std::vector<Case> cases = {
      {.name = "nothing else synced",
       .line = 1,
       .newLine = u"+ Book the dentists",
       .otherNoteSyncedMeanwhile = false},
      {.name = "another note synced",
       .line = 2,
       .newLine = u"+ Water the plants",
       .otherNoteSyncedMeanwhile = true},
  };
  std::vector<kf::TextView> lines = kf::splitLinesLf(note);
  std::vector<kf::Text> kept(lines.begin(), lines.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editTask(c.line, c.newLine);
    kept[static_cast<std::size_t>(c.line)] = c.newLine;
    const kf::Text edited = kf::joinLines(kept);
    const SyncEngine::PathCounters before = engine.pathCounters();
    std::optional<SyncResult> result;
    const kf::TaskHandle task = startSync(result, edited);
    settle();
    ASSERT_FALSE(handoff.jobs.empty()) << "resolved off the main thread";
    if (c.otherNoteSyncedMeanwhile) engine.syncSynchronous(u"other", u"+ Call Ana\n", {}, {}, 0);
    ASSERT_TRUE(finishJobsUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(engine.pathCounters().offMainDiscarded, before.offMainDiscarded);
    EXPECT_EQ(u"+ " + result->nodes[static_cast<std::size_t>(c.line)]->content().rawText,
              c.newLine);
    EXPECT_EQ(engine.pathCounters().fingerprintPatched,
              before.fingerprintPatched + (c.otherNoteSyncedMeanwhile ? 0 : 1));
    ASSERT_NE(engine.perNodeResolutionSubhash(path), nullptr);
    EXPECT_EQ(*engine.perNodeResolutionSubhash(path),
              resolution::resolutionSubhashes(**engine.lastDoc(path)).subhashes);
  }
}

TEST_F(SyncAsyncTest, aReusedResolutionStartsNoTask) {
  engine.syncSynchronous(path, note, {}, {}, 0);
  editTask(4, u"word");
  std::optional<SyncResult> result;
  const kf::TaskHandle task = startSync(result, note);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 30.0));
  EXPECT_TRUE(handoff.jobs.empty());
  EXPECT_FALSE(engine.hasInflightResolve(path));
  EXPECT_EQ(engine.pathCounters().resolveReused, 1);
  EXPECT_EQ(result->nodes[4]->content().rawText, u"word");
}

TEST_F(SyncAsyncTest, adoptsACachedResolutionUnlessTheNoteChangesDuringTheYield) {
  cache.notes[path] = resolvedNote(note);
  servedCache = &cache;

  std::optional<SyncResult> adopted;
  const kf::TaskHandle adopting = startSync(adopted, note);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return adopting.isFinished(); }, 30.0));
  EXPECT_TRUE(handoff.jobs.empty()) << "no resolver ran";
  EXPECT_EQ(engine.pathCounters().coldAdopted, 1);
  EXPECT_EQ(adopted->completionResults, cache.notes[path]->resolverOutput->completionResults);
  EXPECT_FALSE(adopted->completionResults.empty());
  EXPECT_EQ(engine.resolveEpoch(path), 0u) << "adoption computes no gate";

  // A second engine, and an edit that arrives while the adoption yields.
  SyncEngine other(
      markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
      [] { return nullptr; }, handoff);
  std::optional<SyncResult> resolved;
  const kf::TaskHandle resolving = kf::spawnMain([&]() -> kf::Task<> {
    resolved = co_await other.sync(path, note, {}, {}, std::nullopt, false);
  });
  const kf::TaskHandle editing = kf::spawnMain([&]() -> kf::Task<> {
    other.noteEdit(path, EditEvent{.fromLine = 1,
                                   .toLine = 1,
                                   .newLines = {u"+ Book the dentists"},
                                   .totalLinesAfter = std::ssize(kf::splitLinesLf(note))});
    co_return;
  });
  settle();
  EXPECT_EQ(other.pathCounters().coldAdopted, 0);
  ASSERT_EQ(handoff.jobs.size(), 1u) << "resolved off the main thread instead";
  handoff.finishAll();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return resolving.isFinished(); }, 30.0));
  EXPECT_TRUE(editing.isFinished());
  EXPECT_EQ(resolved->nodes[1]->content().rawText, u"Book the dentists");
}

// The first edit after a note is opened from the cache resolves from the state the cached
// resolve left, as every later edit does from the state before it: a Return, a paste or joined
// lines move it with their lines on the main thread, a letter resolves around its line. The
// result is that of a full resolve of the edited text. A note cached without its state has the
// first edit resolved afresh, off the main thread; the rows, their digests and the fingerprint
// of a Return, a paste or joined lines are still moved with the lines, and equal those a fresh
// engine computes.
TEST_F(SyncAsyncTest, theFirstEditAfterACachedOpenResolvesFromTheCachedState) {
  const kf::Text opened =
      u"# Plans\n+ Book the dentist\n+ Water plants\n- Water plants\nwords\nmore words\n";
  enum class Route { lineCount, incremental, full };
  const struct Case {
    const char* name;
    EditEvent edit;
    bool withState;
    Route route;
  } cases[] = {
      {.name = "Return at the end of a task",
       .edit = {.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentist", u""}},
       .withState = true,
       .route = Route::lineCount},
      {.name = "a paste below the heading",
       .edit = {.fromLine = 0,
                .toLine = 0,
                .newLines = {u"# Plans", u"Pasted.", u"+ A task", u"more"}},
       .withState = true,
       .route = Route::lineCount},
      {.name = "two lines joined",
       .edit = {.fromLine = 4, .toLine = 5, .newLines = {u"wordsmore words"}},
       .withState = true,
       .route = Route::lineCount},
      {.name = "a letter typed in a task",
       .edit = {.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentists"}},
       .withState = true,
       .route = Route::incremental},
      {.name = "Return in a note cached without its state",
       .edit = {.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentist", u""}},
       .withState = false,
       .route = Route::full},
      {.name = "a paste below the heading of a note cached without its state",
       .edit = {.fromLine = 0,
                .toLine = 0,
                .newLines = {u"# Plans", u"Pasted.", u"+ A task", u"more"}},
       .withState = false,
       .route = Route::full},
      {.name = "two lines joined in a note cached without its state",
       .edit = {.fromLine = 4, .toLine = 5, .newLines = {u"wordsmore words"}},
       .withState = false,
       .route = Route::full},
      {.name = "a letter typed in a note cached without its state",
       .edit = {.fromLine = 1, .toLine = 1, .newLines = {u"+ Book the dentists"}},
       .withState = false,
       .route = Route::full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<const ParsedNote> cachedNote = resolvedNote(opened, c.withState);
    cache.notes[path] = cachedNote;
    servedCache = &cache;
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
        [] { return nullptr; }, handoff);
    std::optional<SyncResult> adopted;
    const kf::TaskHandle adopting = kf::spawnMain([&]() -> kf::Task<> {
      adopted = co_await fresh.sync(path, opened, {}, {}, std::nullopt, true);
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return adopting.isFinished(); }, 30.0));
    ASSERT_EQ(fresh.pathCounters().coldAdopted, 1);
    EXPECT_EQ(fresh.pathCounters().coldAdoptedWithState, c.withState ? 1 : 0);
    if (c.withState) {
      EXPECT_EQ(cachedNote->resolveState->state, nullptr) << "taken over, not kept twice";
    }

    synctest::Lines lines;
    for (const kf::TextView line : kf::splitLinesLf(opened)) lines.emplace_back(line);
    EditEvent event = c.edit;
    lines.erase(lines.begin() + event.fromLine, lines.begin() + event.toLine + 1);
    lines.insert(lines.begin() + event.fromLine, event.newLines.begin(), event.newLines.end());
    event.totalLinesAfter = std::ssize(lines);
    fresh.noteEdit(path, event);
    const kf::Text edited = synctest::joined(lines);
    const uint64_t sequence = (*fresh.lastDoc(path))->lastAppliedSequence();
    std::optional<SyncResult> applied;
    const kf::TaskHandle syncing = kf::spawnMain([&]() -> kf::Task<> {
      applied = co_await fresh.sync(path, edited, {}, {}, sequence, false);
    });
    ASSERT_TRUE(finishJobsUntil([&] { return syncing.isFinished(); }));
    ASSERT_TRUE(applied.has_value());
    ASSERT_TRUE(applied->nodesChanged);
    const SyncResult full =
        synctest::plainEngine().syncSynchronous(path, edited, {}, {}, std::nullopt);
    synctest::expectSameResult(*applied, full, false);
    synctest::expectKeptSubhashesFresh(fresh, path, *applied);
    const SyncEngine::PathCounters& counters = fresh.pathCounters();
    EXPECT_EQ(counters.resolveLineCount, c.route == Route::lineCount ? 1 : 0);
    EXPECT_EQ(counters.resolveIncremental, c.route == Route::incremental ? 1 : 0);
    EXPECT_EQ(counters.resolveFull, c.route == Route::full ? 1 : 0);
    // Every edit that moved lines splices the rows it did not reach, whatever resolved it.
    const bool linesMoved =
        c.edit.newLines.size() != static_cast<std::size_t>(c.edit.toLine - c.edit.fromLine + 1);
    EXPECT_EQ(counters.lineSpliced, linesMoved ? 1 : 0);
    EXPECT_EQ(counters.digestsMoved, linesMoved ? 1 : 0);
  }
}

// A first sync that loads its note to adopt it takes over the state the load kept, or drops it
// when the note loaded is not the text it syncs: no holder of the note keeps a state nobody takes.
TEST_F(SyncAsyncTest, aFirstSyncTakesOverOrDropsTheStateOfTheNoteItLoaded) {
  const struct Case {
    const char* name;
    kf::Text synced;
    bool adopted;
  } cases[] = {
      {.name = "the text loaded", .synced = note, .adopted = true},
      {.name = "a text edited since the load", .synced = note + u"more\n", .adopted = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<const ParsedNote> loadedNote = resolvedNote(note);
    cache.notes[path] = loadedNote;
    cache.onlyByLoad = true;
    servedCache = &cache;
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
        [] { return nullptr; }, handoff);
    std::optional<SyncResult> synced;
    const kf::TaskHandle syncing = kf::spawnMain([&]() -> kf::Task<> {
      synced = co_await fresh.sync(path, c.synced, {}, {}, std::nullopt, true);
    });
    ASSERT_TRUE(finishJobsUntil([&] { return syncing.isFinished(); }));
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(fresh.pathCounters().coldAdoptedWithState, c.adopted ? 1 : 0);
    EXPECT_EQ(loadedNote->resolveState->state, nullptr);
  }
}

TEST_F(SyncAsyncTest, aFirstSyncWaitsForTheCacheAndParsesItselfWhenTheCacheFails) {
  servedCache = &cache;
  kf::PerfRecorder failed;
  std::optional<SyncResult> parsed;
  const kf::TaskHandle parsing = startSync(parsed, note, true, &failed);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return parsing.isFinished(); }, 30.0));
  EXPECT_EQ(cache.loads, 1);
  const auto names = failed.phases();
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const kf::PerfRecorder::Phase& phase) {
    return phase.name == "Parse";
  }));
  EXPECT_EQ(parsed->nodes.size(), 5u);

  // A note the cache loads is taken over with its resolution.
  cache.onlyByLoad = true;
  SyncEngine other(
      markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
      [] { return nullptr; }, handoff);
  cache.notes[path] = resolvedNote(note);
  std::optional<SyncResult> adopted;
  const kf::TaskHandle adopting = kf::spawnMain([&]() -> kf::Task<> {
    adopted = co_await other.sync(path, note, {}, {}, std::nullopt, true);
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return adopting.isFinished(); }, 30.0));
  EXPECT_EQ(cache.loads, 2);
  EXPECT_EQ(other.pathCounters().coldAdopted, 1);
  EXPECT_TRUE(handoff.jobs.empty());
}

// A loaded note's rows are the parse's. Rows the loader made the tree's (its texts shared, its
// resolution lines stamped) are held once: the engine adopts the cache's list itself; the
// parse's rows as they come are stamped on a copy, the cache's list left as it was.
TEST_F(SyncAsyncTest, aFirstSyncAdoptsTheCachedRowsWhenTheyReadAsTheTree) {
  const struct Case {
    const char* name;
    bool madeTheTrees;
  } cases[] = {{.name = "rows made the tree's", .madeTheTrees = true},
               {.name = "rows as the parse left them", .madeTheTrees = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
    std::vector<markup::ProcessedItem> rows =
        ColdLoadEngine::parseNow(note, nullptr, *parser, {}, {}).processedItems;
    const std::vector<kf::TextView> lines = kf::splitLinesLf(note);
    std::shared_ptr<document::DocumentNode> document =
        document::DocumentBuilder(markup::MarkupParser::create(parser->prefixMapping()))
            .build(std::span<const kf::TextView>(lines), rows, document::DocumentID{path});
    resolution::FinishedResolve finished = resolution::resolve(*document, {});
    const std::vector<markup::ProcessedItem> stamped = SyncEngine::rowsOfTree(rows, *document);
    ASSERT_GT(stamped.size(), 2u);
    ASSERT_EQ(stamped[2].completedByLine(), std::optional<int64_t>(3)) << "the case stamps a row";
    ASSERT_NE(stamped, rows);
    EXPECT_EQ(SyncEngine::readAsTree(rows, *document), false);
    EXPECT_EQ(SyncEngine::readAsTree(stamped, *document), true);
    const kf::SharedList<markup::ProcessedItem> cached(c.madeTheTrees ? stamped : rows);
    cache.onlyByLoad = true;
    cache.notes[path] = std::make_shared<ParsedNote>(ParsedNote{.document = document,
                                                                .processedItems = cached,
                                                                .rawText = note,
                                                                .resolverOutput = finished.output});
    servedCache = &cache;
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
        [] { return nullptr; }, handoff);
    std::optional<SyncResult> adopted;
    const kf::TaskHandle adopting = kf::spawnMain([&]() -> kf::Task<> {
      adopted = co_await fresh.sync(path, note, {}, {}, std::nullopt, true);
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return adopting.isFinished(); }, 30.0));
    EXPECT_EQ(fresh.pathCounters().coldAdopted, 1);
    EXPECT_EQ(adopted->processedItems.get(), stamped);
    EXPECT_EQ(adopted->processedItems.shared() == cached.shared(), c.madeTheTrees);
    EXPECT_EQ(cached.get(), c.madeTheTrees ? stamped : rows) << "the cache's list is not written";
  }
}

// The block parser hands a block's two delimiter rows ahead of its lines. The rows on a block's
// lines are made the tree's as much as those around it: each holds the very text of the item on
// its line, and the list then reads as the tree.
TEST(SyncEngineRows, theRowsOfABlocksLinesShareTheirItemsTexts) {
  const struct Case {
    const char* name;
    kf::Text note;
  } cases[] = {
      {.name = "code block between lines",
       .note = u"before\n``swift\n    let x = 1\n    let y = 2\n``\nafter\n"},
      {.name = "block first, another after",
       .note = u"``\nfirst inner line\n``\nbetween\n==\nbase = 627\nbase * 3\n==\n+ a task\n"},
      {.name = "empty block and a quote", .note = u"``\n``\n> quoted line\n> another\nlast\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
    const std::vector<markup::ProcessedItem> rows =
        ColdLoadEngine::parseNow(c.note, nullptr, *parser, {}, {}).processedItems;
    const std::vector<kf::TextView> lines = kf::splitLinesLf(c.note);
    std::shared_ptr<document::DocumentNode> document =
        document::DocumentBuilder(markup::MarkupParser::create(parser->prefixMapping()))
            .build(std::span<const kf::TextView>(lines), rows, document::DocumentID{u"n"});
    const std::vector<markup::ProcessedItem> made = SyncEngine::rowsOfTree(rows, *document);
    EXPECT_EQ(made, rows);
    EXPECT_TRUE(SyncEngine::readAsTree(made, *document));
    std::size_t shared = 0;
    for (const document::ItemNode* item : document->flattenedItems()) {
      const auto row = std::ranges::find_if(made, [&](const markup::ProcessedItem& candidate) {
        return !candidate.isBlockDelimiter && candidate.lineNumber == item->range().start.line;
      });
      ASSERT_NE(row, made.end()) << "line " << item->range().start.line;
      ASSERT_EQ(row->content, item->contentRawText());
      EXPECT_TRUE(row->content.sharesWith(item->sharedRawText()))
          << "line " << item->range().start.line;
      ++shared;
    }
    EXPECT_GE(shared, 3u);
  }
}

}  // namespace
}  // namespace kestrow::sync
