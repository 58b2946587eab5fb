#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/AppServices.h"
#include "app/shell/PreviewSession.h"
#include "platform/base/Log.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::shell {

class AppEnvironment;

// The files handed to the application while the note automation is not there to open them: a
// note the vault's list knows by the file's title opens in the main window; a file outside
// the vault opens in a preview window of its own, from which the user may import it. A file
// in the vault that the list does not know is left for the automation (logged). Carries no
// URL actions: a "kestrow:" URL is logged and dropped. Main thread.
class PreviewFileOpening final : public UrlActionHandling {
 public:
  struct Services {
    // The container the files are opened against (its vault, note list, navigator, mapping
    // and parse settings); borrowed, outliving this.
    AppEnvironment& environment;
    PreviewSessionRegistry& registry;
    const kf::Defaults& settings;
    // Opens the preview window of a registered session.
    std::function<void(const PreviewSessionToken&)> openPreviewWindow;
  };

  explicit PreviewFileOpening(Services services) : services_(std::move(services)) {}

  void handle(const std::string& url) override;
  void openFiles(const std::vector<std::filesystem::path>& files) override;

 private:
  void openFile(const std::filesystem::path& file);

  Services services_;
  kf::Logger logger_{"Automation"};
};

// Whether `file` lies inside the vault folder `vault` (both made absolute and normal first).
[[nodiscard]] bool isInsideFolder(const std::filesystem::path& file,
                                  const std::filesystem::path& vault);

}  // namespace kestrow::shell
