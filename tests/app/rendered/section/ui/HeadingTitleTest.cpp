/*
 * Checks that HeadingTitle can take the place of a Gtk::Label styled with the same LabelStyle, and
 * that setText asks for a new layout only when it has to. One test shows both widgets in a window,
 * compares their measures, then allocates them alike and compares the bytes from drawnPixels.
 * Another wraps a title in a CountingBin and watches its count of measures across a change of
 * words, with a freshly made title as the reference. drawnPixels borrows the window's renderer, so
 * the window must be presented first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/HeadingTitle.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/CountingBin.h"

namespace kestrow::rendered::ui {
namespace {

struct Measured {
  int minimum = 0;
  int natural = 0;
  // -1 is GTK's value for no baseline. The defaulted comparison covers the baselines too, so two
  // widgets of equal height still differ if their text would align differently.
  int minimumBaseline = -1;
  int naturalBaseline = -1;
  bool operator==(const Measured&) const = default;
};

void PrintTo(const Measured& m, std::ostream* out) {
  *out << m.minimum << "/" << m.natural << " baselines " << m.minimumBaseline << "/"
       << m.naturalBaseline;
}

Measured measured(Gtk::Widget& widget, Gtk::Orientation orientation, int forSize) {
  Measured m;
  widget.measure(orientation, forSize, m.minimum, m.natural, m.minimumBaseline, m.naturalBaseline);
  return m;
}

// The widget as drawn, its pixels in the renderer's byte order.
std::vector<guchar> drawnPixels(Gtk::Window& window, Gtk::Widget& widget) {
  const int width = widget.get_width();
  const int height = widget.get_height();
  // The widget's own drawing, as its parent asks for it in a frame.
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // Calling the class's handler directly records the drawing in the widget's own coordinates,
  // without its offset in the parent, so widgets at different places can be compared byte for
  // byte.
  GTK_WIDGET_GET_CLASS(widget.gobj())->snapshot(widget.gobj(), snapshot);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  const gsize stride = static_cast<gsize>(width) * 4;
  // Four bytes a pixel: a widget 90 wide has rows of 360 bytes. The buffer starts as zeros and
  // stays so when nothing was recorded and the node is null.
  std::vector<guchar> bytes(stride * static_cast<gsize>(height));
  if (node != nullptr) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gdk_texture_download(texture, bytes.data(), stride);
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  return bytes;
}

class HeadingTitleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  const LabelStyle style{
      .size = 22, .medium = true, .color = kf::Rgba{0.1, 0.2, 0.6, 1}, .tracking = 0.3};
};

// The title stands in for the wrapping label a heading's plain title was: at every width it is
// as tall as the label, as narrow, and it draws the same pixels.
TEST_F(HeadingTitleTest, measuresAndDrawsAsTheLabelItStandsFor) {
  const std::vector<std::string> texts = {
      "Plans",
      "Plans for the week ahead, with a title long enough to wrap at a narrow width",
      "Supercalifragilisticexpialidocious",
      "שלום עולם וכל יושביו",
      "mixed שלום and words",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Gtk::Window window;
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    Gtk::Label label;
    styleLabel(label, kf::toUtf16(text), style);
    HeadingTitle title(kf::toUtf16(text), style);
    column.append(label);
    column.append(title);
    window.set_child(column);
    window.set_default_size(500, 300);
    window.present();
    // Mapping and the first allocation come in later turns of the main loop. The wait gives up
    // after 200 turns, so a window that never appears fails the assertion below instead of hanging
    // the test.
    for (int turn = 0; turn < 200 && !(label.get_mapped() && label.get_width() > 0); ++turn) {
      g_main_context_iteration(nullptr, false);
      g_usleep(5000);
    }
    ASSERT_TRUE(label.get_mapped() && title.get_mapped());
    EXPECT_EQ(measured(title, Gtk::Orientation::HORIZONTAL, -1).minimum,
              measured(label, Gtk::Orientation::HORIZONTAL, -1).minimum);
    for (const int width : {-1, 30, 90, 200, 333, 500, 2000}) {
      SCOPED_TRACE(width);
      EXPECT_EQ(measured(title, Gtk::Orientation::VERTICAL, width),
                measured(label, Gtk::Orientation::VERTICAL, width));
    }
    for (const int width : {90, 200, 480}) {
      SCOPED_TRACE(width);
      // Seven pixels more than the text needs, so the widgets must also agree on where they put
      // text in spare height.
      const int height = measured(label, Gtk::Orientation::VERTICAL, width).natural + 7;
      label.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
      title.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
      const std::vector<guchar> drawn = drawnPixels(window, title);
      // Two empty drawings would compare equal, so some byte must differ from zero for the
      // comparison to mean anything.
      EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<long>(drawn.size()))
          << "nothing drawn";
      EXPECT_EQ(drawn, drawnPixels(window, label));
    }
    window.unset_child();
  }
}

TEST_F(HeadingTitleTest, isNamedByItsTextAsALabel) {
  HeadingTitle title(u"Plans", style);
  title.setText(u"Plans B");
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(title.gobj())),
            GTK_ACCESSIBLE_ROLE_LABEL);
  // Returns null when the accessible name matches, otherwise a newly allocated description of the
  // value found; g_free accepts either.
  char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(title.gobj()),
                                                   GTK_ACCESSIBLE_PROPERTY_LABEL, "Plans B");
  EXPECT_EQ(wrong, nullptr) << wrong;
  g_free(wrong);
  EXPECT_EQ(title.text(), "Plans B");
}

// New words ask for a layout of the window only when a size the toolkit keeps changed, or when
// a parent places something after the text; laid out afterwards at any width the title is as
// tall as one made for the new words.
TEST_F(HeadingTitleTest, newWordsAskForALayoutOnlyWhenASizeTheToolkitKeepsChanged) {
  const kf::Text shortText = u"Plans";
  // No letter wider than the capital P: the narrowest width the title can take holds.
  const kf::Text longer = u"Plans as planned";
  const kf::Text wrapping = u"Plans as planned and then planned as planned, and planned again";
  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    std::vector<int> measuredWidths;
    bool placesAfterText;
    bool resizes;
  };
  const Case cases[] = {
      {"same height", shortText, longer, {400}, false, false},
      {"same height at one kept width only", shortText, longer, {60, 400}, false, true},
      {"taller", shortText, wrapping, {400}, false, true},
      {"shorter", wrapping, shortText, {400}, false, true},
      {"a wider letter than any before", u"iii", u"iiiW", {400}, false, true},
      {"read for what stands after it", shortText, longer, {400}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadingTitle title(c.before, style);
    test::CountingBin bin(title);
    for (int width : c.measuredWidths) bin.layOut(width);
    if (c.placesAfterText) (void)title.unwrappedWidth();
    // Taken after the setup and just before the change. Each case was last laid out at 400, so
    // laying out at 400 again measures anew only if the new words made the title ask for it.
    const int measures = bin.measures();
    title.setText(c.after);
    bin.layOut(400);
    EXPECT_EQ(bin.measures() != measures, c.resizes) << "a new layout asked for";
    HeadingTitle fresh(c.after, style);
    EXPECT_EQ(title.unwrappedWidth(), fresh.unwrappedWidth());
    // A height kept from the old words would show here as a difference from the fresh title.
    for (int width : {400, 60, 150}) {
      SCOPED_TRACE(width);
      bin.layOut(width);
      EXPECT_EQ(title.get_height(), measured(fresh, Gtk::Orientation::VERTICAL, width).natural);
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered::ui
