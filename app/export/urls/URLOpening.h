#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The desktop's handlers of URL schemes. Main thread.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Whether some installed application is registered for the URL's scheme.
  [[nodiscard]] virtual bool hasApplicationFor(const std::string& url) const = 0;
  // Hands the URL to that application; false when the desktop refuses. Returns once the
  // application is launched or told, without waiting for it to act on the URL.
  [[nodiscard]] virtual bool open(const std::string& url) = 0;
};

// The outcome of handing a URL to its application.
struct URLOpenResult {
  bool isOpened = false;
  // Why not, as the user reads it: "Bear is not installed", "Failed to open bear".
  std::optional<kf::Text> message;

  bool operator==(const URLOpenResult&) const = default;
};

// The opener every openURLWithInstalledApp uses; the program installs the desktop's at launch.
void installUrlOpener(std::shared_ptr<UrlOpener> opener);

// Opens `url` in the application registered for its scheme. Without one, says the application
// is not installed (its name the scheme capitalized, "Ia-Writer") and logs the scheme; a refusal
// gives "Failed to open <scheme>" and is not logged. Without an installed opener nothing is
// registered.
[[nodiscard]] URLOpenResult openURLWithInstalledApp(const std::string& url);
[[nodiscard]] URLOpenResult openURLWithInstalledApp(const std::string& url, UrlOpener* opener);

}  // namespace kestrow::exporting
