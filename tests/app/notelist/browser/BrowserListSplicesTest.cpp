/*
 * Checks that browserListSplices returns edits that turn one list of browser lines into another
 * while the lines common to both stay in place. ids() builds the lists from a short notation, and
 * apply() replays the splices in order, marking which lines are old and which were put in. The
 * table test then compares the final list, the number of changed lines and the number of lines
 * kept. The last two tests cover what makes two lines the same: a repeated line rules out
 * matching, and a note's section is part of its identity.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/browser/BrowserListSplices.h"

namespace kestrow::notelist::browser {
namespace {

// A list written as "H:Today N:a N:b": headers and notes, each note in the Today section; a
// note written "P:a" is in the pinned section.
std::vector<BrowserItemId> ids(const std::string& line) {
  // An empty text never enters the loop and gives an empty list, which the "both empty", "emptied"
  // and "filled" cases rely on.
  std::vector<BrowserItemId> out;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    // The last word has no space after it. Its end becomes the text's size, and start then moves
    // one past that, which ends the loop.
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(start, end - start);
    // The key starts after the letter and the colon, so each word needs at least those two
    // characters. Characters are widened one by one, which suits the ASCII keys used here.
    const kf::Text key(word.begin() + 2, word.end());
    if (word[0] == 'H') {
      out.push_back({.kind = BrowserItem::Kind::sectionHeader, .key = key});
    } else {
      out.push_back({.kind = BrowserItem::Kind::note,
                     .section = word[0] == 'P' ? NoteSection::pinned : NoteSection::today,
                     .key = key});
    }
    start = end + 1;
  }
  return out;
}

// Applies the splices as the toolkit's list does, keeping every line's identity: lines added
// are taken from `after` at their place, so a line that stayed is the very entry it was.
struct Line {
  BrowserItemId id;
  // 0 for a line that was in `before`, 1 for a line a splice put in. It tells a line that stayed
  // from one removed and added again with the same id.
  int64_t generation = 0;
};

std::vector<Line> apply(const std::vector<BrowserItemId>& before,
                        const std::vector<BrowserItemId>& after,
                        const std::vector<BrowserListSplice>& splices) {
  std::vector<Line> lines;
  for (const BrowserItemId& id : before) lines.push_back({.id = id, .generation = 0});
  // Each position refers to the list as the earlier splices left it, not to the original list, so
  // the order of the splices matters.
  for (const BrowserListSplice& splice : splices) {
    EXPECT_GE(splice.position, 0);
    EXPECT_LE(splice.position + splice.removed, static_cast<int64_t>(lines.size()));
    lines.erase(lines.begin() + splice.position, lines.begin() + splice.position + splice.removed);
    for (int64_t k = 0; k < splice.added; ++k) {
      // The new line is read from `after` at its place in the current list. That is right only if
      // everything in front of it is already final, so the splices have to run from front to back.
      lines.insert(lines.begin() + splice.position + k,
                   Line{.id = after[static_cast<size_t>(splice.position + k)], .generation = 1});
    }
  }
  return lines;
}

TEST(BrowserListSplices, turnTheListIntoTheNewOneKeepingTheLinesThatStay) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    // How many lines are taken out and put in, together.
    int64_t changed;
  };
  // Moving a line costs two changes, one out and one in: for "saved note to the top" N:c leaves
  // and returns while the other four lines stay. In "reversed" only one of three lines can keep
  // its place, so two go out and two come in, which makes 4.
  const std::vector<Case> cases = {
      {.name = "unchanged", .before = "H:T N:a N:b N:c", .after = "H:T N:a N:b N:c", .changed = 0},
      {.name = "both empty", .before = "", .after = "", .changed = 0},
      {.name = "saved note to the top",
       .before = "H:T N:a N:b N:c N:d",
       .after = "H:T N:c N:a N:b N:d",
       .changed = 2},
      {.name = "last to the top",
       .before = "H:T N:a N:b N:c N:d",
       .after = "H:T N:d N:a N:b N:c",
       .changed = 2},
      {.name = "note added", .before = "H:T N:a N:b", .after = "H:T N:new N:a N:b", .changed = 1},
      {.name = "note removed", .before = "H:T N:a N:b N:c", .after = "H:T N:a N:c", .changed = 1},
      {.name = "pinned with a new section",
       .before = "H:T N:a N:b N:c",
       .after = "H:P P:b H:T N:a N:c",
       .changed = 3},
      {.name = "last pin gone with its section",
       .before = "H:P P:b H:T N:a N:c",
       .after = "H:T N:b N:a N:c",
       .changed = 3},
      {.name = "a search narrowed",
       .before = "N:a N:b N:c N:d N:e",
       .after = "N:b N:e",
       .changed = 3},
      {.name = "all new", .before = "N:a N:b", .after = "N:c N:d N:e", .changed = 5},
      {.name = "emptied", .before = "H:T N:a", .after = "", .changed = 2},
      {.name = "filled", .before = "", .after = "H:T N:a", .changed = 2},
      {.name = "reversed", .before = "N:a N:b N:c", .after = "N:c N:b N:a", .changed = 4},
      {.name = "same key, header and note", .before = "H:T N:T", .after = "N:T H:T", .changed = 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto before = ids(test.before);
    const auto after = ids(test.after);
    const auto splices = browserListSplices(before, after);
    EXPECT_EQ(changedLineCount(splices), test.changed);
    const std::vector<Line> lines = apply(before, after, splices);
    // An assertion that ends the test, because the loop below uses the index of `lines` to read
    // `after`.
    ASSERT_EQ(lines.size(), after.size());
    // Counts the surviving lines to cross-check the total. For "saved note to the top" both lists
    // have 5 lines and 4 survive, so (5 - 4) + (5 - 4) = 2.
    int64_t kept = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
      EXPECT_EQ(lines[index].id, after[index]) << index;
      kept += lines[index].generation == 0 ? 1 : 0;
    }
    // Every line not put in is one the list had.
    EXPECT_EQ(
        static_cast<int64_t>(before.size()) - kept + static_cast<int64_t>(after.size()) - kept,
        test.changed);
  }
}

TEST(BrowserListSplices, aListRepeatingALineIsReplacedWhole) {
  const auto before = ids("N:a N:b");
  const auto after = ids("N:a N:a N:b");
  // "N:a" occurs twice in one of the lists, so its id no longer names a single line. One splice
  // replaces everything, 2 lines out and 3 in, although adding a single line would give the same
  // text.
  EXPECT_EQ(browserListSplices(before, after),
            (std::vector<BrowserListSplice>{{.position = 0, .removed = 2, .added = 3}}));
  EXPECT_EQ(browserListSplices(after, before),
            (std::vector<BrowserListSplice>{{.position = 0, .removed = 3, .added = 2}}));
}

TEST(BrowserListSplices, aNoteIsTheSameLineOnlyInTheSameSection) {
  const auto before = ids("N:a");
  const auto after = ids("P:a");
  // The key "a" is the same but the section is not, so the pinned line counts as a new one: one
  // line out and one in.
  EXPECT_EQ(changedLineCount(browserListSplices(before, after)), 2);
}

}  // namespace
}  // namespace kestrow::notelist::browser
