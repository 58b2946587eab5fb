/*
 * Builds the GTK item rows and metadata chips and checks what they show, measure, share and
 * announce to assistive technology. The fixture holds settings, fonts, a Pango measurer and a
 * render cache, and environment() bundles them into the object the views are built from. Tests
 * then change the item, a setting or a service and look again, in several cases beside a fresh
 * view made for the same text. GTK must be started before a widget is made, which SetUpTestSuite
 * does. Picture tests also turn the main loop, since decoded files arrive through it.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/MetadataChipView.h"
#include "app/rendered/itemviews/ui/SimpleTextLayouts.h"
#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/timers/TimerTickClock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/CountingBin.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered::ui {
namespace {

using formatting::InlineSegment;
using markup::ItemType;
using test::makeItem;

// Asks for the height at a given width, where -1 means no width limit. Both baselines go into one
// variable because the tests do not use them.
int heightAt(Gtk::Widget& widget, int width) {
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  widget.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
  return minimum;
}

class ItemViewsTest : public ::testing::Test {
 protected:
  // Runs once per suite, so also again for the fixture derived from this one; gtk_init does
  // nothing when GTK is already started.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The process id in the folder name keeps test processes running at the same time from sharing
  // stored settings.
  ItemViewsTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-item-views-" + std::to_string(::getpid()))),
        defaults_("test.itemviews", folder_),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    // These are pointers to members of the fixture, so an environment made from services_ must not
    // be used after the test ends.
    services_ = {.cache = std::make_shared<sync::RenderCache>(),
                 .fonts = &fonts_,
                 .pango = &pango_,
                 .media = &media_};
  }
  // Removes the settings and the picture files a test wrote; a folder that was never created is no
  // error for remove_all.
  ~ItemViewsTest() override { std::filesystem::remove_all(folder_); }

  // Builds a new environment from services_ as it stands at the call. A test that swaps a service,
  // such as layouts or mediaCache, must do so before calling this.
  std::shared_ptr<const ItemViewEnvironment> environment(bool compact = false) {
    return makeItemViewEnvironment({.settings = &settings_,
                                    .localeSettings = &locale_,
                                    .isCompactMediaPreview = compact,
                                    .currentNoteVaultPath = "Notes/A.md"},
                                   services_);
  }

  // The order of these members matters: defaults_ is built from folder_, and settings_ and locale_
  // from defaults_.
  std::filesystem::path folder_;
  kf::Defaults defaults_;
  RenderSettings settings_;
  LocaleSettings locale_;
  platform::FontconfigFontCatalog fonts_;
  platform::PangoTextMeasurer pango_;
  test::FakeMediaPort media_;
  ItemViewServices services_;
};

TEST_F(ItemViewsTest, plainItemsShowTheCachedStringAndLinkedOnesTheRichRow) {
  const auto env = environment();
  const auto plain = makeItem({.text = u"buy milk"});
  RichOrSimpleText simple(*plain, {}, env);
  // The checks below read simpleText(), so a row that wrongly turned rich has to end the test
  // here.
  ASSERT_FALSE(simple.isRich());
  ASSERT_NE(simple.simpleText(), nullptr);
  EXPECT_EQ(simple.simpleText()->text().string->text(), u"buy milk");
  EXPECT_EQ(services_.cache->simpleAttributedStringCount(), 1U);

  // One line is exactly the font's line height; a wrapped text a whole number of them.
  const double lineHeight = simple.simpleText()->text().lineHeight;
  // GTK measures in whole pixels, so a fractional line height is rounded up.
  EXPECT_EQ(heightAt(simple, 400), static_cast<int>(std::ceil(lineHeight)));
  const auto lengthy = makeItem({.text = u"one two three four five six seven eight nine ten"});
  RichOrSimpleText wrapped(*lengthy, {}, env);
  const int narrow = heightAt(wrapped, 60);
  EXPECT_GE(narrow, static_cast<int>(std::floor(3 * lineHeight)));
  // Rounding up to a whole pixel can push the ratio slightly above a whole number, hence the
  // tolerance of 0.1 lines.
  EXPECT_NEAR(narrow / lineHeight, std::round(narrow / lineHeight), 0.1);
  // A compact preview keeps to one ellipsized line.
  RichOrSimpleText compact(*lengthy, {}, environment(true));
  // The same text took at least three lines at this width above; compact, it must take one.
  EXPECT_EQ(heightAt(compact, 60), static_cast<int>(std::ceil(lineHeight)));

  const auto linked = makeItem({.text = u"see [[Plan]]",
                                .segments = {InlineSegment{InlineSegment::Literal{u"see "}},
                                             InlineSegment{formatting::NoteLinkSpan{
                                                 .target = u"Plan", .sourceRange = {4, 8}}}}});
  RichOrSimpleText rich(*linked, {}, env);
  ASSERT_TRUE(rich.isRich());
  EXPECT_EQ(rich.richRow()->model().item().segments.size(), 2U);

  // Switching paths swaps the child.
  linked->setDisplayContent(u"see Plan");
  // The display content has no link left in it, so the update has to replace the rich child with a
  // simple one.
  rich.update(*linked, {});
  EXPECT_FALSE(rich.isRich());
  EXPECT_NE(rich.simpleText(), nullptr);
}

TEST_F(ItemViewsTest, aSimpleTextShownAgainInItsViewMatchesAViewMadeForIt) {
  // One row is updated through the steps in turn; each step's text is also shown in a view
  // made for it. The updated view must measure, name and copy as the fresh one does, and it
  // stays the same widget while the text stays simple.
  const auto env = environment();
  const auto linkedSegments = std::vector<InlineSegment>{
      InlineSegment{InlineSegment::Literal{u"see "}},
      InlineSegment{formatting::NoteLinkSpan{.target = u"Plan", .sourceRange = {4, 8}}}};
  // keepsView says whether the widget of the step before is expected to be the one still shown.
  struct Step {
    const char* what;
    kf::Text text;
    std::vector<InlineSegment> segments;
    bool struck;
    bool keepsView;
  };
  // The steps build on each other, so their order counts. "turns rich" has no simple view to keep,
  // "and back" has none before it, and the last step repeats its text to show that the view is
  // then kept again.
  const Step steps[] = {
      {"plain", u"buy milk", {}, false, true},
      {"a letter typed", u"buy milks", {}, false, true},
      {"struck through", u"buy milks", {}, true, true},
      {"empty", u"", {}, false, true},
      {"a long line that wraps",
       u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
       {},
       false,
       true},
      {"right to left", u"שלום עולם וכל יושביו", {}, false, true},
      {"turns rich", u"see [[Plan]]", linkedSegments, false, false},
      {"and back", u"see Plan", {}, false, false},
      {"the same text again", u"see Plan", {}, false, true},
  };
  using Held = std::unique_ptr<GObject, decltype(&g_object_unref)>;
  // Holding a reference keeps the old widget's memory from being reused. Without it a new view
  // could get the same address and pass for the old one.
  const auto hold = [](SimpleTextView* view) {
    return Held(view == nullptr ? nullptr : G_OBJECT(g_object_ref(view->gobj())), g_object_unref);
  };
  // Gives the words the label ought to have, or nothing when the view has no label property. The
  // label GTK really holds is compared with them further down.
  const auto label = [](SimpleTextView& view) -> std::optional<std::string> {
    auto* accessible = GTK_ACCESSIBLE(view.gobj());
    if (!gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) {
      return std::nullopt;
    }
    return kf::toUtf8(view.text().string->text());
  };

  const auto first = makeItem({.text = u"first"});
  RichOrSimpleText updated(*first, {}, env);
  // The view that showed the last step, held so that it outlives any replacement.
  Held shown = hold(updated.simpleText());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto item = makeItem({.text = step.text, .segments = step.segments});
    const ItemTextStyle style{.isStrikethrough = step.struck};
    updated.update(*item, style);
    RichOrSimpleText fresh(*item, style, env);
    // Must hold before going on, since the simple views of both rows are dereferenced below.
    ASSERT_EQ(updated.isRich(), fresh.isRich());
    // False as soon as either step had no simple view, which is what the two steps around the rich
    // row expect.
    EXPECT_EQ(shown != nullptr && updated.simpleText() != nullptr &&
                  G_OBJECT(updated.simpleText()->gobj()) == shown.get(),
              step.keepsView);
    // Done before the skip below, so that after a rich step nothing is held and the next step
    // compares against no view.
    shown = hold(updated.simpleText());
    if (fresh.isRich()) continue;

    SimpleTextView& mine = *updated.simpleText();
    SimpleTextView& theirs = *fresh.simpleText();
    const SimpleItemText& a = mine.text();
    const SimpleItemText& b = theirs.text();
    // Both must have a string or both lack one before the contents can be compared.
    ASSERT_EQ(a.string == nullptr, b.string == nullptr);
    if (a.string) {
      EXPECT_EQ(*a.string, *b.string);
    }
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.lineHeight, b.lineHeight);
    EXPECT_EQ(a.singleLine, b.singleLine);
    EXPECT_EQ(a.strikethrough, b.strikethrough);
    EXPECT_EQ(simpleTextShown(mine), simpleTextShown(theirs));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(mine.gobj())),
              gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(theirs.gobj())));
    ASSERT_EQ(label(mine), label(theirs));
    if (const auto name = label(mine)) {
      char* wrong = gtk_test_accessible_check_property(
          GTK_ACCESSIBLE(mine.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name->c_str());
      // The message is streamed only on failure, and then it is not null. GTK allocates it, so it
      // has to be freed with g_free, which also accepts null.
      EXPECT_EQ(wrong, nullptr) << wrong;
      g_free(wrong);
    }
    EXPECT_EQ(mine.get_valign(), theirs.get_valign());
    EXPECT_EQ(mine.get_hexpand(), theirs.get_hexpand());
    // Measured after every step, so a layout kept from the text before would show here.
    int minimum[2] = {};
    int natural[2] = {};
    int baseline = 0;
    // With no height limit the natural width is that of the unwrapped line.
    mine.measure(Gtk::Orientation::HORIZONTAL, -1, minimum[0], natural[0], baseline, baseline);
    theirs.measure(Gtk::Orientation::HORIZONTAL, -1, minimum[1], natural[1], baseline, baseline);
    EXPECT_EQ(natural[0], natural[1]);
    // The widths run from one where hardly anything fits to one where the long line need not wrap.
    // Measuring several in a row also shows an answer that was kept for another width.
    for (const int width : {1, 40, 120, 400, 2000}) {
      SCOPED_TRACE(width);
      EXPECT_EQ(heightAt(updated, width), heightAt(fresh, width));
      EXPECT_EQ(mine.heightForWidth(width), theirs.heightForWidth(width));
    }
  }
}

TEST_F(ItemViewsTest, theRowsOfOneEnvironmentShareItsFindDirectives) {
  const std::vector<markup::FindDirective> directives = {
      {.searchTerm = u"milk", .lineNumber = 7},
      {.searchTerm = u"eggs", .replacement = u"bread", .lineNumber = 8}};
  const auto env = makeItemViewEnvironment({.settings = &settings_,
                                            .localeSettings = &locale_,
                                            .findDirectives = directives,
                                            .currentNoteVaultPath = "Notes/A.md"},
                                           services_);
  // Equal content is not enough here: the next line also wants the text and row environments to
  // hold the same list object.
  EXPECT_EQ(env->text.findDirectives.get(), directives);
  EXPECT_TRUE(env->text.findDirectives.shares(env->row.findDirectives));

  // A row the directives make rich keeps the environment's list, not a copy of it.
  const auto item = makeItem({.text = u"buy milk"});
  // "buy milk" has no markers or links; the directive that finds "milk" is what makes it rich.
  RichOrSimpleText text(*item, {}, env);
  ASSERT_TRUE(text.isRich());
  const markup::FindDirectiveList& held = text.richRow()->model().environment().findDirectives;
  EXPECT_TRUE(held.shares(env->row.findDirectives));
  // The directive for "milk" has no replacement, so the words stay as they are. The one that
  // replaces looks for "eggs", which this item does not contain.
  EXPECT_EQ(text.richRow()->model().shownText().text(), u"buy milk");
}

TEST_F(ItemViewsTest, taskBulletAndNumberedRowsAreNamedByTheWordsTheyShow) {
  // A replacing find line below the items; rows it does not reach, and a note without it, show
  // the item's own words.
  const std::vector<markup::FindDirective> directives = {
      {.searchTerm = u"milk", .replacement = u"oat milk", .lineNumber = 8}};
  const auto replacing = makeItemViewEnvironment({.settings = &settings_,
                                                  .localeSettings = &locale_,
                                                  .findDirectives = directives,
                                                  .currentNoteVaultPath = "Notes/A.md"},
                                                 services_);
  const auto plain = environment();
  // Compares the accessible label GTK holds for the row; a non-null result is the mismatch
  // message, owned by the caller.
  const auto label = [](Gtk::Widget& row, const std::string& expected) {
    char* wrong = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, expected.c_str());
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);
  };
  // The range covers the whole embed in the source, braces included, while content is only what
  // stands inside. For "pay {= 6*7} dollars" that is start 4 and length 7, with content "6*7".
  const auto embed = [](formatting::InlineEmbedType type, kf::Text content, kf::Range range,
                        std::optional<kf::Text> hint = {}) {
    formatting::InlineEmbedSpan span{
        .type = type, .languageHint = std::move(hint), .sourceRange = range};
    span.content.rawText = std::move(content);
    return InlineSegment{span};
  };
  const std::vector<InlineSegment> bold = {InlineSegment{InlineSegment::Literal{u"call "}},
                                           InlineSegment{InlineSegment::Bold{u"Bo"}},
                                           InlineSegment{InlineSegment::Literal{u" now"}}};
  const std::vector<InlineSegment> math = {InlineSegment{InlineSegment::Literal{u"pay "}},
                                           embed(formatting::InlineEmbedType::math, u"6*7", {4, 7}),
                                           InlineSegment{InlineSegment::Literal{u" dollars"}}};
  const std::vector<InlineSegment> alarm = {
      InlineSegment{InlineSegment::Literal{u"call at "}},
      embed(formatting::InlineEmbedType::timer, u"2026-06-25 18:00", {8, 25}, u"alarm"),
      InlineSegment{InlineSegment::Literal{u" sharp"}}};
  struct Case {
    const char* what;
    std::shared_ptr<const ItemViewEnvironment> environment;
    kf::Text text;
    std::vector<InlineSegment> segments;
    std::string shown;
  };
  // The shown words differ from the source in four ways: replaced by a directive, stripped of
  // markers, computed (6*7 gives 42) and formatted as a date. The name has to follow the shown
  // words in all of them.
  const Case cases[] = {
      {"replaced by the find line", replacing, u"buy milk", {}, "buy oat milk"},
      {"not reached by the find line", replacing, u"buy bread", {}, "buy bread"},
      {"no find line", plain, u"buy milk", {}, "buy milk"},
      {"inline markers", plain, u"call *Bo* now", bold, "call Bo now"},
      {"a math embed", plain, u"pay {= 6*7} dollars", math, "pay 42 dollars"},
      // The alarm's symbol is left out with the space it doubled; the C locale the tests run
      // in keeps a 24-hour clock.
      {"an alarm chip", plain, u"call at {@alarm 2026-06-25 18:00} sharp", alarm,
       "call at Jun 25, 2026, 18:00 sharp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto task = makeItem({.type = ItemType::task, .text = c.text, .segments = c.segments});
    TaskItemView taskRow(task, c.environment);
    label(taskRow, "Task: " + c.shown);
    // Completing it names the same words.
    task->setIsCompleted(true);
    label(taskRow, "Task: " + c.shown);
    const auto bullet =
        makeItem({.type = ItemType::bullet, .text = c.text, .segments = c.segments});
    BulletItemView bulletRow(*bullet, c.environment);
    label(bulletRow, c.shown);
    const auto numbered =
        makeItem({.type = ItemType::numbered, .text = c.text, .segments = c.segments});
    // The number is given to the view from outside, and the label puts it before the words as "3.
    // ".
    NumberedItemView numberedRow(*numbered, 3, c.environment);
    label(numberedRow, "3. " + c.shown);
  }
}

// A timer in the words ticks with no change to the item: the rich row builds its words again by
// itself, and the row's name follows what it draws now, not what it drew when made.
TEST_F(ItemViewsTest, aRowsNameFollowsItsTickingTimer) {
  // The start is a plain 1000 seconds, so the elapsed time can be read off the later value
  // directly.
  const kf::Date started{.secondsSinceReference = 1000};
  timers::TimerTickClock tick(started);
  // The timer of line 0 started at the tick's time.
  const auto session = editor::NoteSessionState::create(std::nullopt);
  session->timerStartDates.modify([&](auto& dates) {
    dates.emplace(editor::NoteSessionState::TimerKey{"Notes/A.md", 0, "5m"}, started);
  });
  const auto env = makeItemViewEnvironment({.settings = &settings_,
                                            .localeSettings = &locale_,
                                            .currentNoteVaultPath = "Notes/A.md",
                                            .noteSessionState = session,
                                            .tick = &tick},
                                           services_);
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer,
                                    .sourceRange = {4, 6}};
  timer.content.rawText = u"5m";
  const std::vector<InlineSegment> words = {InlineSegment{InlineSegment::Literal{u"Tea "}},
                                            InlineSegment{timer}};
  // Reports GTK's message before freeing it and returns the result, so that the EXPECT_TRUE around
  // the call adds the line of the row that failed.
  const auto named = [](Gtk::Widget& row, const std::string& expected) {
    char* wrong = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, expected.c_str());
    const bool right = wrong == nullptr;
    if (!right) ADD_FAILURE() << wrong;
    g_free(wrong);
    return right;
  };
  const auto task = makeItem({.type = ItemType::task, .text = u"Tea {@ 5m}", .segments = words});
  const auto bullet =
      makeItem({.type = ItemType::bullet, .text = u"Tea {@ 5m}", .segments = words});
  const auto numbered =
      makeItem({.type = ItemType::numbered, .text = u"Tea {@ 5m}", .segments = words});
  Gtk::Window window;
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  // Managed widgets belong to their parent, so the window owns the box and through it the rows.
  // The references stay usable as long as the window stands.
  auto& taskRow = *Gtk::make_managed<TaskItemView>(task, env);
  auto& bulletRow = *Gtk::make_managed<BulletItemView>(*bullet, env);
  auto& numberedRow = *Gtk::make_managed<NumberedItemView>(*numbered, 2, env);
  rows->append(taskRow);
  rows->append(bulletRow);
  rows->append(numberedRow);
  window.set_child(*rows);
  window.present();
  kf::FakeMainLoopClock::settle();
  // No time has passed since the start, so the full five minutes are left.
  EXPECT_TRUE(named(taskRow, "Task: Tea 5:00"));
  EXPECT_TRUE(named(bulletRow, "Tea 5:00"));
  EXPECT_TRUE(named(numberedRow, "2. Tea 5:00"));

  // 1090 − 1000 = 90 seconds have gone, which leaves 300 − 90 = 210, shown as 3:30. The loop is
  // not turned in between, so the names must be right as soon as setNow returns.
  tick.setNow(kf::Date{.secondsSinceReference = 1090});
  EXPECT_TRUE(named(taskRow, "Task: Tea 3:30"));
  EXPECT_TRUE(named(bulletRow, "Tea 3:30"));
  EXPECT_TRUE(named(numberedRow, "2. Tea 3:30"));
}

// NaN compares false with everything, so a simple range check can let it through; the environment
// has to replace it before a font is made from it.
TEST_F(ItemViewsTest, aBrokenFontSizeReachesPangoAsFifteen) {
  settings_.renderedFontSize.set(std::nan(""));
  const auto env = environment();
  EXPECT_EQ(env->fontSize(), 15);
  const auto item = makeItem({.text = u"x"});
  RichOrSimpleText text(*item, {}, env);
  ASSERT_NE(text.simpleText(), nullptr);
  EXPECT_EQ(text.simpleText()->text().font.size, 15);
  // A font with a broken size could measure as nothing, so the row must also have a real height.
  EXPECT_GT(heightAt(text, 200), 0);
}

TEST_F(ItemViewsTest, rowsFrameTheirMarkersAndIndentByLevel) {
  const auto env = environment();
  struct Case {
    int64_t level;
    BulletGlyph glyph;
    int indent;
  };
  // Level 5 keeps the glyph of level 2 but not its indent, the same rule as in the table of the
  // row functions, checked here on the built widget's margins.
  for (const Case& c :
       {Case{0, BulletGlyph::filledCircle, 0}, Case{1, BulletGlyph::strokedCircle, 20},
        Case{2, BulletGlyph::filledSquare, 40}, Case{5, BulletGlyph::filledSquare, 100}}) {
    SCOPED_TRACE(c.level);
    const auto item = makeItem({.type = ItemType::bullet, .text = u"b", .indent = c.level});
    BulletItemView view(*item, env);
    EXPECT_EQ(view.marker().bullet().glyph, c.glyph);
    EXPECT_EQ(view.get_margin_start(), c.indent);
    EXPECT_EQ(view.get_margin_top(), 2);
    // The marker is as tall as one text line, with the fraction of a pixel dropped by the cast, so
    // that it lines up with the first line of a wrapped item.
    EXPECT_EQ(heightAt(view.marker(), -1), static_cast<int>(env->markerLineHeight()));
  }
  const auto numbered = makeItem({.type = ItemType::numbered, .text = u"ship", .indent = 1});
  NumberedItemView number(*numbered, 12, env);
  EXPECT_EQ(number.number().get_text(), "12.");
  EXPECT_EQ(number.get_margin_start(), 20);

  const auto empty = makeItem({.text = u""});
  PlainTextItemView plain(*empty, env);
  // Plain and footnote rows disappear when they have nothing to show.
  EXPECT_FALSE(plain.get_visible());
  const auto footnote = makeItem({.type = ItemType::footnoteDefinition, .text = u""});
  EXPECT_FALSE(FootnoteDefinitionItemView(*footnote, env).get_visible());
  EXPECT_FALSE(FootnoteBlockLine(*footnote, std::nullopt, env).get_visible());
  // The override text counts here, not the item's own empty one, so the line is visible.
  EXPECT_TRUE(FootnoteBlockLine(*footnote, kf::Text(u"more"), env).get_visible());
  // An empty bullet still takes its row.
  const auto emptyBullet = makeItem({.type = ItemType::bullet, .text = u""});
  BulletItemView bullet(*emptyBullet, env);
  EXPECT_GT(heightAt(bullet, 300), 0);
}

// The test changes only the item. The checks after each change show that the view listens to it
// and updates the checkbox, the text and the CSS classes without a call to update.
TEST_F(ItemViewsTest, aTaskFollowsItsCompletionWithCheckStrikeColourAndDimming) {
  const auto env = environment();
  const auto item = makeItem({.type = ItemType::task, .text = u"write report"});
  TaskItemView view(item, env);
  EXPECT_FALSE(view.checkbox().isChecked());
  EXPECT_EQ(view.checkbox().color(), env->color(themes::ThemeColorField::task));
  EXPECT_FALSE(view.has_css_class("completed"));
  ASSERT_NE(view.text().simpleText(), nullptr);
  EXPECT_FALSE(view.text().simpleText()->text().strikethrough);

  item->setIsCompleted(true);
  EXPECT_TRUE(view.checkbox().isChecked());
  EXPECT_EQ(view.checkbox().color(), env->color(themes::ThemeColorField::completionSuccess));
  EXPECT_TRUE(view.has_css_class("completed"));
  // The first change sets class a and the change back sets class b, so two changes in a row end in
  // different classes.
  EXPECT_TRUE(view.checkbox().has_css_class("kestrow-bounce-a"));
  ASSERT_NE(view.text().simpleText(), nullptr);
  // The strike and the colour are read from the string's run, that is from what is drawn, and not
  // just from the flag beside it.
  const auto& attributes = view.text().simpleText()->text().string->runs()[0].attributes;
  EXPECT_TRUE(attributes.isStrikethrough);
  EXPECT_EQ(attributes.foregroundColor, env->color(themes::ThemeColorField::secondary));

  item->setIsCompleted(false);
  EXPECT_FALSE(view.has_css_class("completed"));
  EXPECT_TRUE(view.checkbox().has_css_class("kestrow-bounce-b"));
  EXPECT_FALSE(view.text().simpleText()->text().strikethrough);
}

TEST_F(ItemViewsTest, aTextViewBuiltAgainForAnEqualTextShapesNothing) {
  SimpleTextLayouts layouts(pango_);
  // Has to be set before environment() is called, which hands services_ on as it is then.
  services_.layouts = &layouts;
  const auto env = environment();
  // Another render cache hands out other strings of the same content: the memo goes by content.
  ItemViewServices elsewhere = services_;
  // The copied services still point to the same layouts, so the two environments share the memo
  // but not the render cache.
  elsewhere.cache = std::make_shared<sync::RenderCache>();
  const auto otherEnv = makeItemViewEnvironment(
      {.settings = &settings_, .localeSettings = &locale_, .currentNoteVaultPath = "Notes/A.md"},
      elsewhere);
  const auto compactEnv = environment(true);

  struct Step {
    const char* what;
    kf::Text text;
    const std::shared_ptr<const ItemViewEnvironment>* environment;
    int width;
    bool shapes;
  };
  // Whether a step shapes depends on the ones before it, so the order is part of the test. The
  // last one finds its layout still kept after the wrapped, the compact and the edited ones were
  // added.
  const Step steps[] = {
      {"first measurement", u"apples and pears", &env, 300, true},
      {"the same row built again", u"apples and pears", &env, 300, false},
      {"an equal string of another cache", u"apples and pears", &otherEnv, 300, false},
      {"a width that wraps it", u"apples and pears", &env, 60, true},
      {"one ellipsized line", u"apples and pears", &compactEnv, 300, true},
      {"an edited row", u"apples and plums", &env, 300, true},
      {"the first width again", u"apples and pears", &env, 300, false},
  };
  int heightAt300 = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto item = makeItem({.text = step.text});
    RichOrSimpleText view(*item, {}, *step.environment);
    ASSERT_NE(view.simpleText(), nullptr);
    // The counter runs on over all steps, so each step compares it with its own starting value.
    const int64_t before = layouts.shapedCount();
    const int height = heightAt(view, step.width);
    // Asks only whether something was shaped, not how often, since one measurement may need more
    // than one layout.
    EXPECT_EQ(layouts.shapedCount() > before, step.shapes);
    // A view that takes a kept layout answers the height the first one measured.
    if (step.width == 300 && step.environment == &env && step.text == u"apples and pears") {
      // The first matching step stores the height; later ones are compared with it.
      if (heightAt300 == 0) heightAt300 = height;
      EXPECT_EQ(height, heightAt300);
    }
    // With a memo in place the view shapes nothing on its own account.
    EXPECT_EQ(view.simpleText()->layoutsShaped(), 0);
  }
}

TEST_F(ItemViewsTest, aTextViewShapesOncePerWidthAndTheMemoKeepsTheRecentOnes) {
  const auto env = environment();
  // Without a memo the view keeps the layout of its last width.
  const auto item = makeItem({.text = u"one two three four five six"});
  RichOrSimpleText own(*item, {}, env);
  ASSERT_NE(own.simpleText(), nullptr);
  const SimpleTextView& text = *own.simpleText();
  const int wide = text.heightForWidth(400);
  // Taken after the first height, so layouts made while the view was built or first measured do
  // not count against it.
  const int64_t once = text.layoutsShaped();
  EXPECT_EQ(text.heightForWidth(400), wide);
  EXPECT_EQ(text.layoutsShaped(), once);
  EXPECT_GT(text.heightForWidth(40), wide);
  // A new width costs exactly one more layout, and the 400 asked for twice cost none the second
  // time.
  EXPECT_EQ(text.layoutsShaped(), once + 1);

  // A memo of two layouts forgets the least recently used one.
  SimpleTextLayouts layouts(pango_, 2);
  // Makes a new string object at each call, so a repeated letter can only be found by its content,
  // not by its address.
  const auto shapeOf = [&](const kf::Text& string) {
    return SimpleTextShape{
        .string = std::make_shared<const formatting::AttributedText>(
            string, formatting::TextAttributes{.font = formatting::Font{.size = 15}}),
        .lineHeight = 20};
  };
  for (const auto* string : {u"a", u"b", u"a", u"c", u"a", u"b"}) {
    (void)layouts.shaped(shapeOf(string), 100);
  }
  // a, b shaped; a kept (most recent); c pushes b out; a kept; b shaped again.
  EXPECT_EQ(layouts.shapedCount(), 4);
  EXPECT_EQ(layouts.size(), 2U);
}

TEST_F(ItemViewsTest, aTextAtLeastAsWideAsItsLineHasTheHeightItsLayoutHasThere) {
  // The height a view answers without shaping at a width must be the one a layout shaped at
  // that width has: at the text's own width, a pixel either side, and the extremes.
  struct Case {
    const char* what;
    kf::Text text;
    bool compact;
  };
  const Case cases[] = {
      {"one word", u"milk", false},
      {"words that wrap", u"one two three four five six seven eight nine ten", false},
      {"one ellipsized line", u"one two three four five six seven eight nine ten", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto item = makeItem({.text = c.text});
    RichOrSimpleText view(*item, {}, environment(c.compact));
    ASSERT_NE(view.simpleText(), nullptr);
    const SimpleItemText& text = view.simpleText()->text();
    // The width of the whole text on one line, which is the point where wrapping or ellipsizing
    // starts to matter.
    const int natural = view.simpleText()->lineWidth();
    // Keeps half the width and one pixel less at 1 or more, so no tested width is zero or
    // negative.
    ASSERT_GT(natural, 2);
    for (const int width : {1, natural / 2, natural - 1, natural, natural + 1, 4 * natural}) {
      SCOPED_TRACE(width);
      // Shaped directly at this width, without the view, so it serves as an independent reference
      // for the view's answer.
      const LayoutRef layout = SimpleTextLayouts::newLayout(
          pango_,
          {.string = text.string, .lineHeight = text.lineHeight, .singleLine = text.singleLine},
          width);
      PangoRectangle logical{};
      // Pango answers in units of 1/PANGO_SCALE, 1024 to a pixel. A height of 18688 units is 18.25
      // pixels and is rounded up to 19, as the view does.
      pango_layout_get_extents(layout.get(), nullptr, &logical);
      EXPECT_EQ(view.simpleText()->heightForWidth(width),
                static_cast<int>(std::ceil(logical.height / double(PANGO_SCALE))));
    }
  }
}

TEST_F(ItemViewsTest, wordsTypedAskForALayoutOnlyWhenASizeTheToolkitKeepsChanged) {
  const kf::Text shortText = u"go to the plan now";
  const kf::Text longer = u"go to the plan now and then";
  const kf::Text wrapping =
      u"go to the plan now and then once more, and then again, until the line wraps at 400";
  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    bool compact;
    std::vector<int> measuredWidths;  // the widths the row was laid out at before the change
    bool resizes;
  };
  // GTK keeps a size for each width it has measured, so the text may be swapped without a new
  // layout only if none of the kept sizes has changed. One width that wraps differently, such as
  // 60, is enough to need one.
  const Case cases[] = {
      // One line before and after at the only width measured: drawn again, nothing laid out.
      {"same height", shortText, longer, false, {400}, false},
      {"a letter less, same height", longer, shortText, false, {400}, false},
      // The same at 400, but the toolkit also keeps its height at 60, which wraps more now.
      {"same height at one kept width only", shortText, longer, false, {60, 400}, true},
      {"taller", shortText, wrapping, false, {400}, true},
      {"shorter", wrapping, shortText, false, {400}, true},
      // One ellipsized line asks for its line's width, which a letter changes.
      {"a compact line grows", shortText, longer, true, {400}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto env = environment(c.compact);
    const auto item = makeItem({.type = ItemType::task, .text = c.before});
    RichOrSimpleText view(*item, {}, env);
    ASSERT_NE(view.simpleText(), nullptr);
    // The bin stands in for a parent and counts how often it is measured, which is how a request
    // for a new layout becomes visible.
    rendered::test::CountingBin bin(view);
    for (int width : c.measuredWidths) bin.layOut(width);
    // Taken after the first layouts, so that only measuring caused by the update is counted.
    const int measures = bin.measures();
    const auto typed = makeItem({.type = ItemType::task, .text = c.after});
    view.update(*typed, {});
    // The width is one measured before, or one the row was already laid out at. If the view asked
    // for nothing, the kept size is used and the count stays the same.
    bin.layOut(400);
    EXPECT_EQ(bin.measures() != measures, c.resizes) << "a new layout asked for";
    // Laid out afterwards at any width, kept before or not, the view is as tall and its line as
    // wide as a view made for the new text.
    RichOrSimpleText fresh(*typed, {}, env);
    EXPECT_EQ(view.simpleText()->lineWidth(), fresh.simpleText()->lineWidth());
    // 150 was not measured in any case before the change and 60 in just one, so both kept and new
    // widths are covered. A stale size would show as a height that differs from the fresh view's.
    for (int width : {400, 60, 150}) {
      SCOPED_TRACE(width);
      bin.layOut(width);
      EXPECT_EQ(view.get_height(), heightAt(fresh, width));
      EXPECT_EQ(view.simpleText()->get_height(), heightAt(fresh, width));
    }
  }
}

TEST_F(ItemViewsTest, rulesAreADividerOrALabelBetweenTwoFaintLines) {
  const auto env = environment();
  HorizontalRuleView plain(u"", env);
  EXPECT_EQ(plain.get_margin_top(), 8);
  int children = 0;
  for (auto* child = plain.get_first_child(); child; child = child->get_next_sibling()) ++children;
  // Without a label the rule is a single divider.
  EXPECT_EQ(children, 1);
  HorizontalRuleView labelled(u"Later", env);
  std::vector<std::string> names;
  for (auto* child = labelled.get_first_child(); child; child = child->get_next_sibling()) {
    names.push_back(child->get_name());
  }
  // The label must be the middle child, so the count is settled before index 1 is read.
  ASSERT_EQ(names.size(), 3U);
  EXPECT_EQ(names[1], "ruleLabel");
}

}  // namespace
}  // namespace kestrow::rendered::ui

namespace kestrow::rendered::ui {
namespace {

// Visits a widget before its children and the children in order, so the results below come out in
// the order the widgets stand in the tree.
void visit(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& action) {
  action(widget);
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    visit(*child, action);
  }
}

// The pointers are not owned and go stale when the view rebuilds its children, so the tests search
// again after a change instead of keeping the list.
std::vector<Gtk::Widget*> named(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> found;
  visit(root, [&](Gtk::Widget& widget) {
    if (widget.get_name().raw() == name) found.push_back(&widget);
  });
  return found;
}

std::vector<std::string> labelsNamed(Gtk::Widget& root, const std::string& name) {
  std::vector<std::string> texts;
  for (Gtk::Widget* widget : named(root, name)) {
    // The cast to a reference throws when a widget of that name is not a label, which fails the
    // test.
    texts.push_back(dynamic_cast<Gtk::Label&>(*widget).get_text());
  }
  return texts;
}

// A decodable picture of the given size.
std::shared_ptr<const MediaPicture> texture(int width, int height) {
  // Eight bits per channel and no alpha. The pixels are left unset, since the tests look only at
  // the size.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, width, height);
  // The Texture wrapper is gone at the end of the statement, so gobj_copy takes a reference of its
  // own for the picture.
  return std::make_shared<TexturePicture>(Gdk::Texture::create_for_pixbuf(pixbuf)->gobj_copy());
}

class MetadataChipViewTest : public ItemViewsTest {};

TEST_F(MetadataChipViewTest, scopedMetadataGetsTitledSectionsAfterTheOwnOne) {
  const markup::MetadataValues metadata{
      .pairs = {{u"url", u"https://kestrow.app"}, {u"tags", u"one, two"}, {u"site", u"a.org"}},
      .scopedPairs = {{u"zeta", {{u"k", u"z"}}}, {u"things", {{u"k", u"t"}}}}};
  MetadataChipView view(std::nullopt, metadata, environment());
  // The own section comes first, then the preset "things" before "zeta", although the text has
  // them the other way round.
  EXPECT_EQ(labelsNamed(view, "chipSectionTitle"),
            (std::vector<std::string>{"Kestrow", "Things", "Zeta"}));
  // The site value "a.org" has no web scheme, so only the url gives a link.
  EXPECT_EQ(labelsNamed(view, "chipLink"), (std::vector<std::string>{"https://kestrow.app"}));
  EXPECT_EQ(labelsNamed(view, "tagPill"), (std::vector<std::string>{"one", "two"}));

  MetadataChipView plain(std::nullopt, {.pairs = {{u"status", u"done"}}}, environment());
  EXPECT_TRUE(named(plain, "chipSectionTitle").empty());
  EXPECT_EQ(named(plain, "chip").size(), 1U);
}

TEST_F(MetadataChipViewTest, imagesFitTheMediaHeightAndRemoteOnesNeedPermission) {
  media_.kinds["wide.png"] = MediaKind{MediaKind::LocalImage{texture(2000, 1000)}};
  media_.kinds["small.png"] = MediaKind{MediaKind::LocalImage{texture(100, 50)}};
  media_.kinds["https://cdn.example.com/a.png"] =
      MediaKind{MediaKind::RemoteImage{"https://cdn.example.com/a.png"}};
  struct Case {
    const char* value;
    int width;  // of the picture; 0 for none
  };
  // The first value is quoted and the second is not; both have to reach the picture. 2000 × 1000
  // is scaled to the height of 400, giving 800 × 400, while 100 × 50 is not enlarged.
  for (const Case& c : {Case{"\"wide.png\"", 800}, Case{"small.png", 100}}) {
    SCOPED_TRACE(c.value);
    MetadataChipView view(std::nullopt, {.pairs = {{u"image", kf::toUtf16(c.value)}}},
                          environment());
    const auto pictures = named(view, "chipImage");
    ASSERT_EQ(pictures.size(), 1U);
    int width = 0;
    int height = 0;
    pictures[0]->get_size_request(width, height);
    EXPECT_EQ(width, c.width);
    // Both pictures are twice as wide as they are high, so half the width is the expected height.
    EXPECT_EQ(height, c.width / 2);
  }

  // Remote media off: the link shows and nothing is asked of the cache.
  class CountingCache final : public InlineMediaPictures {
   public:
    // Counts the requests, so the test can tell a picture that was not there from one that was not
    // asked for.
    int asked = 0;
    // Null until the test sets it, which plays a download that has not finished.
    std::shared_ptr<const MediaPicture> picture;
    std::shared_ptr<const MediaPicture> imageForMediaReference(
        std::string_view, const std::optional<std::filesystem::path>&, bool) override {
      ++asked;
      return picture;
    }
  } cache;
  // The cache is declared before the views that use it and so outlives them.
  services_.mediaCache = &cache;
  settings_.allowRemoteMedia.set(false);
  const markup::MetadataValues remote{.pairs = {{u"image", u"https://cdn.example.com/a.png"}}};
  {
    // Lives in its own block, so this view is gone before the setting changes and does not add to
    // the count of the next one.
    MetadataChipView view(std::nullopt, remote, environment());
    EXPECT_EQ(cache.asked, 0);
    EXPECT_EQ(labelsNamed(view, "chipLink"),
              (std::vector<std::string>{"https://cdn.example.com/a.png"}));
  }
  // Allowed: the link until the cache has the picture, then the picture.
  settings_.allowRemoteMedia.set(true);
  MetadataChipView view(std::nullopt, remote, environment());
  // Building the view asks once, and the null answer leaves the link in place.
  EXPECT_EQ(cache.asked, 1);
  EXPECT_EQ(named(view, "chipLink").size(), 1U);
  cache.picture = texture(40, 20);
  // Setting the picture alone tells the view nothing; the signal makes it ask again and replace
  // the link.
  cache.changed().emit();
  EXPECT_TRUE(named(view, "chipLink").empty());
  EXPECT_EQ(named(view, "chipImage").size(), 1U);
}

TEST_F(MetadataChipViewTest, localFilesDecodeOffTheMainThreadAtTheirShownSize) {
  // Saving a picture does not create missing folders, so the folder has to exist first.
  std::filesystem::create_directories(folder_);
  const std::filesystem::path wide = folder_ / "wide.png";
  Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 1200, 600)->save(wide.string(), "png");
  const std::filesystem::path broken = folder_ / "broken.png";
  {
    // The stream closes at the end of its block, so the bytes are on disk before a worker reads
    // the file.
    std::ofstream out(broken);
    // Begins like a PNG but holds no image data, so the file is recognised and then fails to
    // decode.
    out << "\x89PNG\r\n\x1a\n not really";
  }
  // The port classifies both as local images it has not decoded itself.
  for (const auto& [name, path] : {std::pair{"wide.png", wide}, std::pair{"broken.png", broken}}) {
    // Without a picture in the kind, the view has to load the file itself from the path set below.
    media_.kinds[name] = MediaKind{MediaKind::LocalImage{}};
    media_.paths[name] = path;
  }

  MetadataChipView view(std::nullopt, {.pairs = {{u"image", u"wide.png"}}}, environment());
  // Until the worker is done the value shows.
  EXPECT_TRUE(named(view, "chipImage").empty());
  // The result comes in through the main loop, so the loop has to be turned. Ten seconds is the
  // upper limit; the wait ends as soon as the picture is there.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !named(view, "chipImage").empty(); }, 10));
  auto* picture = dynamic_cast<Gtk::Picture*>(named(view, "chipImage")[0]);
  ASSERT_NE(picture, nullptr);
  // Decoded at 800 × 400 (the media height is 400), not at the file's 1200 × 600.
  EXPECT_EQ(picture->get_paintable()->get_intrinsic_width(), 800);
  EXPECT_EQ(picture->get_paintable()->get_intrinsic_height(), 400);

  MetadataChipView failed(std::nullopt, {.pairs = {{u"image", u"broken.png"}}}, environment());
  // A failed decode gives no sign to wait for, so the loop simply runs for half a second. The
  // condition never becomes true, and the result is therefore ignored.
  static_cast<void>(kf::turnMainLoopUntil([] { return false; }, 0.5));
  EXPECT_TRUE(named(failed, "chipImage").empty());
  // After the failure the chip with its value is still there, so the metadata does not vanish with
  // the picture.
  EXPECT_EQ(named(failed, "chip").size(), 1U);

  // A view gone before its decode finished is not called back.
  { MetadataChipView gone(std::nullopt, {.pairs = {{u"image", u"wide.png"}}}, environment()); }
  // Gives a late result time to arrive after the view is gone. There is nothing to compare; a call
  // into the destroyed view could crash the test here.
  static_cast<void>(kf::turnMainLoopUntil([] { return false; }, 0.3));
}

}  // namespace
}  // namespace kestrow::rendered::ui
