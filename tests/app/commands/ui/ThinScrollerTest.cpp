/*
 * Checks the thin scroll bar by rendering a live window and reading single pixels back. The
 * fixture holds content much taller than its window; a test installs a scroller or adjusts the
 * sizes, calls present() to show the window and wait for layout, then compares widths and colours.
 * Geometry and pixels mean nothing before present(), and a later change needs settle() before it
 * is drawn. The last two tests reach the scroller through a configurator attached to a probe
 * widget instead.
 */
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/commands/ui/ScrollViewConfigurator.h"
#include "app/commands/ui/ThinScroller.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::commands::ui {
namespace {

using rendered::test::pumpUntil;
using rendered::test::settle;

// Red and blue are the first and last colour channels, so reading them in the wrong order would
// turn one into the other and fail the checks.
constexpr kf::Rgba red{.red = 1, .green = 0, .blue = 0, .alpha = 1};
constexpr kf::Rgba blue{.red = 0, .green = 0, .blue = 1, .alpha = 1};

class ThinScrollerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  ThinScrollerTest() {
    // 2000 pixels of content in a window 400 high forces the automatic vertical bar to appear.
    content_.set_size_request(200, 2000);
    scrolled_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scrolled_.set_child(content_);
    window_.set_default_size(300, 400);
  }
  // Runs before the members are destroyed, so the window is closed while the scrolled window and
  // its content still exist.
  ~ThinScrollerTest() override { window_.destroy(); }

  void present() {
    window_.set_child(scrolled_);
    window_.present();
    // The height stays 0 until the first allocation, so this waits for a real layout.
    ASSERT_TRUE(pumpUntil([&] { return scrolled_.get_height() > 0; }, 20));
    settle();
  }

  [[nodiscard]] Gtk::Widget& bar() { return *scrolled_.get_vscrollbar(); }

  // One pixel of the scrolled window as drawn, (red, green, blue, alpha), alpha straight.
  std::array<double, 4> pixelAt(int x, int y) {
    // Through the base class, gobj() yields the GtkWidget* that the paintable call takes; the
    // scrolled window's own gobj() yields a GtkScrolledWindow*.
    Gtk::Widget& widget = scrolled_;
    const int width = widget.get_width();
    const int height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // This consumes the snapshot, so it needs no unref. It returns null when nothing was drawn,
    // and the pixel then stays all zeros, fully transparent.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::array<double, 4> pixel{};
    if (node != nullptr) {
      GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_.gobj()));
      const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
      GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
      const gsize stride = static_cast<gsize>(width) * 4;
      std::vector<guchar> bytes(stride * static_cast<gsize>(height));
      gdk_texture_download(texture, bytes.data(), stride);
      // Rows are width * 4 bytes: at width 300, pixel (297, 12) starts at 12 * 1200 + 297 * 4 =
      // 15588. On a little-endian machine the four bytes are blue, green, red, alpha, which is why
      // red is read from p[2].
      const guchar* p = bytes.data() + static_cast<gsize>(y) * stride + static_cast<gsize>(x) * 4;
      const double alpha = p[3] / 255.0;
      // The downloaded colours are premultiplied, so each is divided by alpha: half-transparent
      // red stored as 128 with alpha 128 comes back as 1. Alpha 0 would divide by zero and keeps
      // the zeros.
      if (alpha > 0) {
        pixel = {p[2] / 255.0 / alpha, p[1] / 255.0 / alpha, p[0] / 255.0 / alpha, alpha};
      }
      g_object_unref(texture);
      gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return pixel;
  }

  static bool isColor(const std::array<double, 4>& pixel, kf::Rgba color) {
    // A channel may be off by 0.05, about 12 steps of 255, which absorbs rounding. The alpha limit
    // rejects a translucent pixel of the right hue.
    return std::abs(pixel[0] - color.red) < 0.05 && std::abs(pixel[1] - color.green) < 0.05 &&
           std::abs(pixel[2] - color.blue) < 0.05 && pixel[3] > 0.95;
  }

  Gtk::Window window_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::Box content_;
};

TEST_F(ThinScrollerTest, isASixPixelStripWithAKnobAndNoTrack) {
  ThinScroller::install(scrolled_, red);
  present();
  // An overlay bar would float above the content and take no width from it.
  EXPECT_FALSE(scrolled_.get_overlay_scrolling());
  EXPECT_EQ(bar().get_width(), ThinScroller::width);
  // The content keeps the rest of the width: the strip is a column of its own.
  EXPECT_EQ(content_.get_width(), scrolled_.get_width() - ThinScroller::width);

  // The middle of the strip, counted from the right edge: for a strip 6 wide, 3 pixels in.
  const int column = scrolled_.get_width() - ThinScroller::width / 2;
  // The knob stands at the top while the view is scrolled to the top, 1 pixel in.
  EXPECT_TRUE(isColor(pixelAt(column, 12), red));
  EXPECT_FALSE(isColor(pixelAt(scrolled_.get_width() - 1, 12), red));
  // No track below it: the strip shows what lies behind.
  const auto below = pixelAt(column, scrolled_.get_height() - 12);
  EXPECT_FALSE(isColor(below, red));
  // The knob covers only about a fifth of the strip here, so this height is clear of it. A track
  // would make the middle differ from the outermost column.
  EXPECT_EQ(below, pixelAt(scrolled_.get_width() - 1, scrolled_.get_height() - 12));
}

TEST_F(ThinScrollerTest, aNewColourRepaintsTheInstalledScrollerWithoutASecondOne) {
  ThinScroller& first = ThinScroller::install(scrolled_, red);
  present();
  ThinScroller& again = ThinScroller::install(scrolled_, blue);
  // The same address shows that the second install updated the existing scroller instead of adding
  // another.
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(ThinScroller::of(scrolled_), &first);
  EXPECT_EQ(first.knobColor(), blue);
  settle();
  const int column = scrolled_.get_width() - ThinScroller::width / 2;
  EXPECT_TRUE(isColor(pixelAt(column, 12), blue));
  EXPECT_EQ(bar().get_width(), ThinScroller::width);
}

TEST_F(ThinScrollerTest, aBarKeptShownDrawsNoKnobWhileTheWholeContentIsInView) {
  // With the automatic policy the bar would vanish for content this short, leaving no strip to
  // examine.
  scrolled_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
  content_.set_size_request(200, 20);
  ThinScroller::install(scrolled_, red);
  present();
  const int column = scrolled_.get_width() - ThinScroller::width / 2;
  EXPECT_EQ(bar().get_width(), ThinScroller::width) << "the strip keeps its column";
  EXPECT_FALSE(isColor(pixelAt(column, 12), red));
  content_.set_size_request(200, 2000);
  // The new height reaches the scroll range only after another layout pass.
  settle();
  EXPECT_TRUE(isColor(pixelAt(column, 12), red)) << "the knob is back once there is more";
}

TEST_F(ThinScrollerTest, theStylesheetParsesAndCarriesTheKnobColour) {
  GtkCssProvider* provider = gtk_css_provider_new();
  int errors = 0;
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* error, int* count) {
                     ADD_FAILURE() << error->message;
                     ++*count;
                   }),
                   &errors);
  const std::string sheet = ThinScroller::stylesheet(blue);
  // The named string has to outlive this call, which reads its characters; -1 means up to the
  // terminating null.
  gtk_css_provider_load_from_data(provider, sheet.c_str(), -1);
  EXPECT_EQ(errors, 0);
  EXPECT_NE(sheet.find("rgb(0,0,255)"), std::string::npos) << sheet;
  g_object_unref(provider);
}

TEST_F(ThinScrollerTest, aConfiguratorInstallsOnceItsProbeIsInAWindow) {
  Gtk::Box probe;
  content_.append(probe);
  // The probe already sits inside the scrolled window, but that joins a window only in present().
  // Having the right ancestor is therefore not enough to install.
  ScrollViewConfigurator configurator(GTK_WIDGET(probe.gobj()), red);
  // Not in a window yet: nothing to configure.
  EXPECT_EQ(ThinScroller::of(scrolled_), nullptr);
  present();
  ASSERT_NE(ThinScroller::of(scrolled_), nullptr);
  EXPECT_EQ(ThinScroller::of(scrolled_)->knobColor(), red);
  configurator.setKnobColor(blue);
  EXPECT_EQ(ThinScroller::of(scrolled_)->knobColor(), blue);
}

TEST_F(ThinScrollerTest, aConfiguratorOutsideAnyScrolledWindowDoesNothing) {
  Gtk::Window window;
  Gtk::Box probe;
  window.set_child(probe);
  ScrollViewConfigurator configurator(GTK_WIDGET(probe.gobj()), red);
  window.present();
  settle();
  // Nothing was installed for this probe, so a colour change has to cope with having no scroller
  // to update.
  configurator.setKnobColor(blue);
  EXPECT_EQ(ThinScroller::of(scrolled_), nullptr);
  window.destroy();
}

}  // namespace
}  // namespace kestrow::commands::ui
