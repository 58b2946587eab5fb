/*
 * Drives the capture bar's controller on a real GTK display: showing, hiding, fading, placing, key
 * handling and capturing from the clipboard. Controllers are given the fixture's own notification
 * center, where the counters for shows and hides listen. Work that finishes later, such as fades,
 * focus and clipboard answers, needs the default main context turned, so tests wait with turnUntil
 * or turnFor. The animation setting belongs to the process, so tests that depend on it set it
 * before they build a controller.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <stdlib.h>

#include "app/capture/bar/CaptureBarMetrics.h"
#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/panel/ui/TextCaptureBarController.h"
#include "app/capture/panel/ui/TextCaptureBarPanel.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/media/capture/CaptureStaging.h"
#include "app/media/capture/ui/ImageDropContainerView.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Text.h"

namespace kestrow::capture::panel::ui {
namespace {

// Turns the main loop until `isDone` holds or `seconds` of real time have passed.
bool turnUntil(const std::function<bool()>& isDone, double seconds = 10) {
  // The condition is asked before the deadline, so one that already holds succeeds without a turn
  // of the loop. The steady clock keeps changes of the system time out of the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!isDone()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE means do not block: with no event pending the loop comes round to check the deadline.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

void turnFor(double seconds) {
  (void)turnUntil([] { return false; }, seconds);
}

void setAnimations(bool enabled) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled ? TRUE : FALSE,
               nullptr);
}

// Hardware keycodes of the X server: evdev plus 8.
constexpr guint leftBracketKey = 26 + 8;
constexpr guint letterAKey = 30 + 8;

// Counts the show and hide notifications. The callbacks use `this`, and the tokens, declared after
// the center, are destroyed before it.
class TextCaptureBarControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tokens.push_back(center.addObserver(std::string(bar::didShowNotification),
                                        [this](const kf::Notification&) { ++shows; }));
    tokens.push_back(center.addObserver(std::string(bar::didHideNotification),
                                        [this](const kf::Notification&) { ++hides; }));
  }
  // GtkSettings is shared by the process, so a test that switched animations off would otherwise
  // affect the next.
  void TearDown() override { setAnimations(true); }

  kf::NotificationCenter center;
  std::vector<kf::ObserverToken> tokens;
  int shows = 0;
  int hides = 0;
};

TEST_F(TextCaptureBarControllerTest, showsAndHidesAtOnceWithoutAnimations) {
  setAnimations(false);
  TextCaptureBarController controller(center);
  ASSERT_NE(controller.panel(), nullptr);
  EXPECT_FALSE(controller.isVisible());
  controller.hideBar();
  EXPECT_EQ(hides, 0);

  controller.showBar();
  EXPECT_TRUE(controller.isVisible());
  EXPECT_EQ(controller.panel()->get_opacity(), 1.0);
  EXPECT_EQ(shows, 1);
  // Centred on the screen, the card's bottom a quarter of the height up.
  GdkRectangle screen{};
  // The list model hands out a new reference, released below once the geometry is read.
  auto* monitor = static_cast<GdkMonitor*>(
      g_list_model_get_item(gdk_display_get_monitors(gdk_display_get_default()), 0));
  gdk_monitor_get_geometry(monitor, &screen);
  g_object_unref(monitor);
  // On a 1920 by 1080 screen x is 960 - 372 = 588 and the bottom edge lies at 1080 - (270 - 32) =
  // 842.
  EXPECT_EQ(controller.frame().x, screen.width / 2.0 - 372);
  EXPECT_EQ(controller.frame().y + controller.frame().height,
            screen.height - (0.25 * screen.height - 32));

  controller.hideBar();
  EXPECT_FALSE(controller.isVisible());
  EXPECT_EQ(hides, 1);
}

// The application makes the panel's window before its main windows and hands it over: the
// controller fills that one and adds no window of its own to the toolkit's list.
TEST_F(TextCaptureBarControllerTest, fillsThePanelMadeBeforehandAndMakesNoWindowOfItsOwn) {
  setAnimations(false);
  GListModel* toplevels = gtk_window_get_toplevels();
  auto made = std::make_unique<TextCaptureBarPanel>();
  made->set_name("made-beforehand");
  // Counted after the panel is made and before the controller, so an extra window from the
  // controller would raise the number.
  const guint windows = g_list_model_get_n_items(toplevels);
  TextCaptureBarController controller(std::move(made), center);
  EXPECT_EQ(g_list_model_get_n_items(toplevels), windows);
  ASSERT_NE(controller.panel(), nullptr);
  EXPECT_EQ(controller.panel()->get_name(), "made-beforehand");
  EXPECT_NE(controller.dropContainer(), nullptr);
  controller.showBar();
  EXPECT_TRUE(controller.isVisible());
  EXPECT_TRUE(controller.panel()->get_visible());
  controller.hideBar();
  EXPECT_FALSE(controller.isVisible());
}

TEST_F(TextCaptureBarControllerTest, theMenusFormattingReachesTheCaptureFieldWhileItHasTheFocus) {
  setAnimations(false);
  TextCaptureBarController controller(center);
  controller.showBar();
  GtkWidget* panel = GTK_WIDGET(controller.panel()->gobj());
  // The focus may settle only once the loop turns, so it is awaited before it is read.
  ASSERT_TRUE(turnUntil([&] { return gtk_window_get_focus(GTK_WINDOW(panel)) != nullptr; }));
  EXPECT_TRUE(
      commands::ui::focusedValuesAt(gtk_window_get_focus(GTK_WINDOW(panel))).formatEditorCommand());
  // Outside the field (the panel itself) there is nothing to format.
  EXPECT_FALSE(commands::ui::focusedValuesAt(panel).formatEditorCommand());
  controller.hideBar();
}

TEST_F(TextCaptureBarControllerTest, aShowDuringTheFadeOutStays) {
  setAnimations(true);
  TextCaptureBarController controller(center);
  controller.showBar();
  // The fade in starts from 0 and has not moved, as the loop has not turned yet.
  EXPECT_EQ(controller.panel()->get_opacity(), 0.0);
  ASSERT_TRUE(turnUntil([&] { return controller.panel()->get_opacity() == 1.0; }))
      << "the fade in ends";

  controller.hideBar();
  EXPECT_TRUE(controller.isVisible()) << "fading out";
  controller.showBar();
  // Gives an abandoned fade out time to finish if it were still running; its end would hide the
  // bar and raise `hides`.
  turnFor(0.5);
  EXPECT_TRUE(controller.isVisible());
  EXPECT_EQ(controller.panel()->get_opacity(), 1.0);
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(shows, 2);

  controller.hideBar();
  ASSERT_TRUE(turnUntil([&] { return !controller.isVisible(); })) << "the fade out ends";
  EXPECT_EQ(hides, 1);
}

TEST_F(TextCaptureBarControllerTest, followsTheBarsPreferredHeight) {
  setAnimations(false);
  TextCaptureBarController controller(center);
  controller.showBar();
  const PanelRect shown = controller.frame();
  // The window takes its size as the loop turns, unlike frame(), which answers at once.
  ASSERT_TRUE(turnUntil([&] { return controller.panel()->get_height() == 120; }));

  // Malformed reports change nothing.
  center.post(std::string(bar::preferredHeightChangedNotification), {{"above", 30.0}});
  center.post(std::string(bar::preferredHeightChangedNotification), {{"height", "96"}});
  EXPECT_EQ(controller.frame(), shown);

  // The bar grows from its initial 56 to 96, so the frame grows by the same 40, from 120 to 160.
  // Nothing was added above, so the top edge stays.
  bar::postCaptureBarPreferredHeight(center, 96, 0);
  EXPECT_EQ(controller.frame().y, shown.y);
  EXPECT_EQ(controller.frame().height, 160);
  EXPECT_TRUE(turnUntil([&] { return controller.panel()->get_height() == 160; }))
      << "the window follows: " << controller.panel()->get_height();

  // Hidden and shown again: the height stays, only the place is set anew.
  controller.hideBar();
  controller.showBar();
  EXPECT_EQ(controller.frame().height, 160);
  // Placing goes by the bottom edge: 40 more in height puts the top 40 higher than at the first
  // showing.
  EXPECT_EQ(controller.frame().y + 160, shown.y + 120);
}

TEST_F(TextCaptureBarControllerTest, takesTheTargetKeysOnlyWhileShown) {
  setAnimations(false);
  TextCaptureBarController controller(center);
  EXPECT_FALSE(controller.handleKeyDown(leftBracketKey, GDK_CONTROL_MASK)) << "hidden";
  controller.showBar();
  // Swallowed even though there is no vault to step through.
  EXPECT_TRUE(controller.handleKeyDown(leftBracketKey, GDK_CONTROL_MASK));
  // An extra Shift, another key or a missing Ctrl is not a target step, so the press is not
  // swallowed.
  EXPECT_FALSE(
      controller.handleKeyDown(leftBracketKey, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
  EXPECT_FALSE(controller.handleKeyDown(letterAKey, GDK_CONTROL_MASK));
  EXPECT_FALSE(controller.handleKeyDown(leftBracketKey, GdkModifierType(0)));
  controller.hideBar();
  EXPECT_FALSE(controller.handleKeyDown(leftBracketKey, GDK_CONTROL_MASK));
}

// Puts the given forms on the display's clipboard, owned by this process.
void setClipboard(const std::optional<std::string>& text, bool withImage) {
  std::vector<GdkContentProvider*> providers;
  // An empty string still offers the text format with zero bytes, which differs from offering no
  // text.
  if (text) {
    GBytes* bytes = g_bytes_new(text->data(), text->size());
    providers.push_back(gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes));
    g_bytes_unref(bytes);
  }
  if (withImage) {
    static constexpr char png[] = "\x89PNG\r\n\x1a\n";
    // The length leaves out the literal's closing zero. The bytes are just the PNG signature,
    // enough where a test checks presence alone.
    GBytes* bytes = g_bytes_new(png, sizeof png - 1);
    providers.push_back(gdk_content_provider_new_for_bytes("image/png", bytes));
    g_bytes_unref(bytes);
  }
  // The union takes over the references to the providers, so only the union is released here,
  // after the clipboard has taken its own.
  GdkContentProvider* union_ = gdk_content_provider_new_union(providers.data(), providers.size());
  gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), union_);
  g_object_unref(union_);
}

TEST_F(TextCaptureBarControllerTest, clipboardCaptureLoadsTheTextElseStagesTheMedia) {
  setAnimations(false);
  struct Case {
    std::optional<std::string> text;
    bool image;
    std::u16string input;
    int stagings;
  };
  // Text wins over an image when both are there, and blanks count as text. Empty text goes to the
  // stager like an image, with a payload that has no PNG.
  for (const Case& c : {Case{"two words", false, u"two words", 0}, Case{"   ", false, u"   ", 0},
                        Case{std::nullopt, true, u"", 1}, Case{"two words", true, u"two words", 0},
                        Case{"", false, u"", 1}}) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    // A new controller for each case, so the input starts empty and the bar hidden, which makes
    // captureClipboard show it.
    TextCaptureBarController controller(center);
    int stagings = 0;
    bool answered = false;
    controller.setClipboardMediaStager([&](const media::capture::CapturePayload& payload) {
      ++stagings;
      EXPECT_EQ(payload.png.has_value(), c.image);
    });
    setClipboard(c.text, c.image);
    const auto watch = controller.barModel()->inputText.changed().connect([&] { answered = true; });
    controller.captureClipboard();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_TRUE(turnUntil([&] { return answered || stagings > 0; }));
    // After the first answer, more time for a second, wrong one: text staged as well, or an image
    // that also changes the input.
    turnFor(0.2);
    EXPECT_EQ(controller.barModel()->inputText.get(), c.input);
    EXPECT_EQ(stagings, c.stagings);
  }
}

TEST_F(TextCaptureBarControllerTest, clipboardCaptureWhileShownHidesAndALateAnswerIsDropped) {
  setAnimations(false);
  TextCaptureBarController controller(center);
  int stagings = 0;
  controller.setClipboardMediaStager([&](const media::capture::CapturePayload&) { ++stagings; });
  setClipboard("milk", false);
  controller.showBar();
  // The bar is showing, so this call acts as a toggle and hides it.
  controller.captureClipboard();
  EXPECT_FALSE(controller.isVisible());
  // Shown, then hidden before the clipboard answered.
  controller.captureClipboard();
  controller.hideBar();
  turnFor(0.5);
  EXPECT_EQ(controller.barModel()->inputText.get(), u"");
  EXPECT_EQ(stagings, 0);
}

TEST_F(TextCaptureBarControllerTest, theBarSitsInsideTheDropTargetWhichRefusesDropsWithoutATarget) {
  TextCaptureBarController controller(center);
  media::capture::ui::ImageDropContainerView* container = controller.dropContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->get_parent(), &controller.panel()->card());
  ASSERT_NE(container->get_first_child(), nullptr);
  EXPECT_EQ(container->get_first_child(), container->get_last_child()) << "the bar alone";
  int stagings = 0;
  // Listens on the shared center and not the fixture's, which the controller was given.
  const kf::ObserverToken staged = kf::NotificationCenter::shared().addObserver(
      std::string(media::capture::stageMediaNotification),
      [&](const kf::Notification&) { ++stagings; });
  // No application runs here, so there is no capture target note to stage for.
  EXPECT_FALSE(container->performDrop({.png = std::string("\x89PNG\r\n\x1a\n")}));
  EXPECT_EQ(stagings, 0);
}

}  // namespace
}  // namespace kestrow::capture::panel::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The settings the bar reads live in a folder of the test's own.
  const auto home = std::filesystem::temp_directory_path() / "kestrow-capture-panel-test";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  // The environment must be set by now: GLib looks up the user's folders once and keeps the
  // answer.
  gtk_init();
  Gtk::init_gtkmm_internals();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
