/*
 * Checks two functions against each other: buildVerdictRefs derives from directive verdicts which
 * directives name each target and which directive lines are unpinned, and updateVerdictRefs
 * carries such a value over to new verdicts, words or tasks. Hand-written notes settle the rules
 * case by case; seeded random notes then compare an updated value with a fresh build. Each update
 * receives the reference map its value was built from as well as the new one. The directive
 * structures and the task index are passed as pointers, and null is an accepted input for both.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/incremental/VerdictRefs.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using Ref = CoreResolution<int>;
using Refs = std::unordered_map<int, Ref>;
using Maintained = MaintainedVerdictRefs<int>;
using Structures = MaintainedDirectiveStructures<int>;
using TaskIndex = search::FuzzyCandidateIndex<int>;
using Words = std::vector<kf::Text>;

// One directive of a test note. The first of its words is the key under which its line is filed
// while it is unpinned.
struct Directive {
  int id = 0;
  int64_t line = 0;
  Words words;
};

// The maps the verdict references read; `linkByQ0` and the exact index are not read here.
Structures structuresOf(const std::vector<Directive>& directives) {
  Structures structures;
  for (const auto& d : directives) {
    // Two maps are keyed by line, so each directive needs a line of its own: a second one on the
    // same line would overwrite the first, while lineByDirId would still name both.
    structures.dirWordsByLine[d.line] = d.words;
    structures.dirIdByLine[d.line] = d.id;
    structures.lineByDirId[d.id] = d.line;
  }
  return structures;
}

TaskIndex::Candidate task(int id, Words words, std::optional<Words> displayWords = std::nullopt) {
  // The id doubles as the line, so tests need only one number per task. Without display words the
  // optional stays empty, which differs from an empty word list.
  return {.id = id, .line = id, .words = std::move(words), .displayWords = std::move(displayWords)};
}

// List order carries no meaning: compare with every list sorted.
Maintained normalized(Maintained refs) {
  // Sorting keeps duplicates, so a directive or line filed twice still fails a comparison. The set
  // unpinnedLines needs no such step.
  for (auto& [candidate, directives] : refs.refsByCandidate)
    std::sort(directives.begin(), directives.end());
  for (auto& [word, lines] : refs.unpinnedLinkByQ0) std::sort(lines.begin(), lines.end());
  return refs;
}

TEST(VerdictRefs, listsADirectiveUnderEveryTargetItNames) {
  // One verdict of each kind: the ambiguous one names three targets, the resolved one names one
  // and the orphan names none.
  const Refs refs{{100, Ref::ambiguous({1, 2, 3})}, {101, Ref::resolved(2)}, {102, Ref::orphan()}};
  const Maintained built = normalized(buildVerdictRefs(refs, nullptr, nullptr));
  // Target 2 is named by both 100 and 101, so it lists both. Directive 102 appears nowhere,
  // because an orphan has no target to be listed under.
  const std::unordered_map<int, std::vector<int>> expected{{1, {100}}, {2, {100, 101}}, {3, {100}}};
  EXPECT_EQ(built.refsByCandidate, expected);
  // Without directive structures nothing is known of lines.
  EXPECT_TRUE(built.unpinnedLinkByQ0.empty());
  EXPECT_TRUE(built.unpinnedLines.empty());
}

// A directive is pinned when its single resolved target is in the task index and that task's words
// or display words equal the directive's words in full. In each other case its line must stay
// reachable through its first word.
TEST(VerdictRefs, pinsOnlyADirectiveResolvedToATaskWithExactlyItsWords) {
  const Words buyMilk{u"buy", u"milk"};
  // The defaults describe an unpinned directive checked with an index, so a row states only where
  // it departs from that.
  struct Case {
    const char* name;
    Ref ref;
    TaskIndex::Candidate target;
    bool withIndex = true;
    bool pinned = false;
  };
  // In the prefix row "milk" begins "milkshake" and "buy milk" begins "buy milk now", yet neither
  // list equals the directive's words, so a match good enough to resolve is not enough to pin.
  const std::vector<Case> cases{
      {.name = "equal words", .ref = Ref::resolved(1), .target = task(1, buyMilk), .pinned = true},
      {.name = "equal display words",
       .ref = Ref::resolved(1),
       .target = task(1, {u"get", u"milk"}, buyMilk),
       .pinned = true},
      {.name = "prefix words only",
       .ref = Ref::resolved(1),
       .target = task(1, {u"buy", u"milkshake"}, Words{u"buy", u"milk", u"now"})},
      {.name = "more task words",
       .ref = Ref::resolved(1),
       .target = task(1, {u"buy", u"milk", u"now"})},
      {.name = "fewer task words", .ref = Ref::resolved(1), .target = task(1, {u"buy"})},
      {.name = "no task index",
       .ref = Ref::resolved(1),
       .target = task(1, buyMilk),
       .withIndex = false},
      {.name = "target not a task", .ref = Ref::resolved(7), .target = task(1, buyMilk)},
      {.name = "ambiguous among equals", .ref = Ref::ambiguous({1, 2}), .target = task(1, buyMilk)},
      {.name = "orphan", .ref = Ref::orphan(), .target = task(1, buyMilk)},
  };
  const Structures structures = structuresOf({{.id = 100, .line = 10, .words = buyMilk}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Task 2 has the directive's exact words in every case. The ambiguous row thus has two equal
    // targets and still must not pin, and the row resolved to 7 shows that equal words on a task
    // other than the target do not count.
    const TaskIndex index({c.target, task(2, buyMilk)});
    const TaskIndex* taskIndex = c.withIndex ? &index : nullptr;
    const Maintained built = buildVerdictRefs(Refs{{100, c.ref}}, &structures, taskIndex);
    EXPECT_EQ(built.unpinnedLines.contains(10), !c.pinned);
    EXPECT_EQ(built.unpinnedLinkByQ0.contains(u"buy"), !c.pinned);

    // An update from an empty reference set reaches the same answer.
    const Maintained updated =
        updateVerdictRefs(buildVerdictRefs(Refs{}, &structures, taskIndex), Refs{},
                          Refs{{100, c.ref}}, &structures, taskIndex);
    EXPECT_EQ(normalized(updated), normalized(built));
  }
}

TEST(VerdictRefs, unresolvedDirectivesWithWordsAreUnpinnedAndWordlessOnesAreNeither) {
  const Structures structures = structuresOf({{.id = 100, .line = 10, .words = {u"call", u"bob"}},
                                              {.id = 101, .line = 11, .words = {}},
                                              {.id = 102, .line = 12, .words = {u"", u"bob"}},
                                              {.id = 103, .line = 13, .words = {u"call", u"amy"}}});
  const TaskIndex index({task(1, {u"call", u"bob"})});
  // 103 has no reference at all: it is unpinned too.
  const Refs refs{{100, Ref::orphan()}, {101, Ref::resolved(1)}, {102, Ref::resolved(1)}};
  const Maintained built = normalized(buildVerdictRefs(refs, &structures, &index));
  EXPECT_EQ(built.unpinnedLines, (std::unordered_set<int64_t>{10, 13}));
  const std::unordered_map<kf::Text, std::vector<int64_t>> link{{u"call", {10, 13}}};
  EXPECT_EQ(built.unpinnedLinkByQ0, link);

  // Re-resolving the wordless directives to another verdict files them nowhere either.
  const Maintained updated = updateVerdictRefs(
      buildVerdictRefs(refs, &structures, &index), refs,
      Refs{{101, Ref::orphan()}, {102, Ref::ambiguous({1, 2})}}, &structures, &index);
  EXPECT_EQ(updated.unpinnedLines, built.unpinnedLines);
  EXPECT_EQ(normalized(updated).unpinnedLinkByQ0, link);
}

TEST(VerdictRefs, updateUnpinsADirectiveWhoseTaskNoLongerHasItsWords) {
  const Structures structures = structuresOf({{.id = 100, .line = 10, .words = {u"pay", u"rent"}}});
  const Refs refs{{100, Ref::resolved(1)}};
  const TaskIndex before({task(1, {u"pay", u"rent"})});
  Maintained refs2 = buildVerdictRefs(refs, &structures, &before);
  EXPECT_TRUE(refs2.unpinnedLines.empty());

  // The task was edited and the directive still resolves to it (a prefix match).
  const TaskIndex edited({task(1, {u"pay", u"rent", u"today"})});
  refs2 = updateVerdictRefs(std::move(refs2), refs, refs, &structures, &edited);
  EXPECT_EQ(refs2.unpinnedLines, (std::unordered_set<int64_t>{10}));
  EXPECT_EQ(refs2.unpinnedLinkByQ0.at(u"pay"), (std::vector<int64_t>{10}));
  // Losing the pin does not touch the reference itself: task 1 lists directive 100 once, not a
  // second time.
  EXPECT_EQ(refs2.refsByCandidate.at(1), (std::vector<int>{100}));

  // Edited back: pinned again, and the emptied first-word list goes away.
  refs2 = updateVerdictRefs(std::move(refs2), refs, refs, &structures, &before);
  EXPECT_TRUE(refs2.unpinnedLines.empty());
  EXPECT_TRUE(refs2.unpinnedLinkByQ0.empty());
}

TEST(VerdictRefs, updateMovesReferencesBetweenTargetsAndDropsEmptiedOnes) {
  const Refs oldRefs{
      {100, Ref::ambiguous({1, 2})}, {101, Ref::resolved(2)}, {102, Ref::resolved(3)}};
  // 102 was not resolved again: it keeps its entry although the new references lack it.
  const Refs newRefs{{100, Ref::resolved(2)}, {101, Ref::resolved(4)}};
  const Maintained updated = normalized(updateVerdictRefs(
      buildVerdictRefs(oldRefs, nullptr, nullptr), oldRefs, newRefs, nullptr, nullptr));
  // Directive 100 leaves target 1 and stays under 2, 101 moves from 2 to 4, and 102 stays under 3.
  // Target 1 has no directive left, so its key must be gone rather than map to an empty list.
  const std::unordered_map<int, std::vector<int>> expected{{2, {100}}, {3, {102}}, {4, {101}}};
  EXPECT_EQ(updated.refsByCandidate, expected);
}

TEST(VerdictRefs, updateFilesAnEditedDirectiveUnderItsNewFirstWord) {
  const Refs refs{{100, Ref::orphan()}};
  const Structures original = structuresOf({{.id = 100, .line = 10, .words = {u"buy", u"eggs"}}});
  const Maintained before = buildVerdictRefs(refs, &original, nullptr);
  // Id, line and verdict stay as they were; only the first word changes, from "buy" to "sell". The
  // update therefore cannot rely on a changed verdict to notice that the line needs filing again.
  const Structures edited = structuresOf({{.id = 100, .line = 10, .words = {u"sell", u"eggs"}}});
  const Maintained updated = updateVerdictRefs(before, refs, refs, &edited, nullptr);
  // A task beginning with "sell" must reach the directive.
  EXPECT_EQ(updated.unpinnedLinkByQ0.at(u"sell"), (std::vector<int64_t>{10}));
  EXPECT_EQ(updated.unpinnedLines, (std::unordered_set<int64_t>{10}));
  // Updating once more does not file it twice.
  const Maintained again = updateVerdictRefs(updated, refs, refs, &edited, nullptr);
  EXPECT_EQ(again.unpinnedLinkByQ0.at(u"sell"), (std::vector<int64_t>{10}));
}

// Random notes: a small vocabulary so that pinning, shared first words and ambiguous verdicts
// all occur often.
class RandomNote {
 public:
  // The seed fixes the whole sequence of draws, so a failing seed can be run again. Adding or
  // reordering a draw changes all the notes that follow from it.
  explicit RandomNote(uint32_t seed) : random_(seed) {}

  Words words(size_t maxCount) {
    // "ab" begins with "a", so words that match by prefix without being equal turn up as well.
    static const std::vector<kf::Text> vocabulary{u"a", u"b", u"c", u"ab", u""};
    // The length runs from 0 to maxCount inclusive, hence the + 1.
    Words result(pick(maxCount + 1));
    for (auto& word : result) word = vocabulary[pick(vocabulary.size())];
    return result;
  }

  std::vector<TaskIndex::Candidate> tasks(int count) {
    std::vector<TaskIndex::Candidate> result;
    for (int id = 0; id < count; ++id) {
      std::optional<Words> display;
      if (pick(3) == 0) display = words(2);
      result.push_back(task(id, words(2), display));
    }
    return result;
  }

  // Task ids are 0 ..< taskCount; 50 and up name items that are not tasks.
  Ref ref(int taskCount) {
    // Half of the verdicts are resolved, a quarter orphan and a quarter ambiguous. taskCount must
    // be at least 1 for the resolved draw.
    switch (pick(4)) {
      case 0:
        return Ref::orphan();
      case 1: {
        std::vector<int> targets;
        for (int id = 0; id < taskCount; ++id) {
          // Each task joins with a chance of one in three, so an ambiguous verdict may also end up
          // with one target or none.
          if (pick(3) == 0) targets.push_back(id);
        }
        return Ref::ambiguous(std::move(targets));
      }
      default:
        // One resolved verdict in five names 50, 51 or 52, which no index holds, so it cannot pin
        // its directive.
        return Ref::resolved(pick(5) == 0 ? 50 + static_cast<int>(pick(3))
                                          : static_cast<int>(pick(taskCount)));
    }
  }

  // Draws from 0 to bound - 1. The bound must be at least 1, since 0 - 1 wraps to the largest
  // size_t.
  size_t pick(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }
  bool chance(size_t inBound) { return pick(inBound) == 0; }

 private:
  std::mt19937 random_;
};

// Directive ids are 100 + i, on line 10 + i; ids from 200 have no line in the structures.
TEST(VerdictRefs, updatingAgreesWithBuildingFromScratch) {
  constexpr int taskCount = 6;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomNote note(seed);
    std::vector<Directive> directives;
    // Between 0 and 7 directives, so notes without any are covered too.
    const size_t directiveCount = note.pick(8);
    for (size_t i = 0; i < directiveCount; ++i) {
      directives.push_back({.id = 100 + static_cast<int>(i),
                            .line = 10 + static_cast<int64_t>(i),
                            .words = note.words(3)});
    }
    const Structures structures = structuresOf(directives);
    const TaskIndex oldIndex(note.tasks(taskCount));
    // The edit may change the tasks' words.
    const TaskIndex newIndex = note.chance(2) ? oldIndex : TaskIndex(note.tasks(taskCount));

    Refs oldRefs;
    for (const auto& d : directives) {
      // About a quarter of the directives start without a reference, a state distinct from having
      // an orphan verdict.
      if (!note.chance(4)) oldRefs[d.id] = note.ref(taskCount);
    }
    if (note.chance(2)) oldRefs[200] = note.ref(taskCount);
    // Every old directive is resolved again (kept or changed); some gain a first verdict.
    Refs newRefs = oldRefs;
    // Starting from a copy matters: an update keeps the entries of ids the new map lacks, while a
    // fresh build from newRefs knows nothing of them, and the two would differ.
    for (auto& [id, ref] : newRefs) {
      if (note.chance(2)) ref = note.ref(taskCount);
    }
    for (const auto& d : directives) {
      if (!newRefs.contains(d.id) && note.chance(2)) newRefs[d.id] = note.ref(taskCount);
    }
    if (note.chance(3)) newRefs[201] = note.ref(taskCount);

    const bool withStructures = !note.chance(5);
    const Structures* s = withStructures ? &structures : nullptr;
    const Maintained updated =
        updateVerdictRefs(buildVerdictRefs(oldRefs, s, &oldIndex), oldRefs, newRefs, s, &newIndex);
    // Full equality can be asked for here because the directive words are the same on both sides;
    // only verdicts and task words change.
    EXPECT_EQ(normalized(updated), normalized(buildVerdictRefs(newRefs, s, &newIndex)));
  }
}

// When directive words change between the two builds, an update may keep entries under earlier
// first words, but never misses what a fresh build holds.
TEST(VerdictRefs, updatingAfterDirectiveEditsCoversBuildingFromScratch) {
  constexpr int taskCount = 6;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomNote note(seed);
    std::vector<Directive> before;
    std::vector<Directive> after;
    Refs oldRefs;
    Refs newRefs;
    const size_t directiveCount = 1 + note.pick(7);
    for (size_t i = 0; i < directiveCount; ++i) {
      const Directive d{.id = 100 + static_cast<int>(i),
                        .line = 10 + static_cast<int64_t>(i),
                        .words = note.words(3)};
      before.push_back(d);
      oldRefs[d.id] = note.ref(taskCount);
      newRefs[d.id] = note.chance(2) ? oldRefs[d.id] : note.ref(taskCount);
      after.push_back(d);
      // Only the words may change; id and line stay, so the update meets a known line with a
      // possibly different first word.
      if (note.chance(3)) after.back().words = note.words(3);
    }
    const TaskIndex index(note.tasks(taskCount));
    const Structures oldStructures = structuresOf(before);
    const Structures newStructures = structuresOf(after);
    const Maintained updated = updateVerdictRefs(buildVerdictRefs(oldRefs, &oldStructures, &index),
                                                 oldRefs, newRefs, &newStructures, &index);
    const Maintained fresh = buildVerdictRefs(newRefs, &newStructures, &index);
    // Which directives name a target depends on the verdicts alone, so this part must match
    // exactly despite the edits.
    EXPECT_EQ(normalized(updated).refsByCandidate, normalized(fresh).refsByCandidate);
    // The loop runs over the fresh build only, so extra entries in the update pass. If an unpinned
    // directive went from "a b" to "b", its line must be under "b" and may still be under "a".
    for (const auto& [word, lines] : fresh.unpinnedLinkByQ0) {
      SCOPED_TRACE(kf::toUtf8(word));
      for (const int64_t line : lines) {
        EXPECT_TRUE(updated.unpinnedLines.contains(line)) << line;
        const auto filed = updated.unpinnedLinkByQ0.find(word);
        // This has to stop the test, since the next check dereferences the iterator.
        ASSERT_NE(filed, updated.unpinnedLinkByQ0.end());
        EXPECT_EQ(std::count(filed->second.begin(), filed->second.end(), line), 1) << line;
      }
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
