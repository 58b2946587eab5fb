// Arbitrary text as the address of a clicked link: the in-app routing takes only the
// application's own scheme and hands on only opens with a name; the opening gate opens only
// web, mail and telephone addresses and files inside the vault, and shows nothing but files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "app/rendered/rows/RowServices.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/MainThread.h"

namespace {

using kestrow::automation::InAppLinkAction;

class CheckingOpener final : public kestrow::rendered::ExternalURLOpener {
 public:
  void openURI(const std::string& uri) override {
    gchar* scheme = g_uri_parse_scheme(uri.c_str());
    if (scheme == nullptr) std::abort();
    std::string lowered(scheme);
    g_free(scheme);
    for (char& c : lowered) c = static_cast<char>(g_ascii_tolower(c));
    if (lowered == "file") {
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      if (path == nullptr) std::abort();
      const bool inside = kestrow::rendered::isInside(path, "/fuzz-vault");
      g_free(path);
      if (!inside) std::abort();
      return;
    }
    if (lowered != "http" && lowered != "https" && lowered != "mailto" && lowered != "tel") {
      std::abort();
    }
  }
  void revealFile(const std::string& fileURI) override {
    if (g_ascii_strncasecmp(fileURI.c_str(), "file:", 5) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kf::markMainThread();
    static CheckingOpener opener;
    kestrow::rendered::setExternalURLOpener(&opener);
    return true;
  }();
  (void)ready;
  const std::string url(reinterpret_cast<const char*>(data), size);

  bool handled = false;
  kestrow::rendered::setInAppNavigationHandler([&](const InAppLinkAction& request) {
    handled = true;
    const auto* open = std::get_if<InAppLinkAction::OpenNote>(&request.value);
    if (open == nullptr || open->vaultPath.empty()) std::abort();
  });
  const bool routed = kestrow::rendered::routeInAppKestrowURL(url);
  if (handled && !routed) std::abort();
  if (routed && g_ascii_strncasecmp(url.c_str(), "kestrow:", 8) != 0) std::abort();

  kestrow::rendered::openClickedURL(url, {{"/fuzz-vault"}});
  kestrow::rendered::setInAppNavigationHandler({});
  return 0;
}
