/*
 * Tests the extraction that turns a document tree into a flat list of entries, together with the
 * display text that find lines give them and the lines whose clause was read as payload. Small
 * notes pin down single fields such as block membership, destinations and cached words. Larger
 * generated notes compare the extraction with slower separate steps: the plain tree walk for the
 * entries and the directly run engine for the display text. Entries are looked up by zero-based
 * line or by position, and block delimiters take up lines without giving entries.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/search/FindReplaceModel.h"
#include "tests/support/CorpusNotes.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

// Fixes the flag and the prefix mapping for the whole file, so the tests differ only in the
// document and, in one case, the timer.
ExtractedSpine spineOf(const document::DocumentNode& document,
                       const ResolvePhaseTimer& timer = {}) {
  return extractSpine(document, false, PrefixMapping::defaultMapping(), timer);
}

// The built document is a temporary that is gone when this returns, so callers can rely only on
// what the spine itself holds. Tests that also need the tree build it themselves and use the
// overload above.
ExtractedSpine spineOf(kf::TextView text) { return spineOf(*document::testing::build(text)); }

// Looks up by line because positions shift whenever a note has block delimiters. When no entry
// matches, the failure is recorded and the first entry is returned, since a reference must refer
// to something. The result refers into the spine passed in and must not outlive it.
const DocumentEntry& onLine(const ExtractedSpine& spine, int64_t line) {
  for (const auto& entry : spine.entries) {
    if (entry.line == line) return entry;
  }
  ADD_FAILURE() << "no entry on line " << line;
  return spine.entries.front();
}

TEST(SpineExtraction, emptyDocumentStillReportsItsPhase) {
  std::vector<ResolvePhase> phases;
  // Collects the phases in the order they are reported, so the test can check both which phase
  // came and that it came once.
  const ResolvePhaseTimer timer = [&](double milliseconds, ResolvePhase phase) {
    EXPECT_GE(milliseconds, 0.0);
    phases.push_back(phase);
  };
  const ExtractedSpine spine = spineOf(*document::testing::build(u""), timer);
  EXPECT_TRUE(spine.entries.empty());
  EXPECT_TRUE(spine.findClauseAsPayloadLines.empty());
  EXPECT_EQ(phases, std::vector<ResolvePhase>{ResolvePhase::extract});
}

TEST(SpineExtraction, blockItemsCarryTheirBlockAndTopLevelItemsDoNot) {
  struct Case {
    const char* name;
    const char16_t* text;
    bool composite;
  };
  const Case cases[] = {
      {.name = "code block",
       .text = u"``swift\nlet a\nlet b\nlet c\n``\n+ after",
       .composite = true},
      {.name = "math block", .text = u"==\n1 + 1\n2\n3\n==\n+ after", .composite = true},
      {.name = "task block",
       .text = u"++ Groceries\n+ a\n+ b\n+ c\n++\n+ after",
       .composite = false},
      {.name = "bullet block", .text = u"** List\n* a\n* b\n* c\n**\n+ after", .composite = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExtractedSpine spine = spineOf(c.text);
    // The delimiters give no entry; three inner items and the item after the block do.
    ASSERT_EQ(spine.entries.size(), 4u);
    // The test does not fix the ID itself, only that the three inner items share it. The check
    // that it has a value comes first, because three missing IDs would also compare equal.
    const std::optional<kf::Text> group = spine.entries[0].blockGroupId;
    ASSERT_TRUE(group.has_value());
    for (int64_t line = 1; line <= 3; ++line) {
      const DocumentEntry& inner = onLine(spine, line);
      EXPECT_EQ(inner.blockGroupId, group);
      EXPECT_EQ(inner.compositeBlockInner, c.composite);
    }
    const DocumentEntry& after = onLine(spine, 5);
    EXPECT_EQ(after.blockName(), std::nullopt);
    EXPECT_EQ(after.blockGroupId, std::nullopt);
    EXPECT_FALSE(after.compositeBlockInner);
  }
  // The name is the text after the opening delimiter, without the prefix.
  EXPECT_EQ(spineOf(u"++ Groceries\n+ a\n++").entries[0].blockName(),
            std::optional<kf::Text>(u"Groceries"));
}

TEST(SpineExtraction, readsDestinationsAndLocationClausesFromReferences) {
  const ExtractedSpine spine = spineOf(
      u"# Later\n"
      u"+ call bob\n"
      u"> + call bob\n"
      u"> + call bob @ Later\n"
      u". note @ Later\n"
      u"- call bob @ Later\n"
      u"- call bob");
  struct Expectation {
    int64_t line;
    std::optional<kf::Text> destination;
    std::optional<kf::Text> scopeLocation;
  };
  const Expectation expectations[] = {
      {.line = 2},
      {.line = 3, .destination = u"Later"},
      {.line = 4, .destination = u"Later"},
      {.line = 5, .scopeLocation = u"Later"},
      {.line = 6},
  };
  for (const Expectation& e : expectations) {
    SCOPED_TRACE(e.line);
    EXPECT_EQ(onLine(spine, e.line).destination(), e.destination);
    EXPECT_EQ(onLine(spine, e.line).scopeLocation(), e.scopeLocation);
  }
}

TEST(SpineExtraction, carriesCachedWordsOverUnchanged) {
  const auto document = document::testing::build(u"+ buy milk\n- milk\n+ other");
  std::vector<document::ItemNode*> items;
  for (const auto& node : document->children()) items.push_back(node.item());
  // These words differ on purpose from the item's text, "buy milk". If extraction cut the words
  // again, the stale ones would be lost and the check would fail.
  items[0]->setCachedFuzzyWords(std::vector<kf::Text>{u"stale", u"words"});
  // An empty list is a cached value and must arrive as one, not as an absent cache. Item 2 has
  // neither cache set and shows the absent case.
  items[1]->setCachedDirectiveWords(std::vector<kf::Text>{});
  const ExtractedSpine spine = spineOf(*document);
  EXPECT_EQ(spine.entries[0].cachedWords, (std::vector<kf::Text>{u"stale", u"words"}));
  EXPECT_EQ(spine.entries[1].cachedDirectiveWords(), std::vector<kf::Text>{});
  EXPECT_EQ(spine.entries[1].cachedWords, std::nullopt);
  EXPECT_EQ(spine.entries[2].cachedWords, std::nullopt);
  EXPECT_EQ(spine.entries[2].cachedDirectiveWords(), std::nullopt);
}

TEST(SpineExtraction, setsDisplayContentOnlyWhereActiveFindsRewrite) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::vector<std::optional<kf::Text>> displays;
  };
  const std::optional<kf::Text> none;
  // Each list has one element per entry, headings and find lines included, in document order. In
  // the second case "Shop" is contained in "Shopping list" but not in "Garden", so "buy milk"
  // becomes "buy bread" and "milk cows" stays. The third case matches with a lower-case "shop",
  // and its two delimiters give no element, which leaves three.
  const Case cases[] = {
      {.name = "no find lines",
       .text = u"# Shopping list\n+ buy milk\n- milk",
       .displays = {none, none, none}},
      {.name = "a heading clause admits the sections whose heading contains it",
       .text = u"# Shopping list\n+ buy milk\n# Garden\n+ milk cows\n, milk | bread @ Shop",
       .displays = {none, u"buy bread", none, none, none}},
      {.name = "inside a block the section still counts",
       .text = u"# Shopping list\n++ Run\nbuy milk\n++\n, milk | bread @ shop",
       .displays = {none, u"buy bread", none}},
      {.name = "a removed find line rewrites nothing",
       .text = u"+ buy milk\n, milk | bread\n_ , milk",
       .displays = {none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExtractedSpine spine = spineOf(c.text);
    std::vector<std::optional<kf::Text>> displays;
    for (const auto& entry : spine.entries) displays.push_back(entry.displayContent());
    EXPECT_EQ(displays, c.displays);
  }
}

// Everything but the display text and the clause lines is the plain tree walk.
TEST(SpineExtraction, agreesWithTheTreeWalkOnGeneratedNotes) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    const auto document = document::testing::build(document::testing::generatedNote(seed));
    ExtractedSpine spine = spineOf(*document);
    // Display text is the one entry field the tree walk does not fill, so it is cleared before
    // whole entries are compared.
    for (auto& entry : spine.entries) entry.setDisplayContent(std::nullopt);
    EXPECT_EQ(spine.entries, documentEntries(*document));
  }
}

// The display text comes from one walk that reads each item's heading beside its entry: it is
// what the engine run directly gives each entry with the headings read by line, on work logs
// whose find lines carry heading clauses and on generated notes of every kind.
TEST(SpineExtraction, displayEqualsTheDirectEngineWithHeadingsByLine) {
  std::vector<kf::Text> notes;
  for (const int seed : {3, 12}) {
    // A log that cannot be generated is skipped, and the test goes on with the other notes. The
    // index in the trace then shifts: with both logs present, 0 and 1 are logs, 2 to 41 are
    // generated notes and 42 is the fixed one.
    if (const auto log = corpus::generatedWorkLog(1500, seed)) notes.push_back(kf::toUtf16(*log));
  }
  for (uint32_t seed = 0; seed < 40; ++seed)
    notes.push_back(document::testing::generatedNote(seed));
  notes.push_back(
      u"# Shopping list\n++ Run\nbuy milk\n++\n# Garden\n+ milk cows\n"
      u", milk | bread @ shop");
  const auto settings = search::FindReplaceEngine::EngineSettings::engineBuilt(
      PrefixMapping::defaultMapping(), false);
  for (std::size_t n = 0; n < notes.size(); ++n) {
    SCOPED_TRACE(n);
    const auto document = document::testing::build(notes[n]);
    // The memo is shared between calls, so it is emptied first. Otherwise a display kept from an
    // earlier extraction could answer in place of the walk under test.
    ResolutionDisplayMemo::shared().clearEntries();
    const ExtractedSpine spine = spineOf(*document);
    // The second route to the same result: the finds are collected from the entries first, and
    // enrich then writes the display text into those entries.
    std::vector<DocumentEntry> direct = documentEntries(*document);
    const auto finds = ResolutionEntryDisplayEnricher::collectFindDirectives(
        direct, PrefixMapping::defaultMapping(), false);
    ResolutionEntryDisplayEnricher::enrich(direct, finds.directives,
                                           documentSectionHeadings(*document), settings);
    // Stops here on different lengths, because the loop indexes both lists by the same position.
    ASSERT_EQ(spine.entries.size(), direct.size());
    for (std::size_t k = 0; k < direct.size(); ++k) {
      ASSERT_EQ(spine.entries[k].displayContent(), direct[k].displayContent())
          << "line " << direct[k].line << ": " << kf::toUtf8(direct[k].content);
    }
  }
}

// The texts read beside the entries belong to the entries' own items.
TEST(SpineExtraction, textsBesideTheEntriesAreTheirItems) {
  // Eleven lines with four delimiters give seven entries. The first comes before any heading, and
  // two are inside blocks.
  const auto document = document::testing::build(
      u"+ before\n# Errands\n+ buy milk\n++ Run\n+ a\n++\n``swift\nlet a\n``\n# Garden\n- milk");
  const DocumentEntriesWithTexts read = documentEntriesWithTexts(*document);
  EXPECT_EQ(read.entries, documentEntries(*document));
  ASSERT_EQ(read.contentOwners.size(), read.entries.size());
  ASSERT_EQ(read.sectionHeadings.size(), read.entries.size());
  // Each entry's heading is the one cached on the item of its line.
  std::vector<std::optional<kf::Text>> itemHeadings;
  // Visits items and inner items in the order in which entries are made, so the two heading lists
  // can be compared position by position.
  for (const auto& node : document->children()) {
    if (const auto* item = node.item()) {
      itemHeadings.push_back(item->cachedSectionHeading());
      continue;
    }
    for (const auto& inner : node.block()->innerItems()) {
      itemHeadings.push_back(inner->cachedSectionHeading());
    }
  }
  std::vector<std::optional<kf::Text>> headings;
  for (std::size_t k = 0; k < read.entries.size(); ++k) {
    // Equal text alone would not show that the owner is held as shared content, so that is checked
    // separately.
    ASSERT_TRUE(formatting::SharedContent::holding(read.contentOwners[k]));
    EXPECT_EQ(read.contentOwners[k], read.entries[k].content);
    headings.push_back(read.sectionHeadings[k] ? std::optional(*read.sectionHeadings[k])
                                               : std::nullopt);
  }
  EXPECT_EQ(headings, itemHeadings);
  // Two lists without any heading would also be equal. This shows that a real heading arrived: the
  // last entry, "- milk", stands under "# Garden".
  EXPECT_EQ(headings.back(), std::optional<kf::Text>(u"Garden"));
}

TEST(SpineExtraction, reportsClauseAsPayloadLines) {
  const ExtractedSpine spine = spineOf(u"+ meet @ home\n, meet @ home | call\n, x @ y");
  EXPECT_EQ(spine.findClauseAsPayloadLines, std::set<int64_t>{1});
  EXPECT_EQ(spine.entries[0].displayContent(), std::optional<kf::Text>(u"call"));
}

}  // namespace
}  // namespace kestrow::resolution
