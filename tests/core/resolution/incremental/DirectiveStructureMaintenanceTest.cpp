/*
 * Checks that directive structures patched from an earlier state equal those built from the
 * entries alone. The build helper passes neither a prior state nor a changed set, so everything
 * comes from the entries; the patch helper passes both. Small cases pin the indexes and their edge
 * cases first. Two random tests then chain patches, each result being the prior state of the next
 * step, so that a slip in one step can still show in a later one. A patch may file lines in
 * another order than a build, so the chained comparisons sort the lists first.
 */
#include <algorithm>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/DirectiveStructureMaintenance.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using document::NodeID;
using markup::ItemType;
using Structures = DocumentDirectiveStructures;
using Words = std::vector<kf::Text>;
using Lines = std::vector<int64_t>;
using IDs = std::unordered_set<NodeID>;

NodeID id(uint64_t raw) { return NodeID{raw}; }

DocumentEntry entry(uint64_t raw, int64_t line, ItemType type, kf::Text content) {
  return {.id = id(raw), .line = entryLine(line), .type = type, .content = std::move(content)};
}

DocumentEntry completion(uint64_t raw, int64_t line, kf::Text content) {
  return entry(raw, line, ItemType::completion, std::move(content));
}

Structures build(const std::vector<DocumentEntry>& entries, bool formattingOff = false) {
  return maintainDirectiveStructures<NodeID>(nullptr, entries, nullptr, formattingOff);
}

// Formatting is left on here, so the prior state has to come from a build with formatting on as
// well.
Structures patch(const Structures& prior, const std::vector<DocumentEntry>& entries,
                 const IDs& changed, const std::vector<DocumentEntry>& changedEntries) {
  return maintainDirectiveStructures<NodeID>(&prior, entries, &changed, false, changedEntries);
}

// A patched list holds the lines a build holds, in the order the edits filed them.
Structures sortedLists(Structures structures) {
  // Works on a copy of the lists and files them again. Just the two indexes that map a key to
  // several lines need it; the other maps hold one value per key and compare the same in whatever
  // order they were filled.
  const auto sorted = [](const WordLineLists& filed) {
    WordLineLists::Lists lists = filed.lists();
    for (auto& [key, lines] : lists) std::sort(lines.begin(), lines.end());
    return WordLineLists(lists);
  };
  structures.linkByQ0 = sorted(structures.linkByQ0);
  structures.exactLinesByWords = sorted(structures.exactLinesByWords);
  return structures;
}

TEST(DirectiveStructureMaintenance, buildsTheIndexesOfCompletionsOnly) {
  const Structures none =
      build({entry(1, 0, ItemType::task, u"buy milk"), entry(2, 1, ItemType::removal, u"milk"),
             entry(3, 2, ItemType::bullet, u"x")});
  // With no completion among the entries the result equals a default-constructed value: no index
  // gains even an empty key.
  EXPECT_EQ(none, Structures{});

  const Structures two =
      build({entry(1, 1, ItemType::task, u"buy milk"), completion(2, 3, u"buy milk"),
             completion(3, 9, u"buy milk"), completion(4, 11, u"")});
  EXPECT_EQ(two.dirWordsByLine.at(3), (Words{u"buy", u"milk"}));
  EXPECT_EQ(two.dirIdByLine.at(9), id(3));
  EXPECT_EQ(two.lineByDirId.at(id(2)), 3);
  const kf::Text key = exactWordsKey({u"buy", u"milk"});
  // The length is spelled out because the key has a zero character between its words: 3 + 1 + 4 =
  // 8. Read as a terminated string it would end after "buy".
  EXPECT_EQ(key, kf::Text(u"buy\0milk", 8));
  EXPECT_EQ(two.exactLinesByWords.at(key), (Lines{3, 9}));
  EXPECT_EQ(two.linkByQ0.at(u"buy"), (Lines{3, 9}));
  // Empty words: filed under the empty key only, never as a first word.
  EXPECT_EQ(two.exactLinesByWords.at(u""), (Lines{11}));
  EXPECT_EQ(two.linkByQ0.size(), 1u);
  EXPECT_EQ(two.dirWordsByLine.at(11), Words{});
  EXPECT_FALSE(two.hasConstructs);
}

TEST(DirectiveStructureMaintenance, takesCachedWordsElseTheFoldedDisplayText) {
  DocumentEntry cached = completion(1, 0, u"ignored text");
  cached.setCachedDirectiveWords(Words{u"own"});
  DocumentEntry formatted = completion(2, 1, u"**Milk**");
  // Display content set on the entry must not win: the expected word "milk" comes from folding the
  // content, not from "something else".
  formatted.setDisplayContent(u"something else");
  const Structures on = build({cached, formatted});
  EXPECT_EQ(on.dirWordsByLine.at(0), Words{u"own"});
  EXPECT_EQ(on.dirWordsByLine.at(1), Words{u"milk"});
  const Structures off = build({cached, formatted}, true);
  // With formatting off the asterisks are no longer markup, so the word cannot be plain "milk".
  // Just the difference is checked, not the exact words.
  EXPECT_NE(off.dirWordsByLine.at(1), Words{u"milk"});
}

TEST(DirectiveStructureMaintenance, flagsConstructsOnABuild) {
  struct Case {
    const char* name;
    ItemType type;
    std::optional<ItemType> target;
    bool constructs;
  };
  // Neither the type nor the target settles the flag alone: a removal is true for a rule and false
  // for a task, while a task target is true for a move and false for a completion.
  const Case cases[] = {
      {.name = "rule removal",
       .type = ItemType::removal,
       .target = ItemType::horizontalRule,
       .constructs = true},
      {.name = "task removal",
       .type = ItemType::removal,
       .target = ItemType::task,
       .constructs = false},
      {.name = "move of tasks",
       .type = ItemType::move,
       .target = ItemType::task,
       .constructs = true},
      {.name = "move of bullets",
       .type = ItemType::move,
       .target = ItemType::bullet,
       .constructs = false},
      {.name = "write-to of tasks",
       .type = ItemType::writeTo,
       .target = ItemType::task,
       .constructs = true},
      {.name = "completion of tasks",
       .type = ItemType::completion,
       .target = ItemType::task,
       .constructs = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentEntry directive = entry(1, 0, c.type, u"x");
    // The target is held in this field for the other directive types too, not just for
    // completions.
    directive.completionTarget = c.target;
    EXPECT_EQ(build({directive}).hasConstructs, c.constructs);
  }
}

// A build reads only the completions and the directives that leave the indexes untrusted; the
// closure's scan of the same entries, which also gathers the tasks, files the same indexes.
TEST(DirectiveStructureMaintenance, buildsWhatTheClosureScanFiles) {
  // Both helpers take the entry by value, so they change and return a copy and can be nested
  // inside the case table.
  const auto withTarget = [](DocumentEntry e, ItemType target) {
    e.completionTarget = target;
    return e;
  };
  const auto withWords = [](DocumentEntry e, Words words) {
    e.setCachedDirectiveWords(std::move(words));
    return e;
  };
  // Two tasks whose display content or cached words disagree with their text. Tasks are not filed
  // in the directive indexes, so neither oddity may reach the result.
  DocumentEntry displayed = entry(9, 8, ItemType::task, u"**Pay** rent");
  displayed.setDisplayContent(u"pay *the* rent");
  DocumentEntry cachedTask = entry(10, 9, ItemType::task, u"water plants");
  cachedTask.cachedWords = Words{u"stale"};
  struct Case {
    const char* name;
    std::vector<DocumentEntry> entries;
  };
  // The longest case mixes the sources of words: formatted text, a cached list that replaces the
  // text, and a cached list that is present but empty, which is different from having none.
  const Case cases[] = {
      {.name = "nothing", .entries = {}},
      {.name = "tasks only", .entries = {entry(1, 0, ItemType::task, u"a"), displayed}},
      {.name = "completions among tasks",
       .entries = {entry(1, 0, ItemType::task, u"buy milk"), completion(2, 1, u"**Buy** milk"),
                   displayed, cachedTask, completion(3, 12, u"buy"),
                   withWords(completion(4, 13, u"ignored"), {u"buy", u"bread"}),
                   withWords(completion(5, 14, u"x"), {}), completion(6, 15, u"buy milk")}},
      {.name = "a write-to of tasks with words",
       .entries = {withTarget(withWords(entry(1, 0, ItemType::writeTo, u"log"), {u"log"}),
                              ItemType::task),
                   completion(2, 3, u"log")}},
      {.name = "a rule removal after completions",
       .entries = {completion(1, 0, u"a b"), completion(2, 1, u"a c"),
                   withTarget(entry(3, 2, ItemType::removal, u""), ItemType::horizontalRule)}},
      {.name = "directives that leave the indexes trusted",
       .entries = {withTarget(entry(1, 0, ItemType::move, u"x"), ItemType::bullet),
                   withTarget(entry(2, 1, ItemType::removal, u"x"), ItemType::task),
                   withTarget(entry(3, 2, ItemType::writeTo, u"x"), ItemType::bullet),
                   completion(4, 3, u"x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool formattingOff : {false, true}) {
      // A new memo for each setting, so no display text is carried over from one formatting
      // setting to the other.
      DisplayTextMemo memo;
      EXPECT_EQ(build(c.entries, formattingOff),
                buildDirectiveStructures(c.entries, makeDisplayText(formattingOff, memo)));
    }
  }
}

TEST(DirectiveStructureMaintenance, patchesOnlyTheChangedDirectives) {
  const std::vector<DocumentEntry> before{entry(1, 1, ItemType::task, u"buy milk"),
                                          completion(2, 3, u"buy milk"),
                                          completion(3, 9, u"buy milk")};
  const Structures prior = build(before);

  // New words on line 3, same first word: the patched line goes to the end.
  auto edited = before;
  edited[1].content = u"buy bread";
  const Structures reworded = patch(prior, edited, {id(2)}, {edited[1]});
  EXPECT_EQ(reworded.linkByQ0.at(u"buy"), (Lines{9, 3}));
  EXPECT_EQ(reworded.exactLinesByWords.at(exactWordsKey({u"buy", u"milk"})), (Lines{9}));
  EXPECT_EQ(reworded.exactLinesByWords.at(exactWordsKey({u"buy", u"bread"})), (Lines{3}));
  EXPECT_EQ(sortedLists(reworded), build(edited));

  // A completion turned into a task leaves every index; emptied keys go.
  auto retyped = before;
  retyped[2].type = ItemType::task;
  retyped[1].content = u"call bob";
  const Structures gone = patch(prior, retyped, {id(2), id(3)}, {retyped[1], retyped[2]});
  EXPECT_FALSE(gone.dirWordsByLine.contains(9));
  EXPECT_FALSE(gone.dirIdByLine.contains(9));
  EXPECT_FALSE(gone.lineByDirId.contains(id(3)));
  EXPECT_FALSE(gone.linkByQ0.contains(u"buy"));
  EXPECT_FALSE(gone.exactLinesByWords.contains(exactWordsKey({u"buy", u"milk"})));
  // No sorting needed: one completion is left, so each list holds a single line.
  EXPECT_EQ(gone, build(retyped));

  // A changed item that never was a directive changes nothing.
  auto task = before;
  task[0].content = u"buy eggs";
  EXPECT_EQ(patch(prior, task, {id(1)}, {task[0]}), prior);

  // A deleted directive (no new version) only leaves.
  const std::vector<DocumentEntry> deleted{before[0], before[2]};
  // Id 2 is named as changed but appears neither among the entries nor among the changed entries,
  // and that absence is what marks it as deleted.
  EXPECT_EQ(patch(prior, deleted, {id(2)}, {}), build(deleted));
}

TEST(DirectiveStructureMaintenance, readsNewVersionsFromChangedEntriesLastOneWinning) {
  const std::vector<DocumentEntry> before{completion(1, 2, u"buy milk")};
  const Structures prior = build(before);
  const std::vector<DocumentEntry> after{completion(1, 2, u"call bob")};
  // Without changed entries the new version is the one among the entries.
  EXPECT_EQ(patch(prior, after, {id(1)}, {}), build(after));
  // Changed entries of ids outside the changed set are ignored; a later version wins.
  const Structures patched =
      patch(prior, before, {id(1)},
            {completion(1, 2, u"first"), completion(2, 5, u"stray"), completion(1, 4, u"second")});
  EXPECT_EQ(patched.lineByDirId, (std::unordered_map<NodeID, int64_t>{{id(1), 4}}));
  EXPECT_EQ(patched.dirWordsByLine.at(4), Words{u"second"});
}

TEST(DirectiveStructureMaintenance, carriesConstructsWhenPatchingAndRecomputesOnARebuild) {
  DocumentEntry rule = entry(1, 0, ItemType::removal, u"");
  rule.completionTarget = ItemType::horizontalRule;
  const std::vector<DocumentEntry> with{rule, completion(2, 1, u"buy")};
  const Structures prior = build(with);
  ASSERT_TRUE(prior.hasConstructs);
  const std::vector<DocumentEntry> without{completion(2, 1, u"buy")};
  // The rule removal is gone from the entries, yet the flag stays true: a patch copies it from the
  // prior state and does not look for constructs again.
  EXPECT_TRUE(patch(prior, without, {id(1)}, {}).hasConstructs);
  // An empty changed set is no patch: everything is built again from the entries.
  EXPECT_EQ(patch(prior, without, {}, {}), build(without));
  EXPECT_FALSE(patch(prior, without, {}, {}).hasConstructs);
}

// Random edits of a list of directives and tasks, each reported as its changed ids and their new
// versions; unchanged entries keep their lines.
class RandomEdits {
 public:
  // Starts with 5 to 24 entries. The generator is seeded, so the seed shown in a failure's trace
  // replays the same edits.
  explicit RandomEdits(uint32_t seed) : random_(seed) {
    const int count = 5 + static_cast<int>(random_() % 20);
    for (int k = 0; k < count; ++k) entries_.push_back(fresh(freeLine()));
    sortByLine();
  }

  const std::vector<DocumentEntry>& entries() const { return entries_; }

  struct Change {
    IDs changed;
    std::vector<DocumentEntry> changedEntries;
  };

  Change edit() {
    Change change;
    const int edits = 1 + static_cast<int>(random_() % 3);
    // The ids gather in a set, so an entry hit twice in one step is still named once.
    for (int k = 0; k < edits; ++k) editOne(change.changed);
    // A changed id that is only touched (its entry unchanged) is harmless too.
    if (!entries_.empty() && random_() % 4 == 0) {
      change.changed.insert(entries_[random_() % entries_.size()].id);
    }
    sortByLine();
    // Gathered after all the edits of the step, so each changed id that still exists brings its
    // final version, once. An erased id stays in the changed set without a version, which reports
    // a deletion.
    for (const auto& e : entries_) {
      if (change.changed.contains(e.id)) change.changedEntries.push_back(e);
    }
    return change;
  }

 private:
  void editOne(IDs& changed) {
    const uint32_t kind = random_() % 7;
    // An emptied list can only grow, whatever kind was drawn; this also keeps the modulo below
    // from dividing by zero.
    if (entries_.empty() || kind == 0) {
      entries_.push_back(fresh(freeLine()));
      changed.insert(entries_.back().id);
      return;
    }
    const size_t at = random_() % entries_.size();
    DocumentEntry& e = entries_[at];
    // Recorded before the switch, because erasing the entry leaves the reference dangling.
    changed.insert(e.id);
    switch (kind) {
      case 1:
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        // The entry's own line counts as taken, so the new line is always a different one.
        e.line = freeLine();
        break;
      case 3:
        // Flips both ways, so a patch has to take directives out of the indexes and also bring
        // former tasks in.
        e.type = e.type == ItemType::completion ? ItemType::task : ItemType::completion;
        break;
      case 4:
        // The drawn text becomes one cached word even when it is empty or holds spaces, such as
        // "buy bread", so the list can differ from what the content would give.
        e.setCachedDirectiveWords(random_() % 2 == 0 ? std::nullopt : std::optional(Words{text()}));
        break;
      default:
        e.content = text();
        // Cached words win over the content, so they are cleared here; otherwise the new text
        // could go unread.
        e.setCachedDirectiveWords(std::nullopt);
        break;
    }
  }

  DocumentEntry fresh(int64_t line) {
    DocumentEntry e = completion(nextID_++, line, text());
    if (random_() % 4 == 0) e.type = ItemType::task;
    // A cached list that is present but empty files the directive under the empty key, whatever
    // its text says.
    if (random_() % 6 == 0) e.setCachedDirectiveWords(Words{});
    return e;
  }

  kf::Text text() {
    // A small vocabulary makes entries share first words and whole keys, so lists of several lines
    // are common. With formatting on, "Milk" and "*milk*" are meant to meet "milk" under one key.
    static const Words words{u"milk", u"Milk", u"*milk*", u"buy", u"bread", u"b", u"call", u"x"};
    kf::Text result;
    // Zero to three words; zero gives the empty text.
    const uint32_t count = random_() % 4;
    for (uint32_t k = 0; k < count; ++k) {
      if (k > 0) result += u' ';
      result += words[random_() % words.size()];
    }
    return result;
  }

  int64_t freeLine() {
    while (true) {
      const auto line = static_cast<int64_t>(random_() % 60);
      // No two entries may share a line, since two of the indexes are keyed by line and would let
      // one entry overwrite the other.
      if (std::none_of(entries_.begin(), entries_.end(),
                       [&](const DocumentEntry& e) { return e.line == line; })) {
        return line;
      }
    }
  }

  void sortByLine() {
    // A build files lines in entry order and its lists are compared unsorted, so the entries must
    // run by ascending line to match the sorted lists of a patch.
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a.line < b.line; });
  }

  std::mt19937 random_;
  std::vector<DocumentEntry> entries_;
  // Counts up and is never reused, so a deleted entry's id cannot come back as another entry.
  uint64_t nextID_ = 1;
};

TEST(DirectiveStructureMaintenance, patchedStructuresEqualAFreshBuildAfterRandomEdits) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    // One seed in three runs with formatting off; the first build, the patches and the comparison
    // builds all share the setting.
    const bool formattingOff = seed % 3 == 0;
    RandomEdits edits(seed);
    Structures structures = build(edits.entries(), formattingOff);
    for (int step = 0; step < 25; ++step) {
      const auto change = edits.edit();
      // Alternate between naming the new versions and leaving them among the entries.
      const std::vector<DocumentEntry> none;
      structures = maintainDirectiveStructures<NodeID>(
          &structures, edits.entries(), &change.changed, formattingOff,
          step % 2 == 0 ? change.changedEntries : none);
      // The flag for constructs needs no care here: the edits make only completions and tasks, so
      // it stays false on both sides.
      ASSERT_EQ(sortedLists(structures), build(edits.entries(), formattingOff)) << "step " << step;
    }
  }
}

// Two trees of one note, the second built over the first so that unchanged items keep their
// identifiers: what changed between them, as an incremental resolve names it.
TEST(DirectiveStructureMaintenance, patchedStructuresEqualAFreshBuildAcrossEditedNotes) {
  // Extra directive lines are added to the shared pieces so that more of the random edits touch
  // the indexes.
  auto pieces = document::testing::notePieces();
  for (const char16_t* directive : {u"- task", u"- buy milk", u"- milk", u"- buy", u"- + b"}) {
    pieces.emplace_back(directive);
  }
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    document::testing::RandomLineNote note(pieces, seed);
    auto previous = document::testing::build(note.text());
    auto prevEntries = documentEntries(*previous);
    Structures structures = build(prevEntries);
    for (int step = 0; step < 8; ++step) {
      note.editOneLine();
      auto next = document::testing::build(note.text(), previous.get());
      const auto nextEntries = documentEntries(*next);
      IDs changed;
      std::vector<DocumentEntry> changedEntries;
      // Starts from all the previous ids and strikes out those whose entry is found unchanged, so
      // the deleted ones remain. With ids 1, 2, 3 before and 1 unchanged, 2 edited and 4 new
      // after, the set ends as 2, 3, 4 and the changed entries hold 2 and 4.
      for (const auto& e : prevEntries) changed.insert(e.id);
      for (const auto& e : nextEntries) {
        if (std::find(prevEntries.begin(), prevEntries.end(), e) != prevEntries.end()) {
          changed.erase(e.id);
        } else {
          changed.insert(e.id);
          changedEntries.push_back(e);
        }
      }
      // Read before the assignment below replaces the state it belongs to.
      const bool hadConstructs = structures.hasConstructs;
      structures = maintainDirectiveStructures<NodeID>(&structures, nextEntries, &changed, false,
                                                       changedEntries);
      auto fresh = build(nextEntries);
      // A patch carries the flag over while a build works it out anew, so the expected value takes
      // the earlier flag. With nothing changed the structures are built again, and the fresh flag
      // stands.
      if (!changed.empty()) fresh.hasConstructs = hadConstructs;
      ASSERT_EQ(sortedLists(structures), fresh) << "step " << step;
      previous = std::move(next);
      prevEntries = nextEntries;
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
