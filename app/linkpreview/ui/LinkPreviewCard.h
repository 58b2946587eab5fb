#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtkmm/box.h>

#include "app/linkpreview/LinkPreviewCardModel.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {
class CopyFlashState;
}
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}
namespace kestrow::media::views {
class RemoteVideoFiles;
}
namespace kestrow::media::views::ui {
class CopyFlashOverlay;
}

namespace kestrow::linkpreview::ui {

// The preview card of a web link on a line of its own: while the cache knows nothing yet (or
// after a failure, with "Preview unavailable") a small card with a link symbol and the host;
// once ready, the page's picture (with a play badge for a video page), the site's icon, the
// host and the title. A click opens the page, plays a video page's https video in place first
// when it may, and a Ctrl-click copies the address. In compact previews, one row with the host
// and no fetch. Asks the cache to load the address each time the card is mapped. Main thread.
class LinkPreviewCard : public Gtk::Box {
 public:
  struct Services {
    // None: the application's cache (`LinkPreviewCache::shared`).
    std::shared_ptr<LinkPreviewCache> cache;
    // None: the shared ones.
    LinkPreviewImages* images = nullptr;
    media::views::RemoteVideoFiles* videos = nullptr;
  };

  LinkPreviewCard(std::string url,
                  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
  LinkPreviewCard(std::string url,
                  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                  Services services);
  ~LinkPreviewCard() override;

  // What a click does, `command` standing for Ctrl held.
  void tap(bool command);
  // The player's failure: the address is not played in this card again.
  void markInlineFailed(const std::string& address);

  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] LinkCardContent::Face face() const { return face_; }
  [[nodiscard]] const std::optional<std::string>& inlinePlaybackURL() const {
    return inlinePlaybackURL_;
  }
  [[nodiscard]] const std::set<std::string>& failedInlineURLs() const { return failed_; }
  [[nodiscard]] bool isCopied() const;
  [[nodiscard]] bool isLoadRunning() const { return load_ && !load_.isFinished() && !load_.isCancelled(); }

 private:
  void follow();
  void rebuild(bool force);
  Gtk::Widget* placeholderCard(bool unavailable);
  Gtk::Widget* readyCard(const vault::LinkPreviewData& data);
  Gtk::Widget* mediaArea(const vault::LinkPreviewData& data);
  Gtk::Widget* playerArea(const std::string& address);
  Gtk::Widget* framed(Gtk::Widget& content, const std::string& label);
  void startLoad();

  std::string url_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  Services services_;
  LinkCardContent::Face face_ = LinkCardContent::Face::placeholder;
  std::optional<vault::LinkPreviewData> shownData_;
  bool built_ = false;
  std::optional<std::string> inlinePlaybackURL_;
  std::set<std::string> failed_;
  std::unique_ptr<rendered::CopyFlashState> flash_;
  media::views::ui::CopyFlashOverlay* flashOverlay_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  kf::TaskHandle load_;
  kf::TaskHandle fetch_;
  sigc::connection changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Stands in for a link card while link previews are off: the reference as written and "Link
// previews are disabled in Settings"; no click, no link role, nothing fetched. Main thread.
class LinkPreviewDisabledPlaceholder : public Gtk::Box {
 public:
  LinkPreviewDisabledPlaceholder(const std::string& url,
                                 std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
};

}  // namespace kestrow::linkpreview::ui
