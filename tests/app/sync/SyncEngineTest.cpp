/*
 * Drives SyncEngine through its synchronous entry point and checks which route a sync takes, what
 * its result holds and what the engine remembers per note path. A PerfRecorder makes the route
 * visible: a "Parse" phase means the text was parsed, and its absence means a live or cached
 * document was used. Several tests depend on call order, because a sync leaves a live document
 * that noteEdit marks and the next sync or resolve gate consumes. Fake note and link sources stand
 * in for the vault. The later tests compare incremental answers with ones computed the long way,
 * from full reads of two outputs or from a fresh engine.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Lines.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {
namespace {

using document::EditEvent;
using document::TouchedCategories;

// A parsed-note cache holding whatever the test puts in it.
class FakeParsedNoteSource final : public ParsedNoteSource {
 public:
  // An unknown path gives null, which the engine meets as a cache miss.
  std::shared_ptr<const ParsedNote> cachedNote(kf::TextView path) override {
    const auto found = notes.find(kf::Text(path));
    return found == notes.end() ? nullptr : found->second;
  }
  // The path is taken by value, so the coroutine frame owns its text for as long as the task
  // lives. A miss comes back as a successful result holding null, not as a file read error.
  kf::Task<kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError>> parsedNote(
      kf::Text path) override {
    co_return cachedNote(path);
  }

  std::map<kf::Text, std::shared_ptr<const ParsedNote>> notes;
};

// Resolves every link target to "<target>.kestrow" and remembers what it was told.
class FakeLinkResolver final : public resolution::NoteLinkResolving {
 public:
  // The target is matched against `gone` as written in the link, without the suffix: "One"
  // resolves to "One.kestrow", and after remove({"One"}) the same link is missing.
  formatting::NoteLinkResolution resolve(kf::TextView target) override {
    if (gone.contains(kf::Text(target))) return {formatting::NoteLinkResolution::Missing{}};
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = kf::Text(target) + u".kestrow"}};
  }
  // Replaces the source's earlier set instead of adding to it, so a note that lost its last link
  // ends with an empty set. The test that takes a link off its line relies on this.
  void recordOutgoing(kf::TextView source, const std::set<kf::Text>& targets) override {
    outgoing[kf::Text(source)] = targets;
  }
  int64_t generation() const override { return generation_; }
  // The vault loses the notes of `targets`: their links are missing from now on.
  void remove(std::set<kf::Text> targets) {
    // The new set replaces the old one, so targets removed earlier come back unless they are named
    // again. The generation goes up even for an empty set, which signals a vault change with
    // nothing missing.
    gone = std::move(targets);
    ++generation_;
  }

  std::map<kf::Text, std::set<kf::Text>> outgoing;
  std::set<kf::Text> gone;
  int64_t generation_ = 1;
};

// Gives the resolution of the item's first link. An item without links gives the default
// resolution, the same value as a link that was never resolved, so rows with and without links can
// be compared alike.
formatting::NoteLinkResolution linkResolutionOf(const document::ItemNode& item) {
  for (const auto& segment : item.content().segmentView()) {
    if (const auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
      return link->resolution;
    }
  }
  return {};
}

// Keeps the recorder's order, so a test can check the sequence of phases as well as their
// presence.
std::vector<std::string> phaseNames(const kf::PerfRecorder& recorder) {
  std::vector<std::string> names;
  for (const auto& phase : recorder.phases()) names.push_back(phase.name);
  return names;
}

bool recorded(const kf::PerfRecorder& recorder, const std::string& name) {
  const auto names = phaseNames(recorder);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each test gets a fresh engine with no live documents. There is no link resolver and, unless a
// test sets `servedCache`, no parsed-note cache, so the routes depend on the text, the sequence
// and the live document.
class SyncEngineTest : public ::testing::Test {
 protected:
  SyncResult sync(const kf::Text& path, kf::TextView text, std::optional<uint64_t> sequence,
                  kf::PerfRecorder* recorder = nullptr) {
    return engine.syncSynchronous(path, text, {}, {}, sequence, recorder);
  }

  // Describes one line replaced by one line, which leaves the line count as it was; that is why
  // the total can be taken from the text before the edit. `text` is used for that count alone, and
  // the line number is zero-based.
  EditEvent replaceLine(const kf::Text& text, int64_t line, kf::Text newLine, int64_t sequence) {
    return EditEvent{.fromLine = line,
                     .toLine = line,
                     .newLines = {std::move(newLine)},
                     .totalLinesAfter = std::ssize(kf::splitLinesLf(text)),
                     .sequence = sequence};
  }

  FakeParsedNoteSource cache;
  // Read by the engine's callback whenever it asks for a cache, so a test can set it after the
  // engine has been built.
  ParsedNoteSource* servedCache = nullptr;
  SyncEngine engine{markup::PrefixMapping::defaultMapping(), [this] { return servedCache; },
                    [] { return nullptr; }};
};

const kf::Text note = u"# Title\n+ one\n+ two\nplain\nfirst words\nsecond words\n";

TEST_F(SyncEngineTest, takesTheCheapestPathTheLiveDocumentAllows) {
  kf::PerfRecorder first;
  const SyncResult initial = sync(u"a", note, 3, &first);
  // The whole list is compared, so an added, dropped or reordered phase fails here. No link phase
  // appears because the fixture provides no resolver.
  EXPECT_EQ(phaseNames(first), (std::vector<std::string>{"Parse", "BlockProcess", "Build",
                                                         "Resolve", "Project", "FootnotePair"}));
  const auto live = initial.document;
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(*engine.lastDoc(u"a"), live);

  // The same text under a new sequence: the text fast path adopts the sequence.
  kf::PerfRecorder byText;
  // Sequence 9 is not the applied 3, so the match can come from the text alone. The same document
  // object is returned and now carries 9, which the next step builds on.
  EXPECT_EQ(sync(u"a", note, 9, &byText).document, live);
  EXPECT_FALSE(recorded(byText, "Parse"));
  EXPECT_EQ(live->lastAppliedSequence(), 9u);

  // The sequence the live document has applied: the text is taken as it is, nothing parsed.
  kf::PerfRecorder bySequence;
  EXPECT_EQ(sync(u"a", u"other text", 9, &bySequence).document, live);
  EXPECT_FALSE(recorded(bySequence, "Parse"));
  // The raw text follows the caller even though the document was not parsed from it: a matching
  // sequence is taken as proof that the document already holds that text.
  EXPECT_EQ(*engine.lastDocRawText(u"a"), u"other text");

  // Without a sequence neither fast path applies.
  kf::PerfRecorder unsequenced;
  // This text equals the raw text stored just above, so the missing sequence alone accounts for
  // the parse.
  EXPECT_NE(sync(u"a", u"other text", std::nullopt, &unsequenced).document, live);
  EXPECT_TRUE(recorded(unsequenced, "Parse"));
}

TEST_F(SyncEngineTest, aDirtyLiveDocumentTakesNoFastPath) {
  const auto live = sync(u"a", note, 4).document;
  // Text and sequence 4 both match the live document, so either fast path would accept the second
  // sync if the flag were not set.
  live->setIsDirty(true);
  kf::PerfRecorder recorder;
  const SyncResult rebuilt = sync(u"a", note, 4, &recorder);
  EXPECT_TRUE(recorded(recorder, "Parse"));
  EXPECT_NE(rebuilt.document, live);
  EXPECT_FALSE(rebuilt.document->isDirty());
}

TEST_F(SyncEngineTest, takesACopyOfACachedNoteWithTheSameText) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const document::DocumentBuilder builder(parser);
  // Built outside the engine, which therefore has no live document for this path and must turn to
  // the cache.
  std::shared_ptr<const document::DocumentNode> cachedDocument =
      builder.build(note, document::DocumentID{u"a"});
  cache.notes[u"a"] =
      std::make_shared<ParsedNote>(ParsedNote{.document = cachedDocument, .rawText = note});
  servedCache = &cache;

  kf::PerfRecorder recorder;
  // The cache is matched by its raw text, so no sequence is needed here, unlike for the fast paths
  // of a live document.
  const SyncResult result = sync(u"a", note, std::nullopt, &recorder);
  EXPECT_FALSE(recorded(recorder, "Parse"));
  EXPECT_NE(result.document.get(), cachedDocument.get()) << "the cached tree is never edited";
  // With no sequence given, the copy starts at 0. Printing it back as the full note then shows
  // that the copy is complete.
  EXPECT_EQ(result.document->lastAppliedSequence(), 0u);
  EXPECT_EQ(result.document->noteText(engine.prefixMapping()), note);

  kf::PerfRecorder otherText;
  // The cache still holds an entry for this path, but its raw text differs from "changed", so the
  // entry must not be used.
  sync(u"a", u"changed", std::nullopt, &otherText);
  EXPECT_TRUE(recorded(otherText, "Parse"));
}

TEST_F(SyncEngineTest, recordsPendingEditsUntilTheNextGate) {
  // An edit to a note that was never synced has no live document to act on: it touches nothing and
  // leaves no record behind, so both lookups give nullopt and not an empty value.
  EXPECT_EQ(engine.noteEdit(u"never", replaceLine(note, 4, u"x", 1)), TouchedCategories::empty());
  EXPECT_EQ(engine.pendingEdit(u"never"), std::nullopt);
  EXPECT_EQ(engine.touchedSinceLastTick(u"never"), std::nullopt);

  struct Step {
    int64_t line;
    kf::Text newLine;
    PendingEdit expected;
  };
  const std::vector<Step> steps = {
      {.line = 4, .newLine = u"first word", .expected = {4, true}},
      {.line = 4, .newLine = u"first wor", .expected = {4, true}},
      {.line = 5, .newLine = u"second word", .expected = {4, false}},
      {.line = 4, .newLine = u"first wo", .expected = {4, false}},
  };
  // Needed before the loop: without a live document, noteEdit would record nothing, as shown
  // above.
  sync(u"a", note, 1);
  int64_t sequence = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const TouchedCategories touched =
        engine.noteEdit(u"a", replaceLine(note, step.line, step.newLine, sequence++));
    EXPECT_EQ(engine.pendingEdit(u"a"), step.expected);
    EXPECT_TRUE(touched.touchedLines.contains(step.line));
  }
  // Touched lines add up over the edits, whereas the pending edit names a single line.
  EXPECT_EQ(engine.touchedSinceLastTick(u"a")->touchedLines, (std::set<int64_t>{4, 5}));

  // Computing the gate hands over what was pending and clears it. lastDoc gives a pointer to the
  // stored shared pointer, hence the two dereferences.
  const ResolveGate gate = engine.computeResolveGate(**engine.lastDoc(u"a"), u"a", false, false);
  EXPECT_EQ(gate.pending, (PendingEdit{4, false}));
  EXPECT_EQ(gate.touched.touchedLines, (std::set<int64_t>{4, 5}));
  EXPECT_EQ(gate.epoch, 2u) << "the first sync's gate was the first";
  // Both lines are plain text, whose words are no input of resolution.
  EXPECT_TRUE(gate.reuseEligible);
  EXPECT_FALSE(gate.incrementalEligible);
  EXPECT_EQ(engine.pendingEdit(u"a"), std::nullopt);
  // Once drained, a known note has an empty record, while a note never synced has none at all
  // (nullopt).
  EXPECT_EQ(engine.touchedSinceLastTick(u"a"), TouchedCategories::empty());
}

TEST_F(SyncEngineTest, anEditThatFallsBackIsNeverStructureStable) {
  const kf::Text text = u"plain\n+ task\n";
  sync(u"a", text, 1);
  EditEvent external = replaceLine(text, 0, u"plainer", 2);
  // The edit is otherwise a single plain line, which would leave the pending flag true, so this
  // mark alone brings about the fallback and the {0, false} below.
  external.isExternalReplacement = true;
  const TouchedCategories touched = engine.noteEdit(u"a", external);
  EXPECT_TRUE(touched.fellBackToFullRebuild);
  EXPECT_EQ(engine.pendingEdit(u"a"), (PendingEdit{0, false}));
  // The dirty mark keeps the next sync off both fast paths, so the document is rebuilt from the
  // text.
  EXPECT_TRUE((*engine.lastDoc(u"a"))->isDirty());
}

TEST_F(SyncEngineTest, digestsTellWhetherTheItemsChanged) {
  const SyncResult empty = sync(u"empty", u"", std::nullopt);
  EXPECT_TRUE(empty.nodes.empty());
  // An empty note has nonzero digests, which sets it apart from a cached result with nothing
  // stored, whose digests are 0. The casts allow comparison with literals whose top bit is set.
  EXPECT_EQ(static_cast<uint64_t>(empty.nodesHash), 0xcbf29ce484222325ULL);
  EXPECT_EQ(static_cast<uint64_t>(empty.renderStructureFold), 0xcbf29ce484222324ULL);

  const SyncResult first = sync(u"a", note, std::nullopt);
  EXPECT_TRUE(first.nodesChanged);
  // Without a sequence this text is parsed again, so the equal digests come from two separate
  // parses and not from one result handed out twice.
  const SyncResult again = sync(u"a", note, std::nullopt);
  EXPECT_FALSE(again.nodesChanged);
  EXPECT_EQ(again.nodesHash, first.nodesHash);
  EXPECT_EQ(again.renderStructureFold, first.renderStructureFold);

  const SyncResult edited = sync(u"a", u"# Title\n+ one\n+ three\n", std::nullopt);
  EXPECT_TRUE(edited.nodesChanged);
  EXPECT_NE(edited.nodesHash, first.nodesHash);
  // The stored hash is that of the latest sync, the value nodesChanged can be judged against next
  // time.
  EXPECT_EQ(*engine.lastSyncHash(u"a"), edited.nodesHash);
}

TEST_F(SyncEngineTest, mapsDropTheOldestNoteIndependently) {
  // Runs from 0 to 64 inclusive, which makes 65 notes. The live documents have room for 64, so
  // note0 goes and note1 stays, while the hash of note0 is still there: the two maps do not evict
  // together.
  for (int i = 0; i <= 64; ++i) sync(u"note" + kf::toUtf16(std::to_string(i)), u"+ task", 1);
  EXPECT_EQ(engine.lastDoc(u"note0"), nullptr);
  EXPECT_NE(engine.lastDoc(u"note1"), nullptr);
  EXPECT_NE(engine.lastSyncHash(u"note0"), nullptr);

  kf::PerfRecorder recorder;
  // Text and sequence are those of the first sync of note0, so a surviving live document would
  // have been reused without a parse.
  sync(u"note0", u"+ task", 1, &recorder);
  EXPECT_TRUE(recorded(recorder, "Parse")) << "an evicted note starts from the slow path";
}

TEST_F(SyncEngineTest, aFullParseStampsTheParsedItemsAndAnInPlaceSyncDerivesThem) {
  const kf::Text text = u"+ buy milk\n- milk\nplain";
  const SyncResult parsed = sync(u"a", text, 1);
  ASSERT_EQ(parsed.processedItems.size(), 3u);
  EXPECT_EQ(parsed.processedItems[0].completedByLine(), std::optional<int64_t>(1));

  // Same text and same sequence, so the live document is reused and there are no freshly parsed
  // items to hand out. They are derived from the tree and must still carry the completing line.
  const SyncResult derived = sync(u"a", text, 1);
  EXPECT_EQ(derived.processedItems, SyncEngine::deriveProcessedItems(*derived.document));
  ASSERT_EQ(derived.processedItems.size(), 3u);
  EXPECT_EQ(derived.processedItems[0].completedByLine(), std::optional<int64_t>(1));
}

TEST_F(SyncEngineTest, derivedItemsTakeTheirBlockFields) {
  // Five lines of text give three items: the fence lines and the code between them form the single
  // item at index 1.
  const SyncResult result = sync(u"a", u"before\n``swift\n    let x = 1\n``\nafter", std::nullopt);
  const auto items = SyncEngine::deriveProcessedItems(*result.document);
  // Derived items run parallel to the flattened items, one for one, so an index in one list is
  // valid in the other.
  ASSERT_EQ(items.size(), SyncEngine::flattenedItems(*result.document).size());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0].isBlock);
  EXPECT_TRUE(items[1].isBlock);
  EXPECT_EQ(items[1].languageHint(), std::optional<kf::Text>(u"swift"));
  EXPECT_TRUE(items[1].blockGroupId().has_value());
  EXPECT_FALSE(items[2].isBlock);
  EXPECT_EQ(items[2].blockGroupId(), std::nullopt);

  // An item naming a group no top-level block has is not in a block.
  const auto orphan = result.document->flattenedItems()[1]->clone();
  // Set on a clone, so the document's own item keeps its group. The block fields depend on finding
  // the group in the document, not on the item's say-so, and therefore an unmatched name is
  // dropped.
  orphan->setParentBlockGroupId(u"block-99-code");
  const auto processed = SyncEngine::processedItem(*orphan, *result.document);
  EXPECT_FALSE(processed.isBlock);
  EXPECT_EQ(processed.blockGroupId(), std::nullopt);
}

TEST_F(SyncEngineTest, projectsWriteToAndSectionOverridesAsCopies) {
  const SyncResult synced = sync(u"a", u"# Head\n+ one\n+ two\nthree", std::nullopt);
  const auto items = SyncEngine::flattenedItems(*synced.document);
  ASSERT_EQ(items.size(), 4u);
  SyncEngine::ResolverOutput output;
  // Both maps are keyed by node ID, not by row. Items 0 and 2 get no entry and must come through
  // as the same pointers.
  output.writeToResolutions[items[1]->id()] =
      resolution::WriteToResolution{.matched = true,
                                    .resolvedType = markup::ItemType::task,
                                    .destinationHeading = u"Elsewhere",
                                    .destinationHeadingLine = 7};
  // An override without a heading still counts as an override: the item is copied and the copy has
  // no section heading. That differs from having no entry, where the item passes through
  // untouched.
  output.sectionOverrides[items[3]->id()] =
      resolution::SectionOverride{.heading = std::nullopt, .line = std::nullopt};
  // Set on the document's item to show that a matched write-to clears the mark on the copy alone.
  items[1]->setIsIgnored(true);

  const auto projected = SyncEngine::projectNodes(*synced.document, output, nullptr);
  ASSERT_EQ(projected.size(), 4u);
  EXPECT_EQ(projected[0], items[0]);
  EXPECT_EQ(projected[2], items[2]);
  ASSERT_NE(projected[1], items[1]);
  EXPECT_EQ(projected[1]->id(), items[1]->id());
  EXPECT_EQ(projected[1]->type(), markup::ItemType::task);
  EXPECT_FALSE(projected[1]->isIgnored());
  EXPECT_EQ(projected[1]->parentBlockLanguageHint(), std::optional<kf::Text>(u"writeTo"));
  EXPECT_EQ(projected[1]->cachedSectionHeading(), std::optional<kf::Text>(u"Elsewhere"));
  EXPECT_EQ(projected[1]->cachedSectionHeadingLine(), std::optional<int64_t>(7));
  EXPECT_TRUE(items[1]->isIgnored()) << "the document's item stays as it was";
  EXPECT_NE(projected[3], items[3]);
  EXPECT_EQ(projected[3]->cachedSectionHeading(), std::nullopt);

  // Without a pool every projection makes new copies; with one, an unchanged copy is the pool's.
  const auto again = SyncEngine::projectNodes(*synced.document, output, nullptr);
  EXPECT_NE(again[1], projected[1]);
  // The pool is an earlier projection. Handing back its equal copies keeps pointers stable, so
  // callers that compare pointers see those rows as unchanged.
  const auto pooled = SyncEngine::projectNodes(*synced.document, output, &projected);
  EXPECT_EQ(pooled[1], projected[1]);
  EXPECT_EQ(pooled[3], projected[3]);
  // One differing field is enough to refuse the pooled copy; the matched state, type and line are
  // the same as before.
  output.writeToResolutions[items[1]->id()].destinationHeading = u"Moved";
  const auto changed = SyncEngine::projectNodes(*synced.document, output, &projected);
  EXPECT_NE(changed[1], projected[1]);

  // New words that draw the same (a plain line's) still make a new copy, which shows them.
  items[3]->setContent(formatting::InlineContent::fromFormattedText(u"three and more", {}));
  const auto typed = SyncEngine::projectNodes(*synced.document, output, &projected);
  EXPECT_NE(typed[3], projected[3]);
  EXPECT_EQ(typed[3]->contentRawText(), u"three and more");
}

TEST_F(SyncEngineTest, aCachedResultWithNothingStoredHasTheFlattenedItems) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const document::DocumentBuilder builder(parser);
  std::shared_ptr<document::DocumentNode> document =
      builder.build(u"+ one\n``\n    code\n``", document::DocumentID{u"a"});
  TouchedCategories touched;
  touched.touchedLines = {0};
  // Nothing was synced under this path, so the nodes come from the document itself, while the
  // lists a resolve would fill stay empty and the digests stay 0. The touched categories are
  // passed through as given.
  const SyncResult result = engine.cachedSyncResult(document, u"a", touched);
  EXPECT_EQ(result.nodes, SyncEngine::flattenedItems(*document));
  EXPECT_EQ(result.nodes.size(), 2u);
  EXPECT_TRUE(result.processedItems.empty());
  EXPECT_TRUE(result.footnotePairs.empty());
  EXPECT_TRUE(result.actionLineStates.empty());
  EXPECT_EQ(result.nodesHash, 0);
  EXPECT_EQ(result.renderStructureFold, 0);
  EXPECT_FALSE(result.nodesChanged);
  EXPECT_EQ(result.touched, touched);
  EXPECT_EQ(result.document, document);

  const SyncResult synced = sync(u"b", u"+ one\n- one", std::nullopt);
  // After a real sync of "b" the stored nodes, digests and line states are returned instead of the
  // fallback values above.
  const SyncResult stored = engine.cachedSyncResult(synced.document, u"b", {});
  EXPECT_EQ(stored.nodes, synced.nodes);
  EXPECT_EQ(stored.nodesHash, synced.nodesHash);
  EXPECT_EQ(stored.renderStructureFold, synced.renderStructureFold);
  EXPECT_EQ(stored.actionLineStates, synced.actionLineStates);
  EXPECT_TRUE(stored.moveMatches.empty());
}

TEST_F(SyncEngineTest, resolvesDirectivesIntoTheResult) {
  const SyncResult result = sync(u"a", u"+ buy milk\n- milk", std::nullopt);
  ASSERT_EQ(result.nodes.size(), 2u);
  EXPECT_TRUE(result.nodes[0]->isCompleted());
  // Line states are keyed by zero-based line, so 1 is the "- milk" line. at() throws if the line
  // has no state, which fails the test too.
  EXPECT_EQ(result.actionLineStates.at(1), resolution::ActionLineState::matched);
}

// Outputs that share shards (one taken from the other, as a resolve takes its seed) and differ by
// an edit to some statuses: the ids the sync compares as changed are those whose status differs
// when every entry of both is read.
TEST(SyncChangedResolutionIDs, findsEveryStatusThatDiffersBetweenOutputsSharingShards) {
  using resolution::NodeStatus;
  using Statuses = decltype(SyncEngine::ResolverOutput{}.statuses);
  const auto id = [](uint64_t raw) { return document::NodeID{raw}; };
  // Neighbouring ids share a shard; the far one has a shard of its own.
  constexpr uint64_t far = 1'000'000;
  // Multiples of 3 start out completed, so 6 and 9 are completed while 5, 7 and 8 are not. The
  // cases below pick ids of both kinds.
  SyncEngine::ResolverOutput before;
  for (uint64_t raw = 1; raw <= 40; ++raw)
    before.statuses[id(raw)] = NodeStatus{.isCompleted = raw % 3 == 0};
  before.statuses[id(far)] = NodeStatus{.removedByLine = 9};
  // The edit is a plain function pointer, so the lambdas cannot capture anything. They spell out
  // NodeID instead of calling `id`, and can name `far` because it is a constant expression.
  struct Case {
    const char* name;
    void (*edit)(Statuses&);
  };
  const Case cases[] = {
      {"nothing", [](Statuses&) {}},
      {"a flag", [](Statuses& s) { s[document::NodeID{5}].isRemoved = true; }},
      {"only a line", [](Statuses& s) { s[document::NodeID{far}].removedByLine = 10; }},
      {"a line and a flag",
       [](Statuses& s) {
         // Node 6 was completed already, so gaining a line leaves its flags alone and puts it
         // among the lines-only ids. Node 7 gains a flag and counts as fully changed.
         s[document::NodeID{6}].completedByLine = 3;
         s[document::NodeID{7}].isIgnored = true;
       }},
      {"added to a shard both hold", [](Statuses& s) { s[document::NodeID{41}] = NodeStatus{}; }},
      {"added beside a change",
       [](Statuses& s) {
         s[document::NodeID{2}].isRemoved = true;
         s[document::NodeID{42}] = NodeStatus{.isCompleted = true};
       }},
      {"erased", [](Statuses& s) { s.erase(document::NodeID{8}); }},
      {"one erased and one added in its shard",
       [](Statuses& s) {
         // One out and one in keeps the number of entries at 41, so comparing sizes cannot reveal
         // this change; the keys themselves must be compared.
         s.erase(document::NodeID{9});
         s[document::NodeID{43}] = NodeStatus{};
       }},
      {"added in a shard of its own",
       [](Statuses& s) { s[document::NodeID{2 * far}] = NodeStatus{.isIgnored = true}; }},
      {"a whole shard erased", [](Statuses& s) { s.erase(document::NodeID{far}); }},
      {"rewritten to the same value",
       [](Statuses& s) { s[document::NodeID{4}] = s.at(document::NodeID{4}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is taken before the edit, so both outputs start from the same shards and differ
    // just where the edit writes.
    SyncEngine::ResolverOutput after = before;
    c.edit(after.statuses);
    SyncEngine::NodeIDSet expected;
    std::vector<document::NodeID> expectedLinesOnly;
    // The expected ids come from reading both maps in full, with no use of shared shards, so a
    // shortcut that skips too much shows up as a missing id.
    for (const auto& [key, status] : before.statuses) {
      const auto found = after.statuses.find(key);
      if (found == after.statuses.end()) {
        expected.insert(key);
      } else if (!(found->second == status)) {
        // The statuses are already known to differ, so equal flags mean that just the completing
        // or removing line changed. In the case "only a line", removedByLine goes from 9 to 10 and
        // the id goes to the separate list.
        const bool sameFlags = found->second.isCompleted == status.isCompleted &&
                               found->second.isRemoved == status.isRemoved &&
                               found->second.isIgnored == status.isIgnored;
        if (sameFlags) {
          expectedLinesOnly.push_back(key);
        } else {
          expected.insert(key);
        }
      }
    }
    // Added ids are absent from the first map, so the loop above cannot see them. Presence alone
    // counts: node 41 is added with a default status and is still expected.
    for (const auto& [key, status] : after.statuses) {
      if (!before.statuses.contains(key)) expected.insert(key);
    }
    std::vector<document::NodeID> linesOnly;
    EXPECT_EQ(SyncEngine::changedResolutionIDs(before, after, linesOnly), expected);
    // Sorted on both sides because the order in which the ids are gathered is not part of what is
    // checked.
    std::sort(linesOnly.begin(), linesOnly.end());
    std::sort(expectedLinesOnly.begin(), expectedLinesOnly.end());
    EXPECT_EQ(linesOnly, expectedLinesOnly);
    SyncEngine::NodeIDSet whole = expected;
    whole.insert(expectedLinesOnly.begin(), expectedLinesOnly.end());
    // The form without the extra list merges the lines-only ids into its answer, so no difference
    // is lost to a caller that does not ask for them apart.
    EXPECT_EQ(SyncEngine::changedResolutionIDs(before, after), whole);
    EXPECT_EQ(SyncEngine::changedResolutionIDs(after, before), whole) << "either way round";
  }
}

// Section overrides and write-to resolutions added, dropped, changed or kept, beside a status
// that changed only in its lines: each way of finding the changed ids agrees, and only the
// overrides that differ count.
TEST(SyncChangedResolutionIDs, findsEveryOverrideThatDiffersEitherWay) {
  const auto id = [](uint64_t raw) { return document::NodeID{raw}; };
  SyncEngine::ResolverOutput before;
  before.sectionOverrides[id(1)] = {.heading = u"Plans", .line = 0};
  before.sectionOverrides[id(2)] = {.heading = u"Errands", .line = 4};
  before.sectionOverrides[id(3)] = {.heading = u"Plans", .line = 0};
  before.writeToResolutions[id(4)] = {.matched = true, .resolvedType = markup::ItemType::task};
  before.writeToResolutions[id(5)] = {.destinationHeading = u"Plans", .destinationHeadingLine = 0};
  before.statuses[id(6)] = resolution::NodeStatus{.completedByLine = 8};
  SyncEngine::ResolverOutput after = before;
  // A moved heading line, 4 to 5, makes an override count as fully changed. That is unlike a
  // status, where a change of line alone, as for id 6 from 8 to 9, is reported apart.
  after.sectionOverrides[id(2)].line = 5;                              // its heading moved
  after.sectionOverrides.erase(id(3));                                 // dropped
  after.sectionOverrides[id(7)] = {.heading = u"Errands", .line = 4};  // added
  after.writeToResolutions[id(4)].matched = false;                     // changed
  after.writeToResolutions[id(8)] = {.destinationHeadingLine = 2};     // added
  after.statuses[id(6)].completedByLine = 9;                           // its lines only
  // Ids 1 and 5 are the same in both outputs and must not appear; id 6 is left out because it
  // belongs to the lines-only list.
  const SyncEngine::NodeIDSet expected = {id(2), id(3), id(4), id(7), id(8)};
  // Reversing the direction turns additions into removals, so ids 3, 7 and 8 are each tried both
  // as added and as dropped.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "after to before" : "before to after");
    const SyncEngine::ResolverOutput& from = reversed ? after : before;
    const SyncEngine::ResolverOutput& to = reversed ? before : after;
    std::vector<document::NodeID> linesOnly;
    EXPECT_EQ(SyncEngine::changedResolutionIDs(from, to, linesOnly), expected);
    EXPECT_EQ(linesOnly, std::vector<document::NodeID>{id(6)});
    SyncEngine::NodeIDSet whole = expected;
    whole.insert(id(6));
    EXPECT_EQ(SyncEngine::changedResolutionIDs(from, to), whole);
  }
}

TEST(SyncEngineLinks, resolvesNoteLinksWhenAResolverIsProvided) {
  FakeLinkResolver resolver;
  // Captured by reference and read when the engine asks for a resolver, so one engine can be tried
  // first without and then with it.
  bool provide = false;
  SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
      [&]() -> resolution::NoteLinkResolving* { return provide ? &resolver : nullptr; });
  const kf::Text text = u"+ see [[One]]\nplain";

  kf::PerfRecorder without;
  const SyncResult unresolved = engine.syncSynchronous(u"a", text, {}, {}, std::nullopt, &without);
  EXPECT_FALSE(unresolved.noteLinkStateUnchanged);
  EXPECT_EQ(linkResolutionOf(*unresolved.nodes[0]), formatting::NoteLinkResolution{});
  EXPECT_FALSE(recorded(without, "NoteLinkResolve"));

  provide = true;
  kf::PerfRecorder with;
  // The text is the same and there is no sequence, so the note is processed anew and the
  // difference from the first result comes from the resolver.
  const SyncResult resolved = engine.syncSynchronous(u"a", text, {}, {}, std::nullopt, &with);
  EXPECT_FALSE(resolved.noteLinkStateUnchanged);
  EXPECT_TRUE(recorded(with, "NoteLinkResolve"));
  EXPECT_EQ(linkResolutionOf(*resolved.nodes[0]),
            (formatting::NoteLinkResolution{
                formatting::NoteLinkResolution::Resolved{.vaultPath = u"One.kestrow"}}));
  // Outgoing links are recorded as resolved vault paths, not as the targets written in the text.
  EXPECT_EQ(resolver.outgoing[u"a"], (std::set<kf::Text>{u"One.kestrow"}));
  EXPECT_NE(resolved.renderStructureFold, unresolved.renderStructureFold)
      << "a link's resolution changes what the rendered pane draws";
}

// A line put in below a link: the links are resolved again. A pass over the edited lines only
// tells the lines whose links it answered anew as changed, with the rows spliced around the
// edit; a pass over the whole note after the vault changed tells every link's row as one that
// may draw otherwise.
TEST(SyncEngineLinks, aLinePutInTellsTheLinesWhoseLinksWereAnsweredAnew) {
  struct Case {
    const char* name;
    kf::Text added;
    std::set<kf::Text> gone;  // notes leaving the vault before the edit
    bool linksMayHaveChanged;
  };
  // Vault changes are paired with edits on purpose. In the last case the edit adds no link, yet
  // the old link to "One" must turn missing, which a pass over the edited lines alone would not
  // find.
  const Case cases[] = {
      {.name = "blank line", .added = u"", .linksMayHaveChanged = false},
      {.name = "plain words", .added = u"more words", .linksMayHaveChanged = false},
      {.name = "a new link", .added = u"see [[Two]]", .linksMayHaveChanged = false},
      {.name = "a new link, its note gone",
       .added = u"see [[Two]]",
       .gone = {u"Two"},
       .linksMayHaveChanged = true},
      {.name = "plain words, a linked note gone",
       .added = u"more words",
       .gone = {u"One"},
       .linksMayHaveChanged = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLinkResolver resolver;
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [&]() -> resolution::NoteLinkResolving* { return &resolver; });
    // With directives and long enough for a resync to take the line-count route.
    std::vector<kf::Text> lines = {u"# Plans",
                                   u"+ see [[One]]",
                                   u"plain",
                                   u"+ Water the tomatoes",
                                   u"- Book the dentist",
                                   u"> + Water the tomatoes @ Plans"};
    for (int line = 0; line < 300; ++line)
      lines.push_back(u"Filler words " + kf::toUtf16(std::to_string(line)) + u".");
    // Reads `lines` by reference, so each call gives the current text. The first line must not be
    // empty, as a separator is added once there is text before it; the blank line put in at index
    // 3 is joined correctly.
    const auto joinedLines = [&] {
      kf::Text text;
      for (const kf::Text& line : lines) text += (text.empty() ? u"" : u"\n") + line;
      return text;
    };
    const SyncResult first = engine.syncSynchronous(u"a", joinedLines(), {}, {}, 0);
    ASSERT_EQ(linkResolutionOf(*first.nodes[1]),
              (formatting::NoteLinkResolution{
                  formatting::NoteLinkResolution::Resolved{.vaultPath = u"One.kestrow"}}));
    if (!c.gone.empty()) resolver.remove(c.gone);
    // Done before the event is built, because the event takes its total from the new size: 306
    // lines become 307.
    lines.insert(lines.begin() + 3, c.added);
    engine.noteEdit(u"a", EditEvent{.fromLine = 2,
                                    .toLine = 2,
                                    .newLines = {u"plain", c.added},
                                    .totalLinesAfter = std::ssize(lines),
                                    .sequence = 0});
    // Passing the sequence the live document has applied tells the engine that the document
    // already holds this text. It must be read after noteEdit, so that it belongs to the edited
    // document.
    const SyncResult edited = engine.syncSynchronous(
        u"a", joinedLines(), {}, {}, (*engine.lastDoc(u"a"))->lastAppliedSequence());
    EXPECT_EQ(edited.noteLinksMayHaveChanged, c.linksMayHaveChanged);
    // Each link answers as a sync from scratch of the same text with the same vault answers.
    FakeLinkResolver freshResolver;
    freshResolver.remove(c.gone);
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [&]() -> resolution::NoteLinkResolving* { return &freshResolver; });
    // This engine has seen neither the earlier text nor the edit, so its answer owes nothing to
    // carried-over state and can serve as the measure.
    const SyncResult full = fresh.syncSynchronous(u"a", joinedLines(), {}, {}, 0);
    // Fatal on a mismatch, because the loop indexes both lists by the same row.
    ASSERT_EQ(edited.nodes.size(), full.nodes.size());
    for (std::size_t row = 0; row < full.nodes.size(); ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(linkResolutionOf(*edited.nodes[row]), linkResolutionOf(*full.nodes[row]));
    }
    EXPECT_EQ(edited.nodesHash, full.nodesHash);
    EXPECT_EQ(edited.renderStructureFold, full.renderStructureFold);
    // The narrow report of changed lines is checked just where the vault stayed the same; after a
    // vault change any link may answer differently.
    if (!c.linksMayHaveChanged) {
      EXPECT_TRUE(edited.splicedLines.has_value()) << "the rows were spliced around the edit";
      ASSERT_TRUE(edited.resolutionChangedLines.has_value());
      const bool linkAdded = c.added.find(u"[[") != kf::Text::npos;
      EXPECT_EQ(edited.resolutionChangedLines->contains(3), linkAdded)
          << "the new link's line is told as changed";
      EXPECT_FALSE(edited.resolutionChangedLines->contains(1)) << "the old link answers as before";
    }
  }
}

// Words typed on one line of a long note: the links are resolved again when the line held a
// link before or holds one now, so that a link taken off its line leaves the note's outgoing
// links, and passed over when neither.
TEST(SyncEngineLinks, anEditOnALinkLineResolvesTheLinksAgain) {
  struct Case {
    const char* name;
    int64_t line;
    kf::Text typed;
    std::set<kf::Text> outgoing;
    bool stateUnchanged;
  };
  // Taking a link away needs a new pass just as adding one does. If the engine looked at the new
  // words alone, "+ see One" would seem free of links and "One.kestrow" would stay among the
  // outgoing ones.
  const Case cases[] = {
      {.name = "the link taken off its line",
       .line = 1,
       .typed = u"+ see One",
       .outgoing = {},
       .stateUnchanged = false},
      {.name = "the link pointed elsewhere",
       .line = 1,
       .typed = u"+ see [[Two]]",
       .outgoing = {u"Two.kestrow"},
       .stateUnchanged = false},
      {.name = "words typed on a line without links",
       .line = 2,
       .typed = u"plainer",
       .outgoing = {u"One.kestrow"},
       .stateUnchanged = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLinkResolver resolver;
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [&]() -> resolution::NoteLinkResolving* { return &resolver; });
    std::vector<kf::Text> lines = {u"# Plans", u"+ see [[One]]", u"plain"};
    for (int line = 0; line < 300; ++line)
      lines.push_back(u"Filler words " + kf::toUtf16(std::to_string(line)) + u".");
    const auto joinedLines = [&] {
      kf::Text text;
      for (const kf::Text& line : lines) text += (text.empty() ? u"" : u"\n") + line;
      return text;
    };
    (void)engine.syncSynchronous(u"a", joinedLines(), {}, {}, 0);
    // Shows that the first sync recorded an entry. Indexing the map creates an empty set for an
    // unknown key, so the empty set expected later would otherwise prove nothing.
    ASSERT_EQ(resolver.outgoing[u"a"], (std::set<kf::Text>{u"One.kestrow"}));
    // The editor took in the links' state, as it does after a delivery.
    engine.recordNoteLinkGeneration(u"a", resolver.generation());
    // The text and the event must describe the same change, since the sync below takes the edited
    // live document as holding this text.
    lines[static_cast<size_t>(c.line)] = c.typed;
    engine.noteEdit(u"a", EditEvent{.fromLine = c.line,
                                    .toLine = c.line,
                                    .newLines = {c.typed},
                                    .totalLinesAfter = std::ssize(lines),
                                    .sequence = 0});
    const SyncResult edited = engine.syncSynchronous(
        u"a", joinedLines(), {}, {}, (*engine.lastDoc(u"a"))->lastAppliedSequence());
    // When the pass is skipped, the set recorded by the first sync stays in place, so the
    // plain-words case still expects "One.kestrow".
    EXPECT_EQ(resolver.outgoing[u"a"], c.outgoing);
    EXPECT_EQ(edited.noteLinkStateUnchanged, c.stateUnchanged);
  }
}

}  // namespace
}  // namespace kestrow::sync
