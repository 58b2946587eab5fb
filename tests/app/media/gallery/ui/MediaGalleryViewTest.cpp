/*
 * Builds real gallery views over a temporary vault and checks their tiles, titles, ratios and
 * placement. Pictures from the web come from a fake loader that records each address and waits
 * until the test supplies an answer, so a test decides when a load ends. The pasteboard and the
 * opener are recorders installed globally for the length of a test. GTK work and loads advance
 * only while the main loop is turned, which is why tests call settle() before they look at
 * results.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <unistd.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaImageCache.h"
#include "app/media/gallery/GalleryAspectRatio.h"
#include "app/media/gallery/ui/MediaGalleryView.h"
#include "app/media/gallery/ui/MosaicLayout.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::media::gallery::ui {
namespace {

namespace fs = std::filesystem;
using Body = GalleryTileView::Body;
using NodePtr = document::ConstItemPtr;

NodePtr mediaItem(kf::Text text, int id = 7) {
  formatting::InlineContent content;
  content.rawText = std::move(text);
  return document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(id)},
                                   .type = markup::ItemType::media,
                                   .content = std::move(content),
                                   .range = document::SourceRange::wholeLine(0)});
}

// ASSERT_TRUE needs a function returning void, and a failure leaves this helper, not the test that
// called it.
void writePNG(const fs::path& path, int width, int height) {
  std::vector<guchar> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x60);
  // g_bytes_new copies the pixels and the texture keeps its own reference to the bytes, so ours
  // can be dropped before saving.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* made = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes,
                                            static_cast<gsize>(width) * 4);
  g_bytes_unref(bytes);
  ASSERT_TRUE(gdk_texture_save_to_png(made, path.c_str()));
  g_object_unref(made);
}

// Depth first, in the order of the children; the root's own text is not included.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    auto deeper = labelTexts(*child);
    texts.insert(texts.end(), deeper.begin(), deeper.end());
  }
  return texts;
}

// Returns the first match below the root, depth first, or null. The root itself is not compared.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (std::string(child->get_name()) == name) return child;
    if (Gtk::Widget* deeper = named(*child, name)) return deeper;
  }
  return nullptr;
}

// Runs at most 30 pending main loop steps without blocking, so it does not wait for time to pass.
// Where more turns may be needed, tests repeat it in a bounded loop.
void settle() {
  for (int turn = 0; turn < 30; ++turn) g_main_context_iteration(nullptr, FALSE);
}

// A picture that has a size and no pixels, so a test can pretend to load a very large one at no
// cost.
struct SizedPicture final : MediaPicture {
  explicit SizedPicture(PictureSize size) : size(size) {}
  [[nodiscard]] PictureSize naturalSize() const override { return size; }
  PictureSize size;
};

class RecordingPasteboard final : public rendered::Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back({std::move(text), false}); }
  void writeImageAndText(std::shared_ptr<const MediaPicture> image,
                         std::optional<std::string> text) override {
    // Absent text is recorded as an empty string, and a null picture as no image.
    written.push_back({text.value_or(""), image != nullptr});
  }
  struct Copy {
    std::string text;
    bool image = false;
  };
  std::vector<Copy> written;
};

class RecordingOpener final : public rendered::ExternalURLOpener {
 public:
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  // The prefix keeps a request to reveal a file distinguishable from a request to open it in the
  // same list.
  void revealFile(const std::string& uri) override { opened.push_back("reveal " + uri); }
  std::vector<std::string> opened;
};

class MediaGalleryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // There is no Gtk::Application to set things up, so GTK and then gtkmm's own tables are
    // initialised by hand, once for the suite.
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The process id in the folder name keeps test processes running at the same time apart. Tests
  // within one process share the name, so the destructor has to clear the folder.
  MediaGalleryTest()
      : folder_(fs::temp_directory_path() / ("kestrow-gallery-" + std::to_string(::getpid()))),
        defaults_("test.gallery", folder_ / "defaults"),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    fs::create_directories(folder_ / "vault" / "kestrow-media");
    services_ = {
        .cache = std::make_shared<sync::RenderCache>(), .fonts = &fonts_, .pango = &pango_};
    // The request is recorded before the first wait, so a test can see that an address was asked
    // for while its picture is still pending. The coroutine gives way to the main loop until
    // answers_ holds the address.
    remote_->setLoaders({.remote = [this](std::string url) -> InlinePictureLoad {
      requested_.push_back(url);
      while (!answers_.contains(url)) co_await kf::nextTurn();
      co_return answers_[url];
    }});
    // These globals take plain pointers to members of the fixture, so the destructor resets them
    // before the members go.
    rendered::setGeneralPasteboard(&pasteboard_);
    rendered::setExternalURLOpener(&opener_);
    installMediaImageDecoder(&decoder_);
  }
  ~MediaGalleryTest() override {
    installMediaImageDecoder(nullptr);
    rendered::setExternalURLOpener(nullptr);
    rendered::setGeneralPasteboard(nullptr);
    // The shared cache outlives the fixture, and the next test may write another picture to the
    // very same path.
    MediaImageCache::shared().removeAll();
    fs::remove_all(folder_);
  }

  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment() {
    return rendered::ui::makeItemViewEnvironment({.settings = &settings_,
                                                  .localeSettings = &locale_,
                                                  .vaultURL = folder_ / "vault",
                                                  .mediaMaxHeight = 400},
                                                 services_);
  }
  // Ids count up from 1 in the order of the references. The tiles get the fixture's remote cache,
  // so its loader and any trimming of it reach them.
  std::unique_ptr<MediaGalleryView> gallery(const std::vector<kf::Text>& references,
                                            std::optional<std::string> name = std::nullopt) {
    std::vector<NodePtr> nodes;
    int id = 1;
    for (const auto& reference : references) nodes.push_back(mediaItem(reference, id++));
    return std::make_unique<MediaGalleryView>(std::move(nodes), std::move(name), environment(),
                                              settings_,
                                              GalleryTileView::Services{.remote = remote_});
  }
  double ratio(kf::Text reference, bool allowRemote = true) {
    return galleryAspectRatio(*mediaItem(std::move(reference)), folder_ / "vault", allowRemote,
                              *remote_);
  }
  fs::path media(const std::string& name) { return folder_ / "vault" / "kestrow-media" / name; }

  // Members are initialised in this order: the defaults need the folder, and the settings and
  // locale need the defaults.
  fs::path folder_;
  kf::Defaults defaults_;
  rendered::RenderSettings settings_;
  rendered::LocaleSettings locale_;
  platform::FontconfigFontCatalog fonts_;
  platform::PangoTextMeasurer pango_;
  rendered::ui::ItemViewServices services_;
  platform::PixbufMediaDecoder decoder_;
  std::shared_ptr<InlineMediaCache> remote_ = std::make_shared<InlineMediaCache>();
  std::vector<std::string> requested_;
  std::map<std::string, std::shared_ptr<const MediaPicture>> answers_;
  RecordingPasteboard pasteboard_;
  RecordingOpener opener_;
};

TEST_F(MediaGalleryTest, eachKindGivesTheMosaicItsRatio) {
  writePNG(media("wide.png"), 1600, 900);
  writePNG(media("tall.png"), 900, 1600);
  // The content cannot be decoded as a video, so 16:9 has to come from the kind of file; the
  // absent clip gets the same answer.
  std::ofstream(media("clip.mp4")) << "not really a video";
  struct Case {
    kf::Text reference;
    double ratio;
  };
  const std::vector<Case> cases = {
      {u"wide.png", 1600.0 / 900.0},
      {u"tall.png", 0.5625},
      {u"clip.mp4", 16.0 / 9.0},
      {u"absent.mp4", 16.0 / 9.0},
      {u"https://example.com/page", 1.6},
      {u"https://example.com/v.mp4", 16.0 / 9.0},
      {u"gone.png", 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ratio(c.reference), c.ratio, 1e-12) << kf::toUtf8(c.reference);
  }
}

TEST_F(MediaGalleryTest, aWebPictureTakesItsRatioOnceLoadedAndNeverWhileRemoteMediaAreOff) {
  const std::string url = "https://example.com/wide.png";
  // With remote media off the ratio is the neutral 1, and asking for it must not start a load.
  EXPECT_EQ(ratio(u"https://example.com/wide.png", false), 1);
  EXPECT_TRUE(requested_.empty()) << "nothing is fetched while remote media are off";
  const auto view = gallery({u"https://example.com/wide.png", u"gone.png"});
  // Both tiles start as squares for different reasons: the first is still loading, the second has
  // no file.
  EXPECT_EQ(view->aspectRatios(), (std::vector<double>{1, 1})) << "loading";
  settle();
  // A single request although the ratio and the tile both need the picture; the missing local file
  // asks for nothing.
  ASSERT_EQ(requested_, std::vector<std::string>{url});
  answers_[url] = std::make_shared<SizedPicture>(PictureSize{300, 100});
  // The bound of 100 rounds turns a ratio that does not change into a failed expectation rather
  // than an endless test.
  for (int turn = 0; turn < 100 && view->mosaic().aspectRatios()[0] == 1; ++turn) settle();
  EXPECT_EQ(view->mosaic().aspectRatios(), (std::vector<double>{3, 1}));
  EXPECT_EQ(view->tiles()[0]->body(), Body::remoteImage);
}

TEST_F(MediaGalleryTest, aFinishedLoadMakesNoTileAskAgainForAPictureItShows) {
  // Six large web pictures (16 MiB each once decoded); the memory coordinator lets go of
  // every cached picture half-way through.
  std::vector<kf::Text> references;
  std::vector<std::string> urls;
  for (int i = 0; i < 6; ++i) {
    urls.push_back("https://example.com/p" + std::to_string(i) + ".png");
    references.push_back(kf::toUtf16(urls.back()));
  }
  const auto view = gallery(references);
  settle();
  // All six loads are under way, in gallery order, before any is answered.
  ASSERT_EQ(requested_, urls);
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    answers_[urls[i]] = std::make_shared<SizedPicture>(PictureSize{4096, 1024});
    for (int turn = 0; turn < 100 && view->tiles()[i]->body() != Body::remoteImage; ++turn) {
      settle();
    }
    ASSERT_EQ(view->tiles()[i]->body(), Body::remoteImage);
    // Comes after the third picture is on show. A tile that relied on the cache to still hold its
    // picture would have to ask again when the next load refreshes the gallery.
    if (i == 2) remote_->trim(sync::CacheTrimLevel::critical);
  }
  settle();
  // The list has not grown since the gallery was built, neither through the trim nor through the
  // later loads.
  EXPECT_EQ(requested_, urls) << "each picture is loaded once";
  for (const auto* tile : view->tiles()) EXPECT_EQ(tile->body(), Body::remoteImage);
  // 4096 / 1024 = 4 for all six, including the three whose pictures were loaded before the trim.
  EXPECT_EQ(view->mosaic().aspectRatios(), std::vector<double>(6, 4.0));
}

TEST_F(MediaGalleryTest, theMosaicAnswersFromItsCacheAtAnUnchangedWidth) {
  MosaicLayout mosaic(MosaicTuning::forMediaMaxHeight(400));
  mosaic.setAspectRatios({1, 1});
  int minimum = 0;
  int natural = 0;
  int baseline = -1;
  mosaic.measure(Gtk::Orientation::VERTICAL, 1000, minimum, natural, baseline, baseline);
  // Two squares at 1000 would be 496 high and are held at the row maximum of 308.
  EXPECT_EQ(natural, 308);
  mosaic.measure(Gtk::Orientation::VERTICAL, 1000, minimum, natural, baseline, baseline);
  // The second measurement at 1000 was answered without a new layout.
  EXPECT_EQ(mosaic.layoutRuns(), 1U);
  mosaic.measure(Gtk::Orientation::VERTICAL, 400, minimum, natural, baseline, baseline);
  // (400 - 8) / 2 = 196; the new width costs one more run.
  EXPECT_EQ(natural, 196);
  EXPECT_EQ(mosaic.layoutRuns(), 2U);
  // No width given: sized for three target rows' width; natural width the same.
  EXPECT_NEAR(mosaic.heightForWidth(-1), 308, 1e-9);
  // Three times the target of 220. Two squares there would be (660 - 8) / 2 = 326 high, so the
  // height is again 308.
  EXPECT_NEAR(mosaic.cache().width, 660, 1e-9);
  mosaic.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
  EXPECT_EQ(natural, 660);
  // A width of 0 leaves the cache as it was.
  EXPECT_NEAR(mosaic.heightForWidth(0), 308, 1e-9);
  EXPECT_NEAR(mosaic.cache().width, 660, 1e-9);
  // A changed list invalidates the frames; the same list again does not.
  mosaic.setAspectRatios({1, 1});
  EXPECT_NEAR(mosaic.cache().width, 660, 1e-9);
  mosaic.setAspectRatios({1});
  // A width of -1 marks the cache as empty, so the next request has to lay out anew.
  EXPECT_EQ(mosaic.cache().width, -1);
  // A lone square keeps to the target height of 220 however wide the gallery is.
  EXPECT_NEAR(mosaic.heightForWidth(1000), 220, 1e-9);
}

TEST_F(MediaGalleryTest, tilesArePlacedAtTheirFramesAndExtraChildrenAreNot) {
  // The ratios are 1.5, 0.6, 0.6 and 1.5, so at 800 wide the two middle pictures share one stacked
  // column.
  writePNG(media("a.png"), 150, 100);
  writePNG(media("b.png"), 60, 100);
  writePNG(media("c.png"), 60, 100);
  writePNG(media("d.png"), 150, 100);
  const auto view = gallery({u"a.png", u"b.png", u"c.png", u"d.png"});
  MosaicLayout& mosaic = view->mosaic();
  // The mosaic sits 12 in from the card's sides: offered 824, it lays out 800.
  const int offered = 824;
  int minimum = 0;
  int natural = 0;
  int baseline = -1;
  mosaic.measure(Gtk::Orientation::VERTICAL, offered, minimum, natural, baseline, baseline);
  // The layout is 238.30 high, rounded up to 239 so that nothing is cut off, plus 12 above and 12
  // below.
  EXPECT_EQ(natural, 239 + 24) << "and 12 above and below";
  EXPECT_EQ(mosaic.cache().width, 800);
  mosaic.size_allocate(Gtk::Allocation(0, 0, offered, natural), -1);
  const auto& tiles = view->tiles();
  EXPECT_NEAR(tiles[1]->get_width(), 69, 1);
  EXPECT_NEAR(tiles[2]->get_height(), 115, 1);
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t placed;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(tiles[3]->gobj()), GTK_WIDGET(mosaic.gobj()),
                                       &origin, &placed));
  // The last tile starts at 442.55 within the mosaic; the inset of 12 is not part of this
  // coordinate.
  EXPECT_NEAR(placed.x, 443, 1);
  // A child without a ratio gets no frame.
  auto* extra = Gtk::make_managed<Gtk::Label>("extra");
  // Four ratios but five children now: the fifth stays in the widget tree and is given no room.
  mosaic.append(*extra);
  mosaic.size_allocate(Gtk::Allocation(0, 0, offered, natural), -1);
  EXPECT_EQ(extra->get_width(), 0);
}

TEST_F(MediaGalleryTest, aNamedGalleryShowsItsTitleInCapitalsAboveARule) {
  writePNG(media("photo.png"), 80, 40);
  const auto plain = gallery({u"photo.png"});
  EXPECT_EQ(plain->title(), std::nullopt);
  EXPECT_EQ(plain->get_first_child(), &plain->mosaic()) << "starts with the mosaic";
  EXPECT_EQ(named(*plain, "galleryRule"), nullptr);

  const auto trip = gallery({u"photo.png"}, "Trip ß");
  // Upper-casing can lengthen a text, as "ß" becomes "SS", so a conversion character by character
  // would not do.
  EXPECT_EQ(trip->title(), "TRIP SS");
  auto* title = dynamic_cast<Gtk::Label*>(named(*trip, "galleryTitleText"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "TRIP SS");
  // With markup off, a name containing "<" or "&" is shown as typed instead of being parsed.
  EXPECT_FALSE(title->get_use_markup());
  auto* symbol = dynamic_cast<Gtk::Image*>(named(*trip, "photo.stack"));
  ASSERT_NE(symbol, nullptr);
  const std::string icon = symbol->get_icon_name();
  EXPECT_NE(icon, "image-missing-symbolic");
  EXPECT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                      icon.c_str()))
      << icon;
  EXPECT_NE(named(*trip, "galleryRule"), nullptr);
}

TEST_F(MediaGalleryTest, aTitleIsShownWholeWhenItFitsAndShortenedOnlyWhenNot) {
  writePNG(media("photo.png"), 80, 40);
  const struct {
    const char* name;
    int width;
    bool shortened;
  } cases[] = {
      {"Gallery", 600, false},
      {"Gallery of holiday pictures", 600, false},
      {"Gallery of holiday pictures", 120, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
    const auto view = gallery({u"photo.png"}, c.name);
    int minimum = 0;
    int natural = 0;
    int minimumBaseline = 0;
    int naturalBaseline = 0;
    // GTK expects a widget to be measured before it is allocated, and the natural height found
    // here is the one then given to it.
    view->measure(Gtk::Orientation::VERTICAL, c.width, minimum, natural, minimumBaseline,
                  naturalBaseline);
    view->size_allocate(Gtk::Allocation(0, 0, c.width, natural), -1);
    auto* title = dynamic_cast<Gtk::Label*>(named(*view, "galleryTitleText"));
    ASSERT_NE(title, nullptr);
    // The layout belongs to the label and must not be released here.
    PangoLayout* layout = gtk_label_get_layout(title->gobj());
    EXPECT_EQ(pango_layout_is_ellipsized(layout), c.shortened);
    // A title too long for its row is cut with an ellipsis and does not wrap onto a second line.
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
  }
}

TEST_F(MediaGalleryTest, tilesShowTheirKindsCaptionsAndCopyAlone) {
  writePNG(media("one.png"), 80, 40);
  writePNG(media("two.png"), 80, 40);
  // Neither gone.png nor clip.mp4 is written to disk: the picture shows as missing, while the clip
  // still gets a video tile.
  const auto view = gallery({u"one.png", u"\"two.png\"", u"gone.png", u"clip.mp4"});
  const auto& tiles = view->tiles();
  ASSERT_EQ(tiles.size(), 4U);
  EXPECT_EQ(tiles[0]->body(), Body::localImage);
  EXPECT_EQ(tiles[1]->body(), Body::localImage);
  EXPECT_EQ(tiles[2]->body(), Body::missing);
  EXPECT_EQ(tiles[3]->body(), Body::video);
  // The caption keeps the extension; the label names the stripped reference.
  EXPECT_EQ(tiles[1]->caption(), "two.png");
  // The quotes around the reference are gone from both the caption and the spoken label.
  EXPECT_EQ(tiles[1]->accessibleLabel(), "Image: two.png");
  tiles[0]->setHovered(true);
  EXPECT_TRUE(tiles[0]->isHovered());
  // The hover is ignored because this tile has no picture to show it on.
  tiles[2]->setHovered(true);
  EXPECT_FALSE(tiles[2]->isHovered()) << "only picture tiles hover";

  // The missing picture never offers to import it.
  ASSERT_NE(dynamic_cast<views::ui::BrokenMediaPlaceholder*>(tiles[2]->get_first_child()), nullptr);
  for (const auto& text : labelTexts(*tiles[2])) EXPECT_EQ(text.find("Import"), std::string::npos);

  // Tapping with true copies the picture and marks just this tile as copied; with false, as below,
  // it opens the file.
  tiles[1]->tap(true);
  ASSERT_EQ(pasteboard_.written.size(), 1U);
  EXPECT_TRUE(pasteboard_.written[0].image);
  EXPECT_TRUE(tiles[1]->isCopied());
  EXPECT_FALSE(tiles[0]->isCopied());
  tiles[0]->tap(false);
  ASSERT_EQ(opener_.opened.size(), 1U);
  EXPECT_NE(opener_.opened[0].find("one.png"), std::string::npos);
}

TEST_F(MediaGalleryTest, switchedOffWebMediaFillTheirTilesWithPlaceholders) {
  // Both switches are set before the gallery is built, so the tiles take their disabled form from
  // the start.
  settings_.allowRemoteMedia.set(false);
  settings_.allowLinkPreviews.set(false);
  const auto view = gallery({u"https://example.com/wide.png", u"https://example.com/page"});
  const auto& tiles = view->tiles();
  EXPECT_EQ(tiles[0]->body(), Body::remotePlaceholder);
  EXPECT_EQ(tiles[1]->body(), Body::linkDisabled);
  // The ratios are those used before anything is loaded, 1 for a picture and 1.6 for a page, and
  // with no load to follow they stay.
  EXPECT_EQ(view->aspectRatios(), (std::vector<double>{1, 1.6}));
  settle();
  // Checked after turning the main loop, so a load that was merely scheduled would have shown up
  // too.
  EXPECT_TRUE(requested_.empty()) << "nothing is fetched";
}

}  // namespace
}  // namespace kestrow::media::gallery::ui
