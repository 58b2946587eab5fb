/*
 * Tests the rich text row as a live GTK widget: its height and layout requests, accessible name,
 * clicks, tooltips, drawing and its place inside a copyable item. The fixture supplies the
 * services and environment a row is updated with, and records what the row sends out, namely
 * copied text and navigation requests. Tests that need glyph positions first show the row in a
 * window, then ask it for character boxes and aim at those. Drawing is checked by taking a
 * snapshot and counting the render nodes in it.
 */
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "app/rendered/itemviews/ui/RowLinkActions.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/MainLoop.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/CountingBin.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered::ui {
namespace {

using formatting::InlineSegment;

constexpr auto noModifiers = static_cast<Gdk::ModifierType>(0);

// Takes the place of the general pasteboard during a test and keeps the writes in order, so a test
// can check both what was copied and how often.
class RecordingPasteboard final : public Pasteboard {
 public:
  std::vector<std::string> writes;
  void writePlainText(std::string text) override { writes.push_back(std::move(text)); }
};

InlineSegment literal(kf::Text text) {
  return InlineSegment{InlineSegment::Literal{std::move(text)}};
}

// The target names the link as written, while the resolution is Trips/Plan whatever the target is.
// Tests can thus tell which of the two an action used. The range covers the markup in the source
// text, brackets included.
InlineSegment resolvedLink(kf::Text target, kf::Range range) {
  return InlineSegment{formatting::NoteLinkSpan{
      .target = std::move(target),
      .resolution = {formatting::NoteLinkResolution::Resolved{u"Trips/Plan"}},
      .sourceRange = range}};
}

InlineSegment timerEmbed(kf::Text content, kf::Range range) {
  formatting::InlineEmbedSpan span{.type = formatting::InlineEmbedType::timer,
                                   .sourceRange = range};
  span.content.rawText = std::move(content);
  return InlineSegment{span};
}

// A row whose drawing a test can take without a frame of the window.
class DrawableRow final : public RichTextRowWidget {
 public:
  using RichTextRowWidget::RichTextRowWidget;
  void draw(const Glib::RefPtr<Gtk::Snapshot>& snapshot) { snapshot_vfunc(snapshot); }
};

// How many nodes of each type a render tree holds.
void countNodes(GskRenderNode* node, std::map<GskRenderNodeType, int>& counts) {
  if (node == nullptr) return;
  const GskRenderNodeType type = gsk_render_node_get_node_type(node);
  // Each node is counted before its children are visited, so a wrapper such as a clip adds to its
  // own type as well as passing on what it holds.
  ++counts[type];
  switch (type) {
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        countNodes(gsk_container_node_get_child(node, i), counts);
      }
      break;
    case GSK_OPACITY_NODE:
      countNodes(gsk_opacity_node_get_child(node), counts);
      break;
    case GSK_TRANSFORM_NODE:
      countNodes(gsk_transform_node_get_child(node), counts);
      break;
    case GSK_CLIP_NODE:
      countNodes(gsk_clip_node_get_child(node), counts);
      break;
    case GSK_ROUNDED_CLIP_NODE:
      countNodes(gsk_rounded_clip_node_get_child(node), counts);
      break;
    // Other types count as leaves. If the drawing starts to wrap content in another kind of node,
    // that kind needs a case here, or the nodes below it are missed.
    default:
      break;
  }
}

// "go to [[Plan]] now": the link's label "Plan" is at offsets 6..10 of the row.
RowItemValues linkRow() {
  // The source range {6, 8} includes the four brackets, the shown label is only {6, 4}. The shown
  // row is "go to Plan now", 14 units long, so its last character is at offset 13.
  return {.text = u"go to [[Plan]] now",
          .segments = {literal(u"go to "), resolvedLink(u"Plan", {6, 8}), literal(u" now")},
          .itemLineNumber = 1};
}

class RowWidgets : public ::testing::Test {
 protected:
  // GTK and the gtkmm wrappers have to be set up before the first widget is made. Once for the
  // whole suite is enough.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  sync::RenderCache cache;
  formatting::FakeFontCatalog fonts;
  platform::PangoTextMeasurer pango;
  test::FakeMediaPort media;
  themes::SystemColors colors;
  themes::Theme theme;
  RecordingPasteboard pasteboard;
  std::vector<InAppLinkAction> requests;

  // The pasteboard and the navigation handler are global, so each test points them at its own
  // fixture object.
  void SetUp() override {
    setGeneralPasteboard(&pasteboard);
    setInAppNavigationHandler(
        [this](const InAppLinkAction& request) { requests.push_back(request); });
  }
  // Both globals refer to this fixture, the handler through its captured this, and would dangle
  // after the test if they were left in place.
  void TearDown() override {
    setGeneralPasteboard(nullptr);
    setInAppNavigationHandler({});
  }

  // The colours are passed by address, so they have to outlive the rows. They do, since rows are
  // locals of a test or children of its window and go before the fixture's members.
  RowLiveServices services() {
    return {.build = {.renderCache = cache,
                      .fonts = fonts,
                      .measurer = pango,
                      .media = media,
                      .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                                .formatters = {}},
                      .systemColors = &colors}};
  }

  RowEnvironment environment() {
    return {.renderedText = {.alpha = 1},
            .linkColor = {.blue = 1, .alpha = 1},
            .copyFlash = {.green = 1, .alpha = 1},
            .theme = &theme,
            .fontSize = 14,
            .currentNoteVaultPath = "Trips/Plan.kestrow"};
  }

  // Shows `content` in a window 400 wide and waits until it is laid out.
  static std::unique_ptr<Gtk::Window> show(Gtk::Widget& content, Gtk::Widget& laidOut) {
    // The caller has to keep the returned window: letting go of the pointer destroys it. laidOut
    // may be a widget deep inside content, such as the row within its item.
    auto window = std::make_unique<Gtk::Window>();
    window->set_decorated(false);
    // A title of its own: the X test finds the window by it, and windows of earlier tests may
    // still linger on the server.
    static int shown = 0;
    window->set_title("KestrowRowWidgetsTest" + std::to_string(++shown));
    window->set_default_size(400, 100);
    window->set_child(content);
    window->present();
    // Character boxes mean nothing before the widget has a width, and input reaches it only once
    // it is mapped, hence both conditions. EXPECT is used since ASSERT cannot return from a
    // function with a result.
    EXPECT_TRUE(
        kf::turnMainLoopUntil([&] { return laidOut.get_width() > 0 && laidOut.get_mapped(); }, 10));
    return window;
  }
};

TEST_F(RowWidgets, theRowIsAsTallAsItsStringAtTheWidthItGets) {
  RichTextRowWidget row(services(), pango);
  row.update(linkRow(), environment());
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  // The toolkit works in whole pixels, so the model's fractional height must be rounded up:
  // rounded down, the last line could lose its lower edge.
  row.measure(Gtk::Orientation::VERTICAL, 300, minimum, natural, baseline, baseline);
  const std::optional<double> height = row.model().height(300);
  ASSERT_TRUE(height);
  EXPECT_EQ(minimum, static_cast<int>(std::ceil(*height)));
  EXPECT_GT(minimum, 0);
  // A width of -1 means that no width is given yet. A wrapping row has no useful height then and
  // reports 0.
  row.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
  EXPECT_EQ(minimum, 0);
  // A narrow width wraps to more lines.
  row.measure(Gtk::Orientation::VERTICAL, 20, minimum, natural, baseline, baseline);
  EXPECT_GT(minimum, static_cast<int>(std::ceil(*height)));
}

// GTK keeps the heights it has measured for a widget until a resize is queued. The test uses this:
// if the update queued one, the next layout measures again and the bin's count rises, otherwise it
// stays. Avoiding the resize when nothing changes in height saves a layout for each edit, but a
// height wrongly kept would leave the row too short or too tall.
TEST_F(RowWidgets, aNewTextAsksForALayoutOnlyWhenAHeightTheToolkitKeepsChanged) {
  const auto plain = [](const char16_t* text) {
    return RowItemValues{.text = text, .segments = {literal(text)}, .itemLineNumber = 1};
  };
  const char16_t* shortText = u"go to the plan now";
  const char16_t* longer = u"go to the plan now and then";
  const char16_t* wrapping =
      u"go to the plan now and then once more, and then again, until the line wraps at 400";
  struct Case {
    const char* name;
    const char16_t* before;
    const char16_t* after;
    std::vector<int> measuredWidths;  // the widths the row was laid out at before the change
    bool resizes;
  };
  const Case cases[] = {
      // One line before and after at the only width measured: drawn again, nothing laid out.
      {"same height", shortText, longer, {400}, false},
      // The same at 400, but the toolkit also keeps its height at 40, which wraps more now.
      {"same height at one kept width only", shortText, longer, {40, 400}, true},
      {"taller", shortText, wrapping, {400}, true},
      {"shorter", wrapping, shortText, {400}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichTextRowWidget row(services(), pango);
    row.update(plain(c.before), environment());
    test::CountingBin bin(row);
    for (int width : c.measuredWidths) bin.layOut(width);
    // Taken after the layouts at the old widths and before the update, so that only measuring
    // caused by the new text shows up in the comparison.
    const int measures = bin.measures();
    row.update(plain(c.after), environment());
    bin.layOut(400);
    // The layout at 400 is repeated in every case, but on its own it needs no new measuring, as
    // 400 was already measured with the old text.
    EXPECT_EQ(bin.measures() != measures, c.resizes) << "a new layout asked for";
    // Laid out afterwards at any width, kept before or not, the row is as tall as its new text.
    for (int width : {400, 40, 150}) {
      // 150 is new in every case, and 40 was measured before only in the second. This catches an
      // update that skips the layout but leaves a stale height behind for another width.
      SCOPED_TRACE(width);
      bin.layOut(width);
      const std::optional<double> height = row.model().height(width);
      ASSERT_TRUE(height);
      EXPECT_EQ(row.get_height(), static_cast<int>(std::ceil(*height)));
    }
  }
}

TEST_F(RowWidgets, aParentPlacingByTheTextsWidthIsAskedToLayOutAgain) {
  RichTextRowWidget row(services(), pango);
  row.update({.text = u"Plan", .segments = {literal(u"Plan")}, .itemLineNumber = 1}, environment());
  test::CountingBin bin(row);
  bin.layOut(400);
  // This read is what differs from the "same height" case above. Both texts fit on one line, yet a
  // layout is expected here, because a parent that has asked for the unwrapped width may have
  // placed something by it.
  const double before = row.unwrappedWidth();
  const int measures = bin.measures();
  row.update({.text = u"Plans", .segments = {literal(u"Plans")}, .itemLineNumber = 1},
             environment());
  bin.layOut(400);
  EXPECT_NE(bin.measures(), measures);
  EXPECT_GT(row.unwrappedWidth(), before);
}

// What a screen reader hears of a row: the words it shows, a link by its title.
TEST_F(RowWidgets, aRowIsNamedByTheWordsItShowsAndANewWordNeedsNoLayout) {
  const auto named = [](RichTextRowWidget& row, const char* name) {
    // GTK returns null when the property has the expected value and otherwise a newly allocated
    // description. An empty report therefore means a match, and any other text explains the
    // failure.
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(row.gobj()),
                                                     GTK_ACCESSIBLE_PROPERTY_LABEL, name);
    const std::string report = wrong == nullptr ? "" : wrong;
    g_free(wrong);
    return report;
  };
  const auto plain = [](const char16_t* text) {
    return RowItemValues{.text = text, .segments = {literal(text)}, .itemLineNumber = 1};
  };
  RichTextRowWidget row(services(), pango);
  row.update(linkRow(), environment());
  EXPECT_EQ(named(row, "go to Plan now"), "");
  test::CountingBin bin(row);
  bin.layOut(400);
  const int measures = bin.measures();

  struct Case {
    const char16_t* text;
    const char* name;
  };
  // Typed on letter by letter at one line's height: named afresh, never laid out again.
  for (const Case& c :
       {Case{u"see the plan", "see the plan"}, Case{u"see the plans", "see the plans"},
        Case{u"  see the plans ", "see the plans"}}) {
    row.update(plain(c.text), environment());
    bin.layOut(400);
    EXPECT_EQ(named(row, c.name), "") << c.name;
  }
  // Three updates and three layouts later the count is still the one from the first layout:
  // changing the name alone must not queue a resize.
  EXPECT_EQ(bin.measures(), measures);

  // An emptied row has no name left.
  row.update(plain(u""), environment());
  // The property has to be gone altogether. An empty label would still count as a name that is
  // set.
  EXPECT_FALSE(
      gtk_test_accessible_has_property(GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL));
}

TEST_F(RowWidgets, clicksAreTakenOnlyOverLiveElements) {
  RichTextRowWidget row(services(), pango);
  row.update(linkRow(), environment());
  // Declared after the row and so destroyed before it, which lets the window give up its child
  // while the child still exists.
  const auto window = show(row, row);
  // Offset 7 is the "l" of "Plan", inside the link, and 13 is the final "w". Boxes exist only
  // because the window has been laid out.
  const std::optional<Rect> linkBox = row.characterBox(7);
  const std::optional<Rect> lastBox = row.characterBox(13);
  ASSERT_TRUE(linkBox && lastBox);
  const double linkX = linkBox->x + linkBox->width / 2;
  const double lineY = linkBox->y + linkBox->height / 2;

  // Plain text and the blank right of the line's last glyph are not the row's.
  EXPECT_FALSE(row.handleClick(1, lineY, noModifiers));
  // handleClick returns whether the row took the click. A position past the last glyph must not be
  // mapped to the nearest character and count as a hit there.
  EXPECT_FALSE(row.handleClick(lastBox->x + lastBox->width + 20, lineY, noModifiers));
  EXPECT_TRUE(requests.empty() && pasteboard.writes.empty());

  // Ctrl-click copies the link's address and flashes its run.
  kf::FakeMainLoopClock loopClock;
  // The fake clock was created just before this click, so the flash's end is timed by it and can
  // be reached without waiting.
  EXPECT_TRUE(row.handleClick(linkX, lineY, Gdk::ModifierType::CONTROL_MASK));
  ASSERT_EQ(pasteboard.writes.size(), 1U);
  // The address carries the resolved Trips/Plan, not the target "Plan" from the text.
  EXPECT_EQ(pasteboard.writes[0], "kestrow://open?name=Trips/Plan");
  // The flash is in offsets of the shown text: {6, 4} is the label alone, where the source range
  // would be {6, 8}.
  EXPECT_EQ(row.flashes().active(),
            (std::vector<RowFlashes::Flash>{{{6, 4}, FlashShape::background}}));
  // The flash was still active before this step, and moving the clock by 0.41 carries it past its
  // end.
  loopClock.advance(0.41);
  EXPECT_TRUE(row.flashes().active().empty());

  // A plain click opens the note in the application.
  EXPECT_TRUE(row.handleClick(linkX, lineY, noModifiers));
  // There is exactly one request, so the Ctrl-click before it copied the address without also
  // opening the note.
  EXPECT_EQ(
      requests,
      (std::vector<InAppLinkAction>{{InAppLinkAction::OpenNote{"Trips/Plan", std::nullopt}}}));
}

TEST_F(RowWidgets, aLinkToAMissingNoteTellsThatAClickCreatesIt) {
  RichTextRowWidget row(services(), pango);
  // "go to [[Later]] now": the label "Later" is at offsets 6..11.
  row.update({.text = u"go to [[Later]] now",
              .segments = {literal(u"go to "),
                           InlineSegment{formatting::NoteLinkSpan{
                               .target = u"Later",
                               .resolution = {formatting::NoteLinkResolution::Missing{}},
                               .sourceRange = {6, 9}}},
                           literal(u" now")},
              .itemLineNumber = 1},
             environment());
  const auto window = show(row, row);
  EXPECT_TRUE(row.get_has_tooltip());
  const std::optional<Rect> linkBox = row.characterBox(8);
  const std::optional<Rect> plainBox = row.characterBox(1);
  ASSERT_TRUE(linkBox && plainBox);

  const auto tip = row.toolTipAt(linkBox->x + linkBox->width / 2, linkBox->y + linkBox->height / 2);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "Create \"Later\"");
  // The area is the box of the single character under the pointer, here the "t" at offset 8, and
  // not that of the whole label.
  EXPECT_EQ(tip->area, *linkBox);
  EXPECT_FALSE(
      row.toolTipAt(plainBox->x + plainBox->width / 2, plainBox->y + plainBox->height / 2));
}

TEST_F(RowWidgets, drawsTextUnderlinesChipsSymbolsFlashesAndTheFade) {
  DrawableRow row(services(), pango);
  formatting::InlineMetadataSpan metadata{.pairs = {{u"owner", u"ann"}}, .sourceRange = {19, 15}};
  RowItemValues item{
      .text = u"go to [[Plan]] now {$ owner=ann} {@ 5m}",
      .segments = {literal(u"go to "), resolvedLink(u"Plan", {6, 8}), literal(u" now "),
                   InlineSegment{metadata}, literal(u" "), timerEmbed(u"5m", {35, 6})},
      .itemLineNumber = 1};
  row.update(item, environment());
  const auto window = show(row, row);
  // The chip and the symbol occupy attachment characters in the shown text. Without them the node
  // counts below would have nothing of theirs to find.
  EXPECT_FALSE(row.model().shownText().spansOf<RowSpan::AttachmentAt>().empty());

  RowEnvironment replacing = environment();
  replacing.findDirectives = {{.searchTerm = u"now", .replacement = u"later", .lineNumber = 9}};
  // The same item is given again with only the environment changed, so the fade checked next is
  // started by the replacement and not by a new text.
  row.update(item, replacing);
  // The fade has just begun and no main loop has turned since, so the opacity is still below 1.
  // The model already holds the new word while the row is fading.
  EXPECT_LT(row.fadeOpacity(), 1);
  EXPECT_NE(row.model().shownText().text().find(u"later"), kf::Text::npos);

  // Looked up after the replacement, so the box belongs to the text now shown. "now" comes after
  // the link, which is why offset 7 is still inside "Plan".
  const std::optional<Rect> linkBox = row.characterBox(7);
  ASSERT_TRUE(linkBox);
  // Starts a copy flash so that the drawing below has one to show.
  EXPECT_TRUE(row.handleClick(linkBox->x + 1, linkBox->y + 1, Gdk::ModifierType::CONTROL_MASK));

  auto snapshot = Gtk::Snapshot::create();
  row.draw(snapshot);
  // The node comes with a reference of its own, which is released once the counting is done. It is
  // null when nothing at all was drawn.
  GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
  ASSERT_NE(node, nullptr);
  std::map<GskRenderNodeType, int> counts;
  countNodes(node, counts);
  gsk_render_node_unref(node);
  EXPECT_EQ(counts[GSK_OPACITY_NODE], 1);  // the cross-fade of the replacement
  EXPECT_GE(counts[GSK_TEXT_NODE], 1);
  EXPECT_EQ(counts[GSK_BORDER_NODE], 1);  // the metadata chip's outline
  // The link's underline bar and the copy flash behind it, at least.
  EXPECT_GE(counts[GSK_COLOR_NODE], 2);
}

// A 40 × 20 picture of one colour.
std::shared_ptr<const TexturePicture> picture() {
  // Four bytes a pixel make 3200 bytes. The alpha byte is 0x80 as well, so the colour is half
  // transparent.
  std::vector<guint8> pixels(40 * 20 * 4, 0x80);
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* texture = gdk_memory_texture_new(40, 20, GDK_MEMORY_R8G8B8A8, bytes, 40 * 4);
  // g_bytes_new copied the pixels and the texture holds its own reference to the bytes, so both
  // the vector and this reference may go.
  g_bytes_unref(bytes);
  return std::make_shared<const TexturePicture>(texture);
}

TEST_F(RowWidgets, inlineMediaShowsThePointerAndItsCaptionAndIsDrawnClipped) {
  // The kind supplies the picture to draw and the path the file behind it. The port keeps the two
  // in separate tables, so both are filled.
  media.kinds["trip/photo.png"] = {MediaKind::LocalImage{picture()}};
  media.paths["trip/photo.png"] = "/vault/trip/photo.png";
  formatting::InlineEmbedSpan span{.type = formatting::InlineEmbedType::media,
                                   .sourceRange = {5, 18}};
  span.content.rawText = u"trip/photo.png";
  DrawableRow row(services(), pango);
  RowEnvironment withVault = environment();
  withVault.vaultURL = "/vault";
  withVault.mediaMaxHeight = 100;
  row.update({.text = u"look {! trip/photo.png} here",
              .segments = {literal(u"look "), InlineSegment{span}, literal(u" here")}},
             withVault);
  const auto window = show(row, row);
  // The media stands in the shown text as one attachment character. Its offset is searched for
  // instead of being counted from the source, where the same embed takes 18 units.
  const kf::Text& shown = row.model().shownText().text();
  const auto at = static_cast<int64_t>(shown.find(attachmentCharacter));
  ASSERT_NE(at, static_cast<int64_t>(kf::Text::npos)) << kf::toUtf8(shown);
  const std::optional<Rect> mediaBox = row.characterBox(at);
  const std::optional<Rect> textBox = row.characterBox(1);
  ASSERT_TRUE(mediaBox && textBox);

  row.handleMotion(mediaBox->x + mediaBox->width / 2, mediaBox->y + mediaBox->height / 2);
  // The caption is the file's name without folder and extension, tied to the one attachment
  // character it lies over.
  EXPECT_EQ(row.caption(), (MediaCaption{{at, 1}, "photo"}));
  // A widget without a cursor of its own returns null, which must not be passed on to
  // gdk_cursor_get_name. EXPECT_STREQ copes with the null and reports a failure.
  const char* cursor = gtk_widget_get_cursor(GTK_WIDGET(row.gobj())) != nullptr
                           ? gdk_cursor_get_name(gtk_widget_get_cursor(GTK_WIDGET(row.gobj())))
                           : nullptr;
  EXPECT_STREQ(cursor, "pointer");

  auto snapshot = Gtk::Snapshot::create();
  row.draw(snapshot);
  GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
  ASSERT_NE(node, nullptr);
  std::map<GskRenderNodeType, int> counts;
  countNodes(node, counts);
  gsk_render_node_unref(node);
  // The caption is drawn only while the pointer is over the media, so the motion above has to come
  // before the snapshot for the band and the second clip to appear.
  EXPECT_EQ(counts[GSK_TEXTURE_NODE], 1);
  EXPECT_EQ(counts[GSK_LINEAR_GRADIENT_NODE], 1);  // the caption's band
  EXPECT_EQ(counts[GSK_ROUNDED_CLIP_NODE], 2);     // the picture and the caption

  // Off the media: no caption, the default cursor.
  row.handleMotion(textBox->x + 1, textBox->y + 1);
  EXPECT_FALSE(row.caption());
  // Null means that the widget sets no cursor and takes the one of its parent.
  EXPECT_EQ(gtk_widget_get_cursor(GTK_WIDGET(row.gobj())), nullptr);
}

// Clicks a point of `widget` through the X server, as a user would.
void clickThroughX(Gtk::Window& window, Gtk::Widget& widget, double x, double y) {
  // The title pattern below is anchored at both ends: without the "$" the title ending in 1 would
  // also match one ending in 10, and the click could land in another test's window.
  double windowX = 0;
  double windowY = 0;
  // An ASSERT in a helper leaves only the helper. The calling test goes on and then fails at its
  // own wait for the click's effect.
  ASSERT_TRUE(gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(window.gobj()), x, y,
                                               &windowX, &windowY));
  double surfaceX = 0;
  double surfaceY = 0;
  // Translated coordinates count from the window widget, while the tool counts from the corner of
  // the surface. The difference has to be added or the click misses its point.
  gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &surfaceX, &surfaceY);
  // The window is found by its title, so the test needs no X11 headers.
  const std::string command = "xdotool search --sync --name '^" + std::string(window.get_title()) +
                              "$' mousemove --sync --window %1 " +
                              std::to_string(static_cast<int>(windowX + surfaceX)) + " " +
                              std::to_string(static_cast<int>(windowY + surfaceY)) + " click 1";
  // The call blocks until the tool has ended, and the main loop does not turn meanwhile. The click
  // is handled only when the caller turns the loop.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Records what the click-to-copy wrapper copies.
class RecordingCopyPasteboard final : public CopyPasteboard {
 public:
  std::vector<kf::Text> copies;
  void write(const kf::Text& text, CopyFormat) override { copies.push_back(text); }
};

TEST_F(RowWidgets, aClickTheRowClaimedSkipsTheItemAndAnyOtherCopiesIt) {
  RecordingCopyPasteboard copies;
  auto section = std::make_shared<SectionEnvironment>();
  section->pasteboard = &copies;
  // Managed widgets belong to their parents: the item takes the row, the window takes the item,
  // and both go with the window at the end of the test. The plain pointers are valid until then.
  auto* row = Gtk::make_managed<RichTextRowWidget>(services(), pango);
  row->update(linkRow(), environment());
  auto* item = Gtk::make_managed<CopyableItem>(
      section,
      CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"the whole item"); }},
      *row);
  // The item is the window's content, but the wait is for the row inside it, since its character
  // boxes are needed next.
  const auto window = show(*item, *row);
  const std::optional<Rect> linkBox = row->characterBox(7);
  const std::optional<Rect> lastBox = row->characterBox(13);
  ASSERT_TRUE(linkBox && lastBox);
  const double lineY = linkBox->y + linkBox->height / 2;

  // A real click passes through the gestures of both widgets, which a direct call of handleClick
  // would not. Only this way does the test show that the row's claim keeps the item from copying.
  clickThroughX(*window, *row, linkBox->x + linkBox->width / 2, lineY);
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !requests.empty(); }, 10));
  // Let any late handler run before judging that the item stayed out of it.
  (void)kf::turnMainLoopUntil([] { return false; }, 0.3);
  EXPECT_TRUE(copies.copies.empty());
  EXPECT_FALSE(item->isFlashing());

  // Right of the line's last glyph the row takes nothing: the item copies itself.
  clickThroughX(*window, *row, lastBox->x + lastBox->width + 30, lineY);
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !copies.copies.empty(); }, 10));
  // A single entry shows that the second click copied once and that the first had not copied late.
  EXPECT_EQ(copies.copies, std::vector<kf::Text>{u"the whole item"});
  // Still the one request from the link, so the second click opened nothing.
  EXPECT_EQ(requests.size(), 1U);
}

// A screen reader follows a row's links through actions of the element it reads the item by:
// "link.open" the first, "link.open-2" the second, as clicks on them do; the list follows the
// words the row shows, and the element keeps offering the copy.
TEST_F(RowWidgets, theLinksOfARowAreActionsOfTheElementItIsReadBy) {
  RecordingCopyPasteboard copies;
  auto section = std::make_shared<SectionEnvironment>();
  section->pasteboard = &copies;
  auto* row = Gtk::make_managed<RichTextRowWidget>(services(), pango);
  const RowItemValues twoLinks{
      .text = u"go to [[Plan]] or [[Trip]]",
      .segments = {literal(u"go to "), resolvedLink(u"Plan", {6, 8}), literal(u" or "),
                   InlineSegment{formatting::NoteLinkSpan{
                       .target = u"Trip",
                       .resolution = {formatting::NoteLinkResolution::Resolved{u"Trip"}},
                       .sourceRange = {18, 8}}}},
      .itemLineNumber = 1};
  row->update(twoLinks, environment());
  auto* item = Gtk::make_managed<CopyableItem>(
      section, CopyableItem::Options{.copyContentProvider = [] { return kf::Text(u"words"); }},
      *row);
  // The actions get a function that returns the row, not a list of links, which allows them to
  // follow later updates of its text.
  OwnedActionGroup links = makeRowLinkActions([row] { return row; });
  // The plain pointer is taken before the group is moved into the item, which keeps it alive from
  // then on.
  GActionGroup* offered = links.get();
  item->setLinkActions(std::move(links));
  const auto window = show(*item, *row);

  // Lists the group afresh at each call, so the same helper shows the state before and after the
  // update. The returned array and its strings belong to the caller.
  const auto names = [offered] {
    std::vector<std::string> listed;
    gchar** actions = g_action_group_list_actions(offered);
    for (gchar** name = actions; *name != nullptr; ++name) listed.emplace_back(*name);
    g_strfreev(actions);
    return listed;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"open", "open-2"}));
  GtkWidget* element = GTK_WIDGET(item->accessibleElement().gobj());
  EXPECT_EQ(element, GTK_WIDGET(row->gobj()));
  // The second link is activated first. The order of the requests, Trip before Trips/Plan, then
  // proves that each action follows its own link.
  EXPECT_TRUE(gtk_widget_activate_action(element, "link.open-2", nullptr));
  EXPECT_TRUE(gtk_widget_activate_action(element, "link.open", nullptr));
  // Activating returns false when no such action exists, and there are only two links.
  EXPECT_FALSE(gtk_widget_activate_action(element, "link.open-3", nullptr));
  EXPECT_EQ(requests, (std::vector<InAppLinkAction>{
                          {InAppLinkAction::OpenNote{"Trip", std::nullopt}},
                          {InAppLinkAction::OpenNote{"Trips/Plan", std::nullopt}}}));
  // Following a link must not also copy the item. The copy action on the same element still works
  // afterwards.
  EXPECT_TRUE(copies.copies.empty());
  EXPECT_TRUE(gtk_widget_activate_action(element, "item.copy", nullptr));
  EXPECT_EQ(copies.copies, std::vector<kf::Text>{u"words"});

  row->update(
      {.text = u"no links now", .segments = {literal(u"no links now")}, .itemLineNumber = 1},
      environment());
  // The group was handed over before this update and is not set again: the list empties because
  // the row no longer shows a link.
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(gtk_widget_activate_action(element, "link.open", nullptr));
  // The count is unchanged from before, so the failed activation did not open a link left over
  // from the old text.
  EXPECT_EQ(requests.size(), 2U);
}

}  // namespace
}  // namespace kestrow::rendered::ui
