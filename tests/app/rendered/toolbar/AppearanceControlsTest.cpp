/*
 * Pins down how stored appearance settings turn into what the controls show, and how control
 * positions turn back into stored values. Three things are kept apart: the value a slider or the
 * pane uses, which stays in range, the label, which tells the stored number, and the value written
 * back, which is snapped or clamped. Further tests cover font menus and families that are no
 * longer offered, and the placement of a picker's menu. The tests on a settings store check that
 * reading leaves it alone and that the reset writes no more than it must.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/rendered/toolbar/AppearanceControls.h"
#include "tests/app/rendered/settings/SettingsStoreFixture.h"

namespace kestrow::rendered {
namespace {

using settings::FontCatalog;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(AppearanceControls, storedSizesShowAsStoredAndOnlyNonFiniteOnesAsTheDefault) {
  struct Case {
    std::optional<double> stored;
    double shown;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, 15, "15 pt"}, {15.5, 15.5, "15 pt"},
      {15.9, 15.9, "15 pt"},       {8, 8, "8 pt"},
      {32, 32, "32 pt"},           {7.9, 7.9, "7 pt"},
      {40, 40, "40 pt"},           {nan, 15, "15 pt"},
      {infinity, 15, "15 pt"},     {-infinity, 15, "15 pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    const double shown = shownFontSize(c.stored, 15);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fontSizeText(shown), c.text);
  }
  // Storing rounds to whole points and clamps to 8 through 32. NaN has no nearest end and is
  // stored as 8.
  EXPECT_EQ(storedFontSize(19.6), 20);
  EXPECT_EQ(storedFontSize(40), 32);
  EXPECT_EQ(storedFontSize(nan), 8);
  // A size set by hand beyond the slider: the label tells it, whatever its magnitude.
  EXPECT_EQ(fontSizeText(labelledValue(2.0, 8)), "2 pt");
  EXPECT_EQ(fontSizeText(labelledValue(nan, 15)), "15 pt");
  // The label stops at fifteen zeros, which keeps a huge finite number readable and within the
  // range of a 64-bit integer.
  EXPECT_EQ(fontSizeText(labelledValue(-1e300, 8)), "-1000000000000000 pt");
}

TEST(AppearanceControls, theWidthSlidersRightEndStoresFullWidth) {
  struct Case {
    std::optional<double> stored;
    double slider;
    const char* text;
  };
  // The slider is clamped to 480 through 1200 while the text keeps the stored number: 300 puts the
  // slider at 480 but reads "300 pt". Missing, zero, negative and non-finite widths all count as
  // full width, shown at the right end.
  const Case cases[] = {
      {std::nullopt, 1200, "Full"}, {0, 1200, "Full"},        {640, 640, "640 pt"},
      {300, 480, "300 pt"},         {1500, 1200, "1500 pt"},  {-5, 1200, "Full"},
      {nan, 1200, "Full"},          {infinity, 1200, "Full"}, {700.7, 700.7, "700 pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    const double width = shownContentWidth(c.stored);
    EXPECT_EQ(widthSliderValue(width), c.slider);
    EXPECT_EQ(widthText(width), c.text);
  }
  EXPECT_EQ(storedContentWidth(1200), 0);
  // Positions snap to steps of 20 counted from 480. 1195 is 35.75 steps along and rounds to step
  // 36, which is 1200 and stored as 0; 1185 is 35.25 steps along and rounds to 1180.
  EXPECT_EQ(storedContentWidth(1195), 0);
  EXPECT_EQ(storedContentWidth(480), 480);
  EXPECT_EQ(storedContentWidth(489), 480);
  EXPECT_EQ(storedContentWidth(1185), 1180);
  // Steps of 7 do not line up with steps of 20, so the positions tried fall at many distances from
  // a snap point. The largest width stored as a number is 1180, because 1200 is stored as 0.
  for (double position = 480; position < 1200; position += 7) {
    const double stored = storedContentWidth(position);
    EXPECT_TRUE(stored == 0 || (std::fmod(stored - 480, 20) == 0 && stored <= 1180)) << position;
  }
  // The label tells a stored width beyond the slider, a negative one too.
  EXPECT_EQ(widthText(labelledValue(-50.0, 0)), "-50 pt");
  // A missing value takes the fallback 0, which reads as full width. The -50 above is finite, so
  // it is told as it stands, although the shown width would turn it into full width.
  EXPECT_EQ(widthText(labelledValue(std::nullopt, 0)), "Full");
}

TEST(AppearanceControls, onlyTheSystemFontAndListedFamiliesAreNotStale) {
  // The callback supplies the installed families, so the result does not depend on the fonts of
  // the machine.
  FontCatalog catalog([] {
    return std::set<std::string>{"Fira Code", "Literata", "Caf\u00e9 Serif"};
  });
  const FontCatalog::EditorFonts editor = catalog.editorFonts();
  // A family outside the tables is never listed: give the serif group one with an accent.
  FontCatalog::RenderedFontGroups rendered = catalog.renderedFontGroups();
  rendered.serif.push_back({.family = "Caf\u00e9 Serif",
                            .displayName = "Caf\u00e9 Serif",
                            .category = FontCatalog::Category::serif});
  struct Case {
    const char* family;
    bool editor;
    bool rendered;
  };
  // An empty name is the system font and so is not stale in either list. Other names must match in
  // case, and being offered in one list does not make a family valid in the other: "Literata" is
  // fine for rendered text and stale for the editor.
  const Case cases[] = {
      {.family = "", .editor = true, .rendered = true},
      {.family = "Fira Code", .editor = true, .rendered = true},
      // Found only in the serif group.
      {.family = "Literata", .editor = false, .rendered = true},
      {.family = "fira code", .editor = false, .rendered = false},
      {.family = "Gone Mono", .editor = false, .rendered = false},
      {.family = "JetBrains Mono", .editor = false, .rendered = false},
      // The decomposed spelling of a listed family is the same family.
      {.family = "Cafe\u0301 Serif", .editor = false, .rendered = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(!isStaleFamily(c.family, editor), c.editor);
    EXPECT_EQ(!isStaleFamily(c.family, rendered), c.rendered);
  }
}

TEST(AppearanceControls, fontMenusListTheSystemFontAStaleFamilyAndTheNonEmptyGroups) {
  const FontCatalog::FontEntry fira{.family = "Fira Code",
                                    .displayName = "Fira Code",
                                    .category = FontCatalog::Category::monospaced};
  const FontCatalog::FontEntry literata{
      .family = "Literata", .displayName = "Literata", .category = FontCatalog::Category::serif};
  const FontCatalog::RenderedFontGroups groups{
      .monospaced = {fira}, .sansSerif = {}, .serif = {literata}};

  // The empty sans serif group gets no section, so no bare heading appears in the menu.
  EXPECT_EQ(renderedFontMenu(groups, ""),
            (PickerMenu{{.heading = std::nullopt, .items = {{"System Font", ""}}},
                        {.heading = "Monospaced", .items = {{"Fira Code", "Fira Code"}}},
                        {.heading = "Serif", .items = {{"Literata", "Literata"}}}}));
  // A family that is not offered stays and shows as itself, right after the system font.
  EXPECT_EQ(renderedFontMenu(groups, "Old Face").front().items,
            (std::vector<PickerMenuItem>{{"System Font", ""}, {"Old Face", "Old Face"}}));
  EXPECT_FALSE(isStaleFamily("Literata", groups));
  EXPECT_TRUE(isStaleFamily("literata", groups));
  // Without any fonts the section with the system font is still there, so the menu is not empty.
  EXPECT_EQ(renderedFontMenu({}, "").size(), 1u);

  // The editor's families follow in a second section without a heading. "Fira Code" is offered
  // there and is therefore not repeated beside the system entry.
  EXPECT_EQ(editorFontMenu({.open = {fira}}, "Fira Code"),
            (PickerMenu{{.heading = std::nullopt, .items = {{"System Monospaced", ""}}},
                        {.heading = std::nullopt, .items = {{"Fira Code", "Fira Code"}}}}));
  // No editor fonts: no divider.
  EXPECT_EQ(editorFontMenu({}, "Gone"),
            (PickerMenu{{.heading = std::nullopt,
                         .items = {{"System Monospaced", ""}, {"Gone", "Gone"}}}}));
  EXPECT_EQ(menuTitle(paperStyleMenu(), "graph"), "Graph");
  // An unknown value has no title, so a caller has to handle the missing result.
  EXPECT_EQ(menuTitle(paperStyleMenu(), "bogus"), std::nullopt);
  EXPECT_EQ(surfaceStyleMenu().front().items.size(), 4u);
  EXPECT_EQ(surfaceStyleMenu().front().items.front().value, "flat");
}

class AppearanceValuesTest : public SettingsStoreFixture {};

TEST_F(AppearanceValuesTest, anEmptyStoreShowsTheDefaultsAndOddValuesShowAsTheirFallbacks) {
  EXPECT_EQ(readAppearanceValues(store_), AppearanceValues{});
  // One good value stands beside each kind of odd one: a size out of range, an unknown style and a
  // family that is not installed. One bad entry must not spoil its neighbours.
  store_.set("renderedFontSize", kf::PlistValue(40.0));
  store_.set("editorFontSize", kf::PlistValue(20.0));
  store_.set("renderedSurfaceStyle", kf::PlistValue("bogus"));
  store_.set("editorPaperStyle", kf::PlistValue("dotted"));
  store_.set("renderedFontFamily", kf::PlistValue("Not Installed"));
  store_.set("useContentSpecificFonts", kf::PlistValue(false));
  const AppearanceValues values = readAppearanceValues(store_);
  // Reading all values clamps the size, so 40 becomes 32 here, whereas shownFontSize on its own
  // leaves 40 unchanged.
  EXPECT_EQ(values.renderedFontSize, 32) << "as the pane draws it";
  EXPECT_EQ(values.editorFontSize, 20);
  EXPECT_EQ(values.renderedSurfaceStyle, "flat");
  EXPECT_EQ(values.editorPaperStyle, "dotted");
  // Reading keeps a family it cannot find; replacing it is left to resetStaleFontFamilies.
  EXPECT_EQ(values.renderedFontFamily, "Not Installed");
  EXPECT_FALSE(values.useContentSpecificFonts);
  // Reading wrote nothing back.
  EXPECT_EQ(store_.stringForKey("renderedSurfaceStyle"), "bogus");
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 40.0);
}

// The rendered size row shows the size the pane draws: a hand-edited size beyond the slider's
// ends as the nearer end, anything that is not a finite number as the default.
TEST_F(AppearanceValuesTest, theRenderedSizeRowShowsTheSizeThePaneDraws) {
  const struct Case {
    const char* name;
    std::optional<kf::PlistValue> stored;
    double drawn;
    const char* text;
  } cases[] = {
      {"absent", std::nullopt, 15, "15 pt"},
      {"whole", kf::PlistValue(20.0), 20, "20 pt"},
      {"fractional", kf::PlistValue(15.5), 15.5, "15 pt"},
      {"integer", kf::PlistValue(int64_t{16}), 16, "16 pt"},
      {"smallest", kf::PlistValue(8.0), 8, "8 pt"},
      {"largest", kf::PlistValue(32.0), 32, "32 pt"},
      {"just below", kf::PlistValue(7.9), 8, "8 pt"},
      {"far above", kf::PlistValue(40.0), 32, "32 pt"},
      {"integer above", kf::PlistValue(int64_t{33}), 32, "32 pt"},
      {"negative", kf::PlistValue(-3.0), 8, "8 pt"},
      {"not a number", kf::PlistValue(nan), 15, "15 pt"},
      {"infinite", kf::PlistValue(infinity), 15, "15 pt"},
      {"minus infinite", kf::PlistValue(-infinity), 15, "15 pt"},
      {"text", kf::PlistValue(std::string("20")), 15, "15 pt"},
      {"Boolean", kf::PlistValue(true), 15, "15 pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent value is tested by storing nothing, which works because the key is removed at the
    // end of each round.
    if (c.stored) store_.set("renderedFontSize", *c.stored);
    // The settings are created after the value is stored, so they start from this round's value.
    const RenderSettings settings(store_);
    const double shown = readAppearanceValues(store_).renderedFontSize;
    // The pane's setting and the row's value are held to the same number, so the two cannot drift
    // apart unnoticed. Neither reads the text "20" or a Boolean as a size: both give 15.
    EXPECT_EQ(settings.renderedFontSize.get(), c.drawn);
    EXPECT_EQ(shown, c.drawn);
    EXPECT_EQ(fontSizeText(shown), c.text);
    store_.remove("renderedFontSize");
  }
}

TEST_F(AppearanceValuesTest, aFamilyTheCatalogueDoesNotOfferGoesBackToTheSystemFont) {
  const FontCatalog::FontEntry fira{.family = "Fira Code",
                                    .displayName = "Fira Code",
                                    .category = FontCatalog::Category::monospaced};
  const FontCatalog::FontEntry literata{
      .family = "Literata", .displayName = "Literata", .category = FontCatalog::Category::serif};
  const FontCatalog::RenderedFontGroups rendered{
      .monospaced = {fira}, .sansSerif = {}, .serif = {literata}};
  const FontCatalog::EditorFonts editor{.open = {fira}};
  struct Case {
    std::optional<std::string> renderedStored;
    std::optional<std::string> editorStored;
    std::optional<std::string> renderedAfter;
    std::optional<std::string> editorAfter;
    int writes;
  };
  // A stale family is replaced by an empty name, the system font, while a setting that was never
  // stored stays absent. In the fourth case "literata" fails on its case and "Literata" is not in
  // the editor's list, which makes two writes.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
      {"Literata", "Fira Code", "Literata", "Fira Code", 0},
      {"Fira Code", "", "Fira Code", "", 0},
      // Exact names only, and the editor offers only its own list.
      {"literata", "Literata", "", "", 2},
      {"Gone Sans", "Fira Code", "", "Fira Code", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderedStored.value_or("none") + " / " + c.editorStored.value_or("none"));
    store_.remove("renderedFontFamily");
    store_.remove("editorFontFamily");
    if (c.renderedStored) store_.set("renderedFontFamily", kf::PlistValue(*c.renderedStored));
    if (c.editorStored) store_.set("editorFontFamily", kf::PlistValue(*c.editorStored));
    int writes = 0;
    // Counting starts after the round's own values are stored, so the number covers the reset
    // alone.
    sigc::connection counting = store_.changed.connect([&](const std::string&) { ++writes; });
    resetStaleFontFamilies(store_, rendered, editor);
    EXPECT_EQ(store_.stringForKey("renderedFontFamily"), c.renderedAfter);
    EXPECT_EQ(store_.stringForKey("editorFontFamily"), c.editorAfter);
    EXPECT_EQ(writes, c.writes);
    // The callback holds a reference to this round's counter. Left connected, it would be called
    // by the next round's changes after that counter is gone.
    counting.disconnect();
  }
}

}  // namespace
}  // namespace kestrow::rendered

namespace kestrow::rendered {
namespace {

// A 600 px window; the menu keeps 4 px from the window's edge, 30 px of it are its frame.
TEST(AppearanceControls, aPickersMenuOpensWhereTheWindowHasRoomForIt) {
  // The menu height includes the frame, and maxItemsHeight is the room left for the items, not the
  // height they need: a menu of 300 still gets 436.
  struct Case {
    const char* what;
    double buttonTop;
    double buttonBottom;
    double menuHeight;
    PickerMenuPlacement placement;
  };
  // Below a button that ends at 130 there are 600 - 130 - 4 = 466, less 30 for the frame: 436.
  // Above a button that starts at 400 there are 400 - 4 - 30 = 366, more than the 136 below it.
  // When neither side has room, the menu is placed below and the height stops at 0 instead of
  // going negative.
  const Case cases[] = {
      {"fits below", 100, 130, 300, {.isAbove = false, .maxItemsHeight = 436}},
      {"fits below exactly", 100, 130, 466, {.isAbove = false, .maxItemsHeight = 436}},
      {"more room above", 400, 430, 500, {.isAbove = true, .maxItemsHeight = 366}},
      {"too tall for either side, more room below",
       100,
       130,
       900,
       {.isAbove = false, .maxItemsHeight = 436}},
      {"button at the bottom edge", 580, 610, 200, {.isAbove = true, .maxItemsHeight = 546}},
      {"button at the top edge", -10, 10, 2000, {.isAbove = false, .maxItemsHeight = 556}},
      {"no room at all", 0, 600, 100, {.isAbove = false, .maxItemsHeight = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pickerMenuPlacement(c.buttonTop, c.buttonBottom, 600, c.menuHeight, 30), c.placement);
  }
}

TEST(AppearanceControls, opacityAndCursorFollowingShowTheirFallbacks) {
  // The slider (and the window) within 0.5…1; the label tells what is stored.
  struct Case {
    std::optional<double> stored;
    double shown;
    const char* text;
  };
  // 0.2 is shown as 0.5 but reads "20%", and 0.999 reads "99%" because the percentage is cut, not
  // rounded.
  const Case cases[] = {
      {std::nullopt, 1.0, "100%"}, {0.5, 0.5, "50%"},   {0.75, 0.75, "75%"},
      {0.2, 0.5, "20%"},           {2.0, 1.0, "200%"},  {nan, 1.0, "100%"},
      {0.999, 0.999, "99%"},       {-0.1, 0.5, "-10%"}, {1e300, 1.0, "1000000000000000%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    const double shown = windowOpacityFromStored(c.stored);
    EXPECT_EQ(shown, c.shown);
    // The shown opacity is the label's fallback, so a missing or NaN value reads "100%", the
    // opacity in use.
    EXPECT_EQ(opacityText(labelledValue(c.stored, shown)), c.text);
  }
  // Storing snaps as well as clamps: 0.77 moves to 0.75, and 0.1 is raised to the lower end.
  EXPECT_EQ(storedWindowOpacity(0.77), 0.75);
  EXPECT_EQ(storedWindowOpacity(0.1), 0.5);

  EXPECT_EQ(shownCursorPadding(std::nullopt), "slight");
  EXPECT_EQ(shownCursorPadding(""), "slight");
  // Values are matched with their case, so the menu's title "Typewriter" is not a valid stored
  // value and falls back to "slight". "none" is a choice of its own, different from having no
  // value.
  EXPECT_EQ(shownCursorPadding("Typewriter"), "slight");
  EXPECT_EQ(shownCursorPadding("typewriter"), "typewriter");
  EXPECT_EQ(shownCursorPadding("none"), "none");
  EXPECT_EQ(menuTitle(cursorPaddingMenu(), "typewriter"), "Typewriter");
}

}  // namespace
}  // namespace kestrow::rendered
