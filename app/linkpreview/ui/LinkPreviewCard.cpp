/*
 * Draws a web link as a card and keeps it in step with the link preview cache. Cache changes, the
 * start of inline playback and a player's failure all go through rebuild, which picks a face,
 * throws away the widgets shown before and builds new ones inside a shared frame. Mapping the card
 * starts a load, but what it shows comes from the cache's entries and not from that load's result.
 * Clicks go through tap, which hands the card's state to linkTapOutcome and carries out the
 * answer. A separate static widget covers links while previews are switched off.
 */
#include "app/linkpreview/ui/LinkPreviewCard.h"

#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/spinner.h>

#include "app/media/linux/TexturePicture.h"
#include "app/media/views/MediaItemLayout.h"
#include "app/media/views/RemoteVideoFiles.h"
#include "app/media/views/ui/CardSurface.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/section/SectionServices.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/L10n.h"

namespace kestrow::linkpreview::ui {

namespace {

namespace views = media::views;
namespace mediaui = media::views::ui;

// Caps both the thumbnail and the inline player. A 16:9 player at this height is about 711 wide.
constexpr double mediaMaxHeight = 400;
constexpr double videoAspect = 16.0 / 9.0;
// Factors on the environment's font size, so the cards grow with the reader's text. At size 16 the
// link symbol is 14.4, the failure message 12 and the host over a title 12.8; the last two factors
// belong to the disabled placeholder, giving 18.08 and 10.72.
constexpr double symbolScale = 0.9;
constexpr double messageScale = 0.75;
constexpr double hostScale = 0.8;
constexpr double disabledSymbolScale = 1.13;
constexpr double disabledDetailScale = 0.67;

// Set through the GObject property, right after the widget is created, because GTK does not let a
// role change once the accessible is in use. The closing nullptr ends the variable argument list
// and must stay.
void setRole(Gtk::Widget& widget, GtkAccessibleRole role) {
  g_object_set(widget.gobj(), "accessible-role", role, nullptr);
}

// A picture of the thumbnail folder as a stretchable image; none for a picture the desktop
// cannot draw.
Gtk::Picture* pictureOf(const std::shared_ptr<const media::MediaPicture>& picture) {
  // The cast gives null both for a missing picture and for one of another kind, so callers can
  // pass whatever the image store returned and need to test only the result.
  const auto* texture = dynamic_cast<const platform::TexturePicture*>(picture.get());
  if (texture == nullptr) return nullptr;
  // The second argument makes the wrapper take its own reference, so the picture widget and the
  // TexturePicture can each let go of the texture independently.
  auto* image = Gtk::make_managed<Gtk::Picture>(Glib::wrap(texture->gdkTexture(), true));
  image->set_can_shrink(true);
  // Fills the given area without regard to the picture's proportions; whoever places the image has
  // to supply a fitting shape, as mediaArea does with the thumbnail's own aspect ratio.
  image->set_content_fit(Gtk::ContentFit::FILL);
  return image;
}

// The round play badge over a video page's picture; hidden from assistive technologies.
Gtk::Widget* playBadge(const rendered::ui::ItemViewEnvironment& environment) {
  const kf::Rgba background = environment.drawn(environment.theme.renderedBackground);
  const kf::Rgba text = environment.drawn(environment.theme.renderedText);
  auto* badge = Gtk::make_managed<Gtk::Box>();
  badge->set_name("playBadge");
  // 56 by 56 with the 28px radius below makes a circle; change the two together, radius being half
  // the side.
  badge->set_size_request(56, 56);
  badge->set_halign(Gtk::Align::CENTER);
  badge->set_valign(Gtk::Align::CENTER);
  // Keeps the badge out of pointer picking, so that a click on it lands on the picture beneath and
  // still reaches the card's gesture.
  badge->set_can_target(false);
  const auto css = [](kf::Rgba c) {
    return "rgba(" + std::to_string(std::lround(c.red * 255)) + "," +
           std::to_string(std::lround(c.green * 255)) + "," +
           std::to_string(std::lround(c.blue * 255)) + "," + std::to_string(c.alpha) + ")";
  };
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { border-radius: 28px; background-color: " +
                           css(background.withAlpha(0.7)) +
                           "; box-shadow: inset 0 0 0 1px " + css(text.withAlpha(0.15)) + "; }");
  badge->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("media-playback-start-symbolic");
  symbol->set_pixel_size(22);
  symbol->set_hexpand(true);
  symbol->set_margin_start(2);
  auto symbolCss = Gtk::CssProvider::create();
  symbolCss->load_from_data("* { color: " + css(text.withAlpha(0.9)) + "; }");
  symbol->get_style_context()->add_provider(symbolCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  badge->append(*symbol);
  gtk_accessible_update_state(GTK_ACCESSIBLE(badge->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  return badge;
}

}  // namespace

LinkPreviewCard::LinkPreviewCard(
    std::string url, std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : LinkPreviewCard(std::move(url), std::move(environment), Services{}) {}

// Order matters here: the services are filled in before anything uses them, and the flash state
// exists before the compact branch returns, since isCopied and tap dereference it. A full card
// then connects to the cache before its first rebuild, so it shows a face even before it is
// mapped.
LinkPreviewCard::LinkPreviewCard(std::string url,
                                 std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                                 Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      url_(std::move(url)),
      environment_(std::move(environment)),
      services_(std::move(services)) {
  set_name("linkPreviewCard");
  set_hexpand(true);
  if (!services_.cache) services_.cache = LinkPreviewCache::shared();
  // The image store and the video files are held as plain pointers the card does not own, so those
  // passed in must outlive it.
  if (services_.images == nullptr) services_.images = &LinkPreviewImages::shared();
  if (services_.videos == nullptr) services_.videos = &views::RemoteVideoFiles::shared();
  flash_ = std::make_unique<rendered::CopyFlashState>([this] {
    // The overlay is null in a compact card and for a moment during each rebuild, while the flash
    // state lives as long as the card.
    if (flashOverlay_) flashOverlay_->setActive(flash_->isFlashing());
  });
  // A compact card stops here: it has no click gesture, no subscription to the cache and no load
  // on mapping.
  if (environment_->text.isCompactMediaPreview) {
    // Compact previews never ask for the page.
    append(*Gtk::make_managed<mediaui::CompactMediaRow>("link", compactHostLabel(url_),
                                                        environment_));
    return;
  }
  set_margin_top(4);
  set_margin_bottom(4);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The slot holds a plain pointer to the gesture. A counted one would make the gesture own itself
  // through its own signal and never be freed.
  click->signal_released().connect([this, gesture = click.get()](int, double, double) {
    // Only the Control bit is compared, so Ctrl with Shift or Caps Lock still counts as a command
    // click.
    const bool command = (gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                         Gdk::ModifierType::CONTROL_MASK;
    tap(command);
  });
  add_controller(click);
  follow();
  signal_map().connect([this] { startLoad(); });
  signal_unmap().connect([this] { load_.cancel(); });
  rebuild(true);
}

// The cache can outlive the card, and its signal slot holds a bare this, so the connection has to
// be cut here. The waiting load and a running video fetch are cancelled for the same reason.
LinkPreviewCard::~LinkPreviewCard() {
  *alive_ = false;
  changed_.disconnect();
  load_.cancel();
  fetch_.cancel();
}

bool LinkPreviewCard::isCopied() const { return flash_->isFlashing(); }

// Any change in the cache calls rebuild unforced, which then decides whether this card's address
// is concerned.
void LinkPreviewCard::follow() {
  if (!services_.cache) return;
  changed_ = services_.cache->changed().connect([this] { rebuild(false); });
}

void LinkPreviewCard::startLoad() {
  // A card can be mapped many times; cancelling first leaves at most one wait per card.
  load_.cancel();
  if (!services_.cache) return;
  // Only the wait ends with the card; a fetch it started goes on inside the cache.
  load_ = kf::spawnMain(std::weak_ptr<bool>(alive_),
                        [cache = services_.cache, url = url_]() -> kf::Task<void> {
                          co_await cache->load(url);
                        });
}

// Returns early when face and data both match what is shown. For example, a placeholder with no
// data stays untouched when another link finishes loading. The force flag is for changes this
// comparison cannot see: the first build, and inline playback starting or failing, which alter
// only inlinePlaybackURL_ and failed_.
void LinkPreviewCard::rebuild(bool force) {
  LinkCardContent content;
  if (services_.cache) content = linkCardContent(services_.cache->entries(), url_);
  std::optional<vault::LinkPreviewData> data;
  // Copied so that the card has a value of its own to compare with at the next change, and to read
  // in tap between changes.
  if (content.data != nullptr) data = *content.data;
  // Other addresses' changes leave the card (and a video playing in it) as it is.
  if (!force && built_ && content.face == face_ && data == shownData_) return;
  face_ = content.face;
  shownData_ = std::move(data);
  built_ = true;
  // The fetch's continuation puts its player into the holder of the card being removed, so it must
  // be stopped before those widgets go.
  fetch_.cancel();
  if (shown_ != nullptr) remove(*shown_);
  // The old overlay goes with the removed widgets; clearing the pointer keeps the flash callback
  // off it until framed stores a new one.
  flashOverlay_ = nullptr;
  switch (face_) {
    case LinkCardContent::Face::placeholder:
      shown_ = placeholderCard(false);
      break;
    case LinkCardContent::Face::unavailable:
      shown_ = placeholderCard(true);
      break;
    case LinkCardContent::Face::ready:
      // Passes the card's own copy, stored just above, so the data stays valid while the widgets
      // are built.
      shown_ = readyCard(*shownData_);
      break;
  }
  append(*shown_);
}

// Shared by every face: wraps the content in the tinted surface, lays the copy flash beneath it
// and gives the whole a link role and label. It also replaces flashOverlay_, so it may run only
// once per rebuild.
Gtk::Widget* LinkPreviewCard::framed(Gtk::Widget& content, const std::string& label) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  auto* card = Gtk::make_managed<mediaui::CardSurfaceModifier>(
      content, environment.drawn(environment.theme.secondary));
  card->set_hexpand(true);
  // The copy flash lies under the card's tint and fills the card's whole area: it is the
  // overlay's child, and the card, which gives the overlay its size, is drawn over it.
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  flashOverlay_ = Gtk::make_managed<mediaui::CopyFlashOverlay>(
      environment.drawn(environment.theme.copyFlash));
  // Carries a flash already running over to the new widgets, so that a rebuild in the middle of
  // one does not cut it short.
  flashOverlay_->setActive(flash_->isFlashing());
  overlay->set_child(*flashOverlay_);
  overlay->add_overlay(*card);
  overlay->set_measure_overlay(*card, true);
  // One link for assistive technologies, named by the card's label.
  auto* element = Gtk::make_managed<Gtk::Box>();
  setRole(*element, GTK_ACCESSIBLE_ROLE_LINK);
  element->set_name("linkCard");
  element->set_hexpand(true);
  element->append(*overlay);
  mediaui::setMediaAccessibleLabel(*element, label);
  return element;
}

// Serves both the waiting and the failed face; they differ only in the extra message line.
Gtk::Widget* LinkPreviewCard::placeholderCard(bool unavailable) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  const double size = environment.fontSize();
  const kf::Rgba tertiary = environment.drawn(environment.theme.tertiary);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_margin(12);
  auto* icon = mediaui::mediaSymbol("link", size * symbolScale, tertiary);
  icon->set_valign(Gtk::Align::CENTER);
  row->append(*icon);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_valign(Gtk::Align::CENTER);
  texts->set_hexpand(true);
  // Cut in the middle when too long, which keeps both the start and the end of the host readable.
  auto* host = mediaui::mediaLabel(placeholderHostText(url_),
                                   {.size = size,
                                    .color = environment.drawn(environment.theme.secondary),
                                    .family = environment.text.fontFamily,
                                    .ellipsize = Pango::EllipsizeMode::MIDDLE});
  host->set_name("linkHost");
  texts->append(*host);
  if (unavailable) {
    auto* message = mediaui::mediaLabel(
        kf::toUtf8(kf::tr("Preview unavailable", "Second line of a link card whose page failed")),
        {.size = size * messageScale, .color = tertiary});
    message->set_name("linkMessage");
    texts->append(*message);
  }
  row->append(*texts);
  // Unlike the visible text, the label gives the whole address.
  return framed(*row, kf::toUtf8(kf::trf("Link: %@", "Accessibility label of a link card; %@ is "
                                                     "the address",
                                         kf::toUtf16(url_))));
}

// Picture, icon, host and title are each optional and leave no widget behind when absent or, for
// the two texts, empty.
Gtk::Widget* LinkPreviewCard::readyCard(const vault::LinkPreviewData& data) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  const double size = environment.fontSize();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  column->set_hexpand(true);
  if (Gtk::Widget* media = mediaArea(data)) column->append(*media);
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  info->set_name("linkInfo");
  info->set_margin(12);
  const auto folder = services_.cache ? services_.cache->thumbnailDirectory() : std::nullopt;
  if (Gtk::Picture* icon = pictureOf(services_.images->image(folder, data.iconFilename))) {
    icon->set_name("linkIcon");
    icon->set_size_request(16, 16);
    // Keeps the icon beside the first line of text when the title wraps to two.
    icon->set_valign(Gtk::Align::START);
    // The rounded corners clip the image only with hidden overflow; the radius alone would shape
    // just the widget's background.
    icon->set_overflow(Gtk::Overflow::HIDDEN);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { border-radius: 3px; }");
    icon->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    info->append(*icon);
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_hexpand(true);
  if (data.hostname && !data.hostname->empty()) {
    auto* host = mediaui::mediaLabel(
        kf::toUtf8(*data.hostname),
        {.size = size * hostScale, .color = environment.drawn(environment.theme.tertiary)});
    host->set_name("linkHost");
    texts->append(*host);
  }
  if (data.title && !data.title->empty()) {
    auto* title = mediaui::mediaLabel(kf::toUtf8(*data.title),
                                      {.size = size,
                                       .color = environment.drawn(environment.theme.editorText),
                                       .medium = true,
                                       .wrap = true});
    title->set_name("linkTitle");
    // GTK applies the line limit only when wrapping and ellipsizing are both on, so the three
    // settings work together: a long title takes two lines and ends in an ellipsis.
    title->set_lines(2);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*title);
  }
  info->append(*texts);
  column->append(*info);
  return framed(*column, cardAccessibilityLabel(data, url_));
}

// Inline playback wins over the thumbnail, and with no drawable thumbnail there is no media area
// at all, so readyCard starts with the info row.
Gtk::Widget* LinkPreviewCard::mediaArea(const vault::LinkPreviewData& data) {
  if (inlinePlaybackURL_) return playerArea(*inlinePlaybackURL_);
  const auto folder = services_.cache ? services_.cache->thumbnailDirectory() : std::nullopt;
  const auto thumbnail = services_.images->image(folder, data.thumbnailFilename);
  Gtk::Picture* picture = pictureOf(thumbnail);
  if (picture == nullptr) return nullptr;
  picture->set_name("linkThumbnail");
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->set_child(*picture);
  if (data.isVideo) stack->add_overlay(*playBadge(*environment_));
  return Gtk::make_managed<mediaui::FittedMediaFrame>(
      *stack, mediaui::FittedMediaFrame::Shape{
                  .aspect = views::mediaAspectRatio(thumbnail->naturalSize()),
                  .maxHeight = mediaMaxHeight,
                  .centred = true,
                  .topCornersOnly = true});
}

// The holder stays in the frame while its single child changes from spinner to player, so a
// finished fetch needs no rebuild. A file already fetched skips the spinner.
Gtk::Widget* LinkPreviewCard::playerArea(const std::string& address) {
  auto* holder = Gtk::make_managed<Gtk::Box>();
  holder->set_name("linkPlayer");
  holder->set_hexpand(true);
  auto* frame = Gtk::make_managed<mediaui::FittedMediaFrame>(
      *holder, mediaui::FittedMediaFrame::Shape{.aspect = videoAspect,
                                                 .maxHeight = mediaMaxHeight,
                                                 .centred = true,
                                                 .topCornersOnly = true});
  // The address is captured by value: the parameter refers to the string in inlinePlaybackURL_,
  // which markInlineFailed resets while these callbacks may still be in use.
  const auto play = [this, holder, address](const std::filesystem::path& file) {
    auto* player = Gtk::make_managed<mediaui::ScrollPassthroughVideoPlayer>(
        file, true, [this, address] { markInlineFailed(address); });
    // Takes out the spinner; on the cached path the holder is still empty and there is nothing to
    // remove.
    if (Gtk::Widget* first = holder->get_first_child()) holder->remove(*first);
    holder->append(*player);
  };
  if (const auto cached = services_.videos->cachedFile(address)) {
    play(*cached);
    return frame;
  }
  // The video is fetched once into the process's own files, public hosts only.
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_hexpand(true);
  spinner->set_vexpand(true);
  spinner->start();
  holder->append(*spinner);
  // Kept in fetch_ so that rebuild and the destructor can stop it before the holder disappears.
  fetch_ = kf::spawnMain(std::weak_ptr<bool>(alive_),
                         [this, address, play]() -> kf::Task<void> {
                           const auto file = co_await services_.videos->fetch(address);
                           if (!file) {
                             // This rebuilds the card and discards the holder, so the task has to
                             // return without touching it.
                             markInlineFailed(address);
                             co_return;
                           }
                           play(*file);
                         });
  return frame;
}

// Page data is offered only on the ready face; otherwise linkTapOutcome gets null. It also learns
// whether a video is already playing and which addresses have failed, so the choice between
// playing and opening is made there and only carried out here.
void LinkPreviewCard::tap(bool command) {
  const vault::LinkPreviewData* data =
      face_ == LinkCardContent::Face::ready && shownData_ ? &*shownData_ : nullptr;
  const LinkTap outcome =
      linkTapOutcome(url_, command, data, inlinePlaybackURL_.has_value(), failed_);
  switch (outcome.kind) {
    case LinkTap::Kind::copy:
      if (auto* pasteboard = rendered::generalPasteboard()) pasteboard->writePlainText(url_);
      flash_->start();
      break;
    case LinkTap::Kind::play:
      inlinePlaybackURL_ = outcome.address;
      // Forced, as neither face nor data has changed; mediaArea then finds the address set and
      // builds the player instead of the thumbnail.
      rebuild(true);
      break;
    case LinkTap::Kind::open:
      rendered::openExternalURL(outcome.address);
      break;
    case LinkTap::Kind::nothing:
      break;
  }
}

// Recording the address before the reset matters, since the parameter is a reference and may be
// the very string inlinePlaybackURL_ holds. The forced rebuild then brings back the thumbnail, if
// there is one.
void LinkPreviewCard::markInlineFailed(const std::string& address) {
  failed_.insert(address);
  inlinePlaybackURL_.reset();
  rebuild(true);
}

// Built once and never refreshed: the environment is read only in this constructor and not kept,
// so a later change of theme or font needs a new widget.
LinkPreviewDisabledPlaceholder::LinkPreviewDisabledPlaceholder(
    const std::string& url, std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
  set_name("linkPreviewDisabled");
  set_hexpand(true);
  set_margin_top(4);
  set_margin_bottom(4);
  const rendered::ui::ItemViewEnvironment& env = *environment;
  const double size = env.fontSize();
  const kf::Rgba tertiary = env.drawn(env.theme.tertiary);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_margin(12);
  auto* icon =
      mediaui::mediaSymbol("globe.badge.chevron.backward", size * disabledSymbolScale, tertiary);
  icon->set_valign(Gtk::Align::CENTER);
  row->append(*icon);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_valign(Gtk::Align::CENTER);
  auto* shown = mediaui::mediaLabel(url, {.size = size,
                                          .color = env.text.renderedText,
                                          .family = env.text.fontFamily,
                                          .ellipsize = Pango::EllipsizeMode::MIDDLE});
  shown->set_name("linkReference");
  texts->append(*shown);
  auto* detail = mediaui::mediaLabel(
      kf::toUtf8(kf::tr("Link previews are disabled in Settings",
                        "Second line of a link shown while link previews are off")),
      {.size = size * disabledDetailScale, .color = tertiary});
  detail->set_name("linkDetail");
  texts->append(*detail);
  row->append(*texts);
  // The surface is added directly, without the flash overlay and link element that framed would
  // put around it, because nothing here can be clicked or copied.
  auto* card =
      Gtk::make_managed<mediaui::CardSurfaceModifier>(*row, env.drawn(env.theme.secondary));
  card->set_hexpand(true);
  append(*card);
  // The label sits on the outer box itself and carries the reference in full, even where the
  // visible text is shortened.
  mediaui::setMediaAccessibleLabel(
      *this, kf::toUtf8(kf::trf("Link preview disabled: %@",
                                "Accessibility label of a link shown while link previews are off; "
                                "%@ is the reference",
                                kf::toUtf16(url))));
}

}  // namespace kestrow::linkpreview::ui
