/*
 * Drives on/off setting rows in a real window, by pointer position, direct click, key press and
 * refresh, and checks the stored value together with what the row shows. The fixture holds the
 * setting as a plain bool, and each row reads and writes it through a get/set binding. Changing
 * the bool directly therefore stands for a change made elsewhere, which a row picks up on
 * refresh(). Disabling the column that holds the row plays the part of a disabled container.
 */
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/settings/ui/SettingsToggle.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/settings/ui/ShownWidgetTest.h"

namespace kestrow::settings::ui {
namespace {

using rendered::test::pumpUntil;

class SettingsToggleTest : public test::ShownWidgetTest {
 protected:
  // Hides the base version to make the column at least 400 wide. The wait for more than 300
  // ensures that the x = 250 used by the tests lies inside the row, where the base version is
  // content with any width above zero.
  void show(Gtk::Widget& row) {
    column_.set_size_request(400, -1);
    ShownWidgetTest::show(row);
    ASSERT_TRUE(pumpUntil([&] { return row.get_width() > 300; }, 20));
  }

  // Whether a click at (x, y) of `target` reaches `area`.
  static bool reaches(Gtk::Widget& target, double x, double y, Gtk::Widget& area) {
    // A default pick skips insensitive widgets, so under a disabled container this finds nothing
    // and the answer is false.
    GtkWidget* picked = gtk_widget_pick(target.gobj(), x, y, GTK_PICK_DEFAULT);
    return picked != nullptr &&
           (picked == area.gobj() || gtk_widget_is_ancestor(picked, area.gobj()));
  }

  // Both functions capture the fixture, so a row must not outlive it. The rows are locals of the
  // test bodies and are destroyed first.
  ToggleBinding binding() {
    return {.get = [this] { return value_; }, .set = [this](bool on) { value_ = on; }};
  }

  // Starts false in each test, because GoogleTest builds a new fixture object for every one.
  bool value_ = false;
};

TEST_F(SettingsToggleTest, aClickInTheRowsEmptyMiddleFlipsItAndTheKnobSlides) {
  SettingsToggle row("Show line numbers", std::string("Line-number gutter"), binding(),
                     themes::Theme::fallback());
  show(row);
  const double middleY = row.get_height() / 2.0;
  // Half way across, between the texts and the switch: still the row's click area.
  EXPECT_TRUE(reaches(row, 250, middleY, row.clickArea()));
  row.clicked();
  EXPECT_TRUE(value_);
  EXPECT_TRUE(row.isOn());
  // The row counts as on at once, while the knob reaches its end position only as the main loop
  // runs, so its position is polled.
  EXPECT_TRUE(pumpUntil([&] { return row.onFraction() == 1.0; }, 5));

  // Changed elsewhere: the row follows once told.
  value_ = false;
  row.refresh();
  EXPECT_FALSE(row.isOn());
  EXPECT_TRUE(pumpUntil([&] { return row.onFraction() == 0.0; }, 5));
}

TEST_F(SettingsToggleTest, underADisabledContainerAClickChangesNothing) {
  value_ = true;
  SettingsToggle row("Use content-specific fonts", std::nullopt, binding(),
                     themes::Theme::fallback());
  show(row);
  column_.set_sensitive(false);
  EXPECT_FALSE(reaches(row, 250, row.get_height() / 2.0, row.clickArea()));
  // Calling clicked() directly bypasses hit testing, so this checks that the row itself refuses
  // while its container is disabled.
  row.clicked();
  EXPECT_TRUE(value_);
  EXPECT_TRUE(row.isOn());
  column_.set_sensitive(true);
  row.clicked();
  EXPECT_FALSE(value_);
}

TEST_F(SettingsToggleTest, aRowUnderADisabledContainerIsReportedDisabled) {
  SettingsToggle row("Allow read actions from other apps", std::nullopt, binding(),
                     themes::Theme::fallback());
  show(row);
  // GTK returns null when the state matches, otherwise a newly allocated description of the
  // mismatch, which has to be freed.
  const auto reportedDisabled = [&](gboolean disabled) {
    char* wrong = gtk_test_accessible_check_state(GTK_ACCESSIBLE(row.clickArea().gobj()),
                                                  GTK_ACCESSIBLE_STATE_DISABLED, disabled);
    const bool matches = wrong == nullptr;
    g_free(wrong);
    return matches;
  };
  EXPECT_TRUE(reportedDisabled(FALSE));
  column_.set_sensitive(false);
  // The row was never disabled itself. The state has to follow its container, and go back once the
  // container is enabled again.
  EXPECT_TRUE(reportedDisabled(TRUE));
  column_.set_sensitive(true);
  EXPECT_TRUE(reportedDisabled(FALSE));
}

TEST_F(SettingsToggleTest, tabReachesTheRowAndSpaceOrReturnFlipIt) {
  SettingsToggle row("Smart typography", std::nullopt, binding(), themes::Theme::fallback());
  show(row);
  // Tab from the window's start: the row is the first (and only) stop.
  window_.unset_focus();
  window_.child_focus(Gtk::DirectionType::TAB_FORWARD);
  EXPECT_EQ(window_.get_focus(), &row.clickArea());

  using Mod = Gdk::ModifierType;
  // One key press; flips is both the expected return value of keyPressed and whether the setting
  // should change.
  struct Case {
    guint keyval;
    Mod state;
    bool flips;
  };
  const Case cases[] = {
      {GDK_KEY_space, Mod{}, true},
      {GDK_KEY_Return, Mod{}, true},
      {GDK_KEY_KP_Enter, Mod{}, true},
      {GDK_KEY_space, Mod::SHIFT_MASK, true},
      {GDK_KEY_space, Mod::CONTROL_MASK, false},  // a shortcut, not the row's
      {GDK_KEY_Return, Mod::ALT_MASK, false},
      {GDK_KEY_a, Mod{}, false},
      {GDK_KEY_Tab, Mod{}, false},  // moves the focus on
  };
  for (const Case& key : cases) {
    // The setting carries over from case to case, so each one compares with the value just before
    // it. Starting from false, the four flipping keys give true, false, true, false, and the
    // remaining ones leave it false.
    const bool before = value_;
    EXPECT_EQ(row.keyPressed(key.keyval, key.state), key.flips) << key.keyval;
    EXPECT_EQ(value_, key.flips ? !before : before) << key.keyval;
    EXPECT_EQ(row.isOn(), value_) << key.keyval;
  }

  // Under a disabled container the key is taken and changes nothing.
  column_.set_sensitive(false);
  const bool before = value_;
  row.keyPressed(GDK_KEY_space, Mod{});
  EXPECT_EQ(value_, before);
}

TEST_F(SettingsToggleTest, theMasterCardsMarginTakesNoClicks) {
  MasterSettingsToggle card("Capture bar", std::string("Quick capture"), binding(),
                            themes::Theme::fallback());
  show(card);
  Gtk::Widget& area = card.toggle().clickArea();
  // Points 6 in from the corner and from the right edge lie on the card but outside the inner
  // toggle's click area. The centre, checked last, shows that the area is reachable at all.
  EXPECT_FALSE(reaches(card, 6, 6, area));
  EXPECT_FALSE(reaches(card, card.get_width() - 6, card.get_height() / 2.0, area));
  EXPECT_TRUE(reaches(card, card.get_width() / 2.0, card.get_height() / 2.0, area));
}

}  // namespace
}  // namespace kestrow::settings::ui
