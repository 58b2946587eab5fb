/*
 * Shows a video reference as a player, a play button, a failure line or a placeholder.
 * VideoItemView::rebuild() is the centre: it asks videoBody() which kind fits the current content,
 * drops the old widgets and builds new ones. Events come back to it as state: a stream error
 * travels through reportFailure() and an idle callback to fail(), which sets didFail_ and
 * rebuilds, and a finished fetch rebuilds so that the cached file is found. The weak alive_ flags
 * let deferred work notice that its widget has gone.
 */
#include "app/media/views/ui/VideoItemView.h"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/media/MediaLabels.h"
#include "app/media/views/RemoteVideoFiles.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/Pasteboard.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::media::views::ui {

namespace {

// Width over height: a media height of 360 gives a frame 640 wide.
constexpr double videoAspect = 16.0 / 9.0;
constexpr double videoCornerRadius = 6;
constexpr double copyFlashDuration = 0.4;
// Multiplies the alpha of the theme's flash colour: an alpha of 0.8 is drawn at 0.2.
constexpr double copyFlashOpacity = 0.25;
constexpr double captionScale = 0.6;
constexpr float captionShade = 0.62F;

}  // namespace

// The 16:9 box of the player, no taller than the media height and centred in the width it is
// given; its child is clipped to the rounded corners.
// A box, so that its child goes with it, laid out by its own rules instead of the box's.
class VideoFrame : public Gtk::Box {
 public:
  VideoFrame(Gtk::Widget& child, double maxHeight)
      : Glib::ObjectBase("KestrowVideoFrame"), child_(&child), maxHeight_(maxHeight) {
    set_name("videoFrame");
    set_hexpand(true);
    // With the box's layout manager in place GTK would measure and allocate through it, and the
    // overrides below would not be asked.
    set_layout_manager({});
    append(child);
  }

 protected:
  // Makes GTK ask for the height with a known width, which is what lets measure_vfunc() derive it
  // from the aspect.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }

  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = -1;
    // The child only supplies a lower limit; its natural size is not used, so the size of the
    // video does not change that of the frame.
    child_->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      minimum = childMinimum;
      natural = std::max(childMinimum, static_cast<int>(std::lround(maxHeight_ * videoAspect)));
      return;
    }
    // A negative forSize means that no width is known, and the width of a full-height frame is
    // used. With maxHeight_ 360, a width of 320 gives a height of 180, while a width of 1000 would
    // give 563 and is held to 360.
    const double width = forSize >= 0 ? forSize : maxHeight_ * videoAspect;
    const int height = static_cast<int>(std::lround(std::min(maxHeight_, width / videoAspect)));
    // Minimum and natural are equal, so a parent short of space cannot squeeze the frame below its
    // aspect height.
    minimum = natural = std::max(childMinimum, height);
  }

  void size_allocate_vfunc(int width, int height, int baseline) override {
    (void)baseline;
    int childMinimumWidth = 0;
    int ignored = 0;
    int ignoredBaseline = -1;
    child_->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimumWidth, ignored, ignoredBaseline,
                    ignoredBaseline);
    // The largest 16:9 width that fits both ways: an allocation of 1000 by 360 gives 640, one of
    // 320 by 360 gives 320.
    const double fitted = std::min<double>(width, height * videoAspect);
    const int childWidth = std::max(childMinimumWidth, static_cast<int>(std::lround(fitted)));
    int childMinimumHeight = 0;
    // Measured for the width just chosen, since GTK expects a child to be allocated at least the
    // minimum height it reports for its width.
    child_->measure(Gtk::Orientation::VERTICAL, childWidth, childMinimumHeight, ignored,
                    ignoredBaseline, ignoredBaseline);
    const int childHeight =
        std::max(childMinimumHeight,
                 std::min(height, static_cast<int>(std::lround(childWidth / videoAspect))));
    // Centres the child and remembers where it is, because snapshot_vfunc() clips to this box and
    // not to the whole widget. At 1000 by 360 the 640 wide child starts at x 180. The lower limit
    // of 0 applies when the child's minimum exceeds the space given.
    box_ = {.x = std::max(0, (width - childWidth) / 2),
            .y = std::max(0, (height - childHeight) / 2),
            .width = childWidth,
            .height = childHeight};
    child_->size_allocate(Gtk::Allocation(box_.x, box_.y, box_.width, box_.height), -1);
  }

  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(box_.x), static_cast<float>(box_.y),
                           static_cast<float>(box_.width), static_cast<float>(box_.height));
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(videoCornerRadius));
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    // Must stay between push and pop: only what is drawn there gets the rounded corners.
    snapshot_child(*child_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
  }

 private:
  struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Gtk::Widget* child_;
  double maxHeight_;
  Box box_;
};

namespace {

// Same form as the CSS colour of the symbols: channels 0 to 255, alpha as a fraction.
std::string videoCss(kf::Rgba color) {
  const auto channel = [](double v) {
    return std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) +
         "," + std::to_string(std::clamp(color.alpha, 0.0, 1.0)) + ")";
}

// Shown while the widget has the class "shown", faded in and out over 0.15 s with `easing`.
void fadeWithClass(Gtk::Widget& widget, const std::string& easing, const std::string& extra = {}) {
  // The base rule hides the widget and "*.shown", being more specific, reveals it, so toggling one
  // class runs the transition both ways. Whatever is passed as extra belongs to the base rule and
  // holds in both states. The provider serves this widget alone; its children are faded along with
  // it by its opacity.
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { opacity: 0; transition: opacity 150ms " + easing + "; " + extra +
                           " } *.shown { opacity: 1; }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void showWithClass(Gtk::Widget& widget, bool shown) {
  if (shown) {
    widget.add_css_class("shown");
  } else {
    widget.remove_css_class("shown");
  }
}

}  // namespace

// ---- The caption.

MediaCaptionOverlayModifier::MediaCaptionOverlayModifier(std::optional<std::string> name, Edge edge,
                                                         double fontSize)
    : Glib::ObjectBase("KestrowMediaCaption"), edge_(edge) {
  set_name("mediaCaption");
  // The caption lies above the player and the full-screen button, so it must let the pointer
  // through to them.
  set_can_target(false);
  set_valign(edge == Edge::top ? Gtk::Align::START : Gtk::Align::END);
  set_halign(Gtk::Align::FILL);
  fadeWithClass(*this, "ease-in-out");
  // Without a name label_ stays null, and snapshot_vfunc() then draws no shade either.
  if (!name) return;
  label_ = mediaLabel(*name, {.size = fontSize * captionScale,
                              .color = {.red = 1, .green = 1, .blue = 1, .alpha = 1},
                              .ellipsize = Pango::EllipsizeMode::MIDDLE});
  label_->set_hexpand(true);
  label_->set_margin_start(8);
  label_->set_margin_end(8);
  // The larger margin is on the side towards the picture, which gives the gradient room to fade
  // out past the text.
  label_->set_margin_top(edge == Edge::top ? 6 : 12);
  label_->set_margin_bottom(edge == Edge::top ? 12 : 6);
  append(*label_);
}

void MediaCaptionOverlayModifier::setCaptionVisible(bool visible) { showWithClass(*this, visible); }

void MediaCaptionOverlayModifier::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (label_ == nullptr) return;
  const auto width = static_cast<float>(get_width());
  const auto height = static_cast<float>(get_height());
  const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
  const graphene_point_t top = GRAPHENE_POINT_INIT(0, 0);
  const graphene_point_t bottom = GRAPHENE_POINT_INIT(0, height);
  const GdkRGBA dark{.red = 0, .green = 0, .blue = 0, .alpha = captionShade};
  // Transparent black, so the shade loses only opacity on its way and keeps its hue. At the top
  // edge alpha runs from 0.62 down to 0, at the bottom edge the other way round.
  const GdkRGBA clear{.red = 0, .green = 0, .blue = 0, .alpha = 0};
  const GskColorStop stops[2] = {{.offset = 0, .color = edge_ == Edge::top ? dark : clear},
                                 {.offset = 1, .color = edge_ == Edge::top ? clear : dark}};
  gtk_snapshot_append_linear_gradient(snapshot->gobj(), &bounds, &top, &bottom, stops, 2);
  // The children are drawn after the gradient, which puts the text on top of the shade.
  Gtk::Box::snapshot_vfunc(snapshot);
}

// ---- The player.

ScrollPassthroughVideoPlayer::ScrollPassthroughVideoPlayer(const std::filesystem::path& file,
                                                           bool autoPlay,
                                                           std::function<void()> onLoadFailed)
    : onLoadFailed_(std::move(onLoadFailed)) {
  set_name("videoPlayer");
  set_hexpand(true);
  set_vexpand(true);
  stream_ = Gtk::MediaFile::create_for_filename(file.string());
  // Connected before the video gets the stream, so an error raised once it is in use is noticed.
  // Both signals share one handler, which looks at the error itself and not at which signal came.
  // The raw pointer passed as data is why the destructor has to disconnect.
  g_signal_connect(stream_->gobj(), "notify::error", G_CALLBACK(onStreamNotify), this);
  g_signal_connect(stream_->gobj(), "notify::ended", G_CALLBACK(onStreamNotify), this);
  set_autoplay(autoPlay);
  set_loop(false);
  set_media_stream(stream_);

  // Over the player the wheel belongs to the pane: caught before the seek bar or the volume see
  // it, and claimed so that nothing below it scrubs or changes the volume.
  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  scroll->signal_scroll().connect(
      [this, controller = scroll.get()](double dx, double dy) {
        passScroll(dx, dy, controller->get_unit());
        return true;
      },
      false);
  add_controller(scroll);
}

ScrollPassthroughVideoPlayer::~ScrollPassthroughVideoPlayer() {
  *alive_ = false;
  // The stream is reference counted and may outlive this object, so the handlers holding this as
  // their data must go first. The full-screen window's video shares the stream and is taken down
  // next. Pausing comes last and stops playback even if something else still holds the stream.
  g_signal_handlers_disconnect_by_data(stream_->gobj(), this);
  if (fullscreen_) {
    fullscreen_->unset_child();
    fullscreen_->destroy();
  }
  stream_->pause();
}

void ScrollPassthroughVideoPlayer::onStreamNotify(GObject* stream, GParamSpec*, gpointer self) {
  // A video that simply ends also arrives here and carries no error, so it is not reported.
  if (gtk_media_stream_get_error(GTK_MEDIA_STREAM(stream)) == nullptr) return;
  static_cast<ScrollPassthroughVideoPlayer*>(self)->reportFailure();
}

void ScrollPassthroughVideoPlayer::reportFailure() {
  // The latch decides whether this report goes on; if fire() returns false, no callback is queued.
  if (!latch_.fire()) return;
  // The owner may replace the player in its callback: never inside the stream's signal.
  Glib::signal_idle().connect_once([alive = std::weak_ptr<bool>(alive_), this] {
    const auto live = alive.lock();
    // The flag guards against the player having gone between the error and the idle callback;
    // without it, this would dangle.
    if (!live || !*live) return;
    if (onLoadFailed_) {
      // Called through a copy, because the callback may destroy the player and with it
      // onLoadFailed_ while that function is still running.
      const auto callback = onLoadFailed_;
      callback();
    }
  });
}

bool ScrollPassthroughVideoPlayer::passScroll(double dx, double dy, Gdk::ScrollUnit unit) {
  // The search starts at the parent and stops at the first scrolled window, so with nested panes
  // the innermost one moves.
  Gtk::Widget* ancestor = get_parent();
  while (ancestor != nullptr && dynamic_cast<Gtk::ScrolledWindow*>(ancestor) == nullptr) {
    ancestor = ancestor->get_parent();
  }
  auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(ancestor);
  if (scrolled == nullptr) return false;
  const auto move = [unit](const Glib::RefPtr<Gtk::Adjustment>& adjustment, double delta) {
    if (!adjustment || delta == 0) return;
    const double page = adjustment->get_page_size();
    // A wheel notch moves as far as the scrolled window's own step would.
    const double step = unit == Gdk::ScrollUnit::WHEEL ? std::pow(page, 2.0 / 3.0) : 1.0;
    // The last value that still fills the page: a range of 0 to 3000 with a page of 1000 ends at
    // 2000. For content shorter than the page, upper minus page falls below lower; taking the
    // larger of the two keeps the clamp bounds in order and the pane still. A wheel notch on that
    // page moves 100, since 1000 to the power of 2/3 is 100, while other units move by the delta
    // itself.
    const double end = std::max(adjustment->get_lower(), adjustment->get_upper() - page);
    adjustment->set_value(
        std::clamp(adjustment->get_value() + delta * step, adjustment->get_lower(), end));
  };
  move(scrolled->get_hadjustment(), dx);
  move(scrolled->get_vadjustment(), dy);
  return true;
}

void ScrollPassthroughVideoPlayer::showFullscreen() {
  // One window per player: asking again only brings the open one to the front.
  if (fullscreen_) {
    fullscreen_->present();
    return;
  }
  fullscreen_ = std::make_unique<Gtk::Window>();
  fullscreen_->set_title(kf::toUtf8(kf::tr("Video", "Title of the full-screen video window")));
  if (auto* root = dynamic_cast<Gtk::Window*>(get_root())) fullscreen_->set_transient_for(*root);
  auto* video = Gtk::make_managed<Gtk::Video>();
  // The window plays the very same stream, so position, volume and play state carry over in both
  // directions.
  video->set_media_stream(stream_);
  fullscreen_->set_child(*video);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape) return false;
        fullscreen_->close();
        return true;
      },
      false);
  fullscreen_->add_controller(keys);
  fullscreen_->signal_close_request().connect(
      [this, alive = std::weak_ptr<bool>(alive_)] {
        // The window is in the middle of emitting its own signal, so deleting it waits for an idle
        // turn, by which time the player may have gone as well. Returning false lets the normal
        // closing go ahead. Once fullscreen_ is reset, showFullscreen() builds a new window.
        Glib::signal_idle().connect_once([this, alive] {
          if (const auto live = alive.lock(); live && *live) fullscreen_.reset();
        });
        return false;
      },
      false);
  fullscreen_->fullscreen();
  fullscreen_->present();
}

// ---- The item view.

VideoItemView::VideoItemView(std::string content, document::ConstItemPtr node,
                             std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      content_(std::move(content)),
      node_(std::move(node)),
      environment_(std::move(environment)) {
  set_name("videoItem");
  setMediaAccessibleLabel(*this,
                          kf::toUtf8(kf::tr("Video: ", "Accessible name of a video")) + content_);
  set_margin_top(4);
  set_margin_bottom(4);
  set_hexpand(true);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");
  // Last, because rebuild() reads content_ and environment_ and appends to this box.
  rebuild();
}

VideoItemView::~VideoItemView() {
  *alive_ = false;
  fetch_.cancel();
}

void VideoItemView::setContent(std::string content) {
  // Equal content leaves the widgets alone, so a running video is not interrupted and an earlier
  // failure stays on show.
  if (content == content_) return;
  content_ = std::move(content);
  // The failure belonged to the old content; left set, it would be passed to videoBody() for the
  // new one.
  didFail_ = false;
  rebuild();
}

void VideoItemView::fail() {
  didFail_ = true;
  rebuild();
}

void VideoItemView::rebuild() {
  // A fetch started for the previous body must not come back and change the new one.
  fetch_.cancel();
  if (shown_ != nullptr) remove(*shown_);
  // These widgets are managed and go away with the old tree, so the pointers are cleared before
  // anything can use them. The handlers below test them for null, since not every kind of body
  // sets them all.
  shown_ = nullptr;
  frame_ = nullptr;
  player_ = nullptr;
  caption_ = nullptr;
  flash_ = nullptr;
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  // didFail_ is passed in, so the failure body is chosen here like the others and fail() needs no
  // widgets of its own.
  body_ = videoBody(content_, environment.row.vaultURL, environment.allowRemoteMedia, didFail_);
  switch (body_.kind) {
    case VideoBody::Kind::remotePlaceholder:
      shown_ = Gtk::make_managed<RemoteMediaPlaceholder>(content_, environment_);
      break;
    case VideoBody::Kind::failure: {
      auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
      label->set_name("videoFailure");
      const kf::Rgba secondary = environment.drawn(environment.theme.secondary);
      auto* icon = mediaSymbol("film.fill", environment.fontSize(), secondary);
      icon->set_valign(Gtk::Align::CENTER);
      label->append(*icon);
      label->append(*mediaLabel(
          kf::toUtf8(kf::tr("Failed to load video", "Label of a video that cannot be played")),
          {.size = environment.fontSize(), .color = secondary}));
      shown_ = label;
      break;
    }
    case VideoBody::Kind::player: {
      auto* overlay = Gtk::make_managed<Gtk::Overlay>();
      frame_ = Gtk::make_managed<VideoFrame>(*overlay, environment.mediaMaxHeight);
      caption_ = Gtk::make_managed<MediaCaptionOverlayModifier>(
          mediaFileStem(content_), MediaCaptionOverlayModifier::Edge::top, environment.fontSize());
      caption_->setCaptionVisible(false);
      // A body of kind player must carry a target; it is dereferenced without a check.
      const VideoPlayTarget& target = *body_.target;
      if (target.kind == VideoPlayTarget::Kind::localFile) {
        buildPlayer(*overlay, target.file, false);
      } else if (const auto cached = RemoteVideoFiles::shared().cachedFile(target.url)) {
        buildPlayer(*overlay, *cached, false);
      } else {
        startRemote(*overlay, target.url);
      }
      overlay->add_overlay(*caption_);
      // The copy flash: the rounded frame in the theme's flash colour, taking no clicks.
      auto* flash = Gtk::make_managed<Gtk::Box>();
      flash->set_name("copyFlash");
      flash->set_can_target(false);
      const kf::Rgba flashColor = environment.drawn(environment.theme.copyFlash);
      fadeWithClass(*flash, "ease-out",
                    "background-color: " +
                        videoCss(flashColor.withAlpha(flashColor.alpha * copyFlashOpacity)) +
                        "; border-radius: 6px;");
      // Added after the player, its button and the caption, so the flash covers all of them.
      overlay->add_overlay(*flash);
      flash_ = flash;

      auto hover = Gtk::EventControllerMotion::create();
      hover->signal_enter().connect([this](double, double) {
        if (caption_) caption_->setCaptionVisible(true);
      });
      hover->signal_leave().connect([this] {
        if (caption_) caption_->setCaptionVisible(false);
      });
      frame_->add_controller(hover);
      // Ctrl-click copies; a plain click is the player's.
      auto click = Gtk::GestureClick::create();
      click->set_button(GDK_BUTTON_PRIMARY);
      // The capture phase brings the press here before the player sees it. Claiming it for a
      // Ctrl-click keeps the player from also reacting, while returning without a claim leaves a
      // plain click to it.
      click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
      click->signal_pressed().connect([this, gesture = click.get()](int, double, double) {
        if ((gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) !=
            Gdk::ModifierType::CONTROL_MASK) {
          return;
        }
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        copy();
      });
      frame_->add_controller(click);
      shown_ = frame_;
      break;
    }
  }
  append(*shown_);
}

void VideoItemView::buildPlayer(Gtk::Overlay& overlay, const std::filesystem::path& file,
                                bool autoPlay) {
  // A load error ends in fail(), which rebuilds and thereby destroys this player; the player calls
  // back from an idle turn, so that is allowed.
  player_ = Gtk::make_managed<ScrollPassthroughVideoPlayer>(file, autoPlay, [this] { fail(); });
  overlay.set_child(*player_);
  // The toolkit's video has no full-screen control of its own.
  auto* full = Gtk::make_managed<Gtk::Button>();
  full->set_icon_name("view-fullscreen-symbolic");
  full->set_name("videoFullscreen");
  const std::string fullTitle = kf::toUtf8(kf::tr("Full Screen", "Button over a video"));
  full->set_tooltip_text(fullTitle);
  setMediaAccessibleLabel(*full, fullTitle);
  full->set_halign(Gtk::Align::END);
  full->set_valign(Gtk::Align::START);
  full->set_margin(8);
  full->add_css_class("osd");
  full->signal_clicked().connect([this] {
    if (player_) player_->showFullscreen();
  });
  overlay.add_overlay(*full);
}

void VideoItemView::startRemote(Gtk::Overlay& overlay, std::string url) {
  auto* start = Gtk::make_managed<Gtk::Button>();
  start->set_name("playRemoteVideo");
  start->set_icon_name("media-playback-start-symbolic");
  const std::string startTitle = kf::toUtf8(kf::tr("Play video", "Button of a web video"));
  start->set_tooltip_text(startTitle);
  setMediaAccessibleLabel(*start, startTitle);
  start->add_css_class("osd");
  start->set_halign(Gtk::Align::CENTER);
  start->set_valign(Gtk::Align::CENTER);
  // An empty child that fills the frame, so that the overlay has a main child for the button to
  // lie over.
  auto* backdrop = Gtk::make_managed<Gtk::Box>();
  backdrop->set_hexpand(true);
  backdrop->set_vexpand(true);
  overlay.set_child(*backdrop);
  overlay.add_overlay(*start);
  start->signal_clicked().connect([this, start, url = std::move(url)] {
    // Blocks a second click from starting another fetch; the button itself disappears with the
    // next rebuild().
    start->set_sensitive(false);
    fetch_ = kf::spawnMain(std::weak_ptr<bool>(alive_), [this, url]() -> kf::Task<void> {
      const auto file = co_await RemoteVideoFiles::shared().fetch(url);
      if (!file) {
        fail();
        co_return;
      }
      // Does not use the fetched file directly: rebuild() asks the cache again and takes the same
      // path as a video fetched earlier. If the cache has no entry, player_ stays null and the
      // play button is back. buildPlayer() is called with autoPlay false, hence the explicit play.
      rebuild();
      // The user asked to play it.
      if (player_) player_->stream()->play();
    });
  });
}

void VideoItemView::copy() {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  const std::string text =
      videoCopyText(*node_, environment.row.copyFormatRaw, environment.row.imageCopyFormatRaw,
                    environment.row.vaultURL);
  if (auto* pasteboard = rendered::generalPasteboard()) pasteboard->writePlainText(text);
  isCopied_ = true;
  if (flash_) showWithClass(*flash_, true);
  // The timer only removes the class, so the flash then fades over the transition instead of
  // vanishing. flash_ is tested again because a rebuild in the meantime may have cleared or
  // replaced it.
  flashTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(copyFlashDuration), [this] {
    isCopied_ = false;
    if (flash_) showWithClass(*flash_, false);
  });
}

}  // namespace kestrow::media::views::ui
