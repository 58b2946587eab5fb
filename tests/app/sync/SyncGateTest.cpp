/*
 * Checks how the engine decides, after a keystroke, how much of a note it must resolve and hash
 * again, and that the cheaper routes give what a full one gives. A first sync stores the document
 * and its fingerprints under a path; noteEdit then changes the live document, and the gate or the
 * next sync weighs that change against what is stored. A later sync is handed the live document's
 * last applied sequence. Counters and list addresses show which route was taken, and fresh engines
 * or direct hash calls give the expected values.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "platform/base/Lines.h"

namespace kestrow::sync {
namespace {

using document::EditEvent;

// One line replaces one line, so the count taken from the text before the edit is also the count
// after it. The event is given no sequence of its own.
EditEvent replaceLine(const kf::Text& text, int64_t line, kf::Text newLine) {
  return EditEvent{.fromLine = line,
                   .toLine = line,
                   .newLines = {std::move(newLine)},
                   .totalLinesAfter = std::ssize(kf::splitLinesLf(text))};
}

class SyncGateTest : public ::testing::Test {
 protected:
  SyncResult sync(const kf::Text& text, markup::ParseFlags flags = {}) {
    const auto* live = engine.lastDoc(path);
    // With no stored document the literal 0 becomes an optional holding 0, not an empty one.
    // Otherwise the sequence is read from the live document, so edits noted before this call are
    // counted in it.
    const std::optional<uint64_t> sequence =
        live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence()) : 0;
    return engine.syncSynchronous(path, text, {}, flags, sequence);
  }
  // The path must have been synced before, because the stored document is dereferenced here.
  ResolveGate gate(bool completionDeletesTask = false) {
    return engine.computeResolveGate(**engine.lastDoc(path), path, false, completionDeletesTask);
  }

  const kf::Text path = u"note";
  SyncEngine engine{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                    [] { return nullptr; }};
};

TEST_F(SyncGateTest, theFirstGateOfANoteAllowsNothingAndTheNextWithoutEditsReuses) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const document::DocumentBuilder builder(parser);
  const std::shared_ptr<document::DocumentNode> unsynced =
      builder.build(u"+ task\n", document::DocumentID{path});
  const ResolveGate first = engine.computeResolveGate(*unsynced, path, false, false);
  EXPECT_EQ(first, (ResolveGate{.epoch = 1})) << "nothing stored, nothing touched";

  sync(u"+ task\nplain words\n- task\n");
  const ResolveGate again = gate();
  EXPECT_TRUE(again.hasPriorResolverOutput);
  EXPECT_TRUE(again.hasCachedSeed);
  EXPECT_TRUE(again.reuseEligible);
  EXPECT_FALSE(again.incrementalEligible) << "reuse wins";
  // With no edit there is nothing to patch: the array is present and equals the stored one.
  ASSERT_TRUE(again.f1PatchedSubhashes);
  EXPECT_EQ(*again.f1PatchedSubhashes, *engine.perNodeResolutionSubhash(path));
  // The first gate took epoch 1 and this one holds 3, so the sync between them advanced the count
  // once too.
  EXPECT_EQ(again.epoch, 3u);
}

// Each case syncs the note, then gates an edit or a changed setting without syncing again. An edit
// allows reuse when no subhash that resolution reads has changed: the paragraph's new words leave
// all entries as stored, while the task's new words change entry 0.
TEST_F(SyncGateTest, decidesReuseItemByItemOverWhatResolutionReads) {
  const kf::Text text = u"+ Book the dentist\nplain words here\n\n- Book the dentist\n";
  struct Case {
    const char* name;
    std::optional<std::pair<int64_t, kf::Text>> edit;
    bool toggleCompletionDeletesTask = false;
    bool reuse = false;
    // Separate from reuse: a touched task still gets a patched array, while the blank line, which
    // has no item to patch, gets none.
    bool patched = false;
    // The index whose patched subhash must differ from the stored one.
    std::optional<std::size_t> patchedIndex;
  };
  const std::vector<Case> cases = {
      {.name = "typing in a paragraph",
       .edit = std::pair<int64_t, kf::Text>(1, u"plain words her"),
       .reuse = true,
       .patched = true},
      {.name = "typing in a task",
       .edit = std::pair<int64_t, kf::Text>(0, u"+ Book the dentists"),
       .reuse = false,
       .patched = true,
       .patchedIndex = 0},
      {.name = "a touched blank line",
       .edit = std::pair<int64_t, kf::Text>(2, u" "),
       .reuse = false,
       .patched = false},
      {.name = "toggling the completion setting",
       .toggleCompletionDeletesTask = true,
       .reuse = false,
       .patched = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    fresh.syncSynchronous(path, text, {}, {}, 0);
    // Copied before the edit, because the pointer leads into the engine's own storage.
    const std::vector<uint64_t> stored = *fresh.perNodeResolutionSubhash(path);
    if (c.edit) fresh.noteEdit(path, replaceLine(text, c.edit->first, c.edit->second));
    const ResolveGate gate =
        fresh.computeResolveGate(**fresh.lastDoc(path), path, false, c.toggleCompletionDeletesTask);
    EXPECT_EQ(gate.reuseEligible, c.reuse);
    EXPECT_EQ(gate.f1PatchedSubhashes.has_value(), c.patched);
    if (c.toggleCompletionDeletesTask) {
      EXPECT_FALSE(gate.incrementalEligible);
      EXPECT_FALSE(gate.constrainedIncremental) << "a new setting resolves in full";
    }
    if (!gate.f1PatchedSubhashes) continue;
    ASSERT_EQ(gate.f1PatchedSubhashes->size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      // An empty patchedIndex equals no i, so those cases expect every entry unchanged; with
      // patchedIndex 0, entry 0 must differ and the rest must not.
      EXPECT_EQ((*gate.f1PatchedSubhashes)[i] != stored[i], c.patchedIndex == i) << i;
    }
    // The patched array is the fingerprint a full re-hash gives.
    EXPECT_EQ(*gate.f1PatchedSubhashes,
              resolution::resolutionSubhashes(**fresh.lastDoc(path)).subhashes);
  }
}

// The patches a gate hands on instead of a copy make, written into the stored list, the list
// the copying gate hands on; and a sync through them stores the document's fingerprint.
TEST_F(SyncGateTest, patchesOnlyGateWritesTheCopyingGatesFingerprintIntoTheStoredOne) {
  const kf::Text text = u"+ Book the dentist\nplain words here\n\n- Book the dentist\n+ Call Ana\n";
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, kf::Text>> edits;
  };
  const std::vector<Case> cases = {
      {.name = "typing in a paragraph", .edits = {{1, u"plain words her"}}},
      {.name = "typing in a task", .edits = {{0, u"+ Book the dentists"}}},
      {.name = "two tasks, one typed back",
       .edits = {{0, u"+ Book the dentistz"}, {4, u"+ Call Anna"}, {0, u"+ Book the dentist"}}},
  };
  using Form = SyncEngine::PatchedFingerprint;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResolveGate> gates;
    std::vector<uint64_t> stored;
    for (const Form form : {Form::copied, Form::patchesOnly}) {
      SyncEngine fresh(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
      fresh.syncSynchronous(path, text, {}, {}, 0);
      stored = *fresh.perNodeResolutionSubhash(path);
      kf::Text edited = text;
      for (const auto& [line, newLine] : c.edits) {
        fresh.noteEdit(path, replaceLine(edited, line, newLine));
        // These are views into edited. The join reads them into a new text before the assignment
        // replaces what they point to, and they go out of scope right after.
        std::vector<kf::TextView> lines = kf::splitLinesLf(edited);
        lines[static_cast<std::size_t>(line)] = newLine;
        edited = kf::joinLines(lines);
      }
      gates.push_back(fresh.computeResolveGate(**fresh.lastDoc(path), path, false, false, form));
    }
    ASSERT_TRUE(gates[0].f1PatchedSubhashes);
    EXPECT_FALSE(gates[0].f1SubhashPatches);
    ASSERT_TRUE(gates[1].f1SubhashPatches);
    EXPECT_FALSE(gates[1].f1PatchedSubhashes);
    std::vector<uint64_t> patched = stored;
    for (const auto& [index, hash] : *gates[1].f1SubhashPatches) patched[index] = hash;
    EXPECT_EQ(patched, *gates[0].f1PatchedSubhashes);
    // Each gate fills one of these two fields. Clearing both lets the comparison below cover all
    // the other fields.
    gates[1].f1SubhashPatches.reset();
    gates[0].f1PatchedSubhashes.reset();
    EXPECT_EQ(gates[0], gates[1]) << "the forms differ in the fingerprint alone";
  }
}

TEST_F(SyncGateTest, resolvesIncrementallyOnlyWhenTheDirectivesStayInsideASegment) {
  struct Case {
    const char* name;
    kf::Text text;
    bool incremental;
    // Left to the incremental resolver's own routes, which fall back to a full resolve.
    bool constrained;
  };
  const std::vector<Case> cases = {
      {.name = "only completions",
       .text = u"# Plans\n+ Book the dentist\n+ Water plants\n- Water plants\n",
       .incremental = true,
       .constrained = false},
      {.name = "a write-to and a plain removal",
       .text = u"# Plans\n+ Book the dentist\n+ Water plants\n. + Call Ana @ Plans\n_ + Water "
               u"plants\n",
       .incremental = false,
       .constrained = true},
      {.name = "task moves and rule removals only",
       .text = u"# Plans\n+ Book the dentist\n+ Water plants\n~\n_ ~\n> + Water plants @ Plans\n",
       .incremental = true,
       .constrained = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    fresh.syncSynchronous(path, c.text, {}, {}, 0);
    fresh.noteEdit(path, replaceLine(c.text, 1, u"+ Book the dentists"));
    const ResolveGate gate = fresh.computeResolveGate(**fresh.lastDoc(path), path, false, false);
    EXPECT_FALSE(gate.reuseEligible);
    EXPECT_EQ(gate.pending, (PendingEdit{1, true}));
    EXPECT_EQ(gate.incrementalEligible, c.incremental);
    EXPECT_EQ(gate.constrainedIncremental, c.constrained);
  }
}

// Runs the constrained route and a full resolve over the same edited text and compares what they
// decide. The edits make a directive gain or lose its target, or change a task beside one: after
// "+ Water plantsy" the removal "_ + Water plants" has nothing left to match, and in the last case
// typing "+ Water plants" gives it a match.
TEST_F(SyncGateTest, aTaskKeystrokeInAConstrainedNoteResolvesIncrementallyAsAFullResolveWould) {
  struct Case {
    const char* name;
    kf::Text text;
    int64_t line;
    kf::Text typed;
  };
  const kf::Text writeToAndRemoval =
      u"# Plans\n+ Book the dentist\n+ Water plants\n. + Call Ana @ Plans\n_ + Water plants\n";
  const std::vector<Case> cases = {
      {.name = "the removed task stops matching its removal",
       .text = writeToAndRemoval,
       .line = 2,
       .typed = u"+ Water plantsy"},
      {.name = "a task in the write-to's section",
       .text = writeToAndRemoval,
       .line = 1,
       .typed = u"+ Book the dentists"},
      {.name = "the moved task stops matching a move beside a plain removal",
       .text = u"# Plans\n+ Water plants\n# Errands\n+ Post the letter\n> + Water plants @ "
               u"Errands\n_ + Post the letter\n",
       .line = 1,
       .typed = u"+ Water plant"},
      {.name = "a task comes to match a removal",
       .text = u"+ Water plant\n. + Call Ana @ Plans\n_ + Water plants\n# Plans\n",
       .line = 0,
       .typed = u"+ Water plants"},
  };
  // Two engines build their own item objects, so the nodes cannot be compared as pointers. These
  // tuples compare them by value, with the start line telling the items apart.
  const auto statesOf = [](const SyncResult& result) {
    std::vector<std::tuple<int64_t, bool, bool, markup::ItemType, std::optional<kf::Text>>> states;
    for (const auto& item : result.nodes) {
      states.emplace_back(item->range().start.line, item->isRemoved(), item->isCompleted(),
                          item->type(), item->cachedSectionHeading());
    }
    return states;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    engine.syncSynchronous(path, c.text, {}, {}, 0);
    engine.noteEdit(path, replaceLine(c.text, c.line, c.typed));
    std::vector<kf::Text> lines;
    for (const kf::TextView line : kf::splitLinesLf(c.text)) lines.emplace_back(line);
    lines[static_cast<std::size_t>(c.line)] = c.typed;
    kf::Text edited;
    for (const kf::Text& line : lines) edited += line + u"\n";
    edited.pop_back();
    // The sequence is read after noteEdit, so it covers the edit that the text also contains.
    const SyncResult applied = engine.syncSynchronous(
        path, edited, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
    EXPECT_EQ(engine.pathCounters().resolveConstrained, 1);
    EXPECT_EQ(engine.pathCounters().resolveFull, 1) << "only the first sync";

    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    // A new engine has nothing stored for the path and no sequence is passed, so this is the full
    // result to compare with.
    const SyncResult full = fresh.syncSynchronous(path, edited, {}, {}, std::nullopt);
    EXPECT_EQ(statesOf(applied), statesOf(full));
    EXPECT_EQ(applied.completionResults, full.completionResults);
    EXPECT_EQ(applied.moveMatches, full.moveMatches);
    EXPECT_EQ(applied.actionLineStates, full.actionLineStates);
    // The kept digests follow the change the resolve made, not only the edited line.
    EXPECT_EQ(*engine.perNodeRenderSubhash(path), renderSubhashesOf(applied.nodes.get()));
  }
}

// The results share their lists with the engine, which patches a list in place on the next
// keystroke only while no result holds it.
TEST_F(SyncGateTest, aHeldResultKeepsItsListsWhileLaterSyncsPatchTheirOwn) {
  struct Case {
    const char* name;
    kf::Text text;
    int64_t line;
    kf::Text typed;
    // A reused resolution: the processed items are spliced, the projection reused or spliced.
    // (An incremental resolve of a note without rules writes every item and derives anew.)
    bool reused;
  };
  const std::vector<Case> cases = {
      {.name = "a paragraph among plain items",
       .text = u"# Plans\n+ Book the dentist\nplain words\n",
       .line = 2,
       .typed = u"plain word",
       .reused = true},
      {.name = "a paragraph beside a write-to",
       .text = u"# Plans\n+ Book the dentist\nplain words\n. + Call Ana @ Plans\n",
       .line = 2,
       .typed = u"plain word",
       .reused = true},
      {.name = "a task beside a write-to",
       .text = u"# Plans\n+ Book the dentist\nplain words\n. + Call Ana @ Plans\n",
       .line = 1,
       .typed = u"+ Book the dentists",
       .reused = false},
      {.name = "a task under completions",
       .text = u"+ Book the dentist\n- Book the dentist\n+ Water plants\n",
       .line = 2,
       .typed = u"+ Water plant",
       .reused = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    std::vector<kf::Text> lines;
    for (const kf::TextView line : kf::splitLinesLf(c.text)) lines.emplace_back(line);
    // Types one line: the edit goes into the live document first, then the sync gets the whole
    // text with the same change. Sequences rise from the 0 of the first sync, so the calls below
    // pass 1, 2 and 3.
    const auto type = [&](const kf::Text& typed, int64_t sequence) {
      engine.noteEdit(path, EditEvent{.fromLine = c.line,
                                      .toLine = c.line,
                                      .newLines = {typed},
                                      .totalLinesAfter = std::ssize(lines),
                                      .sequence = sequence});
      lines[static_cast<std::size_t>(c.line)] = typed;
      kf::Text text;
      for (const kf::Text& line : lines) text += line + u"\n";
      text.pop_back();
      return engine.syncSynchronous(path, text, {}, {},
                                    (*engine.lastDoc(path))->lastAppliedSequence());
    };
    // Looks the item up by its line, since positions in the list need not match lines. A missing
    // item yields a marker that no case expects, so the comparison with the typed words fails.
    const auto contentAt = [&](const SyncResult& result) {
      const auto found = std::find_if(
          result.processedItems.begin(), result.processedItems.end(),
          [&](const markup::ProcessedItem& item) { return item.lineNumber == c.line; });
      return found != result.processedItems.end() ? found->content : u"(none)";
    };
    const kf::Text original = lines[static_cast<std::size_t>(c.line)];
    engine.syncSynchronous(path, c.text, {}, {}, 0);
    const SyncEngine::PathCounters start = engine.pathCounters();

    const SyncResult held = type(c.typed, 1);
    // Separate vectors hold their own elements; a second handle to the shared list would change
    // along with it and hide the difference.
    const std::vector<document::ItemPtr> heldNodes = held.nodes;
    const std::vector<markup::ProcessedItem> heldItems = held.processedItems;
    std::optional<SyncResult> next = type(original, 2);
    EXPECT_EQ(held.nodes, heldNodes);
    EXPECT_EQ(held.processedItems, heldItems);
    // The processed content leaves out a task's two-character prefix: for "+ Book the dentists"
    // the offset is 2 * 1 = 2, for "plain word" it is 2 * 0 = 0.
    EXPECT_EQ(contentAt(held), c.typed.substr(2 * (c.typed[0] == u'+')));
    EXPECT_EQ(contentAt(*next), original.substr(2 * (original[0] == u'+')));

    // Once nobody holds `next`, the keystroke after it patches the same lists.
    const void* nextNodes = next->nodes.shared().get();
    // Raw addresses take no share in the lists. A kept shared pointer would count as a holder and
    // stop the next sync from patching the list in place.
    const void* nextItems = next->processedItems.shared().get();
    const SyncEngine::PathCounters middle = engine.pathCounters();
    next.reset();
    const SyncResult last = type(c.typed, 3);
    EXPECT_EQ(contentAt(last), contentAt(held));
    EXPECT_EQ(engine.pathCounters().resolveReused - middle.resolveReused, c.reused ? 1 : 0);
    if (c.reused) {
      // The same address means the list was patched in place rather than replaced.
      EXPECT_EQ(last.processedItems.shared().get(), nextItems);
      EXPECT_EQ(last.nodes.shared().get(), nextNodes);
      // The first keystroke derives: the parsing sync before it kept the parser's items.
      EXPECT_EQ(engine.pathCounters().processedSpliced - start.processedSpliced, 2);
    }
  }
}

TEST_F(SyncGateTest, aReusedResolutionKeepsTheProjectedObjects) {
  const kf::Text text = u"# Plans\n+ Book the dentist\nplain words\n";
  const SyncResult first = sync(text);
  engine.noteEdit(path, replaceLine(text, 2, u"plain word"));
  const SyncResult second = sync(u"# Plans\n+ Book the dentist\nplain word\n");
  EXPECT_EQ(engine.pathCounters().resolveReused, 1);
  EXPECT_EQ(engine.pathCounters().tailReused, 1);
  ASSERT_EQ(second.nodes.size(), first.nodes.size());
  // The pointers are the same, so the paragraph's object was changed in place: its new words show
  // through first.nodes as well. Sharing protects a result's list, not the objects in it.
  for (std::size_t i = 0; i < first.nodes.size(); ++i) EXPECT_EQ(second.nodes[i], first.nodes[i]);
  EXPECT_TRUE(second.nodesChanged) << "the paragraph's words are content";
  EXPECT_EQ(second.nodes[2]->content().rawText, u"plain word");
}

TEST_F(SyncGateTest, aHeadingEditReachesTheRowsOfItsSectionOnly) {
  const kf::Text text = u"# Plans\none\ntwo\n~\nthree\n# Later\nfour\n";
  sync(text);
  // Copies, because the next sync changes the engine's stored lists; the references taken after it
  // read the new values.
  const std::vector<uint64_t> render = *engine.perNodeRenderSubhash(path);
  const std::vector<uint64_t> content = *engine.perNodeSubhash(path);
  engine.noteEdit(path, replaceLine(text, 0, u"# Plans!"));
  const SyncResult after = sync(u"# Plans!\none\ntwo\n~\nthree\n# Later\nfour\n");
  EXPECT_EQ(engine.pathCounters().digestsWindowed, 1);
  EXPECT_EQ(after.nodes[4]->cachedSectionHeading(), std::nullopt);
  const std::vector<uint64_t>& renderAfter = *engine.perNodeRenderSubhash(path);
  const std::vector<uint64_t>& contentAfter = *engine.perNodeSubhash(path);
  ASSERT_EQ(renderAfter.size(), 7u);
  // Lines 0-2 carry the new heading text; the rule ends the section.
  const std::vector<bool> changed = {true, true, true, false, false, false, false};
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(renderAfter[i] != render[i], changed[i]);
    EXPECT_EQ(contentAfter[i] != content[i], changed[i]);
  }
}

// Calls the two update functions directly with made-up priors and windows. Both must pick the same
// rows, and a row they pick must get the hash computed from the item and the one before it.
TEST_F(SyncGateTest, subhashWindowsRehashOnlyWhatTheEditCanHaveChanged) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const document::DocumentBuilder builder(parser);
  // Items start on lines 0, 2, 5 and 9.
  const std::shared_ptr<document::DocumentNode> document =
      builder.build(u"+ a\n\n+ b\n\n\n+ c\n\n\n\n+ d\n", document::DocumentID{path});
  const SyncEngine::ItemList items = SyncEngine::flattenedItems(*document);
  ASSERT_EQ(items.size(), 4u);
  // A prior of zeros shows which entries were re-hashed.
  const std::vector<uint64_t> zeros(4, 0);
  // One entry fewer than there are items: it cannot be matched to them row by row, so all are
  // hashed.
  const std::vector<uint64_t> shortPrior(3, 0);
  const SyncEngine::NodeIDSet firstItem = {items[0]->id()};
  // Each row's place words are relative to the row before it: the row after a re-hashed row
  // is re-hashed too unless the stored places show the re-hashed row where it is.
  std::vector<SyncEngine::RowPlace> inPlace;
  for (const auto& item : items) inPlace.push_back(SyncEngine::placeOf(*item));
  std::vector<SyncEngine::RowPlace> thirdMoved = inPlace;
  // The note has no heading, so this stored place disagrees with the one item 2 has now.
  thirdMoved[2].headingLine = 1;
  enum class Places { inPlace, thirdMoved, unknown };
  struct Case {
    const char* name;
    const std::vector<uint64_t>* prior;
    SyncEngine::SubhashWindow window;
    std::set<int64_t> touched;
    std::vector<bool> rehashed;
    Places places = Places::inPlace;
  };
  const std::vector<Case> cases = {
      {.name = "reused: the touched item out of its stored place",
       .prior = &zeros,
       .window = {.resolutionReused = true},
       .touched = {5},
       .rehashed = {false, false, true, true},
       .places = Places::thirdMoved},
      {.name = "reused: the touched item, its stored place not known",
       .prior = &zeros,
       .window = {.resolutionReused = true},
       .touched = {5},
       .rehashed = {false, false, true, true},
       .places = Places::unknown},
      {.name = "reused: another item out of its stored place",
       .prior = &zeros,
       .window = {.resolutionReused = true},
       .touched = {2},
       .rehashed = {false, true, false, false},
       .places = Places::thirdMoved},
      {.name = "reused: the touched item",
       .prior = &zeros,
       .window = {.resolutionReused = true},
       .touched = {5},
       .rehashed = {false, false, true, false}},
      {.name = "reused: a touched line without item",
       .prior = &zeros,
       .window = {.resolutionReused = true},
       .touched = {5, 6},
       .rehashed = {true, true, true, true}},
      {.name = "incremental: scope and touched lines",
       .prior = &zeros,
       .window = {.incrementalResolve = true, .applyScope = &firstItem},
       .touched = {9},
       .rehashed = {true, false, false, true}},
      {.name = "incremental: the segment's items",
       .prior = &zeros,
       .window = {.incrementalResolve = true,
                  .segment = SyncEngine::Segment{.lowerBarrier = 0, .upperRule = 9}},
       .rehashed = {false, true, true, false}},
      {.name = "incremental: an empty segment",
       .prior = &zeros,
       .window = {.incrementalResolve = true,
                  .segment = SyncEngine::Segment{.lowerBarrier = 5, .upperRule = 2}},
       .rehashed = {false, false, false, false}},
      {.name = "incremental without scope or segment",
       .prior = &zeros,
       .window = {.incrementalResolve = true},
       .rehashed = {true, true, true, true}},
      {.name = "a full resolve",
       .prior = &zeros,
       .touched = {5},
       .rehashed = {true, true, true, true}},
      {.name = "a prior of another length",
       .prior = &shortPrior,
       .window = {.resolutionReused = true},
       .touched = {5},
       .rehashed = {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine::SubhashWindow window = c.window;
    // The window holds pointers to the case's set and to the place lists, which outlive the calls
    // below. It is a copy because the case is const.
    window.touchedLines = &c.touched;
    window.places = c.places == Places::inPlace      ? &inPlace
                    : c.places == Places::thirdMoved ? &thirdMoved
                                                     : nullptr;
    const std::vector<uint64_t> contentHashes =
        SyncEngine::updateNodeSubhashes(c.prior, items, window);
    const std::vector<uint64_t> renderHashes =
        SyncEngine::updateRenderSubhashes(c.prior, items, window);
    ASSERT_EQ(contentHashes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // An entry still 0 was carried over from the prior.
      EXPECT_EQ(contentHashes[i] != 0, c.rehashed[i]);
      EXPECT_EQ(renderHashes[i] != 0, c.rehashed[i]);
      if (c.rehashed[i]) {
        const document::ItemNode* previous = i > 0 ? items[i - 1].get() : nullptr;
        EXPECT_EQ(contentHashes[i], nodeContentSubhash(*items[i], previous));
        EXPECT_EQ(renderHashes[i], nodeRenderSubhash(*items[i], previous));
      }
    }
  }
  EXPECT_EQ(zeros, std::vector<uint64_t>(4, 0)) << "the prior is never written";

  struct Range {
    int64_t lower;
    int64_t upper;
    std::pair<std::size_t, std::size_t> expected;
  };
  for (const Range& r :
       std::vector<Range>{{0, 9, {1, 3}}, {-1, 100, {0, 4}}, {1, 2, {1, 1}}, {9, 0, {4, 4}}}) {
    SCOPED_TRACE(r.lower);
    EXPECT_EQ(SyncEngine::segmentNodeRange(r.lower, r.upper, items), r.expected);
  }
}

}  // namespace
}  // namespace kestrow::sync
