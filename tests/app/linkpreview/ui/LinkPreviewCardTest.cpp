#include <algorithm>
#include <filesystem>
#include <fstream>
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

#include "app/linkpreview/ui/LinkPreviewCard.h"
#include "app/media/MediaImageCache.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "app/media/views/RemoteVideoFiles.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/vault/LinkPreviewStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::linkpreview::ui {
namespace {

namespace fs = std::filesystem;

// Holds each fetch open until the test puts an outcome in `answers` under the same address, which
// lets a test look at the card while it waits. An answer serves one fetch: it is erased when
// taken, so a later fetch of that address waits again.
class PendingFetcher final : public LinkMetadataFetcher {
 public:
  kf::Task<LinkPreviewFetchOutcome> fetch(std::string url, FinalHostCheck) override {
    // Counted before the first suspension, so a test sees the request even while no answer exists.
    ++requests[url];
    while (!answers.contains(url)) co_await kf::nextTurn();
    LinkPreviewFetchOutcome answer = answers[url];
    answers.erase(url);
    co_return answer;
  }
  std::map<std::string, int> requests;
  std::map<std::string, LinkPreviewFetchOutcome> answers;
};

class RecordingPasteboard final : public rendered::Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back(std::move(text)); }
  std::vector<std::string> written;
};

class RecordingOpener final : public rendered::ExternalURLOpener {
 public:
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  // The prefix keeps a revealed file distinct from an opened address in the one list.
  void revealFile(const std::string& uri) override { opened.push_back("reveal " + uri); }
  std::vector<std::string> opened;
};

void settle() {
  // With FALSE an iteration returns at once when nothing is ready, so this cannot hang. It does
  // not wait for timers that are not yet due either.
  for (int turn = 0; turn < 40; ++turn) g_main_context_iteration(nullptr, FALSE);
}

// Collects depth first, parents before children and siblings in order, so tests can compare whole
// lists and thereby check the order of the texts. The root's own text is not included.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    auto deeper = labelTexts(*child);
    texts.insert(texts.end(), deeper.begin(), deeper.end());
  }
  return texts;
}

// Returns the first match in depth-first order, or null; the root itself is not tested.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (std::string(child->get_name()) == name) return child;
    if (Gtk::Widget* deeper = named(*child, name)) return deeper;
  }
  return nullptr;
}

// A small PNG in `path`.
void writePNG(const fs::path& path, int width, int height) {
  // Four bytes per pixel, all 0x80, so a row takes width * 4 bytes: 640 for the 160 by 90
  // thumbnail.
  std::vector<guchar> pixels(static_cast<size_t>(width * height * 4), 0x80);
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes,
                                               static_cast<gsize>(width * 4));
  ASSERT_TRUE(gdk_texture_save_to_png(texture, path.c_str()));
  g_object_unref(texture);
  g_bytes_unref(bytes);
}

const std::string pageURL = "https://WWW.Example.COM/x";

class LinkPreviewCardTest : public ::testing::Test {
 protected:
  // Runs before the first fixture is built, which is needed because the fixture has a Gtk::Window
  // as a member.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  LinkPreviewCardTest()
      : folder_(fs::temp_directory_path() / ("kestrow-link-card-" + std::to_string(::getpid()))),
        defaults_("test.linkcard", folder_ / "defaults"),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    fs::create_directories(folder_ / "thumbs");
    services_ = {
        .cache = std::make_shared<sync::RenderCache>(), .fonts = &fonts_, .pango = &pango_};
    // The cache is handed pointers to the store, settings and clock. Those members are declared
    // before it and so are destroyed after it.
    cache_ = LinkPreviewCache::make({.fetcher = fetcher_,
                                     .store = [this] { return &store_; },
                                     .settings = &defaults_,
                                     .thumbnailDirectory = folder_ / "thumbs",
                                     .clock = &clock_});
    rendered::setGeneralPasteboard(&pasteboard_);
    rendered::setExternalURLOpener(&opener_);
    media::installMediaImageDecoder(&decoder_);
  }
  ~LinkPreviewCardTest() override {
    // The card goes first, while the services it may call are still installed, and settle() lets
    // pending work finish. Only then are the global pointers to fixture members cleared and the
    // folder removed.
    window_.unset_child();
    window_.destroy();
    settle();
    media::installMediaImageDecoder(nullptr);
    rendered::setExternalURLOpener(nullptr);
    rendered::setGeneralPasteboard(nullptr);
    fs::remove_all(folder_);
  }

  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment(bool compact = false) {
    return rendered::ui::makeItemViewEnvironment(
        {.settings = &settings_, .localeSettings = &locale_, .isCompactMediaPreview = compact},
        services_);
  }
  // A card shown in a window, its first load under way.
  LinkPreviewCard& show(const std::string& url, bool compact = false) {
    // The window owns the managed card. A second show() replaces the child, so a reference from an
    // earlier call must not be used after it.
    auto* card = Gtk::make_managed<LinkPreviewCard>(
        url, environment(compact),
        LinkPreviewCard::Services{.cache = cache_, .images = &images_, .videos = &videos_});
    window_.set_default_size(600, 400);
    window_.set_child(*card);
    window_.present();
    settle();
    return *card;
  }
  void storeReady(const std::string& url, vault::LinkPreviewData data) {
    // Address and times are overwritten whatever the caller passed. The record expires 3600
    // seconds after the fake clock's present time, so it stays fresh unless a test moves that
    // clock.
    data.url = kf::toUtf16(url);
    data.fetchedAt = clock_.now();
    data.expiresAt = kf::Date{.secondsSinceReference = clock_.now().secondsSinceReference + 3600};
    store_.upsert(data);
  }

  fs::path folder_;
  kf::Defaults defaults_;
  rendered::RenderSettings settings_;
  rendered::LocaleSettings locale_;
  platform::FontconfigFontCatalog fonts_;
  platform::PangoTextMeasurer pango_;
  rendered::ui::ItemViewServices services_;
  kf::FakeClock clock_{kf::Date{.secondsSinceReference = 800000000}};
  vault::LinkPreviewStore store_;
  std::shared_ptr<PendingFetcher> fetcher_ = std::make_shared<PendingFetcher>();
  std::shared_ptr<LinkPreviewCache> cache_;
  LinkPreviewImages images_;
  media::views::RemoteVideoFiles videos_;  // no client: every video fetch fails
  platform::PixbufMediaDecoder decoder_;
  RecordingPasteboard pasteboard_;
  RecordingOpener opener_;
  Gtk::Window window_;
};

TEST_F(LinkPreviewCardTest, aCompactCardIsOneRowWithTheHostAndAsksForNothing) {
  LinkPreviewCard& card = show(pageURL, true);
  const auto texts = labelTexts(card);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "example.com"), texts.end());
  // Indexing a map adds a zero for an address not seen before, so this reads 0 when no fetch was
  // made.
  EXPECT_EQ(fetcher_->requests[pageURL], 0);
  EXPECT_TRUE(cache_->entries().empty());
  LinkPreviewCard& bare = show("mailto:a@b.org", true);
  const auto bareTexts = labelTexts(bare);
  EXPECT_NE(std::find(bareTexts.begin(), bareTexts.end(), "mailto:a@b.org"), bareTexts.end());
}

TEST_F(LinkPreviewCardTest, thePlaceholderShowsTheHostUntilTheFetchEndsThenSaysItFailed) {
  LinkPreviewCard& card = show(pageURL);
  EXPECT_EQ(fetcher_->requests[pageURL], 1) << "mapping the card asks the cache for the page";
  EXPECT_EQ(card.face(), LinkCardContent::Face::placeholder);
  EXPECT_EQ(labelTexts(card), std::vector<std::string>{"WWW.Example.COM"});
  Gtk::Widget* element = named(card, "linkCard");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(element->gobj())),
            GTK_ACCESSIBLE_ROLE_LINK);

  // The fetch has been waiting since show(); setting the answer and turning the loop is what ends
  // it.
  fetcher_->answers[pageURL] = kf::unexpected(LinkPreviewFetchError{.description = "offline"});
  settle();
  EXPECT_EQ(card.face(), LinkCardContent::Face::unavailable);
  // The host stays in place on failure and the message is added after it.
  EXPECT_EQ(labelTexts(card), (std::vector<std::string>{"WWW.Example.COM", "Preview unavailable"}));

  // Unmapped, the card stops waiting; the cache keeps what it knows.
  window_.set_visible(false);
  settle();
  EXPECT_FALSE(card.isLoadRunning());
}

TEST_F(LinkPreviewCardTest, aVideoPagePlaysAtTheFirstClickAndOpensAtTheNext) {
  // The file has to exist under the name the record gives, or there would be no picture for the
  // media area.
  writePNG(folder_ / "thumbs" / "0123456789abcdef-thumb.bin", 160, 90);
  storeReady(pageURL, {.title = u"T",
                       .hostname = u"example.com",
                       .thumbnailFilename = u"0123456789abcdef-thumb.bin",
                       .isVideo = true,
                       .remoteVideoURL = u"https://cdn.example.com/v.mp4"});
  LinkPreviewCard& card = show(pageURL);
  ASSERT_EQ(card.face(), LinkCardContent::Face::ready);
  EXPECT_EQ(fetcher_->requests[pageURL], 0) << "the stored record answers";
  EXPECT_NE(named(card, "linkThumbnail"), nullptr);
  EXPECT_NE(named(card, "playBadge"), nullptr);
  const auto texts = labelTexts(card);
  EXPECT_EQ(texts, (std::vector<std::string>{"example.com", "T"}));

  // The two taps follow each other without settle(). The video fetch is bound to fail, and turning
  // the loop here would end the playback that the second tap needs to find.
  card.tap(false);
  EXPECT_EQ(card.inlinePlaybackURL(), "https://cdn.example.com/v.mp4");
  EXPECT_TRUE(opener_.opened.empty());
  ASSERT_NE(named(card, "linkPlayer"), nullptr);
  card.tap(false);
  EXPECT_EQ(opener_.opened, std::vector<std::string>{pageURL}) << "the page, never the video";

  // The fetch of the video fails (no client): the thumbnail comes back and clicks open.
  settle();
  EXPECT_EQ(card.inlinePlaybackURL(), std::nullopt);
  EXPECT_TRUE(card.failedInlineURLs().contains("https://cdn.example.com/v.mp4"));
  EXPECT_NE(named(card, "linkThumbnail"), nullptr);
  // The failed address is remembered by the card, so this tap opens the page, the second opening
  // in all, instead of trying the video again.
  card.tap(false);
  EXPECT_EQ(opener_.opened.size(), 2U);
}

TEST_F(LinkPreviewCardTest, anHttpVideoOpensThePageAndACtrlClickCopiesWithoutOpening) {
  // Only the scheme keeps this video from playing in place; the page is still marked as a video.
  storeReady(pageURL, {.isVideo = true, .remoteVideoURL = u"http://cdn.example.com/v.mp4"});
  LinkPreviewCard& card = show(pageURL);
  ASSERT_EQ(card.face(), LinkCardContent::Face::ready);
  EXPECT_EQ(named(card, "linkThumbnail"), nullptr) << "no thumbnail, no media area";
  Gtk::Widget* element = named(card, "linkCard");
  ASSERT_NE(element, nullptr);

  // Has to exist before the tap, so that the timer which ends the flash runs on this clock and not
  // in real time.
  kf::FakeMainLoopClock loopClock;
  card.tap(true);
  EXPECT_EQ(pasteboard_.written, std::vector<std::string>{pageURL});
  EXPECT_TRUE(card.isCopied());
  EXPECT_TRUE(named(card, "copyFlash")->has_css_class("shown"));
  EXPECT_TRUE(opener_.opened.empty());
  EXPECT_EQ(card.inlinePlaybackURL(), std::nullopt);
  // The flash is still there after 0.3 and gone after 0.3 + 0.15 = 0.45, which leaves the exact
  // duration open between the two.
  loopClock.advance(0.3);
  EXPECT_TRUE(card.isCopied());
  loopClock.advance(0.15);
  EXPECT_FALSE(card.isCopied());

  card.tap(false);
  EXPECT_EQ(opener_.opened, std::vector<std::string>{pageURL});
  EXPECT_EQ(card.inlinePlaybackURL(), std::nullopt);
}

TEST_F(LinkPreviewCardTest, theCopyFlashLiesUnderTheCardsTintAndCoversIt) {
  storeReady(pageURL, {.title = u"A page", .hostname = u"example.com"});
  LinkPreviewCard& card = show(pageURL);
  ASSERT_EQ(card.face(), LinkCardContent::Face::ready);
  auto* title = dynamic_cast<Gtk::Label*>(named(card, "linkTitle"));
  ASSERT_NE(title, nullptr);
  PangoAttrList* attributes = gtk_label_get_attributes(title->gobj());
  ASSERT_NE(attributes, nullptr);
  gchar* described = pango_attr_list_to_string(attributes);
  // Pango returns an allocated string; it is copied here so that it can be freed at once and still
  // be printed by the expectations.
  const std::string weights(described);
  g_free(described);
  EXPECT_NE(weights.find("weight medium"), std::string::npos) << weights;
  EXPECT_EQ(weights.find("semibold"), std::string::npos) << weights;

  card.tap(true);
  // Widgets get their size during layout, so the loop has to turn before widths and heights mean
  // anything.
  settle();
  Gtk::Widget* flash = named(card, "copyFlash");
  Gtk::Widget* surface = named(card, "cardSurface");
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(flash->has_css_class("shown"));
  // Siblings draw in order: the flash first, then the tinted surface and its texts over it.
  ASSERT_EQ(flash->get_parent(), surface->get_parent());
  EXPECT_EQ(flash->get_next_sibling(), surface);
  // Guards the height comparison below, which would also hold for two widgets of height zero.
  EXPECT_GT(surface->get_height(), 0);
  EXPECT_EQ(flash->get_width(), surface->get_width());
  EXPECT_EQ(flash->get_height(), surface->get_height());
}

TEST_F(LinkPreviewCardTest, theDisabledPlaceholderShowsTheReferenceAndTakesNoClick) {
  // Built on its own, without a window or a cache: the texts and controllers are there from
  // construction.
  LinkPreviewDisabledPlaceholder placeholder("https://a.org/Some Page", environment());
  EXPECT_EQ(labelTexts(placeholder), (std::vector<std::string>{
                                         "https://a.org/Some Page",
                                         "Link previews are disabled in Settings"}));
  EXPECT_NE(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(placeholder.gobj())),
            GTK_ACCESSIBLE_ROLE_LINK);
  EXPECT_EQ(named(placeholder, "linkCard"), nullptr);
  // Input reaches a GTK widget through its event controllers, so an empty list means the
  // placeholder itself handles no click.
  auto controllers = placeholder.observe_controllers();
  EXPECT_EQ(g_list_model_get_n_items(controllers->gobj()), 0U);
}

}  // namespace
}  // namespace kestrow::linkpreview::ui
