/*
 * Drives the shortcuts panel in a real GTK window, with a store over its own defaults and a fake
 * in place of the desktop's global hot keys. Each test calls show() to build and lay out a panel,
 * then acts through button clicks, key presses, the store or the fake. The results are read back
 * from the visible labels, the recorder's field and the store. Rows and fields are references into
 * the current panel, so they end with the next show().
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/settings/ui/SettingsResetButton.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/shortcuts/ui/KeyRecorderView.h"
#include "app/shortcuts/ui/ShortcutRow.h"
#include "app/shortcuts/ui/ShortcutsSettingsPanel.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::shortcuts::ui {
namespace {

namespace m = modifier;

// The display server's keycodes of the keys pressed here (evdev + 8).
constexpr guint aKeycode = 30 + 8;
constexpr guint nKeycode = 49 + 8;

// Accepts each registration and remembers the action, not the combination. Since unregister leaves
// the list alone, an action stays registered here until refuseLater takes it out.
class FakeHotKeys final : public GlobalHotKeyPort {
 public:
  explicit FakeHotKeys(bool available) : available_(available) {}
  [[nodiscard]] bool isAvailable() const override { return available_; }
  bool registerHotKey(AppAction action, KeyCombo) override {
    registered_.push_back(action);
    return true;
  }
  void unregister(AppAction) override {}
  [[nodiscard]] bool isRegistered(AppAction action) const override {
    return std::find(registered_.begin(), registered_.end(), action) != registered_.end();
  }
  [[nodiscard]] sigc::signal<void(AppAction)>& hotKeyRefused() override { return refused_; }
  // The desktop takes a hot key back, as the portal's late answer does.
  void refuseLater(AppAction action) {
    // Erased before the signal goes out, so a handler that asks isRegistered already hears no. An
    // action registered more than once is in the list more than once, and std::erase removes all
    // its entries.
    std::erase(registered_, action);
    refused_.emit(action);
  }

 private:
  sigc::signal<void(AppAction)> refused_;
  bool available_;
  std::vector<AppAction> registered_;
};

// Every label's text under `widget`, in tree order.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& texts) {
  // Also checked here because the widget handed in by the caller may itself be a label, which the
  // child loop below would not test.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_visible()) {
    texts.push_back(label->get_text());
  }
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    // get_visible gives a widget's own flag, not that of its parents. Labels inside a hidden box
    // would still count as visible, so the walk leaves out the whole box.
    if (child->get_visible()) collectLabels(*child, texts);
  }
}

std::vector<std::string> labels(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  collectLabels(widget, texts);
  return texts;
}

// Compares whole label texts, so a sentence that is part of a longer label is not found.
bool shows(Gtk::Widget& widget, const std::string& text) {
  const auto texts = labels(widget);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ShortcutsSettingsPanelTest : public ::testing::Test {
 protected:
  // GTK has to be up before the fixture is built, since the window and the scroller are plain
  // members. There is no Gtk::Application here to start gtkmm, so its type wrappers are set up by
  // hand.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Builds a fresh panel and waits until it is laid out. A test may call this again for another
  // desktop, but references from the earlier panel are dangling after that.
  ShortcutsSettingsPanel& show(bool globalAvailable = true) {
    // The old panel leaves the scroller before it is destroyed, so the scroller never holds a dead
    // child.
    scroller_.unset_child();
    panel_.reset();
    // A store that the test made beforehand is kept, with the bindings it was seeded with.
    if (!store_) store_.emplace(defaults_);
    auto hotKeys = std::make_unique<FakeHotKeys>(globalAvailable);
    // Taken before the move below, which leaves the local pointer empty.
    hotKeys_ = hotKeys.get();
    panel_ = std::make_unique<ShortcutsSettingsPanel>(*store_, std::move(hotKeys),
                                                      themes::Theme::fallback());
    scroller_.set_child(*panel_);
    window_.set_child(scroller_);
    window_.set_default_size(600, 800);
    window_.present();
    // The width stays 0 until GTK has allocated the panel. EXPECT is used because ASSERT returns
    // without a value and cannot stand in a function that returns a reference.
    EXPECT_TRUE(rendered::test::pumpUntil([&] { return panel_->get_width() > 0; }, 20));
    return *panel_;
  }

  // The process id in the folder name keeps test programs that run at the same time out of each
  // other's defaults.
  kf::Defaults defaults_{"shortcuts-ui",
                         std::filesystem::temp_directory_path() /
                             ("kestrow-shortcuts-ui-" + std::to_string(::getpid()))};
  // Optional so that a test can seed defaults_ first and make the store itself. Members are
  // destroyed in reverse order, so the panel declared below goes before the store it was built on,
  // and the store before its defaults.
  std::optional<ShortcutStore> store_;
  Gtk::Window window_;
  Gtk::ScrolledWindow scroller_;
  std::unique_ptr<ShortcutsSettingsPanel> panel_;
  // Valid as long as the current panel_ lives, and set again by each show().
  FakeHotKeys* hotKeys_ = nullptr;  // the panel's
};

TEST_F(ShortcutsSettingsPanelTest, listsTheSectionsWithTheGlobalAsideOnlyWhereItApplies) {
  const std::string aside = "Works even when Kestrow is not focused";
  ShortcutsSettingsPanel& panel = show();
  ASSERT_EQ(panel.sections().size(), 6u);
  for (size_t index = 0; index < panel.sections().size(); ++index) {
    SCOPED_TRACE(index);
    // Checks both ways: section 4 has to show the aside and the other five must not.
    EXPECT_EQ(shows(*panel.sections()[index], aside), index == 4);
  }
  EXPECT_TRUE(shows(*panel.sections()[0], "MENU COMMANDS"));
  EXPECT_TRUE(shows(*panel.sections()[5], "Smart paste (rich text, media, tables)"));
  EXPECT_TRUE(shows(*panel.sections()[5], "Fixed shortcuts, not reassignable"));

  // Replaces the first panel, so `panel` above must not be used from here on.
  ShortcutsSettingsPanel& bare = show(false);
  EXPECT_FALSE(shows(*bare.sections()[4], aside));
  EXPECT_TRUE(shows(bare.row(AppAction::textCapture),
                    "Global shortcuts are not available on this desktop."));
  EXPECT_FALSE(bare.row(AppAction::textCapture).recorder().get_sensitive());
}

TEST_F(ShortcutsSettingsPanelTest, aBindingOnABuiltInKeyShowsItsOwnerInTheRow) {
  ShortcutsSettingsPanel& panel = show();
  ShortcutRow& row = panel.row(AppAction::showSettings);
  EXPECT_FALSE(shows(row, "Already used by Smart paste (rich text, media, tables)"));
  // Written straight to the store, past the recorder and its question about taken keys. The row
  // was fetched before the change and must follow it without a new show().
  store_->setBinding(KeyCombo{keycode::v, m::command}, AppAction::showSettings);
  EXPECT_TRUE(shows(row, "Already used by Smart paste (rich text, media, tables)"));
  EXPECT_EQ(row.recorder().field().field().keyCombo(), (KeyCombo{keycode::v, m::command}));
}

// The stored modifiers 4352 are 0x1100, which is 0x1000 for the control flag plus 0x100 for the
// command flag.
TEST_F(ShortcutsSettingsPanelTest, resetPutsEveryDefaultBackAndDropsTheCallouts) {
  // New Note holds the combination Select Line got as its default since.
  defaults_.set(std::string(ShortcutStore::defaultsKey),
                kf::Data{R"({"newNote":{"keyCode":37,"modifiers":4352}})"});
  // Made here and not in show(), because the conflict has to be resolved before the panel is
  // built. show() then finds this store and keeps it.
  store_.emplace(defaults_);
  ASSERT_EQ(store_->resolveUpgradeConflicts().size(), 1u);
  ShortcutsSettingsPanel& panel = show();
  ShortcutRow& selectLine = panel.row(AppAction::selectLine);
  EXPECT_TRUE(selectLine.dismissButton().get_visible());
  // New Note keeps the shared combination, so Select Line is left with none until the reset.
  EXPECT_EQ(selectLine.recorder().field().field().keyCombo(), std::nullopt);

  // Emitting the GTK signal runs the button's handlers without a pointer event.
  g_signal_emit_by_name(panel.resetButton().gobj(), "clicked");
  EXPECT_FALSE(selectLine.dismissButton().get_visible());
  EXPECT_EQ(selectLine.recorder().field().field().keyCombo(), defaultCombo(AppAction::selectLine));
  EXPECT_EQ(panel.row(AppAction::newNote).recorder().field().field().keyCombo(),
            defaultCombo(AppAction::newNote));
}

TEST_F(ShortcutsSettingsPanelTest, theRecorderHintsAtRefusedKeysAndRecordsTheNextCombination) {
  ShortcutsSettingsPanel& panel = show();
  ShortcutRow& row = panel.row(AppAction::newNote);
  KeyRecorderNSView& field = row.recorder().field();
  g_signal_emit_by_name(field.gobj(), "clicked");
  ASSERT_TRUE(field.field().isRecording());
  // Caps Lock does not count as a modifier.
  EXPECT_TRUE(field.keyPressed(GDK_KEY_A, aKeycode, Gdk::ModifierType::LOCK_MASK));
  // A refused key counts as handled but does not end the recording, so the user can try again
  // while the hint is shown.
  EXPECT_TRUE(field.field().isRecording());
  ASSERT_TRUE(row.recorder().hint());
  EXPECT_EQ(kf::toUtf8(*row.recorder().hint()), "Shortcuts require Ctrl, Alt, Shift or Super");
  // A lone Ctrl press changes nothing.
  EXPECT_TRUE(field.keyPressed(GDK_KEY_Control_L, 37, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_TRUE(field.field().isRecording());

  // Num Lock (the X server's Mod2) does not count either.
  EXPECT_TRUE(field.keyPressed(GDK_KEY_n, nKeycode,
                               Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                   static_cast<Gdk::ModifierType>(1 << 4)));
  EXPECT_FALSE(field.field().isRecording());
  EXPECT_EQ(row.recorder().hint(), std::nullopt);
  // The stored key has a numbering of its own: the display's keycode 49 + 8 = 57 for N becomes
  // 0x2D. Ctrl is stored as command and Alt as option, while the Num Lock bit leaves no trace.
  EXPECT_EQ(store_->effectiveBinding(AppAction::newNote), (KeyCombo{0x2D, m::command | m::option}));
  EXPECT_EQ(field.field().keyCombo(), (KeyCombo{0x2D, m::command | m::option}));

  // Another command's key: the recorder goes back to the binding while the row asks.
  g_signal_emit_by_name(field.gobj(), "clicked");
  EXPECT_TRUE(field.keyPressed(GDK_KEY_p, 25 + 8, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_TRUE(shows(row, "Already used by Command Palette"));
  EXPECT_TRUE(row.confirmButton().get_visible());
  EXPECT_EQ(field.field().keyCombo(), (KeyCombo{0x2D, m::command | m::option}));
}

TEST_F(ShortcutsSettingsPanelTest, aHotKeyTheDesktopRefusesLaterIsToldInTheShownRowAtOnce) {
  const std::string unavailable = "Shortcut unavailable. Another app may be using it.";
  ShortcutsSettingsPanel& panel = show();
  ShortcutRow& row = panel.row(AppAction::textCapture);
  KeyRecorderNSView& field = row.recorder().field();
  g_signal_emit_by_name(field.gobj(), "clicked");
  constexpr guint spaceKeycode = 57 + 8;
  EXPECT_TRUE(field.keyPressed(GDK_KEY_space, spaceKeycode,
                               Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK));
  ASSERT_FALSE(field.field().isRecording());
  EXPECT_FALSE(shows(row, unavailable)) << "the desktop took the key at first";

  // The fake sends the signal for whatever action it is given, so this shows that the row compares
  // the action with its own.
  hotKeys_->refuseLater(AppAction::clipboardCapture);
  EXPECT_FALSE(shows(row, unavailable)) << "another action's key";
  hotKeys_->refuseLater(AppAction::textCapture);
  // No main loop turn lies between the signal and this check, so the row has to change within the
  // signal handler.
  EXPECT_TRUE(shows(row, unavailable));
  // The refusal leaves the binding in the store; the row reports it and the user's choice stays.
  EXPECT_EQ(store_->effectiveBinding(AppAction::textCapture),
            (KeyCombo{keycode::space, m::command | m::option}));
}

TEST_F(ShortcutsSettingsPanelTest, tabLeavesARecordingToTheWindowAndKeepsTheBinding) {
  ShortcutsSettingsPanel& panel = show();
  ShortcutRow& row = panel.row(AppAction::newNote);
  KeyRecorderNSView& field = row.recorder().field();
  constexpr guint tabKeycode = 15 + 8;
  // GDK reports Shift+Tab as ISO_Left_Tab, a key value of its own on the same physical key, so
  // both have to be recognized. The second round starts a new recording, which works because the
  // first round ended its own.
  for (const auto& [keyval, state] :
       {std::pair{GDK_KEY_Tab, Gdk::ModifierType{}},
        std::pair{GDK_KEY_ISO_Left_Tab, Gdk::ModifierType::SHIFT_MASK}}) {
    SCOPED_TRACE(keyval);
    g_signal_emit_by_name(field.gobj(), "clicked");
    ASSERT_TRUE(field.field().isRecording());
    // Not handled: the window moves the focus on.
    EXPECT_FALSE(field.keyPressed(keyval, tabKeycode, state));
    EXPECT_FALSE(field.field().isRecording());
    EXPECT_EQ(store_->effectiveBinding(AppAction::newNote), defaultCombo(AppAction::newNote));
    EXPECT_EQ(field.field().keyCombo(), defaultCombo(AppAction::newNote));
  }
}

// The field's own text at its drawn size (9 points, medium weight), in pixels.
int drawnTextWidth(KeyRecorderNSView& field) {
  // Made from the field's own Pango context, so family and resolution match what the field draws
  // with.
  auto layout = field.create_pango_layout(field.field().displayText());
  Pango::FontDescription font = layout->get_context()->get_font_description();
  // Pango sizes are in 1/1024 point: 12 * 1024 * 3 / 4 is 9216, or 9 points. Multiplying before
  // dividing keeps the integer arithmetic exact.
  font.set_size(12 * PANGO_SCALE * 3 / 4);
  font.set_weight(Pango::Weight::MEDIUM);
  layout->set_font_description(font);
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  return width;
}

TEST_F(ShortcutsSettingsPanelTest, aCombinationWiderThanTheFieldWidensItToTheWholeText) {
  // The desktop's key names, as the program shows them.
  const platform::GdkKeyLayout layout(gdk_display_get_default());
  setCurrentKeyLayout(&layout);
  // Declared after `layout`, so it is destroyed first and clears the global pointer while the
  // layout still exists. This also holds when a failed ASSERT leaves the test early.
  struct Restore {
    ~Restore() { setCurrentKeyLayout(nullptr); }
  } restore;
  ShortcutsSettingsPanel& panel = show();
  KeyRecorderNSView& field = panel.row(AppAction::deleteNote).recorder().field();
  // Delete Note's own Shift+Ctrl+Backspace, shown again under that layout.
  field.field().update(std::nullopt);
  // The update to no combination just above makes this one a real change of the field's content.
  field.field().update(defaultCombo(AppAction::deleteNote));
  // The new width exists only after GTK has laid the window out again.
  rendered::test::settle();
  // These two assertions guard the premise: the text has to be the spelled-out key name and too
  // wide for the normal field. With a shorter text the width check below would pass without any
  // widening.
  ASSERT_NE(field.field().displayText().find("Back"), std::string::npos)
      << field.field().displayText();
  ASSERT_GT(drawnTextWidth(field),
            KeyRecorderNSView::fieldWidth - 2 * KeyRecorderNSView::textInset);
  EXPECT_GE(field.get_width(), drawnTextWidth(field) + 2 * KeyRecorderNSView::textInset);
  // A short combination gives the field its own 120 × 22 back.
  field.field().update(KeyCombo{0x2D, m::command});
  rendered::test::settle();
  EXPECT_EQ(field.get_width(), KeyRecorderNSView::fieldWidth);
  EXPECT_EQ(field.get_height(), KeyRecorderNSView::fieldHeight);
}

}  // namespace
}  // namespace kestrow::shortcuts::ui
