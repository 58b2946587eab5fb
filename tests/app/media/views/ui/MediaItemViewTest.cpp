/*
 * Builds media views over PNG files in a temporary vault and over web pictures whose arrival the
 * test controls, then checks the body each view settles on, its size and what hovering and taps
 * do. The fixture plugs its own decoder, pasteboard and opener into process-wide slots and empties
 * those slots again before its members die. A web load first notes its address in `requested_`,
 * then waits until `answers_` has an entry for it. A test therefore moves a load forward by
 * filling that map and turning the main loop with `settle()`.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaImageCache.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "app/media/linux/TexturePicture.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaItemView.h"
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

namespace kestrow::media::views::ui {
namespace {

namespace fs = std::filesystem;
using Body = MediaItemView::Body;

document::ItemPtr mediaItem(kf::Text text) {
  formatting::InlineContent content;
  content.rawText = std::move(text);
  return document::ItemNode::make({.id = document::NodeID{7},
                                   .type = markup::ItemType::media,
                                   .content = std::move(content),
                                   .range = document::SourceRange::wholeLine(0)});
}

// Makes a uniform RGBA texture of four bytes per pixel. The caller gets the one reference and has
// to release it or pass it on.
GdkTexture* texture(int width, int height) {
  std::vector<guchar> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x60);
  // `g_bytes_new` copies the pixels, so the vector may go out of scope while the texture lives on.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* made = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes,
                                            static_cast<gsize>(width) * 4);
  // The texture holds its own reference to the bytes, so this one is dropped.
  g_bytes_unref(bytes);
  return made;
}

// The target folder must exist already, which the fixture's constructor sees to. A failed
// assertion returns from this helper alone; the calling test runs on but is marked as failed.
void writePNG(const fs::path& path, int width, int height) {
  GdkTexture* made = texture(width, height);
  ASSERT_TRUE(gdk_texture_save_to_png(made, path.c_str()));
  g_object_unref(made);
}

// Walks the tree depth first, each label before anything nested in it, and leaves out `root`
// itself. The order matters, because tests compare the whole list.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    auto deeper = labelTexts(*child);
    texts.insert(texts.end(), deeper.begin(), deeper.end());
  }
  return texts;
}

// Returns the first match in depth-first order, or null when nothing below `root` has the name.
// `root` is not tested, so a view cannot find itself.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (std::string(child->get_name()) == name) return child;
    if (Gtk::Widget* deeper = named(*child, name)) return deeper;
  }
  return nullptr;
}

// Thirty turns that do not block: a turn with nothing ready returns at once, so a test that
// expects no activity still ends.
void settle() {
  for (int turn = 0; turn < 30; ++turn) g_main_context_iteration(nullptr, FALSE);
}

class RecordingPasteboard final : public rendered::Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back({std::move(text), false}); }
  void writeImageAndText(std::shared_ptr<const MediaPicture> image,
                         std::optional<std::string> text) override {
    // A missing text is stored as an empty one, and of the picture only its presence is kept.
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
  // The prefix keeps a reveal apart from a plain open, as both land in the same list.
  void revealFile(const std::string& uri) override { opened.push_back("reveal " + uri); }
  std::vector<std::string> opened;
};

class MediaItemViewTest : public ::testing::Test {
 protected:
  // GTK has to be running before the first widget is made, and gtkmm needs its wrapper types
  // registered, so both happen once ahead of the suite's tests.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The process id in the folder name keeps test processes that run side by side out of each
  // other's files. The fixed locale stops the machine's language from changing the labels.
  MediaItemViewTest()
      : folder_(fs::temp_directory_path() / ("kestrow-media-item-" + std::to_string(::getpid()))),
        defaults_("test.mediaitem", folder_ / "defaults"),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    fs::create_directories(folder_ / "vault" / "kestrow-media");
    services_ = {
        .cache = std::make_shared<sync::RenderCache>(), .fonts = &fonts_, .pango = &pango_};
    remote_->setLoaders({.remote = [this](std::string url) -> InlinePictureLoad {
      // The address is noted before the wait, so a request shows up even if it is never answered.
      // The loop tests for the key and not the value, which makes a null entry an answer too: the
      // load ends without a picture.
      requested_.push_back(url);
      while (!answers_.contains(url)) co_await kf::nextTurn();
      co_return answers_[url];
    }});
    // These slots hold plain pointers to members of this fixture, so they must not outlive it.
    rendered::setGeneralPasteboard(&pasteboard_);
    rendered::setExternalURLOpener(&opener_);
    installMediaImageDecoder(&decoder_);
  }
  // The body runs before the members are destroyed, so the slots are cleared while their targets
  // still exist.
  ~MediaItemViewTest() override {
    installMediaImageDecoder(nullptr);
    rendered::setExternalURLOpener(nullptr);
    rendered::setGeneralPasteboard(nullptr);
    // The shared cache outlives a single test, and tests reuse file names such as `photo.png`
    // under the same folder, so it is emptied here.
    MediaImageCache::shared().removeAll();
    fs::remove_all(folder_);
  }

  // The height limit of 400 is the number the size test reckons with.
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment(bool compact = false) {
    return rendered::ui::makeItemViewEnvironment({.settings = &settings_,
                                                  .localeSettings = &locale_,
                                                  .isCompactMediaPreview = compact,
                                                  .vaultURL = folder_ / "vault",
                                                  .mediaMaxHeight = 400},
                                                 services_);
  }
  // Every view made in one test shares `remote_`, so their web pictures pass through the same
  // cache.
  std::unique_ptr<MediaItemView> view(kf::Text reference, bool compact = false) {
    return std::make_unique<MediaItemView>(mediaItem(std::move(reference)), environment(compact),
                                           settings_,
                                           MediaItemView::Services{.remote = remote_});
  }
  fs::path media(const std::string& name) { return folder_ / "vault" / "kestrow-media" / name; }

  // Declaration order counts: `defaults_` is built from `folder_`, and the settings and locale are
  // built from `defaults_`.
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

// The width and height the picture frame takes when offered `width`.
std::pair<int, int> drawnSize(Gtk::Widget& frame, int width) {
  int minimum = 0;
  int natural = 0;
  int baseline = -1;
  // The first pass asks for the natural width with no height given; the second asks for the height
  // that goes with the width really taken.
  frame.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
  const int drawnWidth = std::min(natural, width);
  int height = 0;
  frame.measure(Gtk::Orientation::VERTICAL, drawnWidth, minimum, height, baseline, baseline);
  return {drawnWidth, height};
}

TEST_F(MediaItemViewTest, aLocalPictureKeepsItsSizeWithinTheMediaHeight) {
  writePNG(media("tall.png"), 1000, 2000);
  writePNG(media("small.png"), 50, 50);
  const auto tall = view(u"tall.png");
  ASSERT_EQ(tall->body(), Body::localImage);
  ASSERT_NE(tall->pictureFrame(), nullptr);
  // The picture is 1000 by 2000 and the limit is 400 high, so it shrinks to a fifth: 200 by 400.
  // Offered a width of 100, it keeps its shape and comes out 200 high.
  EXPECT_EQ(drawnSize(*tall->pictureFrame(), 800), (std::pair{200, 400}));
  EXPECT_EQ(drawnSize(*tall->pictureFrame(), 100), (std::pair{100, 200})) << "a narrow row";
  const auto small = view(u"small.png");
  EXPECT_EQ(drawnSize(*small->pictureFrame(), 800), (std::pair{50, 50})) << "never enlarged";
}

// The quotes are stripped to find the file but stay in the accessible label, which repeats the
// reference as written.
TEST_F(MediaItemViewTest, aQuotedReferenceShowsThePictureAndKeepsItsQuotesInTheLabel) {
  writePNG(media("photo.png"), 80, 40);
  const auto quoted = view(u"\"photo.png\"");
  ASSERT_EQ(quoted->body(), Body::localImage);
  EXPECT_EQ(quoted->accessibleLabel(), "Image: \"photo.png\"");

  // The caption names the file without its extension, only while the pointer is over it.
  auto* caption = dynamic_cast<MediaCaptionOverlayModifier*>(named(*quoted, "mediaCaption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(labelTexts(*caption), std::vector<std::string>{"photo"});
  EXPECT_FALSE(caption->has_css_class("shown"));
  quoted->setHovered(true);
  EXPECT_TRUE(caption->has_css_class("shown"));
  quoted->setHovered(false);
  EXPECT_FALSE(caption->has_css_class("shown"));

  // A plain click opens the file; a Ctrl-click copies the picture with its text and flashes.
  quoted->tap(false);
  ASSERT_EQ(opener_.opened.size(), 1U);
  EXPECT_EQ(opener_.opened[0], "file://" + media("photo.png").string());
  // The fake clock has to be in place before the Ctrl-click, so that the flash is timed by it and
  // the test need not wait in real time.
  kf::FakeMainLoopClock clock;
  quoted->tap(true);
  ASSERT_EQ(pasteboard_.written.size(), 1U);
  EXPECT_TRUE(pasteboard_.written[0].image);
  EXPECT_TRUE(quoted->isCopied());
  clock.advance(0.45);
  EXPECT_FALSE(quoted->isCopied());
}

TEST_F(MediaItemViewTest, aWebPictureLoadsThroughTheSharedCacheOnlyWhileRemoteMediaAreOn) {
  const std::string url = "https://pics.example.com/a.png";
  settings_.allowRemoteMedia.set(false);
  const auto off = view(kf::toUtf16(url));
  EXPECT_EQ(off->body(), Body::remotePlaceholder);
  // Gives a wrongly started load the chance to show itself before the list is checked.
  settle();
  EXPECT_TRUE(requested_.empty()) << "nothing is asked for while remote media are off";

  settings_.allowRemoteMedia.set(true);
  const auto on = view(kf::toUtf16(url));
  // The loading body is there at once, before any turn of the main loop.
  EXPECT_EQ(on->body(), Body::remoteLoading);
  Gtk::Widget* spinner = named(*on, "mediaLoading");
  ASSERT_NE(spinner, nullptr);
  int width = 0;
  int height = 0;
  spinner->get_size_request(width, height);
  EXPECT_EQ(height, 100);
  settle();
  EXPECT_EQ(requested_, std::vector<std::string>{url});
  // The waiting loader finds this entry on a later turn and hands the picture to the view.
  answers_[url] = std::make_shared<platform::TexturePicture>(texture(30, 20));
  settle();
  ASSERT_EQ(on->body(), Body::remoteImage);
  EXPECT_EQ(named(*on, "mediaCaption"), nullptr) << "a web picture has no caption";

  // Ctrl-click copies its text only; a plain click opens the address.
  on->tap(true);
  ASSERT_EQ(pasteboard_.written.size(), 1U);
  EXPECT_FALSE(pasteboard_.written[0].image);
  EXPECT_NE(pasteboard_.written[0].text.find(url), std::string::npos);
  on->tap(false);
  // Comparing the whole list also shows that the Ctrl-click before it opened nothing.
  EXPECT_EQ(opener_.opened, std::vector<std::string>{url});

  const std::string broken = "https://pics.example.com/b.png";
  const auto failing = view(kf::toUtf16(broken));
  // A null entry ends the wait without a picture, which the view has to show as a failure and not
  // as endless loading.
  answers_[broken] = nullptr;
  settle();
  EXPECT_EQ(failing->body(), Body::remoteFailed);
  EXPECT_EQ(labelTexts(*failing), std::vector<std::string>{"Failed to load image"});
}

TEST_F(MediaItemViewTest, aShownWebPictureIsNotAskedForAgainWhenOtherLoadsFinish) {
  std::vector<std::string> urls;
  std::vector<std::unique_ptr<MediaItemView>> views;
  for (int i = 0; i < 5; ++i) {
    urls.push_back("https://pics.example.com/" + std::to_string(i) + ".png");
    views.push_back(view(kf::toUtf16(urls.back())));
  }
  settle();
  // All five loads are now waiting, and they were asked for in the order the views were made.
  ASSERT_EQ(requested_, urls);
  // Answering one load at a time leaves the others pending, so each finish and each trim happens
  // while the remaining views still wait.
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    answers_[urls[i]] = std::make_shared<platform::TexturePicture>(texture(30, 20));
    settle();
    ASSERT_EQ(views[i]->body(), Body::remoteImage);
    // Memory runs short: the cache lets go of its pictures, the views keep theirs.
    remote_->trim(sync::CacheTrimLevel::critical);
  }
  // One more round, so that a view that lost its picture would have time to ask again.
  settle();
  EXPECT_EQ(requested_, urls) << "each picture is loaded once";
  for (const auto& shown : views) {
    EXPECT_EQ(shown->body(), Body::remoteImage);
    EXPECT_NE(shown->picture(), nullptr);
  }
}

TEST_F(MediaItemViewTest, aLocalPicturesPaddingTakesClicksAndAWebPicturesDoesNot) {
  writePNG(media("photo.png"), 80, 40);
  const std::string url = "https://pics.example.com/p.png";
  // The answer is ready before the view exists, so the load can finish without further help.
  answers_[url] = std::make_shared<platform::TexturePicture>(texture(80, 40));
  struct Case {
    kf::Text reference;
    Body body;
    bool paddingTakesClicks;
  };
  const Case cases[] = {{u"photo.png", Body::localImage, true},
                        {kf::toUtf16(url), Body::remoteImage, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.reference));
    const auto shown = view(c.reference);
    // Loads finish over several turns, so the wait stops as soon as the expected body appears and
    // gives up after 100 rounds.
    for (int turn = 0; turn < 100 && shown->body() != c.body; ++turn) settle();
    ASSERT_EQ(shown->body(), c.body);
    Gtk::Window window;
    window.set_default_size(600, 300);
    window.set_child(*shown);
    window.present();
    // Picking and point conversion need a laid out widget, and the height stays 0 until the window
    // has given the view its space.
    for (int turn = 0; turn < 100 && shown->get_height() == 0; ++turn) settle();
    Gtk::Widget* frame = shown->pictureFrame();
    Gtk::Widget* target = named(*shown, "mediaTarget");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(target, nullptr);
    graphene_point_t corner = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t top;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(frame->gobj()), GTK_WIDGET(shown->gobj()),
                                         &corner, &top));
    EXPECT_NEAR(top.y, 4, 0.5) << "4 points above the picture";
    // With the picture's top at 4, the points tested are 2, inside the padding, and 6, inside the
    // picture.
    for (double y : {top.y - 2, top.y + 2}) {
      Gtk::Widget* picked = shown->pick(top.x + 10, y);
      // `pick` returns the deepest widget under the point, so one nested in the target counts as
      // well.
      const bool inTarget = picked && (picked == target || picked->is_ancestor(*target));
      EXPECT_EQ(inTarget, y > top.y || c.paddingTakesClicks) << "at " << y;
    }
    // The view belongs to the unique pointer, so the window lets go of it before being destroyed.
    window.unset_child();
    window.destroy();
  }
}

TEST_F(MediaItemViewTest, eachKindGetsItsView) {
  struct Case {
    kf::Text reference;
    bool linkPreviews;
    Body body;
  };
  // The first two cases differ only in the link setting. This test writes no files, so `clip.webm`
  // shows that a video is recognised by its name, while a picture without its file counts as
  // missing.
  const Case cases[] = {
      {u"https://a.org/page", true, Body::linkCard},
      {u"https://a.org/page", false, Body::linkDisabled},
      {u"clip.webm", true, Body::video},
      {u"gone.png", true, Body::missing},
  };
  for (const Case& c : cases) {
    // Set before the view is built, since the body is read right after construction.
    settings_.allowLinkPreviews.set(c.linkPreviews);
    EXPECT_EQ(view(c.reference)->body(), c.body) << kf::toUtf8(c.reference);
  }
  const auto compact = view(u"", true);
  EXPECT_EQ(compact->body(), Body::compactRow);
  EXPECT_EQ(labelTexts(*compact), std::vector<std::string>{"image"});
  EXPECT_NE(named(*compact, "photo.badge.exclamationmark"), nullptr);
}

}  // namespace
}  // namespace kestrow::media::views::ui
