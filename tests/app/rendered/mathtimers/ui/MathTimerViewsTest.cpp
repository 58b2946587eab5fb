/*
 * Builds math lines, sum blocks and timer cards as GTK widgets and reads back what they show:
 * label texts, widget names, icon colours and allocated widths. The fixture supplies settings,
 * fonts, a fake clock and one note session, and the views are handed pointers into it, so it has
 * to outlive them. Timer tests move time in two steps, first the clock and then the tick that the
 * views follow. Free helpers walk the widget tree, so a test finds a part by its name or text
 * instead of by its place.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/mathtimers/ui/ClockText.h"
#include "app/rendered/mathtimers/ui/LineLabels.h"
#include "app/rendered/mathtimers/ui/MathViews.h"
#include "app/rendered/mathtimers/ui/TimerViews.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/timers/TimerTickClock.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/CountingBin.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered::ui {
namespace {

// Keeps the copied texts in order, so comparing the whole list also fails on an extra or repeated
// copy.
class RecordingPasteboard final : public Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back(std::move(text)); }
  std::vector<std::string> written;
};

// Every widget below `root`, depth first.
void visit(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visitor) {
  visitor(root);
  // The next sibling is read only after the child's own subtree was visited, so a visitor must not
  // unparent or destroy the widget it is given.
  for (Gtk::Widget* child = root.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    visit(*child, visitor);
  }
}

// Holds `name` once for each widget that carries exactly that name, so callers use the size as a
// count and empty() as "not drawn".
std::vector<std::string> named(Gtk::Widget& root, const std::string& name) {
  std::vector<std::string> found;
  visit(root, [&](Gtk::Widget& widget) {
    if (widget.get_name().raw() == name) found.push_back(name);
  });
  return found;
}

std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  visit(root, [&](Gtk::Widget& widget) {
    // Only Gtk::Label is matched here; labelShowing also looks for ClockText, which has its own
    // text().
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text().raw());
  });
  return texts;
}

// Member order matters: folder_ is ready before defaults_, defaults_ before the settings read from
// it, and clock_ before the tick and session that take it in their initialisers.
class MathTimerViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    // Without a Gtk::Application, gtkmm's type registration has to be done by hand before C++
    // widgets are made.
    Gtk::init_gtkmm_internals();
  }

  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's defaults. The locale is fixed to en_US, so it does not come from the machine.
  MathTimerViewsTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-math-timer-views-" + std::to_string(::getpid()))),
        defaults_("test.mathtimers", folder_),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    settings_.smartTypography.set(false);
    // The services hold addresses of fixture members. The render cache is created once per test
    // and shared by the environments made from these services.
    services_ = {.cache = std::make_shared<sync::RenderCache>(),
                 .fonts = &fonts_,
                 .pango = &pango_,
                 .media = &media_};
  }
  ~MathTimerViewsTest() override { std::filesystem::remove_all(folder_); }

  std::shared_ptr<const ItemViewEnvironment> environment(bool compact = false) {
    return makeItemViewEnvironment({.settings = &settings_,
                                    .localeSettings = &locale_,
                                    .isCompactMediaPreview = compact,
                                    .currentNoteVaultPath = "Plan.kestrow",
                                    .noteSessionState = session_,
                                    .tick = &tick_},
                                   services_);
  }

  // Parses the phases and sets them on the node before the view is built from it. The compact flag
  // goes into both the model's inputs and the environment, and the two must agree.
  std::unique_ptr<TimerItemView> timer(const char16_t* text, bool compact = false) {
    auto node = test::makeItem({.type = markup::ItemType::timer, .line = 2, .text = text});
    node->setParsedPhases(markup::DurationParser::parse(text));
    return std::make_unique<TimerItemView>(TimerItemModel::Inputs{.node = node,
                                                                  .vaultPath = "Plan.kestrow",
                                                                  .session = session_,
                                                                  .tick = &tick_,
                                                                  .isCompactMediaPreview = compact,
                                                                  .clock = &clock_,
                                                                  .pasteboard = &pasteboard_},
                                           environment(compact), settings_);
  }

  std::filesystem::path folder_;
  kf::Defaults defaults_;
  RenderSettings settings_;
  LocaleSettings locale_;
  platform::FontconfigFontCatalog fonts_;
  platform::PangoTextMeasurer pango_;
  test::FakeMediaPort media_;
  ItemViewServices services_;
  // Time stands still until a test calls advance(), which is why exact clock texts such as 23:30
  // can be expected.
  kf::FakeClock clock_{kf::Date{.secondsSinceReference = 800'000'000}};
  // Takes the time once, when built. Advancing clock_ does not move it, so tests follow advance()
  // with setNow(clock_.now()).
  timers::TimerTickClock tick_{clock_.now()};
  std::shared_ptr<editor::NoteSessionState> session_ =
      editor::NoteSessionState::create(std::nullopt, clock_);
  RecordingPasteboard pasteboard_;
};

// Compares a reused icon with a new one coloured once, so a colour left over from an earlier step
// shows up as a difference.
TEST_F(MathTimerViewsTest, anIconShowsTheColourLastSetOnItAsAnIconColouredOnceDoes) {
  const kf::Rgba red{.red = 1, .green = 0, .blue = 0, .alpha = 1};
  const kf::Rgba blue{.red = 0, .green = 0, .blue = 1, .alpha = 0.5};
  const kf::Rgba green{.red = 0, .green = 0.5, .blue = 0, .alpha = 1};
  // Reads the colour GTK resolved for the widget, not the one passed in. Both icons go through the
  // same conversion, so the floats can be compared exactly.
  const auto colorOf = [](Gtk::Image& image) {
    GdkRGBA rgba{};
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(image.gobj())), &rgba);
    return std::vector<float>{rgba.red, rgba.green, rgba.blue, rgba.alpha};
  };
  // Each refresh colours the icon again: the same colour, another, and one it had before.
  const std::vector<kf::Rgba> colours = {red, red, blue, blue, red, green, red};
  // This icon lives through all the steps, while `once` is new in each.
  Gtk::Image image;
  for (size_t step = 0; step < colours.size(); ++step) {
    SCOPED_TRACE(step);
    setIconColor(image, colours[step]);
    Gtk::Image once;
    setIconColor(once, colours[step]);
    EXPECT_EQ(colorOf(image), colorOf(once));
  }
}

// An inline timer names its symbol by its mode, as the timer card does: a countdown shows the
// card's stopwatch, not the alarm clock of an alarm.
TEST_F(MathTimerViewsTest, anInlineTimerShowsTheSymbolOfTheCardOfItsMode) {
  for (const markup::TimerMode mode :
       {markup::TimerMode::once, markup::TimerMode::repeating, markup::TimerMode::alarm}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(symbolIconName(markup::symbolName(mode)), timerIconName(mode));
  }
  // Guards the loop above: its comparisons would also hold if one icon name were returned for
  // every mode.
  EXPECT_NE(symbolIconName(markup::symbolName(markup::TimerMode::once)),
            symbolIconName(markup::symbolName(markup::TimerMode::alarm)));
}

TEST_F(MathTimerViewsTest, aMathItemShowsItsTextAsTypedOnItsCard) {
  const auto product = test::makeItem({.type = markup::ItemType::math, .text = u"2 * 21"});
  MathItemView view(*product, environment(), settings_, markup::PrefixMapping::defaultMapping());
  EXPECT_EQ(view.label().get_text().raw(), "2 * 21 = 42");
  // The label must take its text literally. With markup on, the `<` and `&` of the next item would
  // be parsed by Pango instead of shown.
  EXPECT_FALSE(view.label().get_use_markup());
  EXPECT_EQ(named(view, "mathCardFrame").size(), 1U);

  const auto failing = test::makeItem({.type = markup::ItemType::math, .text = u"a<b & c"});
  MathItemView error(*failing, environment(true), settings_,
                     markup::PrefixMapping::defaultMapping());
  // rfind with position 0 can match only at the start, so this is a prefix test; the wording of
  // the error after the bracket is left open.
  EXPECT_EQ(error.label().get_text().raw().rfind("a<b & c (", 0), 0U);
  EXPECT_EQ(error.line().accessibilityLabel.rfind(u"Math: a<b & c, error: ", 0), 0U);
  // A compact preview has no card, only the inset.
  EXPECT_TRUE(named(error, "mathCardFrame").empty());
  EXPECT_EQ(error.label().get_margin_top(), 2);
}

TEST_F(MathTimerViewsTest, aSumBlockShowsItsRowsAndTotal) {
  std::vector<document::ItemPtr> lines;
  for (const char16_t* text : {u"1", u"2", u"3"}) {
    lines.push_back(test::makeItem({.type = markup::ItemType::math, .text = text}));
  }
  // No title is given here, so no header is expected; the second block has the title "Costs" and
  // gets one.
  MathBlockView view(lines, std::nullopt, kf::Text(u"sum"), environment(), settings_);
  EXPECT_EQ(view.display().rows.size(), 3U);
  EXPECT_EQ(named(view, "mathBlockRule").size(), 1U);
  EXPECT_EQ(named(view, "mathBlockAggregate").size(), 1U);
  EXPECT_TRUE(named(view, "mathBlockHeader").empty());
  const auto texts = labelTexts(view);
  // 1 + 2 + 3 gives 6, followed by the function's name, a middle dot and the number of values.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "6  sum \u00B7 3 values"), texts.end());
  // Drawn again with the same lines: not evaluated again.
  view.refresh(lines);
  EXPECT_EQ(view.cache().evaluationCount(), 1);

  // With a function name that is not known, the title stays, a notice takes the place of the
  // total, and the rule is left out.
  MathBlockView unknown(lines, kf::Text(u"Costs"), kf::Text(u"foo"), environment(), settings_);
  EXPECT_EQ(named(unknown, "mathBlockHeader").size(), 1U);
  EXPECT_EQ(named(unknown, "mathBlockUnknownFunction").size(), 1U);
  EXPECT_TRUE(named(unknown, "mathBlockRule").empty());
}

TEST_F(MathTimerViewsTest, aTimerCardCountsDownRestartsAndCopies) {
  kf::FakeMainLoopClock loop;
  auto view = timer(u"25m Work, 5m Rest");
  EXPECT_EQ(view->shownTexts(), (std::vector<kf::Text>{u"25:00", u"Work"}));
  // One dot for each phase: Work and Rest.
  EXPECT_EQ(view->dots().colors().size(), 2U);
  EXPECT_EQ(view->accessibilityLabel(), u"Timer: 25m Work, 5m Rest");
  EXPECT_EQ(named(*view, "timerCardFrame").size(), 1U);

  Gtk::Window window;
  window.set_child(*view);
  window.present();
  kf::FakeMainLoopClock::settle();
  const auto key = *view->model().key();
  // Being shown is what starts the timer: the session must now hold a start date under the card's
  // key, and the countdown below is measured from it.
  ASSERT_TRUE(session_->timerStartDates.get().contains(key));

  // 90 seconds off 25:00 leaves 23:30, still in the Work phase.
  clock_.advance(90);
  tick_.setNow(clock_.now());
  EXPECT_EQ(view->shownTexts().front(), u"23:30");
  EXPECT_EQ(view->accessibilityValue(), u"23:30 Work");

  // A click with Control held copies the timer's source text with its leading colon and leaves the
  // countdown alone; the plain click further down restarts it.
  EXPECT_EQ(view->handleClick(4, 4, Gdk::ModifierType::CONTROL_MASK),
            TimerItemModel::ClickOutcome::copied);
  EXPECT_EQ(pasteboard_.written, (std::vector<std::string>{": 25m Work, 5m Rest"}));
  EXPECT_EQ(view->shownTexts().front(), u"23:30");

  EXPECT_EQ(view->handleClick(4, 4, Gdk::ModifierType{}), TimerItemModel::ClickOutcome::restarted);
  EXPECT_EQ(view->shownTexts().front(), u"25:00");

  // The action assistive technologies offer as "Restart timer" restarts it as the click does.
  clock_.advance(60);
  tick_.setNow(clock_.now());
  EXPECT_EQ(view->shownTexts().front(), u"24:00");
  ASSERT_TRUE(view->activate_action("timer.restart"));
  EXPECT_EQ(view->shownTexts().front(), u"25:00");
  // A stop of the pane's Tab order: the card itself holds the focus it is given.
  ASSERT_TRUE(view->grab_focus());
  EXPECT_TRUE(view->is_focus());
  // The unique_ptr owns the view, so the window lets go of it before both are destroyed.
  window.unset_child();
}

// The label or clock showing `text`.
Gtk::Widget* labelShowing(Gtk::Widget& root, const std::string& text) {
  Gtk::Widget* found = nullptr;
  visit(root, [&](Gtk::Widget& widget) {
    // visit cannot be stopped early, so the remaining widgets are passed over to keep the first
    // match.
    if (found != nullptr) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
        label && label->get_text().raw() == text) {
      found = label;
    }
    if (auto* clock = dynamic_cast<ClockText*>(&widget); clock && clock->text() == text) {
      found = clock;
    }
  });
  return found;
}

// Asks for the width with no limit on the height (-1), that is, the width at which nothing has to
// be shortened. A horizontal measure has no baseline, so one variable serves for both.
int naturalWidth(Gtk::Widget& widget) {
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
  return natural;
}

TEST_F(MathTimerViewsTest, aNarrowCardShortensTheNamesAndNeverTheClock) {
  kf::FakeMainLoopClock loop;
  for (const char16_t* text : {u"25m deep work on the long afternoon draft, 5m Rest",
                               u"1h 30m a very long name for a single phase"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    auto view = timer(text);
    Gtk::Window window;
    // 160 is only a wish: a window does not get narrower than its content's minimum. That is why
    // the check below allows up to 240.
    window.set_default_size(160, -1);
    window.set_child(*view);
    window.present();
    kf::FakeMainLoopClock::settle();
    const std::string clockText = kf::toUtf8(view->shownTexts().front());
    Gtk::Widget* clock = labelShowing(*view, clockText);
    ASSERT_NE(clock, nullptr);
    ASSERT_GT(view->get_width(), 0);
    EXPECT_LT(view->get_width(), 240) << "the window kept the card narrow";
    // A width at or above the natural one means that no figure was cut off.
    EXPECT_GE(clock->get_width(), naturalWidth(*clock)) << clockText << " shown whole";
    Gtk::Widget* name = labelShowing(*view, kf::toUtf8(view->shownTexts()[1]));
    ASSERT_NE(name, nullptr);
    // Being narrower than its natural width proves that there was a real shortage; without one,
    // the check on the clock would prove nothing.
    EXPECT_LT(name->get_width(), naturalWidth(*name)) << "the name takes the shortage";
    window.unset_child();
  }
}

// Compares how often the bin was measured before and after a tick. 25:00 to 23:30 keeps five
// characters and needs no new measure; 10:00 to 8:30 loses a digit and does.
TEST_F(MathTimerViewsTest, aTickKeepingTheClockWidthRedrawsWithoutANewLayout) {
  kf::FakeMainLoopClock loop;
  struct Case {
    const char16_t* timer;
    const char16_t* before;
    const char16_t* after;
    bool resizes;
  };
  // Figures of one width: a tick later the clock has the same size, unless a digit went.
  const Case cases[] = {
      {.timer = u"25m Work, 5m Rest", .before = u"25:00", .after = u"23:30", .resizes = false},
      {.timer = u"10m", .before = u"10:00", .after = u"8:30", .resizes = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.timer));
    auto view = timer(c.timer);
    test::CountingBin bin(*view);
    bin.layOut(400);
    ASSERT_EQ(view->shownTexts().front(), c.before);
    auto* clock = dynamic_cast<ClockText*>(labelShowing(*view, kf::toUtf8(c.before)));
    ASSERT_NE(clock, nullptr);
    const int widthBefore = naturalWidth(*clock);
    // Started once shown, as in the pane.
    Gtk::Window window;
    window.set_child(bin);
    window.present();
    kf::FakeMainLoopClock::settle();
    bin.layOut(400);
    // Taken after the window has settled and the bin is laid out again, so that only measures
    // caused by the tick are counted.
    const int measuresBefore = bin.measures();
    clock_.advance(90);
    tick_.setNow(clock_.now());
    ASSERT_EQ(view->shownTexts().front(), c.after);
    // The same width as before: any further measure must come from the clock asking for a new
    // layout, not from a changed allocation.
    bin.layOut(400);
    EXPECT_EQ(bin.measures() != measuresBefore, c.resizes) << "a new layout asked for";
    EXPECT_EQ(naturalWidth(*clock) == widthBefore, !c.resizes);
    // Laid out at another width, as a window resized: the clock answers for the text it shows
    // now, and is given all of it.
    bin.layOut(300);
    EXPECT_EQ(clock->text(), kf::toUtf8(c.after));
    EXPECT_EQ(clock->get_width(), naturalWidth(*clock));
    // A view made now shows the same second, measured afresh.
    auto fresh = timer(c.timer);
    // This view is never put in a window, yet it shows the elapsed time, because it reads the same
    // session_ and tick_ as the running one.
    ASSERT_EQ(fresh->shownTexts().front(), c.after);
    Gtk::Widget* freshClock = labelShowing(*fresh, kf::toUtf8(c.after));
    ASSERT_NE(freshClock, nullptr);
    // A width kept from the earlier text would differ here from the one measured afresh.
    EXPECT_EQ(naturalWidth(*clock), naturalWidth(*freshClock));
    window.unset_child();
  }
}

TEST_F(MathTimerViewsTest, aCompactOrInvalidTimerShowsItsTextOnly) {
  auto compact = timer(u"10s", true);
  // Ten seconds are shown as 0:10, minutes included, and without a phase name.
  EXPECT_EQ(compact->shownTexts(), (std::vector<kf::Text>{u"0:10"}));
  EXPECT_TRUE(named(*compact, "timerCardFrame").empty());
  EXPECT_EQ(compact->handleClick(1, 1, Gdk::ModifierType{}), TimerItemModel::ClickOutcome::ignored);
  // Nothing to restart: no Tab stop, no action.
  EXPECT_FALSE(compact->get_focusable());
  EXPECT_FALSE(compact->activate_action("timer.restart"));

  auto invalid = timer(u"soon");
  // A text that gives no valid duration is shown as typed with a note after it, and there are no
  // phases to draw dots for.
  EXPECT_EQ(invalid->shownTexts(), (std::vector<kf::Text>{u"soon (Invalid duration)"}));
  EXPECT_TRUE(invalid->dots().colors().empty());
}

}  // namespace
}  // namespace kestrow::rendered::ui
