#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/automation/links/InAppLinkAction.h"
#include "app/rendered/rows/RowPayloads.h"
#include "app/timers/TimerTickClock.h"
#include "platform/base/Date.h"
#include "platform/base/Observable.h"

// The services a live rendered row calls beyond its string build: the timer tick, the inline
// media cache, in-app navigation and opening what a click names.
namespace kestrow::rendered {

// The time inline timers show: the host's clock. Rows holding inline timers follow `now`,
// others never connect.
using TimerTickClock = timers::TimerTickClock;

// Pictures of inline media, loaded on demand. `changed` is emitted when a load finished, so
// rows showing a placeholder build again. Main thread.
class InlineMediaPictures {
 public:
  virtual ~InlineMediaPictures() = default;
  // The picture held for `reference`, or none while a load it starts is under way (or for
  // good, when it cannot be loaded). Remote pictures only while `allowRemoteMedia`.
  [[nodiscard]] virtual std::shared_ptr<const MediaPicture> imageForMediaReference(
      std::string_view reference, const std::optional<std::filesystem::path>& vault,
      bool allowRemoteMedia) = 0;
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// A request to the window showing notes: what a clicked in-app link asks for (open a note at
// an optional heading, or create the missing note a link names).
using automation::InAppLinkAction;

using InAppNavigationHandler = std::function<void(const InAppLinkAction&)>;

// The one handler of in-app requests (the application installs it at launch); an empty function
// removes it. While none is installed, requests are dropped. Main thread.
void setInAppNavigationHandler(InAppNavigationHandler handler);
[[nodiscard]] bool hasInAppNavigationHandler();
// Hands `request` to the handler; false (nothing done) without one.
bool sendInAppRequest(const InAppLinkAction& request);

// Offers a clicked URL to the in-app handler: false for any other scheme than "kestrow" (any
// case) or without a handler (the caller's own rule applies). Otherwise true: an open address
// went to the handler as an open request, and any other address of the scheme was logged
// ("InAppLink") and dropped, so that none leaves the application. Main thread.
bool routeInAppKestrowURL(std::string_view url);

// Where a click may open local files: the vault and the media folders. Empty paths are ignored.
struct LocalOpeningScope {
  std::vector<std::filesystem::path> roots;
};

// Opens what a link or a media names: a local file inside one of the scope's roots opens in its
// application unless it could run (then, and for every file outside the roots, the file manager
// shows it); the application's own URLs go to the in-app handler; http, https, mailto and tel
// addresses open in the desktop's application; everything else is ignored. Main thread.
void openClickedURL(std::string_view url, const LocalOpeningScope& scope);

// Whether `path` lies inside `root` (both made absolute and lexically normal, symbolic links
// followed where they exist), `root` itself included.
[[nodiscard]] bool isInside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace kestrow::rendered
