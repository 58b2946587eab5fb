/*
 * Checks how a note's items are put into display order and how its find lines become directives.
 * The fixed cases state the expected line numbers outright. The random tests build small notes and
 * compare regroupBySectionHeading and literalLocationLines with slow, plain versions written here,
 * which serve as the definition of the right answer. Items are told apart by their line numbers,
 * so an expected order is just a list of lines.
 */
#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/FindDirectives.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CaseFold.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::ItemSpec;
using test::makeItem;

// An item with the section it was resolved into.
ItemNodePtr item(ItemType type, int64_t line, kf::Text text = u"x",
                 std::optional<kf::Text> section = std::nullopt,
                 std::optional<int64_t> sectionLine = std::nullopt, bool removed = false) {
  auto node = makeItem({.type = type, .line = line, .text = std::move(text), .removed = removed});
  node->setCachedSectionHeading(std::move(section));
  node->setCachedSectionHeadingLine(sectionLine);
  return node;
}

std::vector<int64_t> linesOf(const std::vector<ItemNodePtr>& nodes) {
  std::vector<int64_t> lines;
  for (const auto& node : nodes) lines.push_back(node->range().start.line);
  return lines;
}

// Made at the first call and kept for the whole run, so the reference stays valid in every test
// that uses it.
const markup::PrefixMapping& mapping() {
  static const auto value = markup::PrefixMapping::defaultMapping();
  return value;
}

TEST(FindDirectives, putsItemsIntoDisplayOrder) {
  using H = ItemType;
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> nodes;
    std::vector<int64_t> lines;
  };
  const std::vector<Case> cases = {
      {"headings with the text of a removed one go with their items",
       {item(H::task, 0), item(H::heading, 1, u"A", u"A", 1, true), item(H::task, 2, u"x", u"A", 1),
        item(H::heading, 3, u"B", u"B", 3), item(H::task, 4, u"x", u"B", 3),
        item(H::heading, 5, u"A", u"A", 5), item(H::task, 6, u"x", u"A", 5)},
       {0, 3, 4}},
      {"a heading resolved under another moves after its section",
       {item(H::heading, 0, u"A", u"A", 0), item(H::task, 1, u"x", u"A", 0),
        item(H::heading, 2, u"B", u"A", 0), item(H::task, 3, u"x", u"B", 2),
        item(H::heading, 4, u"C", u"C", 4), item(H::heading, 5, u"D", u"C", 4),
        item(H::task, 6, u"x", u"D", 5)},
       {0, 1, 2, 3, 4, 5, 6}},
      {"a moved heading with its target missing keeps its place",
       {item(H::heading, 0, u"A", u"A", 0), item(H::heading, 2, u"B", u"Z", 9),
        item(H::task, 3, u"x", u"B", 2)},
       {0, 2, 3}},
      {"an item resolved into a later section waits for its heading",
       {item(H::heading, 0, u"A", u"A", 0), item(H::task, 1, u"x", u"C", 4),
        item(H::task, 2, u"x", u"A", 0), item(H::heading, 4, u"C", u"C", 4),
        item(H::task, 5, u"x", u"C", 4)},
       {0, 2, 4, 1, 5}},
      {"an item resolved under a heading line that never comes is kept at the end",
       {item(H::task, 0, u"x", u"Q", 7), item(H::heading, 1, u"A", u"A", 1), item(H::task, 2)},
       {1, 2, 0}},
      {"items after a rule stay with it",
       {item(H::task, 0), item(H::horizontalRule, 1), item(H::task, 2)},
       {0, 1, 2}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto first = resolveFindDirectives(test.nodes, mapping(), false);
    EXPECT_EQ(linesOf(first.nodes), test.lines);
    EXPECT_TRUE(first.directives.empty());
    // Resolving the same nodes again must give the same nodes in the same order, so the first pass
    // may leave nothing on them that alters a later result.
    const auto again = resolveFindDirectives(test.nodes, mapping(), false);
    EXPECT_EQ(again.nodes, first.nodes);
  }
  // Moving the section of B after C's section.
  const auto moved =
      relocateMovedHeadingSections({item(H::heading, 0, u"B", u"C", 4), item(H::task, 1),
                                    item(H::heading, 4, u"C", u"C", 4), item(H::task, 5)});
  EXPECT_EQ(linesOf(moved), (std::vector<int64_t>{4, 5, 0, 1}));
}

TEST(FindDirectives, collectsOneDirectivePerShownFindLine) {
  const auto result =
      resolveFindDirectives({item(ItemType::find, 0, u"cat"),
                             item(ItemType::find, 1, u"dog", std::nullopt, std::nullopt, true),
                             item(ItemType::find, 2, u"")},
                            mapping(), false);
  // Stops the test here if the count is off, as the next lines read the first entry. The removed
  // find line and the empty one give no directive.
  ASSERT_EQ(result.directives.size(), 1u);
  EXPECT_EQ(result.directives[0].searchTerm, u"cat");
  EXPECT_EQ(result.directives[0].lineNumber, 0);
}

TEST(FindDirectives, aLocationSeparatorIsLiteralWhenTheWholeTextShowsAbove) {
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> nodes;
    kf::Text term;
    bool location;
  };
  // The text "mail @ home" reads as the term "mail" with a location clause, unless a line above
  // holds the whole text. "Mail @ Home today" above does, whatever its case, so the whole text
  // becomes the term. The same text below the find line doesn't count.
  const std::vector<Case> cases = {
      {"whole text above, other case",
       {item(ItemType::bullet, 0, u"Mail @ Home today"), item(ItemType::find, 1, u"mail @ home")},
       u"mail @ home",
       false},
      {"whole text only below",
       {item(ItemType::find, 0, u"mail @ home"), item(ItemType::bullet, 1, u"mail @ home")},
       u"mail",
       true},
      {"whole text nowhere",
       {item(ItemType::bullet, 0, u"mail"), item(ItemType::find, 1, u"mail @ home")},
       u"mail",
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto result = resolveFindDirectives(test.nodes, mapping(), false);
    ASSERT_EQ(result.directives.size(), 1u);
    EXPECT_EQ(result.directives[0].searchTerm, test.term);
    EXPECT_EQ(result.directives[0].hasLocationClause, test.location);
  }
}

// Regrouping, by what it means: an item goes to the section of the heading line it was resolved
// under, else of the last rule since the last heading (none after a heading), and a heading to
// its own; sections in the order of their first item, those whose heading or rule had not come by
// then after all others; in a section its heading first, then its other items by line.
std::vector<int64_t> regroupedByDefinition(const std::vector<ItemNodePtr>& nodes) {
  // A section without a key holds the items that have neither a heading line nor a rule to belong
  // to. Waiting means that the key names a line not met when the section was first needed.
  struct Section {
    std::optional<int64_t> key;
    bool waiting = false;
    std::vector<ItemNodePtr> headings;
    std::vector<ItemNodePtr> others;
  };
  std::vector<Section> sections;
  std::set<int64_t> opened;  // lines of the headings and rules seen so far
  std::optional<int64_t> rule;
  for (const auto& node : nodes) {
    const int64_t line = node->range().start.line;
    const bool heading = node->type() == ItemType::heading;
    if (node->type() == ItemType::horizontalRule) rule = line;
    if (heading || node->type() == ItemType::horizontalRule) opened.insert(line);
    const std::optional<int64_t> key =
        heading ? line : (node->cachedSectionHeadingLine() ? node->cachedSectionHeadingLine() : rule);
    // A heading ends the reach of the rule above it. A later item without a section line then has
    // no key and joins the keyless section, even if that one began before the heading.
    if (heading) rule.reset();
    auto found = std::find_if(sections.begin(), sections.end(),
                              [&](const Section& s) { return s.key == key; });
    if (found == sections.end()) {
      sections.push_back({.key = key, .waiting = key && !opened.contains(*key)});
      found = sections.end() - 1;
    }
    if (heading && found->waiting) {
      // The section takes its place when its heading comes.
      Section moved = std::move(*found);
      sections.erase(found);
      moved.waiting = false;
      sections.push_back(std::move(moved));
      found = sections.end() - 1;
    }
    (heading ? found->headings : found->others).push_back(node);
  }
  // Must be stable: both the sections that were opened and those still waiting keep the order of
  // their first items.
  std::stable_partition(sections.begin(), sections.end(),
                        [](const Section& s) { return !s.waiting; });
  std::vector<int64_t> lines;
  for (auto& section : sections) {
    // Only the other items are sorted by line; the heading stays in front even if its line number
    // is higher than theirs.
    std::stable_sort(section.others.begin(), section.others.end(),
                     [](const ItemNodePtr& a, const ItemNodePtr& b) {
                       return a->range().start.line < b->range().start.line;
                     });
    for (const auto& node : section.headings) lines.push_back(node->range().start.line);
    for (const auto& node : section.others) lines.push_back(node->range().start.line);
  }
  return lines;
}

// Notes mostly in display order already, and some not: items resolved into later or missing
// sections, out of line order, or after a rule.
TEST(FindDirectives, regroupingGivesTheDisplayOrderItMeans) {
  // The fixed seed makes a rerun build the same notes, so the round number in a failure message
  // leads back to the note that failed.
  std::mt19937 random(5);
  int unchanged = 0;
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + static_cast<int>(random() % 14);
    std::vector<int64_t> lines(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) lines[static_cast<size_t>(i)] = i;
    // In about a quarter of the rounds two lines trade places, which puts the note out of line
    // order. Both draws may pick the same line, and then nothing changes.
    if (random() % 4 == 0) std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
    // All types are drawn before any node is built, because an item may be resolved under a
    // heading that comes later and the list of heading lines has to be complete by then.
    std::vector<ItemType> types;
    std::vector<int64_t> headingLines;
    for (int i = 0; i < count; ++i) {
      const auto pick = random() % 8;
      types.push_back(pick == 0 ? ItemType::heading
                                : (pick == 1 ? ItemType::horizontalRule : ItemType::task));
      if (types.back() == ItemType::heading) headingLines.push_back(lines[static_cast<size_t>(i)]);
    }
    std::vector<ItemNodePtr> nodes;
    std::optional<int64_t> lastHeading;
    for (int i = 0; i < count; ++i) {
      const int64_t line = lines[static_cast<size_t>(i)];
      std::optional<int64_t> section = lastHeading;
      if (types[static_cast<size_t>(i)] == ItemType::heading) {
        section = line;
        lastHeading = line;
      } else if (random() % 6 == 0) {
        // The line count + 3 is past every line of the note, which run from 0 to count - 1, so its
        // heading never comes: in a note of 5 lines it is 8. Otherwise a heading line is drawn
        // from the whole note, above or below the item.
        section = headingLines.empty() || random() % 3 == 0
                      ? std::optional<int64_t>(count + 3)
                      : std::optional<int64_t>(headingLines[random() % headingLines.size()]);
      } else if (random() % 6 == 0) {
        // Without a section line the item falls to the last rule since the last heading, or to the
        // keyless section.
        section.reset();
      }
      nodes.push_back(item(types[static_cast<size_t>(i)], line, u"x", u"S", section));
    }
    const std::vector<int64_t> expected = regroupedByDefinition(nodes);
    unchanged += expected == linesOf(nodes) ? 1 : 0;
    ASSERT_EQ(linesOf(regroupBySectionHeading(nodes)), expected) << "round " << round;
  }
  // Both the notes left as they are and the others were met.
  EXPECT_GT(unchanged, 40);
  // Of the 400 notes more than 40 must keep their order and more than 40 must change, so neither
  // kind goes untested if the generator is altered.
  EXPECT_LT(unchanged, 360);
}

// The lines above a find line are searched for its whole text in one indexed pass; the answer
// is the plain search's: any non-find line above, of the target type, holding the term in any
// case (also where folding changes lengths or leaves accents apart).
TEST(FindDirectives, literalLocationLinesAgreeWithSearchingEveryLineAbove) {
  const std::vector<kf::Text> words{u"Mail",   u"mail",     u"HOME",    u"Café", u"CAFÉ",
                                    u"cafe",   u"straße",   u"STRASSE", u"a",    u"x",
                                    u"+ Mail", u"İstanbul", u"istanbul"};
  const std::vector<ItemType> types{ItemType::bullet, ItemType::task, ItemType::plainText,
                                    ItemType::find};
  // Compares each find line with every line of the note. It goes by line numbers, not by places in
  // the vector, and is slow but plain enough to serve as the reference.
  const auto plainSearch = [](const std::vector<FindLineInput>& lines) {
    std::set<int64_t> literal;
    for (const auto& find : lines) {
      if (find.type != ItemType::find || find.rawText.empty()) continue;
      // The two readings differ only in the last argument: the first may split off a location
      // clause, the second takes the whole text as the term.
      const auto ordinary =
          markup::FindDirective::fromLine(find.rawText, mapping(), find.line, false, false);
      const auto whole =
          markup::FindDirective::fromLine(find.rawText, mapping(), find.line, false, true);
      // A find line matters here only if it has a location clause and the two readings give
      // different terms; otherwise there is nothing to choose between.
      if (!ordinary.hasLocationClause || whole.searchTerm.empty() ||
          whole.searchTerm == ordinary.searchTerm)
        continue;
      // A whole reading without a target type accepts a line of any type but find. Several hits
      // insert the same line number, which the set keeps once.
      for (const auto& other : lines) {
        if (other.type != ItemType::find && other.line < find.line &&
            (!whole.targetType || other.type == *whole.targetType) &&
            kf::findCi(other.rawText, whole.searchTerm).isFound())
          literal.insert(find.line);
      }
    }
    return literal;
  };
  std::mt19937 random(7);
  // Holds the generator by reference, so that each draw moves it on; a copy would start from the
  // same state again.
  const auto pick = [&random](const auto& from) { return from[random() % from.size()]; };
  int64_t literalSeen = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<FindLineInput> lines;
    const int count = 2 + static_cast<int>(random() % 14);
    for (int line = 0; line < count; ++line) {
      // About half of the texts join their words with the separator and the rest with a space, so
      // find lines with and without a location clause both occur.
      const kf::Text text = pick(words) + (random() % 2 ? u" @ " : u" ") + pick(words);
      lines.push_back({.line = line, .type = pick(types), .rawText = text});
    }
    const std::set<int64_t> expected = plainSearch(lines);
    literalSeen += std::ssize(expected);
    ASSERT_EQ(literalLocationLines(lines, mapping(), false), expected) << "round " << round;
  }
  // Two empty sets agree as well, so without this check the test could pass without one literal
  // line having been met.
  EXPECT_GT(literalSeen, 0);
}

}  // namespace
}  // namespace kestrow::rendered
