/*
 * Follows a block of text rows from its input to its drawn string, its height and its find
 * highlights. buildBlockString joins the rows into one string with a paragraph for each;
 * blockString and blockHeight put a cache in front of that, keyed by blockRenderKey, with a second
 * memo for single rows. The fixture holds the caches, the fakes and one environment that tests
 * change in place, so a change lasts until the test ends. Several tests build the same rows again
 * with a new render cache and require an equal result, which is how a stale cached row would show.
 */
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/rendered/richblock/RichTextBlock.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/RichTextRow.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered {
namespace {

using markup::FindDirective;
using markup::ItemType;

// Three different colours, so that text drawn in the wrong one cannot pass for right.
const kf::Rgba textInk{.red = 0.1, .green = 0.1, .blue = 0.1, .alpha = 1};
const kf::Rgba replacedInk{.red = 0.9, .green = 0.2, .blue = 0.1, .alpha = 1};
const kf::Rgba highlightInk{.red = 1, .green = 1, .blue = 0, .alpha = 1};

// A row at size 10, which the fake measurer gives a height of 12.25 when its text fills one line.
RichTextBlockRow row(kf::Text text, int64_t line, ItemType type = ItemType::highlight) {
  return {.text = std::move(text), .fontSize = 10, .itemType = type, .itemLineNumber = line};
}

// Without a replacement a directive only highlights its matches; with one it changes the text of
// the rows. Its line number matters as well, since it reaches only rows on lines above its own.
FindDirective directive(kf::Text term, std::optional<kf::Text> replacement, int64_t line,
                        std::optional<ItemType> targetType = std::nullopt) {
  return {.searchTerm = std::move(term),
          .replacement = std::move(replacement),
          .targetType = targetType,
          .lineNumber = line};
}

// GoogleTest makes a new fixture for each test, so every test starts with empty caches and the
// environment below.
class RichTextBlockBuild : public ::testing::Test {
 protected:
  sync::RenderCache renderCache;
  formatting::FakeFontCatalog fonts{{{"Serif", false, false}, {"Serif", true, false}}};
  test::FakeTextMeasurer measurer;
  themes::SystemColors colors;
  RichTextBlockRenderCache blockCache;
  BlockEnvironment environment{.renderedText = textInk,
                               .findReplacement = replacedInk,
                               .findHighlight = highlightInk,
                               .smartTypography = true};

  // Takes the render cache as an argument so that a test can build with an empty one and owe
  // nothing to the runs already stored in the fixture's.
  BlockBuildServices services(sync::RenderCache& cache) {
    return {.renderCache = cache, .fonts = fonts, .measurer = measurer, .systemColors = &colors};
  }
  BlockBuildServices services() { return services(renderCache); }

  // Goes past the block cache but fills the fixture's render cache.
  RichTextBlockString build(const std::vector<RichTextBlockRow>& rows, double spacing = 2) {
    return buildBlockString(rows, spacing, environment, services());
  }
};

// Compares random blocks, row by row, with what the path for a single rendered line makes of the
// same text and style. The two have to agree in text, attributes and base font.
TEST_F(RichTextBlockBuild, eachRowIsTheRunARenderedLineOfTheSameTextAndStyleGets) {
  // The fixed seed repeats the same rows on every run with the same standard library; the
  // distributions, unlike the generator, may differ between libraries.
  std::mt19937 random(78);
  // Mostly markers, quotes and dashes, which form emphasis, code, escapes, swatches or typographic
  // signs only when they happen to meet: "**", "a", "**" makes bold text. A length of 0 gives an
  // empty row.
  const std::vector<kf::Text> pieces{u"a", u"Bé", u" ",   u"*",    u"**", u"`",   u"\\", u"\"",
                                     u"'", u"--", u"...", u"#f00", u"->", u"1-2", u"x"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<int> rowCount(1, 5);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int round = 0; round < 60; ++round) {
    environment.smartTypography = coin(random) == 1;
    environment.inlineFormattingDisabled = coin(random) == 1;
    environment.fontFamily = coin(random) == 1 ? "Serif" : "";
    std::vector<RichTextBlockRow> rows;
    for (int index = rowCount(random); index > 0; --index) {
      kf::Text text;
      for (int count = length(random); count > 0; --count) text += pieces[pick(random)];
      RichTextBlockRow made = row(text, static_cast<int64_t>(rows.size()) + 1);
      made.fontSize = coin(random) == 1 ? 12 : 15;
      made.isItalic = coin(random) == 1;
      made.isStrikethrough = coin(random) == 1;
      if (coin(random) == 1) made.fontWeight = RichTextBlockRow::Weight::medium;
      if (coin(random) == 1) made.foregroundColor = kf::Rgba{.green = 0.5, .alpha = 1};
      rows.push_back(std::move(made));
    }
    const RichTextBlockString block = build(rows);
    ASSERT_EQ(block.paragraphs.size(), rows.size());
    // A cache of its own for the reference lines; with the fixture's, a line could come back as
    // the very run the block had stored, and the comparison would prove nothing.
    sync::RenderCache reference;
    for (size_t index = 0; index < rows.size(); ++index) {
      SCOPED_TRACE(kf::toUtf8(rows[index].text));
      const RichTextBlockRow& source = rows[index];
      // The medium weight is passed on as 500. std::get is fine here because the rows above are
      // only ever given fixed colours; a system colour would make it throw.
      const PlainRowString line = RichTextRow::wholeRowFastPath(
          {.text = source.text,
           .fontFamily = environment.fontFamily,
           .foregroundColor = source.foregroundColor
                                  ? std::optional(std::get<kf::Rgba>(*source.foregroundColor))
                                  : std::nullopt,
           .fontWeight = source.fontWeight ? std::optional(500.0) : std::nullopt,
           .fontSize = source.fontSize,
           .isItalic = source.isItalic,
           .isStrikethrough = source.isStrikethrough,
           .textColor = textInk,
           .inlineFormattingDisabled = environment.inlineFormattingDisabled,
           .smartTypography = environment.smartTypography,
           .typographyLocale = environment.typographyLocale},
          {.renderCache = reference,
           .fonts = fonts,
           .measurer = measurer,
           .media = test::FakeMediaPort{},
           .clock = TimerClockContext::current()});
      const RowText shown = blockRowText(block, index);
      // A line with no attributed text counts as empty text.
      EXPECT_EQ(shown.attributed,
                line.attributed ? *line.attributed : formatting::AttributedText{});
      EXPECT_EQ(block.paragraphs[index].baseFont, line.baseFont);
    }

    // Only the block cache trimmed: every row's run comes back from the render cache.
    blockCache.memo().clear();
    // Both numbers are read after build() has stored the rows. The counter would give away a run
    // stored a second time, even where it replaced an entry and left the count as it was.
    const uint64_t stored = renderCache.insertionCounter();
    const size_t entries = renderCache.entryCount();
    EXPECT_EQ(*blockString({.rows = rows}, environment, services(), blockCache), block);
    EXPECT_EQ(renderCache.insertionCounter(), stored);
    EXPECT_EQ(renderCache.entryCount(), entries);
  }
}

TEST_F(RichTextBlockBuild, rowsAreParagraphsSpacedApartWithALineFeedBetween) {
  EXPECT_EQ(build({}), RichTextBlockString{});

  // Spacing goes between rows, so the last row has none after it, and a lone row is the last one.
  const RichTextBlockString one = build({row(u"alone", 1)}, 4);
  EXPECT_EQ(one.text.text(), u"alone");
  ASSERT_EQ(one.paragraphs.size(), 1u);
  EXPECT_EQ(one.paragraphs[0].spacingAfter, 0);
  EXPECT_EQ(one.paragraphs[0].range, (kf::Range{0, 5}));

  RichTextBlockRow inBlock = row(u"c", 9, ItemType::quotation);
  inBlock.itemSectionHeading = u"Plans";
  inBlock.itemBlockName = u"Later";
  // The string's offsets are a 0, b 1, line feed 2, line feed 3, c 4. The empty row sits at 3 with
  // length 0, so the character at 3 is the line feed after it.
  const RichTextBlockString three = build({row(u"ab", 3), row(u"", 4), inBlock}, 4);
  EXPECT_EQ(three.text.text(), u"ab\n\nc");
  ASSERT_EQ(three.paragraphs.size(), 3u);
  EXPECT_EQ(three.paragraphs[0].spacingAfter, 4);
  EXPECT_EQ(three.paragraphs[1].spacingAfter, 4);
  EXPECT_EQ(three.paragraphs[2].spacingAfter, 0);
  // The empty row has its paragraph and spacing but no character carrying its item.
  EXPECT_EQ(three.paragraphs[1].range, (kf::Range{3, 0}));
  EXPECT_EQ(three.paragraphs[1].attributes, std::nullopt);
  EXPECT_EQ(three.attributesAt(0), (BlockRowAttributes{.lineNumber = 3, .itemType = u"highlight"}));
  EXPECT_EQ(three.attributesAt(2), std::nullopt);  // the line feed
  // A line feed belongs to the paragraph it ends, though it carries no item: offset 2 is still in
  // the first paragraph, and 3 is in the empty one.
  EXPECT_EQ(three.paragraphAt(2), 0u);
  EXPECT_EQ(three.paragraphAt(3), 1u);
  EXPECT_EQ(three.attributesAt(4), (BlockRowAttributes{.lineNumber = 9,
                                                       .itemType = u"quotation",
                                                       .sectionHeading = u"Plans",
                                                       .blockName = u"Later"}));
  // Offset 5 is the end of the string, where there is no character and so no item.
  EXPECT_EQ(three.attributesAt(5), std::nullopt);
  // The line feeds carry nothing of the rows' styles.
  EXPECT_EQ(three.text.attributed.attributesAt(2), formatting::TextAttributes{});
}

TEST_F(RichTextBlockBuild, replacementsThatReachARowAreBakedInAndColoured) {
  struct Case {
    const char* name;
    kf::Text text;
    FindDirective directive;
    kf::Text shown;
    kf::Text replaced;  // the run drawn in the replacement colour; empty: none
  };
  const std::vector<Case> cases{
      {.name = "replaced",
       .text = u"the cat sat",
       .directive = directive(u"cat", u"dog", 50),
       .shown = u"the dog sat",
       .replaced = u"dog"},
      {.name = "another type",
       .text = u"the cat sat",
       .directive = directive(u"cat", u"dog", 50, ItemType::task),
       .shown = u"the cat sat"},
      {.name = "directive above the row",
       .text = u"the cat sat",
       .directive = directive(u"cat", u"dog", 1),
       .shown = u"the cat sat"},
      // The swatch drawn after "#f00" comes before the replacement: the colour moves along.
      {.name = "after a swatch",
       .text = u"#f00 cat",
       .directive = directive(u"cat", u"dog", 50),
       .shown = {},
       .replaced = u"dog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned, not added, so each case runs with its own directive alone.
    environment.findDirectives = {c.directive};
    const RichTextBlockString block = build({row(c.text, 5)});
    const kf::Text& text = block.text.text();
    if (!c.shown.empty()) {
      EXPECT_EQ(text, c.shown);
    }
    // Checks every offset both ways: the whole replacement has the replacement colour, and nothing
    // outside it does, not even by one character.
    for (int64_t offset = 0; offset < block.text.length(); ++offset) {
      const bool inReplacement =
          !c.replaced.empty() && text.find(c.replaced) != kf::Text::npos &&
          offset >= static_cast<int64_t>(text.find(c.replaced)) &&
          offset < static_cast<int64_t>(text.find(c.replaced) + c.replaced.size());
      const auto color = block.text.attributed.attributesAt(offset).foregroundColor;
      if (inReplacement) {
        EXPECT_EQ(color, replacedInk) << offset;
      } else {
        EXPECT_NE(color, replacedInk) << offset;
      }
    }
  }
}

TEST_F(RichTextBlockBuild, heightsAreKeptPerHalfPointBucketAndOnlyWhenPositive) {
  const RichTextBlock block{.rows = {row(u"first", 1), row(u"second row", 2)}, .rowSpacing = 2};
  // Widths are rounded to the nearest half point before they are used as keys: 100.2 and 100.24
  // both become 100.0, while 100.3 becomes 100.5 and needs an entry of its own.
  const double height = blockHeight(block, 100.2, environment, services(), blockCache);
  // Two rows of one fake line each, 2 points apart, rounded up.
  EXPECT_EQ(height, std::ceil(12.25 + 2 + 12.25));
  EXPECT_EQ(blockCache.memo().heightCount(), 1u);
  EXPECT_EQ(blockHeight(block, 100.24, environment, services(), blockCache), height);
  EXPECT_EQ(blockCache.memo().heightCount(), 1u);
  (void)blockHeight(block, 100.3, environment, services(), blockCache);
  EXPECT_EQ(blockCache.memo().heightCount(), 2u);

  // One empty row measures nothing: the family's default line height stands in, and is kept.
  const RichTextBlock empty{.rows = {row(u"", 1)}};
  EXPECT_EQ(blockHeight(empty, 200, environment, services(), blockCache),
            cachedDefaultLineHeight("", 10, fonts, measurer));
  EXPECT_EQ(blockCache.memo().heightCount(), 3u);

  // An empty row between others is one line of its font.
  const RichTextBlock gap{.rows = {row(u"a", 1), row(u"", 2), row(u"b", 3)}, .rowSpacing = 2};
  // Measuring empty text would give no height, so the middle row takes the line height of its
  // font, with the spacing kept on both sides.
  EXPECT_EQ(blockHeight(gap, 300, environment, services(), blockCache),
            std::ceil(12.25 + 2 + measurer.metrics({.size = 10}).lineHeight + 2 + 12.25));

  const RichTextBlock none{};
  // A width that is absent, zero, negative, infinite or not a number gives no proposed height, so
  // the caller has to be ready for none. The same holds for a block without rows at a good width.
  for (const std::optional<double> width :
       {std::optional<double>(), std::optional(0.0), std::optional(-5.0),
        std::optional(std::numeric_limits<double>::infinity()),
        std::optional(std::numeric_limits<double>::quiet_NaN())}) {
    EXPECT_EQ(blockProposedHeight(block, width, environment, services(), blockCache), std::nullopt);
  }
  EXPECT_EQ(blockProposedHeight(none, 300.0, environment, services(), blockCache), std::nullopt);
  EXPECT_EQ(blockProposedHeight(block, 100.2, environment, services(), blockCache), height);
}

// The key decides whether a kept string is shown again, so whatever changes the drawing has to
// change the key, or an outdated drawing would stay on screen. The find highlight colour is the
// exception, as it is not part of the string.
TEST_F(RichTextBlockBuild, everyInputOfTheDrawingChangesTheKey) {
  const std::vector<RichTextBlockRow> rows{row(u"one", 1), row(u"two", 2)};
  const RichTextBlockKey base = blockRenderKey(rows, 2, environment);
  EXPECT_EQ(blockRenderKey(rows, 2, environment), base);
  BlockEnvironment findOnly = environment;
  findOnly.findHighlight = kf::Rgba{.blue = 1, .alpha = 1};  // drawn over the string, not in it
  EXPECT_EQ(blockRenderKey(rows, 2, findOnly), base);

  struct EnvironmentCase {
    const char* name;
    std::function<void(BlockEnvironment&)> change;
  };
  // Add a case here whenever the environment gains a field that affects the string.
  const std::vector<EnvironmentCase> environmentCases{
      {"text colour", [](auto& e) { e.renderedText = kf::Rgba{.red = 1, .alpha = 1}; }},
      {"replacement colour", [](auto& e) { e.findReplacement = kf::Rgba{.alpha = 1}; }},
      {"font family", [](auto& e) { e.fontFamily = "Serif"; }},
      {"dark", [](auto& e) { e.isDark = true; }},
      {"typography locale", [](auto& e) { e.typographyLocale.openDoubleQuote = u'\u00ab'; }},
      {"smart typography", [](auto& e) { e.smartTypography = false; }},
      {"inline formatting", [](auto& e) { e.inlineFormattingDisabled = true; }},
      {"a directive", [](auto& e) { e.findDirectives = {directive(u"x", std::nullopt, 9)}; }},
      {"disabled prefixes", [](auto& e) { e.userDefaults.disabledPrefixes = {ItemType::task}; }},
      {"blocks disabled", [](auto& e) { e.userDefaults.multiLineBlocksDisabled = true; }},
      {"remote media", [](auto& e) { e.userDefaults.allowRemoteMedia = false; }},
  };
  for (const auto& c : environmentCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a new copy, so the key differs on account of that one field and no
    // other.
    BlockEnvironment changed = environment;
    c.change(changed);
    EXPECT_NE(blockRenderKey(rows, 2, changed), base);
  }
  // The two keys compared here differ only in the directive's block name, which shows that a
  // directive is keyed by more than its term and line.
  BlockEnvironment otherDirective = environment;
  std::vector<markup::FindDirective> directives{directive(u"x", std::nullopt, 9)};
  otherDirective.findDirectives = directives;
  const auto withDirective = blockRenderKey(rows, 2, otherDirective);
  directives[0].locationBlockName = u"b";
  otherDirective.findDirectives = directives;
  EXPECT_NE(blockRenderKey(rows, 2, otherDirective), withDirective);

  struct RowCase {
    const char* name;
    std::function<void(RichTextBlockRow&)> change;
  };
  // The heading case sets an empty heading, which must still differ from having no heading.
  const std::vector<RowCase> rowCases{
      {"text", [](auto& r) { r.text = u"ONE"; }},
      {"colour", [](auto& r) { r.foregroundColor = kf::Rgba{.red = 1, .alpha = 1}; }},
      {"system colour",
       [](auto& r) {
         r.foregroundColor = themes::SystemColor{u"systemRed", {}};
       }},
      {"size", [](auto& r) { r.fontSize = 11; }},
      {"weight", [](auto& r) { r.fontWeight = RichTextBlockRow::Weight::medium; }},
      {"italic", [](auto& r) { r.isItalic = true; }},
      {"struck", [](auto& r) { r.isStrikethrough = true; }},
      {"type", [](auto& r) { r.itemType = ItemType::quotation; }},
      {"line", [](auto& r) { r.itemLineNumber = 7; }},
      {"heading", [](auto& r) { r.itemSectionHeading = u""; }},
      {"block", [](auto& r) { r.itemBlockName = u"b"; }},
  };
  for (const auto& c : rowCases) {
    SCOPED_TRACE(c.name);
    auto changed = rows;
    // Changes the second row, so a key made from the first row alone would fail.
    c.change(changed[1]);
    EXPECT_NE(blockRenderKey(changed, 2, environment), base);
  }
  EXPECT_NE(blockRenderKey(rows, 3, environment), base);
  // -0.0 and 0.0 compare equal but have different bits, so a key made from the raw bits has to
  // bring them together first.
  EXPECT_EQ(blockRenderKey(rows, -0.0, environment), blockRenderKey(rows, 0.0, environment));
  BlockEnvironment otherPrefixes = environment;
  const auto mapping = markup::PrefixMapping::fromRawValue(u"{\"task\":\"+\"}");
  ASSERT_TRUE(mapping.has_value());
  otherPrefixes.prefixMapping = *mapping;
  // Makes sure that the parsed mapping really differs from the default one; otherwise the check
  // below could not tell whether the key includes it.
  ASSERT_NE(otherPrefixes.prefixMapping.rawValue(), environment.prefixMapping.rawValue());
  EXPECT_NE(blockRenderKey(rows, 2, otherPrefixes), base);
}

// Strings leave the cache in the order they came in, whatever is read in between. Once 256 are
// kept, the next new one pushes out the oldest.
TEST_F(RichTextBlockBuild, theCacheKeepsTheFirst256KeysAndEmptiesOnlyOnHeavyTrims) {
  // One row holding the number as text, so each number has its own key.
  auto blockOf = [](int n) {
    return RichTextBlock{.rows = {row(kf::toUtf16(std::to_string(n)), 1)}};
  };
  const auto first = blockString(blockOf(0), environment, services(), blockCache);
  // Adds the keys 1 to 255, which with key 0 makes 256: the cache is full and nothing has been
  // dropped.
  for (int n = 1; n < 256; ++n) {
    (void)blockString(blockOf(n), environment, services(), blockCache);
    // Reading the first key does not keep it.
    EXPECT_EQ(blockCache.memo().string(blockRenderKey(blockOf(0).rows, 2, environment)), first);
  }
  EXPECT_EQ(blockCache.memo().stringCount(), 256u);
  (void)blockString(blockOf(256), environment, services(), blockCache);
  EXPECT_EQ(blockCache.memo().stringCount(), 256u);
  // Key 256 has pushed out key 0, although key 0 was read in every round above; key 1 is now the
  // oldest and still there.
  EXPECT_EQ(blockCache.memo().string(blockRenderKey(blockOf(0).rows, 2, environment)), nullptr);
  EXPECT_NE(blockCache.memo().string(blockRenderKey(blockOf(1).rows, 2, environment)), nullptr);

  (void)blockHeight(blockOf(5), 100, environment, services(), blockCache);
  // A light trim leaves strings and heights alone; the two stronger levels clear both, and the
  // memo of single rows too.
  blockCache.trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(blockCache.memo().stringCount(), 256u);
  EXPECT_EQ(blockCache.memo().heightCount(), 1u);
  for (auto level : {sync::CacheTrimLevel::heavy, sync::CacheTrimLevel::critical}) {
    (void)blockHeight(blockOf(5), 100, environment, services(), blockCache);
    // The call above fills the caches again for each level. Without something in them, the checks
    // for zero after the second trim would pass by themselves.
    ASSERT_GT(blockCache.rowMemo().stringCount(), 0u);
    blockCache.trim(level);
    EXPECT_EQ(blockCache.memo().stringCount(), 0u);
    EXPECT_EQ(blockCache.memo().heightCount(), 0u);
    EXPECT_EQ(blockCache.rowMemo().stringCount(), 0u);
  }

  const auto& shared = RichTextBlockRenderCache::shared();
  EXPECT_EQ(shared, RichTextBlockRenderCache::shared());
  // The coordinator's entry is read through lock(), so it does not keep the cache alive; the
  // shared instance has to be held elsewhere for trims to reach it.
  bool registered = false;
  for (const auto& registration : sync::MemoryCoordinator::shared()->registrations()) {
    registered = registered || (registration.tag == "RichTextBlockRenderCache" &&
                                registration.cache.lock() == shared);
  }
  EXPECT_TRUE(registered);
}

TEST_F(RichTextBlockBuild, anEditedBlockBuildsOnlyTheRowsItChangedAndDrawsAsAFreshBuild) {
  // A block edited step by step, as pastes and edits inside a quote change it; each step's
  // string must be the one built from nothing, and only rows not seen before are built.
  struct Step {
    const char* name;
    std::vector<RichTextBlockRow> rows;
    std::function<void(BlockEnvironment&)> change;
    // Number of entries the step adds to the row memo, which is the number of rows it had to
    // build.
    size_t rowsBuilt;
  };
  // Makes quotation rows from pairs of text and line number, so that a step can move a row by
  // changing its number alone.
  const auto quote = [](std::vector<std::pair<kf::Text, int64_t>> lines) {
    std::vector<RichTextBlockRow> rows;
    for (auto& [text, line] : lines)
      rows.push_back(row(std::move(text), line, ItemType::quotation));
    return rows;
  };
  const std::vector<Step> steps{
      {.name = "first build",
       .rows = quote({{u"the cat sat", 1}, {u"a *bold* cat", 2}, {u"#f00 cat", 3}}),
       .rowsBuilt = 3},
      {.name = "the same rows again",
       .rows = quote({{u"the cat sat", 1}, {u"a *bold* cat", 2}, {u"#f00 cat", 3}}),
       .rowsBuilt = 0},
      {.name = "a paste into the first row moves the rows below it",
       .rows = quote({{u"the cat satpasted", 1},
                      {u"more pasted", 2},
                      {u"the last", 3},
                      {u"a *bold* cat", 4},
                      {u"#f00 cat", 5}}),
       .rowsBuilt = 3},
      {.name = "a paste below keeps the rows above it",
       .rows = quote({{u"the cat satpasted", 1},
                      {u"more pasted", 2},
                      {u"the last", 3},
                      {u"a *bold* cat", 4},
                      {u"#f00 catpasted", 5},
                      {u"more", 6}}),
       .rowsBuilt = 2},
      {.name = "a directive that reaches the rows above its line",
       .rows = quote({{u"the cat satpasted", 1},
                      {u"more pasted", 2},
                      {u"the last", 3},
                      {u"a *bold* cat", 4},
                      {u"#f00 catpasted", 5},
                      {u"more", 6}}),
       .change = [](auto& e) { e.findDirectives = {directive(u"cat", u"dog", 5)}; },
       .rowsBuilt = 6},
      // The rows move down a line: the one of line 4 moves onto the directive's line, out of
      // its reach; the others stay on their side of it.
      {.name = "rows moved past the directive's line",
       .rows = quote({{u"x", 1},
                      {u"the cat satpasted", 2},
                      {u"more pasted", 3},
                      {u"the last", 4},
                      {u"a *bold* cat", 5},
                      {u"#f00 catpasted", 6},
                      {u"more", 7}}),
       .rowsBuilt = 2},
      {.name = "a paste above the block moves its rows and the directive alike",
       .rows = quote({{u"x", 4},
                      {u"the cat satpasted", 5},
                      {u"more pasted", 6},
                      {u"the last", 7},
                      {u"a *bold* cat", 8},
                      {u"#f00 catpasted", 9},
                      {u"more", 10}}),
       .change = [](auto& e) { e.findDirectives = {directive(u"cat", u"dog", 8)}; },
       .rowsBuilt = 0},
      {.name = "a directive below the block that reaches every row",
       .rows = quote({{u"x", 4}, {u"the cat satpasted", 5}, {u"a *bold* cat", 8}}),
       .change =
           [](auto& e) {
             e.findDirectives = {directive(u"cat", u"dog", 8), directive(u"x", u"y", 40)};
           },
       .rowsBuilt = 3},
      {.name = "an edit between the block and that directive moves only the directive",
       .rows = quote({{u"x", 4}, {u"the cat satpasted", 5}, {u"a *bold* cat", 8}}),
       .change =
           [](auto& e) {
             e.findDirectives = {directive(u"cat", u"dog", 8), directive(u"x", u"y", 43)};
           },
       .rowsBuilt = 0},
      {.name = "the directives in another order",
       .rows = quote({{u"x", 4}, {u"the cat satpasted", 5}, {u"a *bold* cat", 8}}),
       .change =
           [](auto& e) {
             // The same two directives in reverse order count as a different input, so all three
             // rows are built again.
             e.findDirectives = {directive(u"x", u"y", 43), directive(u"cat", u"dog", 8)};
           },
       .rowsBuilt = 3},
      {.name = "another text colour",
       .rows = quote({{u"the cat satpasted", 1}, {u"more pasted", 2}}),
       .change = [](auto& e) { e.renderedText = kf::Rgba{.red = 1, .alpha = 1}; },
       .rowsBuilt = 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Changes the fixture's own environment, so steps without a change of their own run under the
    // last one made: the rows that move past the directive's line still meet the directive set in
    // the step before.
    if (step.change) step.change(environment);
    const size_t before = blockCache.rowMemo().stringCount();
    const auto shown = blockString({.rows = step.rows}, environment, services(), blockCache);
    ASSERT_NE(shown, nullptr);
    sync::RenderCache fresh;
    // The expected string is built with an empty render cache and no block cache. It also ties the
    // default spacing of a block to cardRowSpacing, as the block above names no spacing.
    EXPECT_EQ(*shown, buildBlockString(step.rows, cardRowSpacing, environment, services(fresh)));
    // The difference equals the rows built only while the memo drops nothing; all steps together
    // add 24 entries, so steps that add many more may need another way to count.
    EXPECT_EQ(blockCache.rowMemo().stringCount() - before, step.rowsBuilt);
  }
}

TEST_F(RichTextBlockBuild, findHighlightsAreScopedByTheRowOfTheirFirstCharacter) {
  const RichTextBlockString block =
      build({row(u"ab", 1, ItemType::highlight), row(u"cd", 2, ItemType::quotation)});
  ASSERT_EQ(block.text.text(), u"ab\ncd");
  struct Case {
    const char* name;
    FindDirective directive;
    std::vector<kf::Range> expected;
  };
  // In "ab", line feed, "cd" the offsets run from 0 to 4, so "b", line feed, "c" is found at 1
  // with length 3. Type and line are judged by the row of the first character alone, even where
  // the match runs into the next row. "D" finds the "d" at 4, as case is ignored.
  const std::vector<Case> cases{
      {"across rows, first row admitted",
       directive(u"b\nc", std::nullopt, 10, ItemType::highlight),
       {{1, 3}}},
      {"across rows, first row refused",
       directive(u"b\nc", std::nullopt, 10, ItemType::quotation),
       {}},
      {"second row", directive(u"D", std::nullopt, 10, ItemType::quotation), {{4, 1}}},
      // A match starting on the line feed reads as line 0 of plain text.
      {"line feed, any type", directive(u"\nc", std::nullopt, 1), {{2, 2}}},
      {"line feed, plain text", directive(u"\nc", std::nullopt, 1, ItemType::plainText), {{2, 2}}},
      {"line feed, other type", directive(u"\nc", std::nullopt, 10, ItemType::highlight), {}},
      {"row below the directive", directive(u"cd", std::nullopt, 2), {}},
      {"replacements are in the rows already", directive(u"ab", u"x", 10), {}},
      {"empty term", directive(u"", std::nullopt, 10), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blockFindHighlights(block, {c.directive}), c.expected);
  }
}

// Many directives over one block, as a note holds them: each finds its own occurrences, folded
// as a search of that term alone folds them, directive after directive.
TEST_F(RichTextBlockBuild, findHighlightsOfManyDirectivesAreEachTermsOwnOccurrences) {
  // The first row takes offsets 0 to 17, the second 19 to 29 and the third 31 to 34, with line
  // feeds at 18 and 30. The last é is two characters, a letter and a combining accent.
  const RichTextBlockString block = build(
      {row(u"Stra\u00dfe und STRASSE", 1), row(u"cat Cat cAt", 2), row(u"\u00e9 e\u0301", 3)});
  ASSERT_EQ(block.text.text(), u"Stra\u00dfe und STRASSE\ncat Cat cAt\n\u00e9 e\u0301");
  struct Case {
    const char* name;
    std::vector<FindDirective> directives;
    std::vector<kf::Range> expected;
  };
  // Ranges count characters of the text as it stands, not of its folded form: "strasse" has seven
  // letters but matches the six of "Straße", giving 0 and length 6. The accent typed as a separate
  // character gives length 2.
  const std::vector<Case> cases{
      {"none", {}, {}},
      {"terms found in no row", {directive(u"dog", std::nullopt, 10)}, {}},
      {"a folded length unlike the text's",
       {directive(u"strasse", std::nullopt, 10)},
       {{0, 6}, {11, 7}}},
      {"canonically equivalent forms",
       {directive(u"\u00c9", std::nullopt, 10)},
       {{31, 1}, {33, 2}}},
      {"each directive in turn, skipping those that find or reach nothing",
       {directive(u"cat", std::nullopt, 10), directive(u"", std::nullopt, 10),
        directive(u"dog", std::nullopt, 10), directive(u"cat", u"dog", 10),
        directive(u"CAT", std::nullopt, 2), directive(u"strasse", std::nullopt, 10),
        directive(u"cat", std::nullopt, 10)},
       {{19, 3}, {23, 3}, {27, 3}, {0, 6}, {11, 7}, {19, 3}, {23, 3}, {27, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blockFindHighlights(block, c.directives), c.expected);
  }
}

TEST(BlockUserDefaults, absentOrMistypedValuesTakeTheirDefaults) {
  // The process ID in the folder's name keeps test runs going on at the same time out of each
  // other's values.
  kf::Defaults store("test", std::filesystem::temp_directory_path() /
                                 ("kestrow-richblock-defaults-" + std::to_string(::getpid())));
  // Has to come before the first set(), while the store has none of the three values.
  EXPECT_EQ(readBlockUserDefaults(store), BlockUserDefaults{});
  // Text where a boolean is expected is ignored rather than read as false, so remote media stays
  // allowed, which is the default.
  store.set("allowRemoteMedia", kf::PlistValue(std::string("no")));
  store.set("multiLineBlocksDisabled", kf::PlistValue(true));
  // The disabled prefixes are stored as one string holding a JSON array, not as a list value.
  store.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task"])")));
  EXPECT_EQ(readBlockUserDefaults(store), (BlockUserDefaults{.disabledPrefixes = {ItemType::task},
                                                             .multiLineBlocksDisabled = true,
                                                             .allowRemoteMedia = true}));
  // A real boolean takes the place of the text and is obeyed.
  store.set("allowRemoteMedia", kf::PlistValue(false));
  EXPECT_FALSE(readBlockUserDefaults(store).allowRemoteMedia);
}

}  // namespace
}  // namespace kestrow::rendered
