/*
 * Builds the placeholders, compact rows, card surface and video views directly and reads them back
 * through widget names, label texts, measured sizes and recorded copies. Each test gets its own
 * settings and temporary vault, while the tests that play a video copy in one clip that is encoded
 * on first use. What a media stream or the layout reports later is awaited with `turnUntil`, which
 * turns the GTK main loop until a condition holds. The copy flash runs on a fake clock instead.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/media/MediaLabels.h"
#include "app/media/views/ui/CardSurface.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media::views::ui {
namespace {

// The id is the line plus 3, so items on different lines differ while two on the same line share
// an id.
document::ItemPtr item(kf::Text text, markup::ItemType type = markup::ItemType::media,
                       int64_t line = 0) {
  formatting::InlineContent content;
  content.rawText = text;
  return document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(line + 3)},
                                   .type = type,
                                   .content = std::move(content),
                                   .range = document::SourceRange::wholeLine(line)});
}

// Every descendant of `root` named `name`, depth first.
std::vector<Gtk::Widget*> named(Gtk::Widget& root, const std::string& name) {
  // The search goes on below a match, so nested widgets of the same name count too. Tests rely on
  // this when they compare the number found.
  std::vector<Gtk::Widget*> found;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (std::string(child->get_name()) == name) found.push_back(child);
    auto deeper = named(*child, name);
    found.insert(found.end(), deeper.begin(), deeper.end());
  }
  return found;
}

// A label's text comes before the texts nested in it; `root` itself is skipped, even if it is a
// label.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    auto deeper = labelTexts(*child);
    texts.insert(texts.end(), deeper.begin(), deeper.end());
  }
  return texts;
}

// Compares whole label texts, not parts of them, so a short message is not found inside a longer
// one.
bool hasText(Gtk::Widget& root, const std::string& text) {
  const auto texts = labelTexts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Polls without blocking, so the deadline holds even when no event ever arrives. Returns whether
// the condition was met.
bool turnUntil(const std::function<bool()>& done, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE);
  // Asked once more, so a condition that came true on the very last turn still counts.
  return done();
}

// A second of a moving ball as WebM, made once per run with GStreamer's own tool.
const std::filesystem::path& testClip() {
  // The initialiser of a local static runs once per process, so later calls return the path
  // without encoding again.
  static const std::filesystem::path clip = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kestrow-media-views-clip-" + std::to_string(::getpid()) + ".webm");
    const std::string command =
        "gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=ball ! "
        "video/x-raw,width=160,height=90,framerate=30/1 ! vp8enc ! "
        "webmmux ! filesink location=" +
        path.string();
    gint status = -1;
    // Blocks until the tool has ended. The status is not looked at; `addClip` checks for the file
    // instead.
    g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(testClip(), ignored);
    });
    return path;
  }();
  return clip;
}

// Records plain text alone, which is the form in which a video's copy arrives.
class RecordingPasteboard final : public rendered::Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back(std::move(text)); }
  std::vector<std::string> written;
};

class MediaViewsTest : public ::testing::Test {
 protected:
  // The widgets, the icon theme and the display the tests ask for all depend on this running
  // first.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  MediaViewsTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-media-views-" + std::to_string(::getpid()))),
        defaults_("test.mediaviews", folder_ / "defaults"),
        settings_(defaults_),
        locale_(defaults_, [] { return std::string("en_US"); }) {
    std::filesystem::create_directories(folder_ / "vault" / "kestrow-media");
    services_ = {
        .cache = std::make_shared<sync::RenderCache>(), .fonts = &fonts_, .pango = &pango_};
    // The slot keeps a pointer to a member, which is why the destructor clears it before the
    // members go.
    rendered::setGeneralPasteboard(&pasteboard_);
  }
  ~MediaViewsTest() override {
    rendered::setGeneralPasteboard(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // The note's path given here is the one an import request must carry as `vaultPath`.
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment() {
    return rendered::ui::makeItemViewEnvironment({.settings = &settings_,
                                                  .localeSettings = &locale_,
                                                  .vaultURL = folder_ / "vault",
                                                  .currentNoteVaultPath = "Notes/A.kestrow"},
                                                 services_);
  }

  std::filesystem::path media(const std::string& name) {
    return folder_ / "vault" / "kestrow-media" / name;
  }
  // The test clip as a media file of the vault.
  void addClip(const std::string& name) {
    // Without the clip this returns before copying, and the calling test goes on with no file in
    // its vault, marked as failed.
    ASSERT_TRUE(std::filesystem::is_regular_file(testClip())) << "gst-launch-1.0 made no clip";
    // `copy_file` throws if the target exists, so a test can add a given name once.
    std::filesystem::copy_file(testClip(), media(name));
  }

  // `defaults_` needs `folder_`, and the settings and locale need `defaults_`, so these members
  // have to stay in this order.
  std::filesystem::path folder_;
  kf::Defaults defaults_;
  rendered::RenderSettings settings_;
  rendered::LocaleSettings locale_;
  platform::FontconfigFontCatalog fonts_;
  platform::PangoTextMeasurer pango_;
  rendered::ui::ItemViewServices services_;
  RecordingPasteboard pasteboard_;
};

TEST_F(MediaViewsTest, everySymbolTheMediaViewsDrawHasAnIcon) {
  // The symbols the views draw by name, and those the placeholders pick by reference.
  std::vector<std::string> symbols = {"film.fill",   "photo.badge.exclamationmark",
                                      "photo.stack", "link",
                                      "text.quote",  "globe.badge.chevron.backward"};
  for (const char* reference : {"clip.mp4", "song.mp3", "photo.png", "notes.txt",
                                "https://example.com/clip.mp4", "https://example.com/song.mp3",
                                "https://example.com/photo.png", "https://example.com/page"}) {
    // Asking the real function for local and web references of several kinds keeps the list in
    // step with what the placeholders pick.
    symbols.push_back(mediaPlaceholderSymbolName(reference));
  }
  // Two things can be missing separately: the entry that maps a symbol to an icon name, and the
  // icon of that name in the theme. Both are checked for each symbol.
  const std::vector<std::string_view> known = rendered::ui::knownSymbolNames();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  for (const std::string& symbol : symbols) {
    EXPECT_NE(std::find(known.begin(), known.end(), symbol), known.end())
        << symbol << " has no entry in the symbol table";
    const std::string icon = rendered::ui::symbolIconName(symbol);
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, icon.c_str())) << symbol << " → " << icon;
  }
}

TEST_F(MediaViewsTest, theCardSurfaceTintsWithTheThemesSecondaryColour) {
  auto* child = Gtk::make_managed<Gtk::Label>("x");
  CardSurfaceModifier card(*child, {.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 1});
  // The tint keeps the colour and scales its alpha by 0.08: an alpha of 1 gives 0.08, and 0.5
  // gives 0.04.
  EXPECT_EQ(card.tint(), (kf::Rgba{.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 0.08}));
  card.setSecondary({.red = 1, .green = 0, .blue = 0, .alpha = 0.5});
  EXPECT_EQ(card.tint(), (kf::Rgba{.red = 1, .green = 0, .blue = 0, .alpha = 0.04}));
  // Changing the colour must leave the wrapped child in place.
  EXPECT_EQ(card.get_first_child(), child);
}

TEST_F(MediaViewsTest, brokenCardsOfferAnImportOnlyForPicturesAndVideosOutsideTheVault) {
  kf::NotificationCenter center;
  std::vector<kf::PlistDictionary> posted;
  // The observer copies the user info into `posted`, which is read straight after the click with
  // no turn of the main loop, so the notification has to be delivered at once.
  const auto token = center.addObserver(
      "kestrowImportBrokenMedia",
      [&](const kf::Notification& notification) { posted.push_back(notification.userInfo); });

  // An absolute path outside the temporary vault, with its extension in capitals, which must still
  // count as a picture.
  const auto outside = item(u"/x/Pic.JPG", markup::ItemType::media, 0);
  BrokenMediaPlaceholder importable(*outside, true, false, environment(), &center);
  EXPECT_TRUE(hasText(importable, "/x/Pic.JPG"));
  EXPECT_TRUE(hasText(importable, "Can't find this media: it's outside your vault"));
  EXPECT_EQ(importable.get_margin_top(), 4);
  const auto buttons = named(importable, "importMedia");
  ASSERT_EQ(buttons.size(), 1U);
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(buttons[0])->get_label(), "Import…");
  // Emits the signal directly, so the button needs no window and no pointer.
  g_signal_emit_by_name(buttons[0]->gobj(), "clicked");
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].at("line"), kf::PlistValue(int64_t{1}));
  EXPECT_EQ(posted[0].at("sourcePath"), kf::PlistValue("/x/Pic.JPG"));
  EXPECT_EQ(posted[0].at("vaultPath"), kf::PlistValue("Notes/A.kestrow"));

  // The same item without permission to import, and as a tile.
  BrokenMediaPlaceholder refused(*outside, false, true, environment(), &center);
  EXPECT_TRUE(named(refused, "importMedia").empty()) << "no import without allowImport";
  EXPECT_EQ(refused.get_margin_top(), 0) << "a tile's card fills it without padding";
  EXPECT_TRUE(named(refused, "cardSurface").at(0)->get_vexpand());

  // Import is allowed here, but the file type rules it out and the message names the extension.
  BrokenMediaPlaceholder pdf(*item(u"~/d.pdf"), true, false, environment(), &center);
  EXPECT_TRUE(named(pdf, "importMedia").empty());
  EXPECT_TRUE(
      hasText(pdf, "Unsupported media type (.pdf). Only images and videos can be imported."));
  // The quotes are stripped for display. A bare name gives no place outside the vault to import
  // from, so the message is the short one and there is no button.
  BrokenMediaPlaceholder bare(*item(u"'gone.png'"), true, false, environment(), &center);
  EXPECT_TRUE(hasText(bare, "gone.png"));
  EXPECT_TRUE(hasText(bare, "Can't find this media"));
  EXPECT_TRUE(named(bare, "importMedia").empty());
}

TEST_F(MediaViewsTest, theRemoteCardShowsTheAddressAndWhyNothingLoads) {
  RemoteMediaPlaceholder card("https://x.org/a.png", environment());
  EXPECT_TRUE(hasText(card, "https://x.org/a.png"));
  EXPECT_TRUE(hasText(card, "Remote media loading is disabled"));
  // Symbol widgets carry the symbol's name, which lets tests look for an icon without comparing
  // pixels.
  EXPECT_EQ(named(card, "globe.badge.chevron.backward").size(), 1U);
}

TEST_F(MediaViewsTest, compactRowsKeepToOneLine) {
  CompactHeadingRow heading(
      *item(u"A very long heading that goes on and on well past the width of any small preview",
            markup::ItemType::heading),
      environment());
  int minimum = 0;
  int natural = 0;
  int baseline = -1;
  // At a width of 120 this heading would need several lines if it wrapped, so an unchanged row
  // height shows that it is cut short instead.
  heading.measure(Gtk::Orientation::VERTICAL, 120, minimum, natural, baseline, baseline);
  EXPECT_EQ(minimum, CompactHeadingRow::height);
  auto* title = dynamic_cast<Gtk::Label*>(named(heading, "headingTitle").at(0));
  EXPECT_EQ(title->get_ellipsize(), Pango::EllipsizeMode::END);
  EXPECT_EQ(named(heading, "hairline").size(), 1U);

  CompactDirectiveRow directive(*item(u"old", markup::ItemType::removal), markup::PrefixMapping(),
                                environment());
  // The leading space belongs to the label's text, and the comparison is exact.
  EXPECT_TRUE(hasText(directive, " old"));

  CompactMetadataRow tags(*item(u"tags=a,b,c,d,e,f,g,h; status=wip", markup::ItemType::metadata),
                          environment());
  // Eight tags are given and six become pills, so the remaining 8 - 6 = 2 are summed up as `+2`.
  // The status is shown besides.
  EXPECT_EQ(named(tags, "pill").size(), 6U);
  EXPECT_TRUE(hasText(tags, "+2"));
  EXPECT_TRUE(hasText(tags, "wip"));
  CompactMetadataRow source(*item(u"source=https://x.org", markup::ItemType::metadata),
                            environment());
  EXPECT_EQ(named(source, "chipLink").size(), 1U);
  // Text without a `key=value` form is shown as it stands.
  CompactMetadataRow quote(*item(u"a loose thought", markup::ItemType::metadata), environment());
  EXPECT_EQ(named(quote, "freeform").size(), 1U);

  auto* row = CompactMediaRow::forReference("", environment());
  EXPECT_TRUE(hasText(*row, "image"));
  // No parent takes the row here, so the test claims its reference and then drops it, which frees
  // the row.
  g_object_ref_sink(row->gobj());
  g_object_unref(row->gobj());
}

TEST_F(MediaViewsTest, aVideoWithoutItsFileShowsTheFailureLabel) {
  // No file of this name was written, so the view fails during construction and makes no player.
  VideoItemView missing("gone.webm", item(u"gone.webm"), environment());
  EXPECT_TRUE(hasText(missing, "Failed to load video"));
  EXPECT_EQ(named(missing, "film.fill").size(), 1U);
  EXPECT_EQ(missing.player(), nullptr);
  // An address with its scheme in capitals ends with the same label as a missing file.
  VideoItemView capitals("HTTPS://x.org/v.mp4", item(u"HTTPS://x.org/v.mp4"), environment());
  EXPECT_TRUE(hasText(capitals, "Failed to load video"));

  // Each setting is in place before its view is built, as the result is read without turning the
  // main loop.
  settings_.allowRemoteMedia.set(false);
  VideoItemView remote("https://x.org/v.mp4", item(u"https://x.org/v.mp4"), environment());
  EXPECT_EQ(named(remote, "remoteMediaPlaceholder").size(), 1U);
  settings_.allowRemoteMedia.set(true);
  VideoItemView allowed("https://x.org/v.mp4", item(u"https://x.org/v.mp4"), environment());
  EXPECT_EQ(named(allowed, "playRemoteVideo").size(), 1U) << "fetched only when played";
  EXPECT_EQ(allowed.player(), nullptr);
}

TEST_F(MediaViewsTest, aVideoThatCannotBePlayedFailsOnceAndANewReferenceTriesAgain) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // view opens it. As the file exists, a player is made first and the failure comes later from the
  // stream.
  std::ofstream(media("bad.webm")) << "this is no video at all";
  VideoItemView view("bad.webm", item(u"bad.webm"), environment());
  ASSERT_NE(view.player(), nullptr);
  ASSERT_EQ(named(view, "videoFullscreen").size(), 1U);
  ASSERT_TRUE(turnUntil([&] { return view.didFail(); })) << "the stream reports its error";
  EXPECT_TRUE(hasText(view, "Failed to load video"));
  // The failed player is dropped, so a pointer fetched earlier must not be used after this.
  EXPECT_EQ(view.player(), nullptr);

  std::ofstream(media("other.webm")) << "nor is this";
  // New content clears the failure and builds a fresh player, although this file is no better than
  // the first.
  view.setContent("other.webm");
  EXPECT_FALSE(view.didFail());
  ASSERT_NE(view.player(), nullptr);

  // However many signals report it, the view hears of it once.
  int calls = 0;
  // Three reports can reach this callback: the two made by hand below and the stream's own error
  // over the broken file.
  view.player()->setOnLoadFailed([&] { ++calls; });
  view.player()->reportFailure();
  view.player()->reportFailure();
  ASSERT_TRUE(turnUntil([&] { return calls > 0; }));
  // The extra turns give a second report time to arrive; without them the count could be read too
  // early.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(calls, 1);
}

TEST_F(MediaViewsTest, theWheelOverThePlayerMovesTheEnclosingPane) {
  addClip("clip.webm");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  auto* view = Gtk::make_managed<VideoItemView>("clip.webm", item(u"clip.webm"), environment());
  column->append(*view);
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  // Larger than the pane both ways, so there is room to scroll down and sideways.
  spacer->set_size_request(3000, 3000);
  column->append(*spacer);
  Gtk::ScrolledWindow scrolled;
  scrolled.set_child(*column);
  scrolled.set_size_request(400, 300);
  Gtk::Window window;
  window.set_child(scrolled);
  window.present();
  // The adjustment has no real range until the layout has run, and a scroll made before that would
  // have nowhere to go.
  ASSERT_TRUE(turnUntil([&] { return scrolled.get_vadjustment()->get_upper() > 1000; }));
  ASSERT_NE(view->player(), nullptr);
  ASSERT_TRUE(turnUntil([&] { return view->player()->stream()->is_prepared(); }));
  EXPECT_FALSE(view->didFail()) << "the clip plays";
  const auto vertical = scrolled.get_vadjustment();
  const auto sideways = scrolled.get_hadjustment();
  EXPECT_TRUE(view->player()->passScroll(0, 2, Gdk::ScrollUnit::WHEEL));
  const double page = vertical->get_page_size();
  // One wheel step moves the pane by its page size to the power of 2/3. For a page of 300 that is
  // about 44.8, so two steps give about 89.6.
  EXPECT_NEAR(vertical->get_value(), 2 * std::pow(page, 2.0 / 3.0), 1);
  EXPECT_EQ(sideways->get_value(), 0);
  // In surface units the distance is taken as it is, without the wheel formula, and such a large
  // one has to stop at the top edge.
  EXPECT_TRUE(view->player()->passScroll(0, -100000, Gdk::ScrollUnit::SURFACE));
  EXPECT_EQ(vertical->get_value(), 0) << "kept inside the pane";
  // A sideways turn moves the pane sideways.
  ASSERT_GT(sideways->get_upper(), sideways->get_page_size() + 100);
  EXPECT_TRUE(view->player()->passScroll(3, 0, Gdk::ScrollUnit::WHEEL));
  EXPECT_NEAR(sideways->get_value(), 3 * std::pow(sideways->get_page_size(), 2.0 / 3.0), 1);
  EXPECT_EQ(vertical->get_value(), 0);

  // This player was never put inside a scrolled window, so it reports the scroll as not handled.
  ScrollPassthroughVideoPlayer alone(media("clip.webm"), false, nullptr);
  EXPECT_FALSE(alone.passScroll(0, 2, Gdk::ScrollUnit::WHEEL)) << "no pane, nothing moves";
  // The pane is a local object, so it is taken out before the window is destroyed.
  window.unset_child();
  window.destroy();
}

TEST_F(MediaViewsTest, aCtrlClickCopiesTheItemAndFlashesForAMoment) {
  addClip("clip.webm");
  settings_.imageCopyFormatRaw.set("image");
  // Placed before the copy, so the flash is timed by this clock.
  kf::FakeMainLoopClock clock;
  VideoItemView view("clip.webm", item(u"clip.webm"), environment());
  view.copy();
  ASSERT_EQ(pasteboard_.written.size(), 1U);
  // Even with the picture format chosen, a video is copied as the address of its file.
  EXPECT_EQ(pasteboard_.written[0], "file://" + media("clip.webm").string());
  EXPECT_TRUE(view.isCopied());
  Gtk::Widget* flash = named(view, "copyFlash").at(0);
  EXPECT_TRUE(flash->has_css_class("shown"));
  // The flash lies over the player, so it must let the pointer through.
  EXPECT_FALSE(flash->get_can_target()) << "the flash takes no clicks";
  clock.advance(0.3);
  EXPECT_TRUE(view.isCopied());
  // Together with the 0.3 before it this makes 0.5, so the flash has to end between those two
  // moments.
  clock.advance(0.2);
  EXPECT_FALSE(view.isCopied());
  EXPECT_FALSE(flash->has_css_class("shown"));
}

}  // namespace
}  // namespace kestrow::media::views::ui
