/*
 * Builds the sheet's widgets in a real GTK window and checks the text, fonts, allocated sizes and
 * drawn pixels they end up with. The fixture owns the window and a vertical column; show() puts a
 * widget in the column and runs the main loop until it has a width, so sizes are read only after
 * it. Widgets added to the column later need a settle() before they are measured. Fonts and
 * colours come from the label attributes and pixels from an offscreen rendering, through the
 * helpers of SheetTesting.h.
 */
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/ui/CheatSheetExampleBox.h"
#include "app/cheatsheet/ui/CheatSheetExampleRow.h"
#include "app/cheatsheet/ui/CheatSheetSourceBox.h"
#include "app/cheatsheet/ui/ExamplePanels.h"
#include "platform/base/CurrentLocale.h"
#include "tests/app/cheatsheet/ui/SheetTesting.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::cheatsheet::ui {
namespace {

using rendered::test::pumpUntil;
using rendered::test::settle;
using namespace test;

// The defaults let a test vary the font size or the theme alone, so a difference between two
// widgets can come only from that argument.
CheatSheetView sheetView(double fontSize = 15, themes::Theme theme = themes::Theme::fallback()) {
  return {.theme = std::move(theme),
          .prefixMapping = markup::PrefixMapping::defaultMapping(),
          .renderedFontSize = fontSize};
}

themes::Theme darkTheme() {
  themes::Theme theme = themes::Theme::fallback();
  theme.isDark = true;
  // Opaque white makes the expected numbers plain: a fill at 8 % of this colour has alpha 0.08 and
  // red 1.
  theme.renderedText = kf::Rgba{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  theme.renderedBackground = kf::Rgba{.red = 0.1, .green = 0.1, .blue = 0.1, .alpha = 1};
  return theme;
}

class CheatSheetWidgetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No Gtk::Application runs here, so GTK and gtkmm's type wrappers are initialised by hand,
    // once, before the first fixture creates its window. gtk_init() ends the process if there is
    // no display.
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  CheatSheetWidgetsTest() { window_.set_default_size(400, 300); }
  // A toplevel is also held by GTK's own list of windows until it is destroyed. The widgets local
  // to a test body are gone by now; column_ and then window_ follow after this body.
  ~CheatSheetWidgetsTest() override { window_.destroy(); }

  // Returns void because ASSERT_TRUE can only be used in a function that returns nothing.
  void show(Gtk::Widget& widget) {
    column_.append(widget);
    window_.set_child(column_);
    window_.present();
    // A widget has width 0 until its first allocation, so a positive width means that layout has
    // reached it.
    ASSERT_TRUE(pumpUntil([&] { return widget.get_width() > 0; }, 20));
    settle();
  }

  Gtk::Window window_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
};

TEST_F(CheatSheetWidgetsTest, aSourceBoxShowsItsLinesVerbatimInTheMonospacedBodyFont) {
  // The last line holds a tag and an entity: were it parsed as markup, get_text() would give back
  // something else.
  const std::vector<std::string> lines{"# Shopping", "", "+ <b>Buy</b> &amp; milk"};
  CheatSheetSourceBox large(sheetView(20), lines);
  CheatSheetSourceBox small(sheetView(10), lines);
  show(large);
  // Joins a window that is already presented, so settle() alone has to bring its allocation before
  // the heights are compared.
  column_.append(small);
  settle();
  for (CheatSheetSourceBox* box : {&large, &small}) {
    const auto& labels = box->lineLabels();
    // Fatal on a mismatch, because the indexing below needs three labels.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->get_text(), "# Shopping");
    // A blank line is a space, as high as a line of text.
    EXPECT_EQ(labels[1]->get_text(), " ");
    EXPECT_EQ(labels[1]->get_height(), labels[0]->get_height());
    EXPECT_EQ(labels[2]->get_text(), "+ <b>Buy</b> &amp; milk");
    for (Gtk::Label* label : labels) {
      EXPECT_FALSE(label->get_selectable());
      EXPECT_FALSE(label->get_use_markup());
      const LabelFont font = fontOf(*label);
      EXPECT_EQ(font.family, "monospace");
      // 13 points in both boxes, although their views ask for 20 and 10.
      EXPECT_DOUBLE_EQ(font.size, 13);
    }
  }
  // The rendered font size leaves the box alone.
  EXPECT_EQ(large.get_height(), small.get_height());
}

TEST_F(CheatSheetWidgetsTest, aSourceBoxWithoutLinesIsItsInsetsTallAndSpansTheWidth) {
  CheatSheetSourceBox box(sheetView(), {});
  show(box);
  // With no label inside, the 12 pixels are the top and bottom insets together.
  EXPECT_EQ(box.get_height(), 12);
  EXPECT_EQ(box.get_width(), column_.get_width());
}

TEST_F(CheatSheetWidgetsTest, aDarkThemeChangesOnlyTheSourceBoxFillAndTextColour) {
  CheatSheetSourceBox light(sheetView(), {"+ Buy milk"});
  CheatSheetSourceBox dark(sheetView(15, darkTheme()), {"+ Buy milk"});
  show(light);
  column_.append(dark);
  settle();
  EXPECT_EQ(light.get_height(), dark.get_height());
  // Left of the text, inside the insets: the fill alone, 8 % of the rendered text colour.
  const auto lightFill = pixelAt(light, 3, light.get_height() / 2);
  const auto darkFill = pixelAt(dark, 3, dark.get_height() / 2);
  EXPECT_NEAR(lightFill[3], drawnColor(themes::Theme::fallback().renderedText).alpha * 0.08, 0.01);
  EXPECT_NEAR(darkFill[3], 0.08, 0.01);
  // The wide tolerance comes from the low alpha: 0.08 * 255 is about 20, so one step of a
  // premultiplied byte moves the straight channel by 1/20 = 0.05.
  EXPECT_NEAR(darkFill[0], 1, 0.1);
  EXPECT_NEAR(lightFill[0], 0, 0.1);
  // The expected colour leaves alpha at its default, which is also what colourOf() reports for a
  // label without an alpha attribute.
  EXPECT_TRUE(isNear(colourOf(*dark.lineLabels()[0]), kf::Rgba{.red = 1, .green = 1, .blue = 1}));
  EXPECT_EQ(fontOf(*dark.lineLabels()[0]), fontOf(*light.lineLabels()[0]));
}

TEST_F(CheatSheetWidgetsTest, anExampleBoxAddsItsInsetsAndDrawsItsBorderInsideItsFill) {
  Gtk::Box content;
  content.set_size_request(50, 30);
  CheatSheetExampleBox box(sheetView(), content);
  show(box);
  EXPECT_EQ(box.get_width(), column_.get_width());
  EXPECT_EQ(box.get_height(), 30 + 16);
  // The content asks for 50 pixels but is stretched to the box's width less 24, the left and right
  // insets together.
  EXPECT_EQ(content.get_width(), box.get_width() - 24);
  // The outermost pixels are the border over the fill, the next ones the fill alone.
  const double text = drawnColor(themes::Theme::fallback().renderedText).alpha;
  const double fill = text * 0.04;
  // Where the border lies over the fill, alphas combine as border + fill * (1 - border). For an
  // opaque text colour that is 0.08 + 0.04 * 0.92 = 0.1168, against 0.04 for the fill alone.
  const double border = text * 0.08;
  const int middle = box.get_height() / 2;
  EXPECT_NEAR(pixelAt(box, 3, middle)[3], fill, 0.01);
  EXPECT_NEAR(pixelAt(box, 0, middle)[3], border + fill * (1 - border), 0.015);
  EXPECT_NEAR(pixelAt(box, box.get_width() - 1, middle)[3], border + fill * (1 - border), 0.015);
  // Edges are sampled at their middle, away from the corners.
  EXPECT_NEAR(pixelAt(box, box.get_width() / 2, 0)[3], border + fill * (1 - border), 0.015);
}

TEST_F(CheatSheetWidgetsTest, anExampleRowPutsTheSourceSixPointsAboveTheExample) {
  // Managed, so its parent container owns it and the test must not delete it.
  auto* content = Gtk::make_managed<Gtk::Box>();
  content->set_size_request(40, 20);
  CheatSheetExampleRow row(sheetView(), {"+ Buy milk", "+ Call dentist"}, *content);
  show(row);
  // The height serves as the lower edge because the source box starts at the top of the row.
  const double sourceBottom = row.sourceBox().get_height();
  graphene_point_t exampleTop;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  // Maps the example box's own origin into the row's coordinates. The call can fail, and
  // exampleTop holds no value until it succeeds, hence the fatal check.
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row.exampleBox().gobj()), GTK_WIDGET(row.gobj()),
                                       &origin, &exampleTop));
  EXPECT_EQ(exampleTop.y - sourceBottom, 6);
  EXPECT_EQ(exampleTop.x, 0);
  EXPECT_EQ(row.sourceBox().get_width(), row.exampleBox().get_width());
}

TEST_F(CheatSheetWidgetsTest, thePanelsFollowTheRenderedFontSize) {
  const CheatSheetView view = sheetView(20);
  Gtk::Box* bullet = bulletListItem(view, 0, u"First item");
  auto* text = Gtk::make_managed<Gtk::Label>("100");
  Gtk::Box* first = operatorColumnLine(std::nullopt, view, *text);
  auto* plus = Gtk::make_managed<Gtk::Label>("200");
  Gtk::Box* second = operatorColumnLine(kf::Text(u"+"), view, *plus);
  Gtk::Widget* table = tableCard(kf::Text(u"totals"), view, {"Qty", "Price"}, {{"2", "5"}});
  Gtk::Box panels(Gtk::Orientation::VERTICAL);
  // The casts give the braced list a single element type; a mix of Gtk::Box* and Gtk::Widget*
  // could not be deduced.
  for (Gtk::Widget* panel : {static_cast<Gtk::Widget*>(bullet), static_cast<Gtk::Widget*>(first),
                             static_cast<Gtk::Widget*>(second), table}) {
    panels.append(*panel);
  }
  show(panels);

  EXPECT_EQ(bullet->get_first_child()->get_height(), 23);
  EXPECT_EQ(first->get_first_child()->get_width(), 20);
  // The first value has no operator, yet starts where the "+" line's value starts.
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(first->get_first_child())->get_text(), " ");
  // Each x is relative to the label's own line. The two can be compared because both lines start
  // at the left edge of the same vertical box.
  EXPECT_EQ(text->get_allocation().get_x(), plus->get_allocation().get_x());

  const std::vector<Gtk::Label*> labels = descendants<Gtk::Label>(*table);
  // Finds a label by the text it shows. A miss is recorded without stopping, and the first label
  // is returned so that the reference stays valid.
  const auto labelled = [&](const char* shown) -> Gtk::Label& {
    for (Gtk::Label* label : labels) {
      if (label->get_text() == shown) return *label;
    }
    ADD_FAILURE() << shown;
    return *labels.front();
  };
  // The title is given as "totals" and looked up in capitals, the form in which the card shows it.
  EXPECT_NEAR(fontOf(labelled("TOTALS")).size, 16, 0.01);
  EXPECT_NEAR(fontOf(labelled("Qty")).size, 20, 0.01);
  // Pango stores sizes in 1/1024 point: 17.4 * 1024 = 17817.6 has no exact integer, so the size
  // read back is slightly off and needs the tolerance.
  EXPECT_NEAR(fontOf(labelled("2")).size, 17.4, 0.01);
  EXPECT_EQ(fontOf(labelled("Qty")).weight, 500);
}

TEST_F(CheatSheetWidgetsTest, aBulletMarkerTakesItsShapeFromTheLevel) {
  const CheatSheetView view = sheetView();
  // Level 3 expects the same square as level 2: deeper levels keep the last shape instead of
  // starting over.
  const struct {
    int64_t level;
    BulletMarkerShape shape;
    int size;
  } cases[] = {{0, BulletMarkerShape::filledCircle, 5},
               {1, BulletMarkerShape::circleOutline, 5},
               {2, BulletMarkerShape::filledSquare, 4},
               {3, BulletMarkerShape::filledSquare, 4}};
  // The box is horizontal and as high as its tallest marker, 5 pixels at least. A square that
  // reports 4 therefore shows that markers are not stretched to the row.
  Gtk::Box markers;
  std::vector<BulletMarkerView*> made;
  for (const auto& test : cases) {
    made.push_back(bulletMarker(view, test.level));
    markers.append(*made.back());
  }
  show(markers);
  for (size_t index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(cases[index].level);
    EXPECT_EQ(made[index]->marker().shape, cases[index].shape);
    EXPECT_EQ(made[index]->get_height(), cases[index].size);
  }
}

TEST_F(CheatSheetWidgetsTest, aTableCardFitsItsRowsToTheHeader) {
  const CheatSheetView view = sheetView();
  const auto cellTexts = [](Gtk::Grid& grid, int row, int columns) {
    std::vector<std::string> texts;
    for (int column = 0; column < columns; ++column) {
      Gtk::Widget* cell = grid.get_child_at(column, row);
      if (cell == nullptr) {
        // Marks a position without a widget, which must not pass for a cell whose label is empty.
        texts.push_back("<none>");
        continue;
      }
      texts.push_back(descendants<Gtk::Label>(*cell).front()->get_text());
    }
    return texts;
  };
  // The first row is two cells short and must be padded with empty ones; the second has one too
  // many, and "x" must be dropped.
  Gtk::Widget* card = tableCard(std::nullopt, view, {"Name", "Score", "Grade"},
                                {{"Alice"}, {"Bob", "87", "B+", "x"}});
  Gtk::Widget* headerOnly = tableCard(kf::Text(u"results"), view, {"Team", "Wins"}, {});
  Gtk::Box cards(Gtk::Orientation::VERTICAL);
  cards.append(*card);
  cards.append(*headerOnly);
  show(cards);

  Gtk::Grid& grid = *descendants<Gtk::Grid>(*card).front();
  // Without a title the header comes first; a rule, the rows, a divider between them.
  EXPECT_EQ(cellTexts(grid, 0, 3), (std::vector<std::string>{"Name", "Score", "Grade"}));
  // Rules and dividers take up grid rows of their own: header 0, rule 1, Alice 2, divider 3, Bob
  // 4.
  EXPECT_EQ(cellTexts(grid, 2, 3), (std::vector<std::string>{"Alice", "", ""}));
  EXPECT_EQ(cellTexts(grid, 4, 3), (std::vector<std::string>{"Bob", "87", "B+"}));
  EXPECT_EQ(grid.get_child_at(3, 4), nullptr);
  // Three header labels and three for each of the two rows: the padding cells have labels, the
  // dropped "x" has none.
  EXPECT_EQ(descendants<Gtk::Label>(*card).size(), 9u);
  // The columns share the width alike.
  EXPECT_NEAR(grid.get_child_at(0, 0)->get_width(), grid.get_child_at(2, 0)->get_width(), 1);
  EXPECT_EQ(card->get_width(), cards.get_width());

  // Title, header and rule only.
  std::vector<std::string> shown;
  for (Gtk::Label* label : descendants<Gtk::Label>(*headerOnly)) shown.push_back(label->get_text());
  EXPECT_EQ(shown, (std::vector<std::string>{"RESULTS", "Team", "Wins"}));
}

TEST_F(CheatSheetWidgetsTest, aTimerLineLeavesOutAnEmptyLabel) {
  const CheatSheetView view = sheetView();
  // Counts direct children only, so what an icon or label contains does not add to the number.
  const auto parts = [](Gtk::Box& line) {
    int count = 0;
    for (Gtk::Widget* child = line.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
      ++count;
    }
    return count;
  };
  Gtk::Box* missing = timerPreviewLine(view, u"5:00", std::nullopt);
  // Present but empty text must act like no text at all: two children, with no third one left
  // blank at the end.
  Gtk::Box* empty = timerPreviewLine(view, u"5:00", kf::Text());
  Gtk::Box* labelled = timerPreviewLine(view, u"5:00", kf::Text(u"standup"));
  Gtk::Box lines(Gtk::Orientation::VERTICAL);
  for (Gtk::Box* line : {missing, empty, labelled}) lines.append(*line);
  show(lines);
  EXPECT_EQ(parts(*missing), 2);
  EXPECT_EQ(parts(*empty), 2);
  EXPECT_EQ(parts(*labelled), 3);
  EXPECT_NE(dynamic_cast<Gtk::Image*>(missing->get_first_child()), nullptr);
  EXPECT_EQ(descendants<Gtk::Label>(*labelled).back()->get_text(), "standup");
  EXPECT_TRUE(isNear(colourOf(*descendants<Gtk::Label>(*labelled).back()),
                     drawnColor(view.theme.secondary)));
}

TEST_F(CheatSheetWidgetsTest, aLabelledDividerKeepsItsLabelWholeAndTheLinesGiveWay) {
  const CheatSheetView view = sheetView();
  Gtk::Box* divider = labelledDivider(view, u"A rather long label for a divider of the sheet");
  // Set before show(), so that the first layout already has less room than the long label wants.
  window_.set_default_size(120, 100);
  show(*divider);
  Gtk::Label& label = *descendants<Gtk::Label>(*divider).front();
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = 0;
  int naturalBaseline = 0;
  // With -1 the width is measured for no particular height. The natural width is that of the whole
  // text, so an allocation equal to it means that nothing was cut off.
  label.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                naturalBaseline);
  EXPECT_EQ(label.get_width(), natural);
  EXPECT_EQ(fontOf(label).size, 10);
  EXPECT_GE(divider->get_first_child()->get_width(), 0);
}

}  // namespace
}  // namespace kestrow::cheatsheet::ui
