/*
 * Checks that a task index patched in place ends up equal to one built from scratch for the same
 * tasks. The first tests call remove and upsert on an index directly and look at its postings,
 * words and positions. Later ones go through maintainTaskIndex, which takes the prior index, the
 * current entries, the ids that changed and the new versions of those entries. The expected result
 * there mostly comes from buildTaskIndex over the same entries. RandomEdits supplies long runs of
 * edits, and the last test takes its changes from pairs of parsed notes; both feed each patched
 * index into the next step, so a wrong patch carries forward.
 */
#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using document::NodeID;
using markup::ItemType;
using Index = DocumentTaskIndex;
using Words = std::vector<kf::Text>;
using IDs = std::unordered_set<NodeID>;

NodeID id(uint64_t raw) { return NodeID{raw}; }

DocumentEntry task(uint64_t raw, int64_t line, kf::Text content) {
  return {.id = id(raw),
          .line = entryLine(line),
          .type = ItemType::task,
          .content = std::move(content)};
}

// Leaving display out gives a candidate without display words, which is a different state from one
// whose display words are an empty list.
Index::Candidate candidate(uint64_t raw, int64_t line, Words words,
                           std::optional<Words> display = std::nullopt) {
  return {
      .id = id(raw), .line = line, .words = std::move(words), .displayWords = std::move(display)};
}

std::vector<int64_t> linesUnder(const Index& index, kf::TextView word) {
  std::vector<int64_t> lines;
  for (const auto& posting : index.postings(word)) lines.push_back(posting.line);
  return lines;
}

TEST(TaskIndexPatching, patchesToWhatABuildFromTheNewCandidatesGives) {
  const Index built({candidate(1, 1, {u"buy", u"milk"}), candidate(2, 4, {u"buy", u"bread"}),
                     candidate(3, 7, {u"call", u"bob"}, Words{u"call", u"robert"})});
  struct Case {
    const char* name;
    std::vector<Index::Candidate> upserts;
    std::vector<uint64_t> removals;
    std::vector<Index::Candidate> expected;
  };
  const std::vector<Case> cases{
      {.name = "the same candidate again",
       .upserts = {candidate(2, 4, {u"buy", u"bread"})},
       .expected = {candidate(1, 1, {u"buy", u"milk"}), candidate(2, 4, {u"buy", u"bread"}),
                    candidate(3, 7, {u"call", u"bob"}, Words{u"call", u"robert"})}},
      {.name = "one word replaced by a new one",
       .upserts = {candidate(2, 4, {u"buy", u"apples"})},
       .expected = {candidate(1, 1, {u"buy", u"milk"}), candidate(2, 4, {u"buy", u"apples"}),
                    candidate(3, 7, {u"call", u"bob"}, Words{u"call", u"robert"})}},
      {.name = "moved to another line",
       .upserts = {candidate(1, 9, {u"buy", u"milk"})},
       .expected = {candidate(2, 4, {u"buy", u"bread"}),
                    candidate(3, 7, {u"call", u"bob"}, Words{u"call", u"robert"}),
                    candidate(1, 9, {u"buy", u"milk"})}},
      {.name = "display words dropped",
       .upserts = {candidate(3, 7, {u"call", u"bob"})},
       .expected = {candidate(1, 1, {u"buy", u"milk"}), candidate(2, 4, {u"buy", u"bread"}),
                    candidate(3, 7, {u"call", u"bob"})}},
      {.name = "removed, an unknown id too",
       .removals = {3, 42},
       .expected = {candidate(1, 1, {u"buy", u"milk"}), candidate(2, 4, {u"buy", u"bread"})}},
      {.name = "everything removed, then a new one",
       .upserts = {candidate(4, 0, {u"\u00e9t\u00e9", u"e\u0301te\u0301"})},
       .removals = {1, 2, 3},
       .expected = {candidate(4, 0, {u"\u00e9t\u00e9", u"e\u0301te\u0301"})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Index patched = built;
    // Removals run before upserts, so the last case passes through an index with no candidates
    // before id 4 is filed. Id 42 was never filed, and removing it must change nothing.
    for (const uint64_t raw : c.removals) patched.remove(id(raw));
    for (const auto& upsert : c.upserts) patched.upsert(upsert);
    const Index expected(c.expected);
    EXPECT_EQ(patched, expected);
    EXPECT_EQ(patched.sortedWords(), expected.sortedWords());
    EXPECT_EQ(patched.count(), expected.count());
  }
}

// The two starting candidates are given out of line order, 5 before 3, yet the postings come out
// by line. Positions under "tea" after the upsert are id 2 at 0, id 3 at 1 and id 1 at 2.
TEST(TaskIndexPatching, keepsEveryCandidateOfALineAndFindsEachByItsID) {
  Index index({candidate(1, 5, {u"tea"}), candidate(2, 3, {u"tea"})});
  index.upsert(candidate(3, 5, {u"tea", u"hot"}, Words{u"tea"}));
  // Filed before the candidate already on its line, once under a word it has twice.
  EXPECT_EQ(linesUnder(index, u"tea"), (std::vector<int64_t>{3, 5, 5}));
  EXPECT_EQ(index.postingPosition(id(3), 5, u"tea"), 1U);
  EXPECT_EQ(index.postingPosition(id(1), 5, u"tea"), 2U);
  EXPECT_EQ(index.postingPosition(id(2), 3, u"tea"), 0U);
  // From here on there is no position to find: id 2 is asked for on a line it is not on, id 1
  // under a word that only id 3 has, then under a word nobody has, and last in an empty index.
  // Each gives nullopt, not a neighbouring position.
  EXPECT_EQ(index.postingPosition(id(2), 5, u"tea"), std::nullopt);
  EXPECT_EQ(index.postingPosition(id(1), 5, u"hot"), std::nullopt);
  EXPECT_EQ(index.postingPosition(id(1), 5, u"cold"), std::nullopt);
  EXPECT_EQ(Index{}.postingPosition(id(1), 5, u"tea"), std::nullopt);

  index.remove(id(3));
  EXPECT_EQ(linesUnder(index, u"tea"), (std::vector<int64_t>{3, 5}));
  EXPECT_EQ(index.sortedWords(), Words{u"tea"});
  EXPECT_EQ(index.superset(Words{u"ho"}, std::nullopt).size(), 0U);
  ASSERT_NE(index.candidate(id(1)), nullptr);
  EXPECT_EQ(index.postingPosition(id(1), 5, u"tea"), 1U);
}

TEST(TaskIndexMaintenance, buildsAfreshWithoutAPriorIndexOrChangedIDs) {
  const std::vector<DocumentEntry> entries{task(1, 0, u"buy milk"), task(2, 1, u"call bob")};
  const Index expected = buildTaskIndex(entries, false);
  // A prior index that does not fit the entries shows whether it was reused.
  const Index stale({candidate(9, 0, {u"stale"})});
  const IDs some{id(1)};
  const IDs none;
  // A null prior, a null id set and an empty id set all lead to a fresh build. Had the stale index
  // been patched instead, its word "stale" would still be there and the comparison would fail.
  EXPECT_EQ(maintainTaskIndex<NodeID>(nullptr, entries, &some, false), expected);
  EXPECT_EQ(maintainTaskIndex<NodeID>(&stale, entries, nullptr, false), expected);
  EXPECT_EQ(maintainTaskIndex<NodeID>(&stale, entries, &none, false), expected);
  EXPECT_EQ(expected.sortedWords(), (Words{u"bob", u"buy", u"call", u"milk"}));
}

// The lines of a named block count as ordinary tasks, so "chore task" is filed, while tasks
// written inside the table and the code block are not, and neither is the bullet. The contents are
// gathered in entry order and carry no leading marker.
TEST(TaskIndexMaintenance, filesOnlyTasksOutsideCompositeBlocks) {
  const auto doc = document::testing::build(
      u"+ top task\n++ Chores\nchore task\n++\n&&\n+ table task\n&&\n``\n+ code task\n``\n"
      u"* bullet task");
  const auto entries = documentEntries(*doc);
  const Index index = buildTaskIndex(entries, false);
  std::vector<kf::Text> filed;
  for (const auto& entry : entries) {
    if (index.candidate(entry.id)) filed.push_back(entry.content);
  }
  EXPECT_EQ(filed, (Words{u"top task", u"chore task"}));
}

TEST(TaskIndexMaintenance, foldsTheDisplayTextUnlessInlineFormattingIsOff) {
  const std::vector<DocumentEntry> entries{task(1, 0, u"**Bold** Cr\u00e8me")};
  EXPECT_EQ(buildTaskIndex(entries, false).candidate(id(1))->words, (Words{u"bold", u"creme"}));
  // Turning inline formatting off only keeps the markers as part of the word: case and accents are
  // still folded, so "**Bold**" becomes "**bold**" and the accented word still becomes "creme".
  EXPECT_EQ(buildTaskIndex(entries, true).candidate(id(1))->words, (Words{u"**bold**", u"creme"}));

  // Cached words are taken as they are (an empty list too); display words never are.
  DocumentEntry cached = task(2, 1, u"ignored text");
  // An empty cached list differs from no cached list. The content would give two words, but the
  // entry is filed with none.
  cached.cachedWords = Words{};
  cached.setDisplayContent(u"shown *text*");
  const Index index = buildTaskIndex(std::vector{cached}, false);
  const auto* filed = index.candidate(id(2));
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->words, Words{});
  EXPECT_EQ(filed->displayWords, (Words{u"shown", u"text"}));
}

// The expected index is built from the current entries alone, so the ids and new versions handed
// over may affect how the result is reached but not what it is.
TEST(TaskIndexMaintenance, patchesTheChangedTasksFromTheirNewVersions) {
  std::vector<DocumentEntry> entries{task(1, 0, u"buy milk"), task(2, 1, u"call bob"),
                                     task(3, 2, u"pay rent")};
  const Index prior = buildTaskIndex(entries, false);

  // An id in changed that has no entry in now stands for a deleted task. When changedEntries holds
  // two versions of one id, the later counts: id 3 comes first as "outdated" and then with its
  // display content.
  struct Case {
    const char* name;
    std::vector<DocumentEntry> now;
    IDs changed;
    std::vector<DocumentEntry> changedEntries;
  };
  // The bullet and the table line keep the id, line and text of the filed task and differ only in
  // what makes them eligible. Patching must therefore drop a changed id whose new version no
  // longer qualifies, not file it again.
  DocumentEntry bullet = task(2, 1, u"call bob");
  bullet.type = ItemType::bullet;
  DocumentEntry inTable = task(2, 1, u"call bob");
  inTable.compositeBlockInner = true;
  DocumentEntry shown = task(3, 2, u"pay rent");
  shown.setDisplayContent(u"pay the rent");
  const std::vector<Case> cases{
      {.name = "a word replaced",
       .now = {task(1, 0, u"buy oat milk"), entries[1], entries[2]},
       .changed = {id(1)},
       .changedEntries = {task(1, 0, u"buy oat milk")}},
      {.name = "a task turned into a bullet",
       .now = {entries[0], bullet, entries[2]},
       .changed = {id(2)},
       .changedEntries = {bullet}},
      {.name = "a task that became a line of a composite block",
       .now = {entries[0], inTable, entries[2]},
       .changed = {id(2)},
       .changedEntries = {inTable}},
      {.name = "a deleted task",
       .now = {entries[0], entries[2]},
       .changed = {id(2)},
       .changedEntries = {}},
      {.name = "a new task and one with display content, the later version winning",
       .now = {entries[0], entries[1], shown, task(4, 3, u"new task")},
       .changed = {id(3), id(4)},
       .changedEntries = {task(3, 2, u"outdated"), task(4, 3, u"new task"), shown}},
      {.name = "new versions read from the entries when none are given",
       .now = {task(1, 0, u"buy bread"), entries[1], entries[2]},
       .changed = {id(1)},
       .changedEntries = {}},
      {.name = "an unchanged id named as changed",
       .now = entries,
       .changed = {id(3)},
       .changedEntries = {entries[2]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maintainTaskIndex<NodeID>(&prior, c.now, &c.changed, false, c.changedEntries),
              buildTaskIndex(c.now, false));
  }
}

// Random task lists and edits, each edit naming the ids it touched, the way an incremental
// resolve hands them over.
class RandomEdits {
 public:
  // Starts with 2 to 26 entries. The generator is seeded explicitly, so a failing seed replays the
  // same entries and edits.
  explicit RandomEdits(uint32_t seed) : random_(seed) {
    const int count = 2 + static_cast<int>(random_() % 25);
    for (int k = 0; k < count; ++k) entries_.push_back(fresh(freeLine()));
    sortByLine();
  }

  [[nodiscard]] const std::vector<DocumentEntry>& entries() const { return entries_; }

  struct Step {
    IDs changed;
    std::vector<DocumentEntry> changedEntries;
  };

  // Makes one to three edits and reports them together. New versions are collected only after the
  // last edit, so an entry edited twice appears once, in its final form. An id that was removed
  // stays in changed without a version, even if it was also added within the same step.
  Step edit() {
    Step step;
    const int edits = 1 + static_cast<int>(random_() % 3);
    for (int k = 0; k < edits; ++k) editOnce(step.changed);
    if (!entries_.empty() && random_() % 5 == 0) {
      step.changed.insert(entries_[random_() % entries_.size()].id);  // named, not changed
    }
    for (const auto& entry : entries_) {
      if (step.changed.contains(entry.id)) step.changedEntries.push_back(entry);
    }
    // The order of the new versions must not matter when each id has just one. The entries
    // themselves are sorted again afterwards, since additions and line moves leave them out of
    // line order.
    std::shuffle(step.changedEntries.begin(), step.changedEntries.end(), random_);
    sortByLine();
    return step;
  }

 private:
  void editOnce(IDs& changed) {
    const uint32_t kind = random_() % 8;
    if (entries_.empty() || kind == 0) {
      entries_.push_back(fresh(freeLine()));
      changed.insert(entries_.back().id);
      return;
    }
    const size_t at = random_() % entries_.size();
    DocumentEntry& entry = entries_[at];
    // The id is recorded before the switch because case 1 erases the element that entry refers to.
    changed.insert(entry.id);
    switch (kind) {
      case 1:
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        // The entry's present line counts as taken, so this edit always moves it.
        entry.line = freeLine();
        break;
      case 3:
        entry.type = entry.type == ItemType::task ? ItemType::bullet : ItemType::task;
        break;
      case 4:
        entry.compositeBlockInner = !entry.compositeBlockInner;
        break;
      case 5:
        entry.setDisplayContent(random_() % 2 == 0 ? std::nullopt : std::optional(text()));
        break;
      // Kinds 6 and 7 both land here, making a content change twice as likely as any other single
      // kind of edit.
      default:
        entry.content = text();
        // The cached list holds the whole text as one word, which may contain spaces or be empty,
        // so it differs from what folding the content would give. Otherwise the cache is cleared
        // and the words come from the new content.
        entry.cachedWords = random_() % 4 == 0 ? std::optional(Words{text()}) : std::nullopt;
        break;
    }
  }

  // Ids count up from 1 and are not reused, so a removed id never returns as another entry.
  DocumentEntry fresh(int64_t line) {
    DocumentEntry entry = task(nextID_++, line, text());
    if (random_() % 5 == 0) entry.type = ItemType::bullet;
    if (random_() % 7 == 0) entry.compositeBlockInner = true;
    if (random_() % 5 == 0) entry.setDisplayContent(text());
    if (random_() % 6 == 0) entry.cachedWords = Words{};
    return entry;
  }

  // Joins zero to three words; zero gives an empty text. Several words fold to the same one, such
  // as "milk", "Milk" and "*milk*" while formatting is on, or the composed and decomposed
  // spellings of one accented word, so a text can repeat a word after folding.
  kf::Text text() {
    static const Words words{
        u"milk", u"Milk",   u"*milk*", u"buy", u"bread", u"\u00e9t\u00e9", u"e\u0301te\u0301",
        u"call", u"`code`", u"bob",    u"x"};
    kf::Text result;
    const uint32_t count = random_() % 4;
    for (uint32_t k = 0; k < count; ++k) {
      if (k > 0) result += u' ';
      result += words[random_() % words.size()];
    }
    return result;
  }

  // Draws until it hits a line from 0 to 59 that no entry holds, so it returns only while at least
  // one of those 60 lines is free. With one entry per line, sorting by line has no ties and gives
  // a single order.
  int64_t freeLine() {
    while (true) {
      const auto line = static_cast<int64_t>(random_() % 60);
      if (std::none_of(entries_.begin(), entries_.end(),
                       [&](const DocumentEntry& e) { return e.line == line; })) {
        return line;
      }
    }
  }

  void sortByLine() {
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a.line < b.line; });
  }

  std::mt19937 random_;
  std::vector<DocumentEntry> entries_;
  uint64_t nextID_ = 1;
};

TEST(TaskIndexMaintenance, patchedIndexEqualsAFreshBuildAfterRandomEdits) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    // One setting holds for the whole run of a seed, because words filed under the other setting
    // would not match those of a fresh build.
    const bool formattingOff = seed % 3 == 0;
    RandomEdits edits(seed);
    Index index = buildTaskIndex(edits.entries(), formattingOff);
    for (int step = 0; step < 25; ++step) {
      const auto change = edits.edit();
      index = maintainTaskIndex<NodeID>(&index, edits.entries(), &change.changed, formattingOff,
                                        change.changedEntries);
      const Index fresh = buildTaskIndex(edits.entries(), formattingOff);
      ASSERT_EQ(index, fresh) << "step " << step;
      ASSERT_EQ(index.sortedWords(), fresh.sortedWords()) << "step " << step;
    }
  }
}

// The entries of two trees of one note, the second built over the first so that unchanged
// items keep their identifiers: what changed between them, as an incremental resolve names it.
TEST(TaskIndexMaintenance, patchedIndexEqualsAFreshBuildAcrossEditedNotes) {
  const auto& pieces = document::testing::notePieces();
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    document::testing::RandomLineNote note(pieces, seed);
    auto previous = document::testing::build(note.text());
    auto prevEntries = documentEntries(*previous);
    Index index = buildTaskIndex(prevEntries, false);
    for (int step = 0; step < 8; ++step) {
      note.editOneLine();
      auto next = document::testing::build(note.text(), previous.get());
      const auto nextEntries = documentEntries(*next);
      IDs changed;
      std::vector<DocumentEntry> changedEntries;
      // Every earlier id starts out as changed and is taken off once an identical entry turns up
      // in the new tree. What remains without a new version is what the edit removed, while
      // entries that are new or differ are added with their version.
      for (const auto& entry : prevEntries) changed.insert(entry.id);
      for (const auto& entry : nextEntries) {
        const auto same = std::find(prevEntries.begin(), prevEntries.end(), entry);
        if (same != prevEntries.end()) {
          changed.erase(entry.id);
        } else {
          changed.insert(entry.id);
          changedEntries.push_back(entry);
        }
      }
      index = maintainTaskIndex<NodeID>(&index, nextEntries, &changed, false, changedEntries);
      ASSERT_EQ(index, buildTaskIndex(nextEntries, false)) << "step " << step;
      // The old tree has to live until the new one has been built over it, so it is replaced only
      // at the end of the step.
      previous = std::move(next);
      prevEntries = nextEntries;
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
