/*
 * Exercises the wrapper that makes an item's content copyable. A click goes either to the primary
 * action or to a pasteboard, and here that pasteboard records what it is given. Some tests call
 * the item directly; others send real pointer and key events through the X server and turn the
 * main loop until they arrive. The fixture shares one environment, with settings and pasteboard,
 * among a test's items. The later tests follow which widget carries the focus and the copy action,
 * and what happens when that widget or the whole item goes away.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/cursor.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/support/WidgetDisposal.h"

namespace kestrow::rendered::ui {
namespace {

// Keeps each written text and its format at the same index of two lists, so tests can compare what
// was copied and how often. Both have to be cleared together between cases.
class RecordingPasteboard final : public CopyPasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override {
    copies.push_back(text);
    formats.push_back(format);
  }
  std::vector<kf::Text> copies;
  std::vector<CopyFormat> formats;
};

class CopyableItemTest : public ::testing::Test {
 protected:
  // GTK must be initialised before any widget exists, and gtkmm's own setup has to follow because
  // no Gtk::Application runs here to do it.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The process id in the folder name keeps test processes running at the same time from sharing
  // stored settings.
  CopyableItemTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-copyable-item-" + std::to_string(::getpid()))),
        defaults_("test.copyableitem", folder_),
        settings_(defaults_) {
    environment_ = std::make_shared<SectionEnvironment>();
    // The environment gets plain pointers to two members of the fixture. It is declared after
    // both, so the fixture drops its hold on the environment before they are destroyed.
    environment_->context.settings = &settings_;
    environment_->pasteboard = &pasteboard_;
  }
  ~CopyableItemTest() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  kf::Defaults defaults_;
  RenderSettings settings_;
  RecordingPasteboard pasteboard_;
  std::shared_ptr<SectionEnvironment> environment_;
};

TEST_F(CopyableItemTest, copiesOrRunsItsPrimaryActionByModifierInTheEffectiveFormat) {
  // The defaults describe the plainest case, a plain click that copies as markdown, so each row
  // names just what differs from it.
  struct Case {
    const char* name;
    bool hasPrimary = false;
    std::optional<CopyFormat> override;
    std::string stored;
    CopyableItem::Click click = CopyableItem::Click::plain;
    CopyableItem::Outcome outcome = CopyableItem::Outcome::copied;
    CopyFormat format = CopyFormat::markdown;
  };
  const Case cases[] = {
      {.name = "no action copies in the user's format",
       .stored = "plain",
       .format = CopyFormat::plainText},
      {.name = "a stored text naming no format copies as markdown", .stored = "bogus"},
      {.name = "the override wins over the user's format",
       .override = CopyFormat::html,
       .stored = "plain",
       .format = CopyFormat::html},
      {.name = "a Ctrl-click without an action copies",
       .stored = "plain",
       .click = CopyableItem::Click::withCopyModifier,
       .format = CopyFormat::plainText},
      {.name = "a plain click runs the action alone",
       .hasPrimary = true,
       .stored = "plain",
       .outcome = CopyableItem::Outcome::primaryAction,
       .format = CopyFormat::plainText},
      {.name = "a Ctrl-click copies and leaves the action alone",
       .hasPrimary = true,
       .stored = "richText",
       .click = CopyableItem::Click::withCopyModifier,
       .format = CopyFormat::richText},
  };
  // The flash ends by this clock, so the test can step past its 0.4 seconds without waiting. It
  // must outlive the items, whose resets are scheduled on it.
  kf::FakeMainLoopClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pasteboard_.copies.clear();
    pasteboard_.formats.clear();
    settings_.copyFormatRaw.set(c.stored);
    int actions = 0;
    kf::Text content = u"before";
    CopyableItem::Options options{.copyContentProvider = [&] { return content; },
                                  .copyFormatOverride = c.override};
    if (c.hasPrimary) options.onPrimaryTap = [&] { ++actions; };
    Gtk::Label label("item");
    CopyableItem item(environment_, std::move(options), label);
    content = u"at the click";  // asked when copying, not when built

    EXPECT_EQ(item.activate(c.click), c.outcome);
    if (c.outcome == CopyableItem::Outcome::copied) {
      EXPECT_EQ(pasteboard_.copies, std::vector<kf::Text>{u"at the click"});
      EXPECT_EQ(pasteboard_.formats, std::vector<CopyFormat>{c.format});
      // A click does one thing or the other: a copy never counts as an action, and the branch
      // below expects no copy and no flash when the action ran.
      EXPECT_EQ(actions, 0);
      EXPECT_TRUE(item.isFlashing());
      clock.advance(0.41);
      EXPECT_FALSE(item.isFlashing());
    } else {
      EXPECT_TRUE(pasteboard_.copies.empty());
      EXPECT_EQ(actions, 1);
      EXPECT_FALSE(item.isFlashing());
    }

    // The "Copy" action copies whatever the item's primary action.
    pasteboard_.copies.clear();
    pasteboard_.formats.clear();
    // The count may already be 1 from the click above, so the check afterwards compares against
    // this value and not against 0.
    const int actionsBefore = actions;
    ASSERT_TRUE(item.activate_action("item.copy"));
    EXPECT_EQ(pasteboard_.copies, std::vector<kf::Text>{u"at the click"});
    EXPECT_EQ(pasteboard_.formats, std::vector<CopyFormat>{c.format});
    EXPECT_EQ(actions, actionsBefore);
    EXPECT_TRUE(item.isFlashing());
    // Lets the flash run out before the item is destroyed at the end of this pass.
    clock.advance(0.41);
  }
}

// The Ctrl bit decides, whatever else is set. The state that comes with a click can also hold
// Shift or the pressed button, so comparing the whole mask with Ctrl would miss those clicks.
TEST_F(CopyableItemTest, onlyTheControlKeyMakesACopyClick) {
  using enum Gdk::ModifierType;
  struct Case {
    const char* name;
    Gdk::ModifierType modifiers;
    CopyableItem::Click click;
  };
  const Case cases[] = {
      {"nothing held", static_cast<Gdk::ModifierType>(0), CopyableItem::Click::plain},
      {"Ctrl", CONTROL_MASK, CopyableItem::Click::withCopyModifier},
      {"Ctrl with Shift", CONTROL_MASK | SHIFT_MASK, CopyableItem::Click::withCopyModifier},
      {"Ctrl with the button", CONTROL_MASK | BUTTON1_MASK, CopyableItem::Click::withCopyModifier},
      {"Shift", SHIFT_MASK, CopyableItem::Click::plain},
      {"Alt", ALT_MASK, CopyableItem::Click::plain},
      {"Super", SUPER_MASK, CopyableItem::Click::plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CopyableItem::clickWith(c.modifiers), c.click);
  }
}

TEST_F(CopyableItemTest, showsThePointingHandAndFlashesInTheThemesColourAtAQuarter) {
  Gtk::Label label("item");
  // Built with empty options: the cursor and the flash colour depend on neither a provider nor an
  // action.
  CopyableItem item(environment_, {}, label);
  ASSERT_NE(item.get_cursor(), nullptr);
  EXPECT_EQ(item.get_cursor()->get_name(), "pointer");

  // The theme's colour is first converted to the form used for drawing, so that both sides of the
  // comparison are the same kind of value. The flash keeps its red, green and blue and takes a
  // quarter of its alpha.
  const kf::Rgba theme = drawn(environment_->theme().copyFlash);
  EXPECT_EQ(item.flashFill(), theme.withAlpha(theme.alpha * 0.25));
  EXPECT_EQ(copyFlashCornerRadius, 6);
}

// Clicks `widget` at `across` of its width through the X server with `keys` held, as a user
// would. Each click goes to a new place: a pointer already there never reports the move.
void clickThroughX(Gtk::Window& window, Gtk::Widget& widget, double across,
                   const std::string& keys) {
  // Finds the point inside the window first, halfway down the widget's height. A failed assertion
  // in this helper leaves the helper alone, and the calling test carries on to its own checks.
  double windowX = 0;
  double windowY = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(window.gobj()),
                                               widget.get_width() * across,
                                               widget.get_height() / 2.0, &windowX, &windowY));
  // The window widget may start some way inside its surface, so this offset is added to turn
  // window coordinates into the surface coordinates the pointer is moved by.
  double surfaceX = 0;
  double surfaceY = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &surfaceX, &surfaceY);
  // The search waits for a window whose title matches exactly, and the move is relative to it.
  // Each test therefore needs a window title of its own, free of characters that mean something to
  // the shell or the pattern.
  std::string command = "xdotool search --sync --name '^" + std::string(window.get_title()) +
                        "$' mousemove --sync --window %1 " +
                        std::to_string(static_cast<int>(windowX + surfaceX)) + " " +
                        std::to_string(static_cast<int>(windowY + surfaceY));
  // The key goes down and up within the same command, so it is not still held when the next click
  // comes.
  command += keys.empty() ? " click 1" : " keydown " + keys + " click 1 keyup " + keys;
  // This blocks until the command ends, and the main loop does not turn meanwhile. The caller has
  // to turn it before the click has any effect.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(CopyableItemTest, aRealCtrlClickCopiesWhereAPlainClickRunsTheAction) {
  int actions = 0;
  auto* label = Gtk::make_managed<Gtk::Label>("a task to tick");
  auto* item = Gtk::make_managed<CopyableItem>(
      environment_,
      CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"- [ ] a task"); },
                            .onPrimaryTap = [&] { ++actions; }},
      *label);
  Gtk::Window window;
  // Without decorations, no title bar takes part in the window's layout or its clicks.
  window.set_decorated(false);
  window.set_title("KestrowCopyableItemTest");
  window.set_default_size(300, 80);
  window.set_child(*item);
  window.present();
  // The click position is worked out from the item's width, so the item must be mapped and laid
  // out before the first click.
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return item->get_mapped() && item->get_width() > 0; }, 10));

  // The clicks go to 0.3 and then 0.7 of the width, which gives the pointer a real move each time.
  clickThroughX(window, *item, 0.3, "");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return actions == 1; }, 10));
  EXPECT_TRUE(pasteboard_.copies.empty());

  clickThroughX(window, *item, 0.7, "ctrl");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !pasteboard_.copies.empty(); }, 10));
  EXPECT_EQ(pasteboard_.copies, std::vector<kf::Text>{u"- [ ] a task"});
  // Still 1 from the plain click: the Ctrl-click copied without running the action as well.
  EXPECT_EQ(actions, 1);
}

TEST_F(CopyableItemTest, aClickOutsideItsClickAreaNeitherActsNorCopies) {
  int actions = 0;
  auto* label = Gtk::make_managed<Gtk::Label>("a task to tick");
  auto* item = Gtk::make_managed<CopyableItem>(
      environment_,
      CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"- [ ] a task"); },
                            .onPrimaryTap = [&] { ++actions; }},
      *label);
  // The left half counts, and keeps counting once the options are replaced.
  item->setClickArea([item](double x, double) { return x < item->get_width() / 2.0; });
  // Replaces the options after the click area was set. If that dropped the area, the click at 0.8
  // below would run the action too.
  item->setOptions({.copyContentProvider = [] { return kf::Text(u"- [ ] a task"); },
                    .onPrimaryTap = [&] { ++actions; }});
  Gtk::Window window;
  window.set_decorated(false);
  window.set_title("KestrowCopyableItemAreaTest");
  window.set_default_size(300, 80);
  window.set_child(*item);
  window.present();
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return item->get_mapped() && item->get_width() > 0; }, 10));
  // Asks the item directly first. The default width is 300, so x = 10 lies well within the left
  // half, and 0.8 of the width lies outside it.
  EXPECT_TRUE(item->takesClickAt(10, 5));
  EXPECT_FALSE(item->takesClickAt(item->get_width() * 0.8, 5));

  // Clicks arrive in order: once the one inside acted, the one before it outside was seen.
  clickThroughX(window, *item, 0.8, "");
  clickThroughX(window, *item, 0.3, "");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return actions >= 1; }, 10));
  // A count of 2 would mean that the click outside the area had acted as well.
  EXPECT_EQ(actions, 1);

  // The same order for copying: the click outside goes first, so a copy it made would already be
  // in the list next to the one from inside.
  clickThroughX(window, *item, 0.9, "ctrl");
  clickThroughX(window, *item, 0.2, "ctrl");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !pasteboard_.copies.empty(); }, 10));
  EXPECT_EQ(pasteboard_.copies.size(), 1u);
  EXPECT_EQ(actions, 1);
  // The pointer rests over the half that counts: the pointing hand shows there.
  ASSERT_NE(item->get_cursor(), nullptr);
  EXPECT_EQ(item->get_cursor()->get_name(), "pointer");
}

// Follows the accessible element, the widget an item is read by. It starts as the content and can
// be set to a widget inside it; the focus and the copy action go along with it.
TEST_F(CopyableItemTest, theWidgetItIsReadByTakesTheFocusAndOffersItsCopy) {
  int actions = 0;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  auto* words = Gtk::make_managed<Gtk::Label>("a task to tick");
  box->append(*words);
  auto* item = Gtk::make_managed<CopyableItem>(
      environment_,
      CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"- [ ] a task"); },
                            .onPrimaryTap = [&] { ++actions; }},
      *box);
  Gtk::Window window;
  window.set_child(*item);
  window.present();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return item->get_mapped(); }, 10));

  // Read by the content until another widget is named, which then takes the focus instead.
  EXPECT_EQ(&item->accessibleElement(), box);
  ASSERT_TRUE(item->grab_focus());
  EXPECT_TRUE(box->is_focus());
  item->setAccessibleElement(*words);
  EXPECT_EQ(&item->accessibleElement(), words);
  // The old element gives up being focusable, so one item does not offer two places for the focus
  // to stop.
  EXPECT_FALSE(box->get_focusable());
  ASSERT_TRUE(item->grab_focus());
  EXPECT_TRUE(words->is_focus());

  // The copy goes with the name, and leaves the primary action alone.
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(words->gobj()), "item.copy", nullptr));
  EXPECT_EQ(pasteboard_.copies, std::vector<kf::Text>{u"- [ ] a task"});
  EXPECT_EQ(actions, 0);
}

TEST_F(CopyableItemTest, anElementThatGoesHandsOverToTheContentThenToTheOneFoundNext) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  auto* before = Gtk::make_managed<Gtk::Label>("plain words");
  box->append(*before);
  auto* item = Gtk::make_managed<CopyableItem>(
      environment_, CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"words"); }},
      *box);
  Gtk::Window window;
  window.set_child(*item);
  window.present();
  // The second argument says how to find a successor if the element goes away. It looks at the box
  // each time it is called, so it can return a label that does not exist yet.
  item->setAccessibleElement(*before, [box] { return box->get_first_child(); });
  EXPECT_EQ(&item->accessibleElement(), before);

  // The words shown anew in another widget, as a row does when they gain formatting.
  box->remove(*before);
  auto* after = Gtk::make_managed<Gtk::Label>("**plain** words");
  box->append(*after);
  EXPECT_EQ(&item->accessibleElement(), box);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return &item->accessibleElement() == after; }, 10));
  EXPECT_TRUE(after->get_focusable());
  // The content was just a stopgap, so it stops being focusable again when the new label takes
  // over.
  EXPECT_FALSE(box->get_focusable());
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(after->gobj()), "item.copy", nullptr));
  EXPECT_EQ(pasteboard_.copies, std::vector<kf::Text>{u"words"});
}

// Content that keeps a card of its own alive and lets go of it only in its destructor, once the
// toolkit has disposed the content itself: as a table block's host holds its table's widget.
class CardHoldingBox : public Gtk::Box {
 public:
  // The extra reference is held on top of the parent's own. It keeps the card alive when the box
  // lets go of its children.
  CardHoldingBox() : card_(Gtk::make_managed<Gtk::Label>("card")) {
    card_->reference();
    append(*card_);
  }
  // Gives back the reference taken in the constructor. Until this runs the card still exists,
  // though the box around it has already been disposed.
  ~CardHoldingBox() override { card_->unreference(); }
  [[nodiscard]] Gtk::Label& card() { return *card_; }

 private:
  Gtk::Label* card_;
};

// The element here sits inside the content and leaves its parent while that content is itself
// being disposed. Handing over to the content at that moment would touch a widget on its way out,
// which GTK would report as a critical message.
TEST_F(CopyableItemTest, contentThatGoesWithItsElementIsNotAdoptedOnTheWayOut) {
  int criticals = 0;
  // Counts GTK's critical messages. The handler is a plain C callback and cannot capture anything,
  // so the counter reaches it through the data pointer.
  const guint handler = g_log_set_handler(
      "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &criticals);
  auto* content = Gtk::make_managed<CardHoldingBox>();
  auto* item = Gtk::make_managed<CopyableItem>(environment_, CopyableItem::Options{}, *content);
  item->setAccessibleElement(content->card());
  EXPECT_EQ(&item->accessibleElement(), &content->card());
  // The item never gets a parent, so the test takes over its floating reference before having it
  // disposed.
  g_object_ref_sink(item->gobj());
  EXPECT_FALSE(kestrow::testing::hadChildrenWhenDisposed(GTK_WIDGET(item->gobj())));
  // The handler holds a pointer to a local counter, so it must be removed before this test
  // returns.
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(criticals, 0);
}

// The ordinary case next to the one above: plain content and no separate accessible element. The
// item must let go of its child when it is disposed, because a custom GTK widget has to unparent
// its children itself.
TEST_F(CopyableItemTest, aManagedItemHasNoChildLeftOnceDisposed) {
  auto* item = Gtk::make_managed<CopyableItem>(environment_, CopyableItem::Options{},
                                               *Gtk::make_managed<Gtk::Label>("item"));
  g_object_ref_sink(item->gobj());
  EXPECT_FALSE(kestrow::testing::hadChildrenWhenDisposed(GTK_WIDGET(item->gobj())));
}

}  // namespace
}  // namespace kestrow::rendered::ui
