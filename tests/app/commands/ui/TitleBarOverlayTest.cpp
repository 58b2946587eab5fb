/*
 * Checks an overlay of window buttons: which widget the pointer reaches, how it fades, when glyphs
 * appear and which window a button acts on. The fixture lays it over a button filling the window,
 * and present() must run before anything that depends on size or position. Fades run on the real
 * main loop, so the tests turn that loop until a condition holds. The animation setting belongs to
 * the whole process and is switched back on after each test.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "app/commands/ui/TitleBarOverlay.h"

namespace kestrow::commands::ui {
namespace {

// Handles what is ready without blocking, then sleeps 2 ms so that timers and frames can fall due.
// Ten rounds take at least 20 ms.
void turnLoop(int frames = 10) {
  for (int i = 0; i < frames; ++i) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
}

template <typename Condition>
bool waitFor(Condition condition) {
  // Gives up after 2000 rounds, at least 4 seconds. The condition is evaluated repeatedly and once
  // more for the result, so it should have no side effects.
  for (int i = 0; i < 2000 && !condition(); ++i) turnLoop(1);
  return condition();
}

void setAnimations(bool enabled) {
  // The property list is variadic: the bool is promoted to int, which matches gboolean, and the
  // null ends the list.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled, nullptr);
}

// A window whose content is one button, the overlay over its top-left corner.
class TitleBarOverlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  TitleBarOverlayTest() {
    content.set_hexpand(true);
    content.set_vexpand(true);
    stack.set_child(content);
    stack.add_overlay(overlay);
    window.set_child(stack);
    window.set_default_size(300, 200);
  }
  // Being in the destructor, this also runs when an ASSERT leaves a test early, so animations
  // switched off do not carry over into the next one.
  ~TitleBarOverlayTest() override { setAnimations(true); }

  void present() {
    window.present();
    ASSERT_TRUE(waitFor([&] { return overlay.get_mapped() && overlay.get_width() > 0; }));
  }
  // The widget the pointer would reach at the overlay's middle.
  Gtk::Widget* pickedAtOverlay() {
    graphene_point_t middle{};
    // Half the overlay's size in its own coordinates, so 60 by 20 gives (30, 10). It is converted
    // because pick() expects window coordinates.
    graphene_point_t origin{static_cast<float>(overlay.get_width()) / 2,
                            static_cast<float>(overlay.get_height()) / 2};
    EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(overlay.gobj()), GTK_WIDGET(window.gobj()),
                                         &origin, &middle));
    return window.pick(middle.x, middle.y);
  }

  Gtk::Window window;
  Gtk::Overlay stack;
  Gtk::Button content;
  TitleBarOverlay overlay;
};

TEST_F(TitleBarOverlayTest, theStylesheetParsesWithoutErrors) {
  GtkCssProvider* provider = gtk_css_provider_new();
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* error, gpointer) {
                     ADD_FAILURE() << error->message;
                   }),
                   nullptr);
  gtk_css_provider_load_from_data(provider, titleBarOverlayStylesheet(), -1);
  g_object_unref(provider);
}

TEST_F(TitleBarOverlayTest, hiddenItLetsTheClicksThroughAndShownItTakesThem) {
  present();
  EXPECT_EQ(overlay.get_opacity(), 0);
  Gtk::Widget* picked = pickedAtOverlay();
  ASSERT_NE(picked, nullptr);
  // The pick returns the deepest widget, possibly a child, hence the ancestor check. Zero opacity
  // alone does not keep a widget from being picked, so the overlay also has to give up being a
  // target.
  EXPECT_TRUE(picked == &content || picked->is_ancestor(content)) << "the content takes it";

  // Has to precede setShown(): the checks after it read the state without turning the loop.
  setAnimations(false);
  overlay.setShown(true);
  // Without animations it shows at once.
  EXPECT_FALSE(overlay.isFading());
  EXPECT_EQ(overlay.get_opacity(), 1);
  picked = pickedAtOverlay();
  ASSERT_NE(picked, nullptr);
  EXPECT_TRUE(picked == &overlay || picked->is_ancestor(overlay));
  overlay.setShown(false);
  EXPECT_EQ(overlay.get_opacity(), 0);
}

TEST_F(TitleBarOverlayTest, withAnimationsItFadesInAndOut) {
  present();
  setAnimations(true);
  overlay.setShown(true);
  // The loop has not turned since setShown(), so the fade has begun but cannot have finished.
  EXPECT_TRUE(overlay.isFading());
  EXPECT_LT(overlay.get_opacity(), 1);
  ASSERT_TRUE(waitFor([&] { return !overlay.isFading(); }));
  EXPECT_EQ(overlay.get_opacity(), 1);
  overlay.setShown(false);
  // Checked before the fade-out ends: a half-faded overlay must already let clicks through to the
  // content.
  EXPECT_FALSE(overlay.get_can_target()) << "no clicks from the moment it hides";
  ASSERT_TRUE(waitFor([&] { return !overlay.isFading(); }));
  EXPECT_EQ(overlay.get_opacity(), 0);
}

TEST_F(TitleBarOverlayTest, theGroupShowsEveryGlyphWhileHoveredAndHidesThemWithTheOverlay) {
  present();
  overlay.setShown(true);
  TrafficLightsGroup& group = overlay.group();
  for (const TrafficLightSymbol symbol : allTrafficLightSymbols) {
    EXPECT_FALSE(group.button(symbol).showsGlyph());
  }
  // Hovering is a state of the group, so one call changes each of its buttons.
  group.setHovering(true);
  for (const TrafficLightSymbol symbol : allTrafficLightSymbols) {
    EXPECT_TRUE(group.button(symbol).showsGlyph());
  }
  overlay.setShown(false);
  // Hiding also clears the hover, so a stale one does not keep the glyphs on.
  EXPECT_FALSE(group.isHovering());
  EXPECT_FALSE(group.button(TrafficLightSymbol::zoom).showsGlyph());
  // Each button is labelled for assistive technology, in the order close, minimise, zoom.
  const char* labels[] = {"Close", "Minimize", "Zoom"};
  // The labels are matched by position, so a symbol added to the list needs an entry in this array
  // too.
  for (size_t i = 0; i < allTrafficLightSymbols.size(); ++i) {
    EXPECT_EQ(trafficLightLook(allTrafficLightSymbols[i]).accessibleLabel, labels[i]);
  }
}

TEST_F(TitleBarOverlayTest, aDotActsOnItsOwnWindowNotTheActiveOne) {
  present();
  Gtk::Window other;
  other.set_default_size(200, 100);
  // Presented last, so a button that went for the active window would be likely to reach this one.
  other.present();
  ASSERT_TRUE(waitFor([&] { return other.get_mapped(); }));
  int closeRequests = 0;
  int otherCloseRequests = 0;
  window.signal_close_request().connect(
      [&] {
        ++closeRequests;
        // The handler is connected ahead of the default one (the false below), and returning true
        // stops the emission before GTK destroys the window.
        return true;  // kept, so the fixture still owns a live window
      },
      false);
  other.signal_close_request().connect(
      [&] {
        ++otherCloseRequests;
        return true;
      },
      false);
  overlay.setShown(true);
  g_signal_emit_by_name(overlay.group().button(TrafficLightSymbol::close).gobj(), "clicked");
  // Lets any deferred close request arrive, on either window, before the counts are compared.
  turnLoop();
  EXPECT_EQ(closeRequests, 1);
  EXPECT_EQ(otherCloseRequests, 0);
  // Outside any window nothing happens.
  TrafficLightButton loose(TrafficLightSymbol::close);
  g_signal_emit_by_name(loose.gobj(), "clicked");
  performTrafficLight(TrafficLightSymbol::minimize, nullptr);
  EXPECT_EQ(closeRequests, 1);
}

}  // namespace
}  // namespace kestrow::commands::ui
