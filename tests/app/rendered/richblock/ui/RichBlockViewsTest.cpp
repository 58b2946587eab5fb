/*
 * Tests the GTK widgets that draw rich text blocks, callout items, named blocks and the category
 * group that holds them. The fixture hands every test the same services, block cache and recording
 * pasteboard. A test feeds values in through update or a constructor, then measures, lays out,
 * clicks or draws, and reads back what the widget reports. Expected results come from blockHeight,
 * often with a cache of its own, or from a second widget built from scratch for the same values. A
 * block must be updated and then laid out before its row places, clicks or drawing mean anything.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/richblock/CardStyles.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/richblock/ui/RichTextBlockWidget.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/sync/MemoryCoordinator.h"
#include "app/sync/RenderCache.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/CountingBin.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered::ui {
namespace {

using markup::FindDirective;
using markup::ItemType;

// No modifier bit is set, so the tests' clicks are plain ones.
constexpr auto noModifiers = static_cast<Gdk::ModifierType>(0);

// Stands in for the general pasteboard. It keeps the texts in the order they were written, so a
// test can check what was copied and also that a refused click wrote nothing.
class RecordingPasteboard final : public Pasteboard {
 public:
  std::vector<std::string> writes;
  void writePlainText(std::string text) override { writes.push_back(std::move(text)); }
};

// Opens the block's layout and snapshot functions to the tests, so that a block can be laid out
// and drawn without a window or a frame.
class DrawableBlock final : public RichTextBlockWidget {
 public:
  using RichTextBlockWidget::RichTextBlockWidget;
  // Only the width varies here. The height is fixed at 100 and the baseline of -1 means none, so
  // tests take heights from measure and never from this allocation.
  void layOutAt(int width) { size_allocate_vfunc(width, 100, -1); }
  GskRenderNode* draw() {
    auto snapshot = Gtk::Snapshot::create();
    snapshot_vfunc(snapshot);
    // gtk_snapshot_free_to_node consumes one reference, while the smart pointer will release its
    // own at the end of the scope. The extra g_object_ref pays for the first; without it the
    // snapshot would be released once too often. The caller owns the returned node and must unref
    // it, and it is null when nothing was drawn.
    return gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
  }
};

// Searches a drawing depth first and stops at the first node of the wanted kind. It descends
// through containers, transforms and both sides of a cross fade only, so a node lying under a clip
// or an opacity node, for instance, is not found. A null node is an empty drawing and holds
// nothing.
bool holdsNode(GskRenderNode* node, GskRenderNodeType wanted) {
  if (node == nullptr) return false;
  const GskRenderNodeType type = gsk_render_node_get_node_type(node);
  // Compared before the switch, so that a kind the search descends through, such as the cross
  // fade, can itself be the one wanted.
  if (type == wanted) return true;
  switch (type) {
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        if (holdsNode(gsk_container_node_get_child(node, i), wanted)) return true;
      }
      return false;
    case GSK_TRANSFORM_NODE:
      return holdsNode(gsk_transform_node_get_child(node), wanted);
    case GSK_CROSS_FADE_NODE:
      return holdsNode(gsk_cross_fade_node_get_start_child(node), wanted) ||
             holdsNode(gsk_cross_fade_node_get_end_child(node), wanted);
    default:
      return false;
  }
}

// Makes a highlight row at font size 14. The tests' expectations about wrapping at given widths
// rest on that size.
RichTextBlockRow row(kf::Text text, int64_t line) {
  return {.text = std::move(text),
          .fontSize = 14,
          .itemType = ItemType::highlight,
          .itemLineNumber = line};
}

// Owns what the services refer to. The measurer and the system colours are passed on by address,
// so widgets must be gone before the fixture is; as locals of a test body, they are.
class RichBlockViews : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. No Gtk::Application is created here to do it, so
  // GTK and then the gtkmm wrappers have to be initialised by hand before any widget is made.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  sync::RenderCache renderCache;
  formatting::FakeFontCatalog fonts;
  platform::PangoTextMeasurer pango;
  test::FakeMediaPort media;
  themes::SystemColors colors;
  RecordingPasteboard pasteboard;
  // Shared by the results of all services() calls within one test, so a block and a later
  // blockHeight call may use the same cached strings. Tests that need an independent answer make
  // their own cache.
  std::shared_ptr<RichTextBlockRenderCache> blockCache =
      std::make_shared<RichTextBlockRenderCache>();

  // The pasteboard is installed through a pointer to a member, so TearDown clears it before the
  // member is destroyed and nothing keeps a dangling pointer.
  void SetUp() override { setGeneralPasteboard(&pasteboard); }
  void TearDown() override { setGeneralPasteboard(nullptr); }

  // Each call builds a new services object around the same fixture members. The calendar is fixed
  // to UTC, so the time zone of the machine has no part in the results.
  std::shared_ptr<const RichBlockServices> services() {
    return std::make_shared<const RichBlockServices>(RichBlockServices{
        .rows = {.build = {.renderCache = renderCache,
                           .fonts = fonts,
                           .measurer = pango,
                           .media = media,
                           .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                                     .formatters = {}},
                           .systemColors = &colors}},
        .pango = &pango,
        .blockCache = blockCache});
  }

  // A drawing environment without find directives. Replacements are red and highlights yellow, two
  // different colours, so a background read back from a string tells which of the two was applied.
  static BlockEnvironment environment() {
    return {.renderedText = {.alpha = 1},
            .findReplacement = {.red = 1, .alpha = 1},
            .findHighlight = {.red = 1, .green = 1, .alpha = 1}};
  }
};

TEST_F(RichBlockViews, rowsStackWithTheirSpacingAndAClickCopiesTheRowUnderIt) {
  DrawableBlock block(services());
  const RichTextBlock value{.rows = {row(u"first row", 1), row(u"second", 2)}, .rowSpacing = 2};
  block.update(value, environment(), {.copyFlash = {.green = 1, .alpha = 1}});
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  // The baseline is not under test, so one variable takes both of its results.
  block.measure(Gtk::Orientation::VERTICAL, 300, minimum, natural, baseline, baseline);
  const double expected =
      blockHeight(value, 300, environment(), services()->blockBuild(), *blockCache);
  // blockHeight answers in fractions while GTK measures in whole pixels. Rounding up keeps the
  // last line from being cut off.
  EXPECT_EQ(minimum, static_cast<int>(std::ceil(expected)));
  // A width of -1 asks for the height with no width given. Rows cannot be wrapped then, and the
  // block is expected to answer 0.
  block.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
  EXPECT_EQ(minimum, 0);

  block.layOutAt(300);
  const std::vector<double> tops = block.rowTops();
  ASSERT_EQ(tops.size(), 2u);
  // The second row starts after the first line and the spacing of 2, so taking off the 2 leaves
  // the height of one line.
  const double lineHeight = tops[1] - 2;  // the first row is one line
  EXPECT_GT(lineHeight, 0);
  // The second row is one line too, so its top plus a line height is the height of the block. The
  // left side is rounded up and expected is not, hence the tolerance of 1.
  EXPECT_NEAR(std::ceil(tops[1] + lineHeight), expected, 1);

  // A click in the second row copies it alone, and flashes its characters.
  EXPECT_TRUE(block.handleClick(5, tops[1] + 3, noModifiers));
  ASSERT_EQ(pasteboard.writes, std::vector<std::string>{"second"});
  ASSERT_EQ(block.flashes().active().size(), 1u);
  // Flash ranges count in the joined text of the block: "first row" is 9 characters and the line
  // break one more, so "second" starts at 10 and is 6 long.
  EXPECT_EQ(block.flashes().active()[0].range, (kf::Range{10, 6}));
  // Anywhere along the row, past its last glyph too.
  EXPECT_TRUE(block.handleClick(290, 3, noModifiers));
  EXPECT_EQ(pasteboard.writes.back(), "first row");
  // The spacing between rows, and below them, belongs to what encloses the block.
  EXPECT_FALSE(block.handleClick(5, tops[1] - 1, noModifiers));
  EXPECT_FALSE(block.handleClick(5, expected + 20, noModifiers));
  // Still the two copies made above: the clicks that the block declined wrote nothing.
  EXPECT_EQ(pasteboard.writes.size(), 2u);
}

TEST_F(RichBlockViews, findHighlightsShowOverTheStringAndOnlyReplacementsFade) {
  DrawableBlock block(services());
  const RichTextBlock value{.rows = {row(u"alpha beta", 1), row(u"gamma", 2)}};
  block.update(value, environment(), {});
  block.layOutAt(300);
  // A progress of 1 means that no fade is running. The first update has no earlier text to fade
  // from.
  EXPECT_EQ(block.fadeProgress(), 1);

  BlockEnvironment find = environment();
  find.findDirectives = {{.searchTerm = u"beta", .lineNumber = 10}};
  block.update(value, find, {});
  EXPECT_EQ(block.fadeProgress(), 1);  // highlights alone do not fade
  // Character 6 is the "b" of "beta", after the five letters of "alpha" and a space. Character 0
  // lies outside the match and must stay without a background.
  EXPECT_EQ(block.shown().text.attributed.attributesAt(6).backgroundColor, find.findHighlight);
  EXPECT_EQ(block.shown().text.attributed.attributesAt(0).backgroundColor, std::nullopt);
  // The cached string itself carries no highlight.
  EXPECT_EQ(block.string()->text.attributed.attributesAt(6).backgroundColor, std::nullopt);

  BlockEnvironment replace = find;
  std::vector<FindDirective> directives = replace.findDirectives;
  directives.push_back({.searchTerm = u"gamma", .replacement = u"delta", .lineNumber = 11});
  replace.findDirectives = directives;
  block.update(value, replace, {});
  // Read straight after the update, while the fade has yet to finish. The text in shown() is
  // already the new one at that point; only the drawing blends the old with the new.
  EXPECT_LT(block.fadeProgress(), 1);
  EXPECT_EQ(block.shown().text.text(), u"alpha beta\ndelta");
  GskRenderNode* node = block.draw();
  // The drawing has to be taken while the fade is running, since the cross fade node is what
  // blends the two states.
  EXPECT_TRUE(holdsNode(node, GSK_CROSS_FADE_NODE));
  gsk_render_node_unref(node);
}

// A screen reader reads a block (a quote or callout card of several lines) as its lines as
// shown: a replacement reads as the replacing words.
TEST_F(RichBlockViews, aBlockIsNamedByItsShownLines) {
  // GTK's test functions can compare an accessible property with an expected value but do not
  // simply hand it out. The helper therefore tries each label used in this test and returns the
  // one that matches. A new expectation must be added to the list as well, or the answer is
  // "(another)".
  const auto name = [](RichTextBlockWidget& block) -> std::string {
    if (!gtk_test_accessible_has_property(GTK_ACCESSIBLE(block.gobj()),
                                          GTK_ACCESSIBLE_PROPERTY_LABEL)) {
      return "(none)";
    }
    for (const char* expected : {"alpha beta\ngamma", "alpha beta\ndelta", "alpha\nbeta\ngamma"}) {
      // Returns null on a match and otherwise a newly allocated string with the actual value.
      // g_free accepts null, so one call covers both outcomes.
      char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(block.gobj()),
                                                       GTK_ACCESSIBLE_PROPERTY_LABEL, expected);
      const bool matches = wrong == nullptr;
      g_free(wrong);
      if (matches) return expected;
    }
    return "(another)";
  };
  DrawableBlock block(services());
  RichTextBlock value{.rows = {row(u"alpha beta", 1), row(u"gamma", 2)}};
  block.update(value, environment(), {});
  EXPECT_EQ(name(block), "alpha beta\ngamma");

  BlockEnvironment replace = environment();
  replace.findDirectives = {{.searchTerm = u"gamma", .replacement = u"delta", .lineNumber = 10}};
  block.update(value, replace, {});
  EXPECT_EQ(name(block), "alpha beta\ndelta");

  // Changes the rows and drops the replacement in one update, so the label has to follow both:
  // "gamma" is read again and the count of lines grows to three.
  value.rows = {row(u"alpha", 1), row(u"beta", 2), row(u"gamma", 3)};
  block.update(value, environment(), {});
  EXPECT_EQ(name(block), "alpha\nbeta\ngamma");
}

// A block is measured many times between two updates; whatever an update changes (rows, spacing,
// sizes, the find directives that rewrite its text), and after the block cache is emptied, each
// measure answers the height of the block as it is now.
TEST_F(RichBlockViews, eachMeasureAnswersTheHeightOfTheBlockAsLastUpdated) {
  // One change to the block or its environment. changesHeight tells whether the height at either
  // of the two measured widths should differ from the step before.
  struct Step {
    const char* name;
    std::function<void(RichTextBlock&, BlockEnvironment&)> change;
    bool changesHeight;
  };
  // The steps build on each other, as value and environment carry over. The replacement, for
  // example, finds its word "third" only because an earlier step added that row.
  const std::vector<Step> steps{
      {"as made", [](auto&, auto&) {}, true},
      {"words typed until the first row wraps",
       [](RichTextBlock& b, auto&) { b.rows[0].text += u" and some more words to wrap"; }, true},
      {"a row added", [](RichTextBlock& b, auto&) { b.rows.push_back(row(u"third", 3)); }, true},
      {"wider spacing", [](RichTextBlock& b, auto&) { b.rowSpacing = 9; }, true},
      {"a larger font",
       [](RichTextBlock& b, auto&) {
         for (RichTextBlockRow& r : b.rows) r.fontSize = 22;
       },
       true},
      {"a replacement that lengthens a row",
       [](auto&, BlockEnvironment& e) {
         e.findDirectives = std::vector<FindDirective>{
             {.searchTerm = u"third",
              .replacement = u"third, now long enough to wrap twice over",
              .lineNumber = 10}};
       },
       true},
      {"the block cache emptied",
       [this](auto&, auto&) { blockCache->trim(sync::CacheTrimLevel::critical); }, false},
      {"the same values again", [](auto&, auto&) {}, false},
  };
  DrawableBlock block(services());
  RichTextBlock value{.rows = {row(u"first row", 1), row(u"second", 2)}, .rowSpacing = 2};
  // The qualified name is needed, since the new local variable already hides the fixture's
  // function of the same name inside its own initialiser.
  BlockEnvironment environment = RichBlockViews::environment();
  // Empty at first, so the heights of the first step count as changed, which is why that step is
  // marked true.
  std::vector<int> before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(value, environment);
    block.update(value, environment, {});
    // A new cache for each step makes the expected height a fresh computation. Sharing the block's
    // cache could let the same stale entry answer on both sides.
    RichTextBlockRenderCache reference;
    std::vector<int> heights;
    // Two widths in turn, so a height remembered for one of them must not be given for the other.
    for (const int width : {120, 300}) {
      SCOPED_TRACE(width);
      const int expected = static_cast<int>(
          std::ceil(blockHeight(value, width, environment, services()->blockBuild(), reference)));
      // The second measure repeats the first with nothing changed between, so an answer the block
      // has kept must equal one it has just worked out.
      for (int measure = 0; measure < 2; ++measure) {
        int minimum = 0;
        int natural = 0;
        int baseline = 0;
        block.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
        EXPECT_EQ(minimum, expected);
        EXPECT_EQ(natural, expected);
      }
      heights.push_back(expected);
    }
    EXPECT_EQ(heights != before, step.changesHeight);
    before = heights;
  }
}

// Typing often leaves the height as it is, and a layout for each letter would be wasted work. The
// test counts how often the enclosing bin measures, with one edit that keeps the height and one
// that wraps the row.
TEST_F(RichBlockViews, aBlockAsksForALayoutOnlyWhenAHeightItGaveChanged) {
  struct Case {
    const char* name;
    kf::Text typed;  // added to the first row
    bool resizes;
  };
  const Case cases[] = {
      {"a letter typed", u"s", false},
      {"words typed until the first row wraps", u" and some more words to wrap the row", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new block for each case, so both edits start from the same two rows and the same heights
    // given out.
    DrawableBlock block(services());
    RichTextBlock value{.rows = {row(u"first row", 1), row(u"second", 2)}, .rowSpacing = 2};
    block.update(value, environment(), {});
    test::CountingBin bin(block);
    // The first layout makes the block give a height at 300. Only a later change of a height
    // already given should ask for another layout.
    bin.layOut(300);
    const int measures = bin.measures();
    value.rows[0].text += c.typed;
    block.update(value, environment(), {});
    bin.layOut(300);
    // The second layOut at the same width measures again only if the update asked for it. "first
    // rows" still fits on one line, while the longer text wraps and makes the block taller.
    EXPECT_EQ(bin.measures() != measures, c.resizes) << "a new layout asked for";
    // The new words must show in both cases, also when no layout was asked for.
    EXPECT_NE(block.shown().text.text().find(value.rows[0].text), kf::Text::npos) << "drawn anew";
  }
}

// What a drawing holds, byte for byte: its nodes, glyphs and places.
std::string serialized(GskRenderNode* node) {
  GBytes* bytes = gsk_render_node_serialize(node);
  gsize size = 0;
  // The pointer belongs to the bytes object, so the data is copied into the string, by its length,
  // before the bytes are released.
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data, size);
  g_bytes_unref(bytes);
  // Takes over the caller's reference to the node, which lets the result of draw() be passed
  // straight in. The node must not be null.
  gsk_render_node_unref(node);
  return text;
}

// Follows one block through a chain of edits and compares it after each with a block that never
// saw the earlier states. Anything left over from an old row, place or width shows up as a
// difference.
TEST_F(RichBlockViews, anEditedBlockDrawsAndMeasuresAsABlockMadeForItsRows) {
  // A step may change the rows, the environment or the width of the layout. What it leaves behind
  // is the starting point of the next step.
  struct Step {
    const char* name;
    std::function<void(RichTextBlock&, BlockEnvironment&, int&)> change;
  };
  // The edits touch the first, middle and last row, shift rows by adding and removing them, and
  // swap texts while the row count stays the same. The last two change the width and then type at
  // that width, so places kept for 300 must not come back at 90.
  const std::vector<Step> steps{
      {"as made", [](auto&, auto&, int&) {}},
      {"a letter typed in the first row",
       [](RichTextBlock& b, auto&, int&) { b.rows[0].text += u"s"; }},
      {"a letter typed in the middle row",
       [](RichTextBlock& b, auto&, int&) { b.rows[1].text += u"x"; }},
      {"words typed until the last row wraps",
       [](RichTextBlock& b, auto&, int&) { b.rows[2].text += u" and more words to wrap it"; }},
      {"a row added above the others",
       [](RichTextBlock& b, auto&, int&) { b.rows.insert(b.rows.begin(), row(u"new", 0)); }},
      {"a row taken away in the middle",
       [](RichTextBlock& b, auto&, int&) { b.rows.erase(b.rows.begin() + 2); }},
      {"two rows swapping their words",
       [](RichTextBlock& b, auto&, int&) { std::swap(b.rows[0].text, b.rows[1].text); }},
      {"an empty row between",
       [](RichTextBlock& b, auto&, int&) { b.rows.insert(b.rows.begin() + 1, row(u"", 5)); }},
      {"a find highlight over one row",
       [](auto&, BlockEnvironment& e, int&) {
         e.findDirectives = std::vector<FindDirective>{{.searchTerm = u"second"}};
       }},
      {"laid out at another width", [](auto&, auto&, int& width) { width = 90; }},
      {"a letter typed there", [](RichTextBlock& b, auto&, int&) { b.rows[0].text += u"t"; }},
  };
  DrawableBlock block(services());
  RichTextBlock value{.rows = {row(u"first row", 1), row(u"second", 2), row(u"third", 3)},
                      .rowSpacing = 2};
  BlockEnvironment environment = RichBlockViews::environment();
  int width = 300;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(value, environment, width);
    block.update(value, environment, {});
    DrawableBlock fresh(services());
    fresh.update(value, environment, {});
    // Both blocks get the same width before anything is compared, as row places and drawings
    // depend on it.
    for (DrawableBlock* each : {&block, &fresh}) each->layOutAt(width);
    EXPECT_EQ(block.rowTops(), fresh.rowTops());
    EXPECT_EQ(serialized(block.draw()), serialized(fresh.draw()));
    // Measured at the width just laid out and at 120, since a parent may ask for a height at a
    // width other than the one the block was given.
    for (const int measured : {width, 120}) {
      SCOPED_TRACE(measured);
      RichTextBlockRenderCache reference;
      const int expected = static_cast<int>(std::ceil(
          blockHeight(value, measured, environment, services()->blockBuild(), reference)));
      int minimum = 0;
      int natural = 0;
      int baseline = 0;
      block.measure(Gtk::Orientation::VERTICAL, measured, minimum, natural, baseline, baseline);
      EXPECT_EQ(natural, expected);
    }
    // A click lands on the row drawn there.
    const std::vector<double> tops = block.rowTops();
    for (size_t index = 0; index < tops.size(); ++index) {
      // One pixel below the top of a row is inside that row. Asking both blocks at the same point
      // shows whether the edited one still maps places to old row numbers.
      EXPECT_EQ(block.rowAt(tops[index] + 1), fresh.rowAt(tops[index] + 1));
    }
  }
}

// The same item is shown both ways. The accessible label must not depend on the presentation: a
// compact item loses its card but still reads as important.
TEST_F(RichBlockViews, calloutItemsReadAsOneLabelAndDrawACardUnlessCompact) {
  auto node = test::makeItem({.type = ItemType::highlight, .line = 3, .text = u"buy milk"});
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "card");
    auto* line = Gtk::make_managed<Gtk::Label>("buy milk");
    // The palette colour id names no real colour, and the view is still expected to come out with
    // its usual label and card.
    CalloutItemView view(*node, {.id = u"highlight", .paletteColorId = u"no-such-colour"}, compact,
                         true, *line);
    EXPECT_EQ(view.accessibilityLabel(), u"Important: buy milk");
    if (compact) {
      EXPECT_EQ(view.card(), nullptr);
      // Without a card the line keeps only a slim margin of 2 above and below, in place of the
      // card's padding.
      EXPECT_EQ(line->get_margin_top(), 2);
      EXPECT_EQ(line->get_margin_bottom(), 2);
    } else {
      ASSERT_NE(view.card(), nullptr);
      EXPECT_EQ(view.card()->style(), CardFrame::Style::callout);
      EXPECT_TRUE(view.card()->isDark());
      // The card's padding is carried by the margins of the line itself: 10 above and 14 at the
      // start.
      EXPECT_EQ(line->get_margin_top(), 10);
      EXPECT_EQ(line->get_margin_start(), 14);
    }
  }
}

TEST_F(RichBlockViews, aCalloutLineTakesTheCardsWidthLessItsPadding) {
  auto node = test::makeItem({.type = ItemType::highlight, .line = 3, .text = u"buy milk"});
  RichTextRowWidget line(services()->rows, pango);
  line.update({.text = u"buy milk", .itemType = ItemType::highlight},
              {.renderedText = {.alpha = 1}, .fontSize = 14});
  CalloutItemView view(*node, {.id = u"highlight"}, false, false, line);
  // Real widths come only from a real layout, so this test needs a window where others call the
  // layout function directly.
  Gtk::Window window;
  window.set_default_size(400, 100);
  Gtk::Box column(Gtk::Orientation::VERTICAL);
  column.append(view);
  window.set_child(column);
  window.present();
  // Presenting a window does not lay it out at once. The main loop has to turn until the line is
  // mapped and has a height; before that the sizes below would compare zeros.
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return line.get_mapped() && line.get_height() > 0; }, 10));
  // 28 is twice the side padding of 14, and the 20 below is twice the 10 above and below.
  // Comparing with the view instead of the 400 asked for keeps the test valid if the window gets
  // another size.
  EXPECT_EQ(line.get_width(), view.get_width() - 28);
  EXPECT_EQ(view.get_height(), line.get_height() + 20);
}

TEST_F(RichBlockViews, namedBlocksShowTheNameAsTypedOverTheirItems) {
  std::vector<document::ItemPtr> nodes{
      test::makeItem({.type = ItemType::numbered, .line = 2, .text = u"one"}),
      test::makeItem({.type = ItemType::task, .line = 3, .text = u"two"})};
  int wrapped = 0;
  std::vector<kf::Text> drawn;
  // The callbacks capture wrapped and drawn by reference. Both are declared before the view, so
  // they outlive it.
  NamedBlockView view({.name = u"a&b <i>",
                       .nodes = nodes,
                       .tint = {.blue = 1, .alpha = 1},
                       .renderedFontSize = 15,
                       .itemView = [&](const document::ItemPtr& item) -> Gtk::Widget* {
                         drawn.push_back(item->contentRawText());
                         return Gtk::make_managed<Gtk::Label>("item");
                       },
                       .copyableHeader = [&](Gtk::Widget& header) -> Gtk::Widget* {
                         ++wrapped;
                         auto* box = Gtk::make_managed<Gtk::Box>();
                         box->append(header);
                         return box;
                       }});
  EXPECT_EQ(view.header().get_text(), "A&B <I>");
  // The name holds "&" and "<", which Pango markup would try to parse. With markup off they are
  // shown as they were typed, in capitals.
  EXPECT_FALSE(view.header().get_use_markup());
  EXPECT_EQ(wrapped, 1);
  // Each item is asked for once and in the order of the nodes.
  EXPECT_EQ(drawn, (std::vector<kf::Text>{u"one", u"two"}));

  // Built with no nodes, no item callback and no header callback, so the view has to cope with all
  // three left out as well as with an empty name.
  NamedBlockView empty({.name = u"", .tint = {.alpha = 1}});
  EXPECT_EQ(empty.header().get_text(), "");
  EXPECT_EQ(empty.header().get_parent(), &empty);  // no copy action: the bare label
}

// Walks a widget tree from the top, each parent before its children and siblings in order. The
// next sibling is read after the action has run on the child, so an action must not take widgets
// out of the tree.
void visit(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& action) {
  action(widget);
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    visit(*child, action);
  }
}

// Collects the widgets of a kind in tree order, the root included. The dynamic cast also matches
// derived classes.
template <class Kind>
std::vector<Kind*> widgetsOf(Gtk::Widget& root) {
  std::vector<Kind*> found;
  visit(root, [&](Gtk::Widget& widget) {
    if (auto* kind = dynamic_cast<Kind*>(&widget)) found.push_back(kind);
  });
  return found;
}

TEST_F(RichBlockViews, theGroupViewPlacesBlocksCalloutsAndNamedBlocksWithRowServices) {
  // One item of each placement: a highlight in no group, two highlights sharing the group "c1",
  // and a numbered item in a named group of its own.
  std::vector<ItemNodePtr> nodes{
      test::makeItem({.type = ItemType::highlight, .line = 0, .text = u"look *here*"}),
      test::makeItem({.type = ItemType::highlight,
                      .line = 2,
                      .text = u"boxed",
                      .group = u"c1",
                      .blockName = u"Box"}),
      test::makeItem({.type = ItemType::highlight,
                      .line = 3,
                      .text = u"lines",
                      .group = u"c1",
                      .blockName = u"Box"}),
      test::makeItem({.type = ItemType::numbered,
                      .line = 6,
                      .text = u"first",
                      .group = u"n1",
                      .blockName = u"Later"}),
  };
  auto group = std::make_shared<CategoryGroup>(
      CategoryGroup::Init{.id = u"group", .sortTier = SortTier::inline_});
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  auto environment = std::make_shared<SectionEnvironment>();
  // Set before the view is made, because the view builds its rows and blocks from these services.
  environment->richBlocks = services();
  CategoryGroupView view(group, environment);

  // The loose highlight: its line is a rich row on a callout card.
  const auto items = widgetsOf<CalloutItemView>(view);
  // Only the highlight outside a group becomes an item view of its own. The two grouped ones are
  // drawn together in a single text block.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->accessibilityLabel(), u"Important: look *here*");
  EXPECT_EQ(widgetsOf<RichTextRowWidget>(*items[0]).size(), 1u);
  // The callout block's plain lines: one block of two rows.
  const auto blocks = widgetsOf<RichTextBlockWidget>(view);
  ASSERT_EQ(blocks.size(), 1u);
  // The rows are joined with a line break into one string, and each becomes a paragraph. The
  // second paragraph still has to know the name of its block.
  EXPECT_EQ(blocks[0]->string()->text.text(), u"boxed\nlines");
  EXPECT_EQ(blocks[0]->string()->paragraphs[1].attributes->blockName,
            std::optional<kf::Text>(u"Box"));
  // The named block is a card tinted like bullets.
  const auto named = widgetsOf<NamedBlockView>(view);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]->header().get_text(), "LATER");
  EXPECT_EQ(named[0]->tint(),
            drawnColor(environment->theme().bullet, themes::SystemColors::shared()));
}

// What a group view's callout block shows and copies: each widget of its card by name, with
// the text it draws, and the texts a click on the card copies with their formats.
struct Copied {
  kf::Text text;
  CopyFormat format = CopyFormat::markdown;
  // Comparing member by member lets whole lists of copies be compared in one expectation.
  bool operator==(const Copied&) const = default;
};

// A snapshot by value of what a card shows and copies, so a card that was kept can be compared
// with one newly built even though their widgets are different objects. The block is empty when
// the lines are drawn one by one.
struct CalloutShown {
  std::vector<std::string> widgets;
  std::optional<RichTextBlockString> block;
  std::vector<Copied> copies;
  bool operator==(const CalloutShown&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages. It prints texts only,
// so two values that differ just in attributes or in copy format look the same in the message.
void PrintTo(const CalloutShown& shown, std::ostream* out) {
  *out << "widgets:";
  for (const auto& widget : shown.widgets) *out << " [" << widget << "]";
  *out << "\nblock: " << (shown.block ? kf::toUtf8(shown.block->text.text()) : "none");
  for (const auto& copy : shown.copies) {
    *out << "\ncopy: " << kf::toUtf8(copy.text);
  }
}

// Takes the copies made through the section environment. Unlike the plain text pasteboard above,
// it also keeps the format of each.
class RecordingCopies final : public CopyPasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override {
    contents.push_back({.text = text, .format = format});
  }
  std::vector<Copied> contents;
};

// Reads the callout card of a view and then activates it, so calling this also writes to the
// recorder. Entries of other kinds are passed over. With several callout blocks the widget names
// would add up, while the block and the copies would be those of the last.
CalloutShown calloutShown(const CategoryGroupView& view, RecordingCopies& copies) {
  CalloutShown shown;
  for (const auto& entry : view.entries()) {
    if (entry.kind != ChunkViewKind::calloutBlock) continue;
    visit(*entry.widget, [&](Gtk::Widget& widget) {
      std::string described = widget.get_name().raw();
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) described += ": " + label->get_text();
      shown.widgets.push_back(std::move(described));
      if (auto* block = dynamic_cast<RichTextBlockWidget*>(&widget)) shown.block = block->shown();
    });
    // The view under test and the fresh one write to the same recorder, so it is emptied before
    // each activation to keep only the copies that this card makes.
    copies.contents.clear();
    if (auto* copy = dynamic_cast<CopyableItem*>(entry.widget)) copy->activate();
    shown.copies = copies.contents;
  }
  return shown;
}

// A Return, a paste or a letter inside a callout block changes its lines under the same header:
// the card is kept and shows the new lines, and a click on it copies the block as it is now,
// just as a card built afresh. A new title, or lines that must be drawn one by one, build the
// card again.
TEST_F(RichBlockViews, aCalloutCardShowsChangedLinesAsACardBuiltForThem) {
  // The process id in the folder name keeps test runs going on at the same time from sharing
  // stored settings.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("kestrow-callout-cards-" + std::to_string(::getpid()));
  kf::Defaults defaults("test.calloutcards", folder);
  RenderSettings settings(defaults);  // the default copy format: rich text
  RecordingCopies copies;
  auto environment = std::make_shared<SectionEnvironment>();
  // The environment holds plain pointers to the settings, the defaults and the recorder. These are
  // declared before the view, so they are still there when it is destroyed.
  environment->context.settings = &settings;
  environment->defaults = &defaults;
  environment->pasteboard = &copies;
  environment->richBlocks = services();

  // Ids follow the line an item was made on; items made later take lines past the block's.
  auto quoteLine = [](int64_t madeOn, int64_t line, kf::Text text) {
    auto item = test::makeItem({.type = ItemType::quotation,
                                .line = madeOn,
                                .text = std::move(text),
                                .group = u"q1",
                                .blockName = u"Said"});
    item->setRange(document::SourceRange::wholeLine(line));
    return item;
  };
  // The bullet ahead of the quote gives the view two entries, so the callout card is entry 1
  // throughout.
  std::vector<ItemNodePtr> nodes{
      test::makeItem({.type = ItemType::bullet, .line = 0, .text = u"before"}),
      quoteLine(2, 2, u"first words"), quoteLine(3, 3, u"last words")};
  auto group = std::make_shared<CategoryGroup>(
      CategoryGroup::Init{.id = u"group", .sortTier = SortTier::inline_});
  const auto rechunk = [&] {
    group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  };
  rechunk();
  const auto placeLines = [&] {
    for (size_t i = 1; i < nodes.size(); ++i) {
      nodes[i]->setRange(document::SourceRange::wholeLine(static_cast<int64_t>(i) + 1));
    }
  };

  // In place before the view is made; settle() in the loop below then lets the view's pending
  // update run before anything is checked.
  kf::FakeMainLoopClock clock;
  CategoryGroupView view(group, environment);
  // cardKept tells whether the same card should survive the change. An empty blockText means that
  // no single text block is expected, because the lines are drawn one by one.
  struct Step {
    const char* name;
    std::function<void()> change;
    bool cardKept;
    kf::Text blockText;
  };
  // Each step starts from the nodes the last one left, and the indexes count on that. After the
  // Return, nodes[2] is the new empty line; once it is joined to the line above and erased,
  // nodes[2] is "last words" again.
  const std::vector<Step> steps = {
      {"a Return after the first line",
       [&] { nodes.insert(nodes.begin() + 2, quoteLine(40, 3, u"")); }, true,
       u"first words\n\nlast words"},
      {"a letter typed on the new line",
       [&] { nodes[2]->setContent(formatting::InlineContent{.rawText = u"m"}); }, true,
       u"first words\nm\nlast words"},
      {"lines pasted after the last",
       [&] {
         nodes.push_back(quoteLine(41, 5, u"pasted one"));
         nodes.push_back(quoteLine(42, 6, u"pasted two"));
       },
       true, u"first words\nm\nlast words\npasted one\npasted two"},
      {"a line joined to the one above",
       [&] {
         nodes[1]->setContent(formatting::InlineContent{.rawText = u"first wordsm"});
         nodes.erase(nodes.begin() + 2);
       },
       true, u"first wordsm\nlast words\npasted one\npasted two"},
      {"the block renamed, which is its title",
       [&] {
         for (size_t i = 1; i < nodes.size(); ++i) nodes[i]->setParentBlockName(u"Heard");
       },
       false, u"first wordsm\nlast words\npasted one\npasted two"},
      {"a link to a note, which draws the lines one by one",
       [&] {
         // The segments must agree with the raw text: "see " takes characters 0 to 3, and the link
         // "[[B]]" starts at 4 and is 5 long.
         nodes[2]->setContent(formatting::InlineContent{
             .rawText = u"see [[B]]",
             .segments = {formatting::InlineSegment::Literal{u"see "},
                          formatting::NoteLinkSpan{.target = u"B", .sourceRange = {4, 5}}}});
       },
       false, u""},
      {"the link removed again: one block",
       [&] { nodes[2]->setContent(formatting::InlineContent{.rawText = u"last words"}); }, false,
       u"first wordsm\nlast words\npasted one\npasted two"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(view.entries().size(), 2u);
    // The view number identifies the card. If it is the same after the step the card was kept, and
    // if it differs the card was built again.
    const uint64_t cardBefore = view.entries()[1].viewNumber;
    const uint64_t drawnBefore = view.drawnRevision();
    step.change();
    // The lines are renumbered before the chunks are made, so the chunks are built from items
    // whose ranges match their order.
    placeLines();
    rechunk();
    kf::FakeMainLoopClock::settle();
    ASSERT_EQ(view.entries().size(), 2u);
    ASSERT_EQ(view.entries()[1].kind, ChunkViewKind::calloutBlock);
    EXPECT_EQ(view.entries()[1].viewNumber == cardBefore, step.cardKept);
    // The drawn revision has to move on in every step, also when the card is kept, since its
    // content has changed.
    EXPECT_NE(view.drawnRevision(), drawnBefore);

    const CalloutShown shown = calloutShown(view, copies);
    // Built from the same group and environment after the change, so it shows what a card without
    // any history looks like.
    CategoryGroupView fresh(group, environment);
    EXPECT_EQ(shown, calloutShown(fresh, copies));
    if (step.blockText.empty()) {
      EXPECT_EQ(shown.block, std::nullopt);
    } else {
      ASSERT_TRUE(shown.block.has_value());
      EXPECT_EQ(shown.block->text.text(), step.blockText);
    }
    // The copy is of the block as it is now.
    ASSERT_EQ(shown.copies.size(), 1u);
    // The last node is the one a stale copy would miss after a paste: the copied text must then
    // contain "pasted two".
    EXPECT_NE(shown.copies[0].text.find(nodes.back()->contentRawText()), kf::Text::npos);
    EXPECT_EQ(shown.copies[0].format, CopyFormat::richText);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrow::rendered::ui
