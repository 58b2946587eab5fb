#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/mediafile.h>
#include <gtkmm/overlay.h>
#include <gtkmm/video.h>
#include <gtkmm/window.h>

#include "app/media/views/VideoItemModel.h"
#include "core/document/SharedItem.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Rgba.h"
#include "platform/base/Task.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}

namespace kestrow::media::views::ui {

// The caption strip over a media item: the name in white (0.6 of the rendered font size, cut in
// the middle) on a gradient from black at 0.62 at the item's edge to clear. It keeps its place
// when hidden and only fades. Takes no pointer events.
class MediaCaptionOverlayModifier : public Gtk::Box {
 public:
  enum class Edge { top, bottom };
  MediaCaptionOverlayModifier(std::optional<std::string> name, Edge edge, double fontSize);

  // Fades in or out over 0.15 s.
  void setCaptionVisible(bool visible);
  [[nodiscard]] bool hasCaption() const { return label_ != nullptr; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  Gtk::Label* label_ = nullptr;
  Edge edge_;
};

// The toolkit's video with inline controls over a local file that hands the mouse wheel to the
// enclosing scrolled window (the seek bar and the volume never take it) and reports a file that
// cannot be loaded or played once, on a later turn of the main loop. A full-screen button of our
// own shows the same stream in a window of its own.
class ScrollPassthroughVideoPlayer : public Gtk::Video {
 public:
  ScrollPassthroughVideoPlayer(const std::filesystem::path& file, bool autoPlay,
                               std::function<void()> onLoadFailed);
  ~ScrollPassthroughVideoPlayer() override;

  void setOnLoadFailed(std::function<void()> onLoadFailed) {
    onLoadFailed_ = std::move(onLoadFailed);
  }
  [[nodiscard]] const Glib::RefPtr<Gtk::MediaFile>& stream() const { return stream_; }
  // Moves the enclosing scrolled window as a wheel turn of `dx` sideways and `dy` down (in
  // `unit`) would; false when there is none.
  bool passScroll(double dx, double dy, Gdk::ScrollUnit unit);
  // A failure signal of the stream: acted on the first time only.
  void reportFailure();
  [[nodiscard]] bool didFireFailure() const { return latch_.fired(); }

  void showFullscreen();

 private:
  static void onStreamNotify(GObject* stream, GParamSpec* spec, gpointer self);

  Glib::RefPtr<Gtk::MediaFile> stream_;
  std::function<void()> onLoadFailed_;
  LoadFailureLatch latch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<Gtk::Window> fullscreen_;
};

// One video item of the rendered pane: the player in a 16:9 frame no taller than the media
// height, with the file's name along the top while hovered and a Ctrl-click that copies the item;
// the failure label when the file is missing or fails; the remote placeholder for a web video
// while remote media are off. A web video is fetched when its play button is pressed. Main
// thread.
class VideoItemView : public Gtk::Box {
 public:
  VideoItemView(std::string content, document::ConstItemPtr node,
                std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
  ~VideoItemView() override;

  // A new reference clears a failure and builds a fresh player.
  void setContent(std::string content);
  // What a Ctrl-click does.
  void copy();

  [[nodiscard]] bool didFail() const { return didFail_; }
  [[nodiscard]] bool isCopied() const { return isCopied_; }
  [[nodiscard]] ScrollPassthroughVideoPlayer* player() const { return player_; }
  [[nodiscard]] const VideoBody& body() const { return body_; }

 private:
  void rebuild();
  void buildPlayer(Gtk::Overlay& overlay, const std::filesystem::path& file, bool autoPlay);
  void fail();
  void startRemote(Gtk::Overlay& overlay, std::string url);

  std::string content_;
  document::ConstItemPtr node_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  bool didFail_ = false;
  bool isCopied_ = false;
  VideoBody body_;
  Gtk::Widget* shown_ = nullptr;
  class VideoFrame* frame_ = nullptr;
  ScrollPassthroughVideoPlayer* player_ = nullptr;
  MediaCaptionOverlayModifier* caption_ = nullptr;
  Gtk::Widget* flash_ = nullptr;
  kf::MainTimer flashTimer_;
  kf::TaskHandle fetch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::media::views::ui
