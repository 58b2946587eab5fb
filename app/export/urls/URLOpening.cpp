/*
 * Hands a URL to the desktop through one process-wide opener and turns a refusal into a message
 * for the user. The opener must be installed before the one-argument overload can succeed.
 */
#include "app/export/urls/URLOpening.h"

#include <utility>

#include "app/export/urls/URLEncoding.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& exportLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// Returns the slot itself by reference, so installing can replace its content; it is null until
// then.
std::shared_ptr<UrlOpener>& installedOpener() {
  static std::shared_ptr<UrlOpener> opener;
  return opener;
}

}  // namespace

void installUrlOpener(std::shared_ptr<UrlOpener> opener) { installedOpener() = std::move(opener); }

URLOpenResult openURLWithInstalledApp(const std::string& url) {
  // Held for the call: an opener replaced meanwhile stays alive until it returns.
  const std::shared_ptr<UrlOpener> opener = installedOpener();
  return openURLWithInstalledApp(url, opener.get());
}

URLOpenResult openURLWithInstalledApp(const std::string& url, UrlOpener* opener) {
  const std::optional<std::string> scheme = urlScheme(url);
  // The null test comes first and guards the call after it.
  if (opener == nullptr || !opener->hasApplicationFor(url)) {
    // A URL without a readable scheme is reported as "Unknown is not installed".
    const std::string name = scheme.value_or("unknown");
    exportLog().error("No app registered for URL scheme '{}' \u2014 is the app installed?",
                      kf::pub(name));
    return {.isOpened = false,
            .message = kf::capitalized(kf::toUtf16(name)) + u" is not installed"};
  }
  if (!opener->open(url)) {
    return {.isOpened = false, .message = u"Failed to open " + kf::toUtf16(scheme.value_or("URL"))};
  }
  return {.isOpened = true};
}

}  // namespace kestrow::exporting
