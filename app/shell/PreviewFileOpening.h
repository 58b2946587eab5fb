#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/AppServices.h"
#include "app/shell/PreviewSession.h"
#include "platform/base/Expected.h"
#include "platform/base/Log.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::shell {

class AppEnvironment;

// What the desktop hands the application while the URL actions are not there: files go to the
// note automation's `handleOpenedFiles` (a note the vault's list knows is selected, another
// file of the vault becomes its note, a file outside opens in a preview window of its own,
// from which the user may import it), and every "kestrow:" URL goes to `handleUrl` (refused
// as unparseable, and logged, without one). Made, it installs on the container's automation service how a preview is built
// and opened. Main thread.
class PreviewFileOpening final : public UrlActionHandling {
 public:
  struct Services {
    // The container the files are opened against (its automation service, mapping and parse
    // settings); borrowed, outliving this.
    AppEnvironment& environment;
    PreviewSessionRegistry& registry;
    const kf::Defaults& settings;
    // Opens the preview window of a registered session.
    std::function<void(const PreviewSessionToken&)> openPreviewWindow;
    // Runs a "kestrow:" URL's action.
    std::function<void(const std::string& url)> handleUrl;
  };

  explicit PreviewFileOpening(Services services);
  // Takes its preview building back from the automation service.
  ~PreviewFileOpening() override;
  PreviewFileOpening(const PreviewFileOpening&) = delete;
  PreviewFileOpening& operator=(const PreviewFileOpening&) = delete;

  void handle(const std::string& url) override;
  void openFiles(const std::vector<std::filesystem::path>& files) override;

  // The preview of `file` prepared and registered under a new token; the preparation's message
  // when the file cannot be read.
  [[nodiscard]] kf::Expected<PreviewSessionToken, std::string> registerPreview(
      const std::filesystem::path& file);

 private:
  Services services_;
  kf::Logger logger_{"URLAction"};
};

}  // namespace kestrow::shell
