/*
 * Tests three settings controls by drawing and clicking them in a real GTK window: a toggle
 * indicator, a reset button and a box that limits its child's width. Tests that need a window
 * first call show() from the base fixture, since size, hit testing and rendering need a laid-out
 * widget. From there they ask GTK what a point hits, send a click signal, or read back a rendered
 * pixel. The width test calls measure() directly and never opens the window.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/settings/SettingsControlStyle.h"
#include "app/settings/ui/SettingsResetButton.h"
#include "app/settings/ui/SettingsToggleIndicator.h"
#include "app/settings/ui/WidthClamp.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/settings/ui/ShownWidgetTest.h"

namespace kestrow::settings::ui {
namespace {

using rendered::test::settle;

class SettingsControlsTest : public test::ShownWidgetTest {
 protected:
  // A click as the button reports it (activation would wait for its press animation).
  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

  // Coordinates are in the target's own space. GTK returns the deepest widget at the point, which
  // may be a child of the target, so a descendant counts as a hit too. Null means that nothing
  // there takes input.
  static bool reaches(Gtk::Widget& target, double x, double y) {
    GtkWidget* picked = gtk_widget_pick(target.gobj(), x, y, GTK_PICK_DEFAULT);
    return picked != nullptr &&
           (picked == target.gobj() || gtk_widget_is_ancestor(picked, target.gobj()));
  }

  // One pixel of the widget as drawn, (red, green, blue, alpha), alpha straight.
  std::array<double, 4> pixelAt(Gtk::Widget& widget, int x, int y) {
    const int width = widget.get_width();
    const int height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // Starts as four zeros, which is also the answer when the widget draws nothing and there is no
    // render node, or when the pixel is fully transparent.
    std::array<double, 4> pixel{};
    if (node != nullptr) {
      // The renderer belongs to the window's surface, so the widget has to be shown before its
      // pixels can be read.
      GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_.gobj()));
      const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
      GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
      // Four bytes for each pixel with no padding between rows. A 24 pixel wide widget has a
      // stride of 96, so pixel (12, 6) starts at byte 6 * 96 + 12 * 4 = 624.
      const gsize stride = static_cast<gsize>(width) * 4;
      std::vector<guchar> bytes(stride * static_cast<gsize>(height));
      // Premultiplied B, G, R, A bytes on this little-endian machine.
      gdk_texture_download(texture, bytes.data(), stride);
      const guchar* p = bytes.data() + static_cast<gsize>(y) * stride + static_cast<gsize>(x) * 4;
      const double alpha = p[3] / 255.0;
      // Dividing by alpha undoes the premultiplication: a red byte of 64 under an alpha byte of
      // 128 comes back as about 0.5. The check keeps a transparent pixel from dividing zero by
      // zero.
      if (alpha > 0) {
        pixel = {p[2] / 255.0 / alpha, p[1] / 255.0 / alpha, p[0] / 255.0 / alpha, alpha};
      }
      // The texture and the node are owned here and released once the bytes are copied. The
      // snapshot needs no release, because turning it into a node consumed it.
      g_object_unref(texture);
      gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return pixel;
  }
};

TEST_F(SettingsControlsTest, anIndicatorTakesClicksInItsWholeSquareAndNeverFlipsItself) {
  int clicks = 0;
  SettingsToggleIndicator indicator(
      true, [&] { ++clicks; }, "Disable Write To", "Enable Write To", themes::Theme::fallback());
  show(indicator);
  EXPECT_EQ(indicator.get_width(), 24);
  EXPECT_EQ(indicator.get_height(), 24);
  // 4 points beyond the circle's edge, inside the square.
  EXPECT_TRUE(reaches(indicator, 12, 12 - 7 - 4));
  // The corner is about 15.6 from the centre at (12, 12), well outside the circle of radius 7, yet
  // it still has to take the click.
  EXPECT_TRUE(reaches(indicator, 1, 1));
  click(indicator);
  EXPECT_EQ(clicks, 1);
  // The click only ran the callback. The state changes through setEnabled, so the owner of the
  // setting decides whether a click takes effect.
  EXPECT_TRUE(indicator.isEnabled());
  EXPECT_EQ(indicator.get_tooltip_text(), "Disable Write To");

  indicator.setEnabled(false);
  // The text names what a click would do next, so a disabled indicator offers "Enable". The
  // tooltip and help() have to agree.
  EXPECT_EQ(indicator.get_tooltip_text(), "Enable Write To");
  EXPECT_EQ(indicator.help(), "Enable Write To");
}

TEST_F(SettingsControlsTest, aDisabledIndicatorShowsOnlyItsRing) {
  const themes::Theme& theme = themes::Theme::fallback();
  SettingsToggleIndicator indicator(
      false, [] {}, "Disable", "Enable", theme);
  show(indicator);
  const kf::Rgba failure = indicatorPaint(theme, false).ring;
  // The centre is not painted at all: whatever lies behind shows through.
  EXPECT_EQ(pixelAt(indicator, 12, 12)[3], 0.0);
  // The ring, just inside the circle's edge.
  const std::array<double, 4> ring = pixelAt(indicator, 12, 12 - 6);
  // The colour checks below mean something only if the ring is really painted here, so alpha is
  // checked first. The tolerance of 0.1 leaves room for blending and rounding to bytes.
  EXPECT_GT(ring[3], 0.5);
  EXPECT_NEAR(ring[0], failure.red, 0.1);
  EXPECT_NEAR(ring[1], failure.green, 0.1);
  EXPECT_NEAR(ring[2], failure.blue, 0.1);

  indicator.setEnabled(true);
  // Lets the window process the state change before the pixel is read.
  settle();
  // The fill is optional. It is dereferenced unchecked, so this test relies on the enabled paint
  // having one.
  const kf::Rgba success = *indicatorPaint(theme, true).fill;
  const std::array<double, 4> centre = pixelAt(indicator, 12, 12);
  EXPECT_GT(centre[3], 0.9);
  EXPECT_NEAR(centre[1], success.green, 0.1);
}

TEST_F(SettingsControlsTest, theResetButtonRunsItsActionOnceAndFollowsThePointer) {
  int resets = 0;
  SettingsResetButton button(
      "Reset to Defaults", [&] { ++resets; }, themes::Theme::fallback());
  show(button);
  EXPECT_EQ(button.get_label(), "Reset to Defaults");
  EXPECT_FALSE(button.isHovered());
  click(button);
  EXPECT_EQ(resets, 1);
  button.setHovered(true);
  EXPECT_TRUE(button.has_css_class("kestrow-hovered"));
  button.setHovered(false);
  EXPECT_FALSE(button.has_css_class("kestrow-hovered"));
  // Moving the hover state on and off must not run the action again.
  EXPECT_EQ(resets, 1);
}

TEST_F(SettingsControlsTest, aWidthClampIsAsTallAsItsChildAtTheWidthItGives) {
  // Wrapped text grows taller as it narrows: measured for the full width, it would be given
  // less height than it draws at the clamped one.
  std::string words;
  for (int i = 0; i < 120; ++i) words += "word ";
  auto* text = Gtk::make_managed<Gtk::Label>(words);
  text->set_wrap(true);
  WidthClamp clamp(300);
  clamp.setChild(*text);
  // These are output slots that every measure call below overwrites, which is why the height at
  // 300 is copied into atClamp before the next call.
  int minimum = 0, natural = 0, baseline = -1, naturalBaseline = -1;
  text->measure(Gtk::Orientation::VERTICAL, 300, minimum, natural, baseline, naturalBaseline);
  const int atClamp = natural;
  text->measure(Gtk::Orientation::VERTICAL, 1200, minimum, natural, baseline, naturalBaseline);
  // Guards the premise: if the text were equally tall at both widths, the loop below would pass
  // even for a clamp that measured at the wrong width.
  ASSERT_GT(atClamp, natural);
  // At 1200 the clamp has to cut the width to 300 before it measures the child. At 300 the width
  // passes through unchanged, and both give the same height.
  for (const int given : {1200, 300}) {
    clamp.measure(Gtk::Orientation::VERTICAL, given, minimum, natural, baseline, naturalBaseline);
    EXPECT_EQ(natural, atClamp) << given;
    EXPECT_EQ(clamp.childWidth(given), 300);
  }
  // Narrower than the maximum: the child takes what there is, never under its own minimum.
  int childMinimum = 0;
  // A size of -1 asks for the width without any height limit.
  text->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, natural, baseline, naturalBaseline);
  EXPECT_EQ(clamp.childWidth(200), std::max(200, childMinimum));
  // With nothing to give, the child's minimum wins: a minimum of 40 would give 200 for the call
  // above and 40 here.
  EXPECT_EQ(clamp.childWidth(0), childMinimum);
}

}  // namespace
}  // namespace kestrow::settings::ui
